#pragma once

// Small native classes that exercise every corner of the bridge, and a
// table-of-cases runner for Lua-driven tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/core/object.h"
#include "runtime/script/script_state.h"
#include "runtime/script/type_registry.h"
#include "support/lua_cases.h"

namespace bridge_test {

using namespace hestrel::script;

struct Vec2 {
  float x = 0, y = 0;
  bool operator==(const Vec2&) const = default;
};

}  // namespace bridge_test

template <>
struct hestrel::script::IsScriptValueType<bridge_test::Vec2> : std::true_type {};

namespace bridge_test {

enum class Mode : int { Off = 0, On = 1, Auto = 7 };

class Counter {
 public:
  static inline int instances = 0;
  static inline const int kLimit = 99;
  static inline std::string last_note;

  Counter() { ++instances; }
  explicit Counter(int v) : value(v) { ++instances; }
  Counter(const Counter& o) : value(o.value) { ++instances; }
  ~Counter() { --instances; }

  int Add(int d) { return value += d; }
  int Doubled() const { return value * 2; }
  void SetSink(int v) { sink = v; }
  std::string Pick(int) const { return "int"; }
  std::string Pick(const std::string&) const { return "string"; }
  std::string Pick(int, int) const { return "int,int"; }
  std::string Pick(Counter*) const { return "Counter"; }
  std::string Pick(double, const std::string&) const { return "double,string"; }

  int value = 0;
  int sink = 0;
};

// Returned by value, never copied.
struct MoveOnly {
  explicit MoveOnly(int v) : value(std::make_unique<int>(v)) {}
  std::unique_ptr<int> value;
};

// The widths conversions: each takes and returns its own type.
struct Widths {};

class Node : public hestrel::Object {
 public:
  explicit Node(std::string name) : hestrel::Object(std::move(name)) {}
  int hits = 0;
  int Hit() { return ++hits; }
  void Fail() { throw std::runtime_error("it broke"); }
  std::string Kind() const { return "node"; }
  Node* self() { return this; }
};

class Leaf : public Node {
 public:
  using Node::Node;
  std::string Kind() const { return "leaf"; }
  int depth = 3;
};

// Keeps the objects scripts see; tests destroy them.
struct World {
  std::vector<std::unique_ptr<Node>> nodes;
  Node* Make(const std::string& name) {
    nodes.push_back(std::make_unique<Node>(name));
    return nodes.back().get();
  }
  Leaf* MakeLeaf(const std::string& name) {
    auto leaf = std::make_unique<Leaf>(name);
    Leaf* raw = leaf.get();
    nodes.push_back(std::move(leaf));
    return raw;
  }
  void Destroy(Node* n) {
    for (auto& p : nodes)
      if (p.get() == n) p.reset();
  }
};

// Holds native callbacks that scripts hand over.
struct Emitter {
  std::function<void(int)> on_int;
  std::function<std::string(const std::string&)> on_text;
  ScriptFunction fn;
  ScriptTable table;
  void Fire(int v) {
    if (on_int) on_int(v);
  }
};

// A registry with every test class, and a state bound to it.
class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest();

  // Runs one chunk; returns "" or the error text.
  std::string Run(const std::string& code);

  World world;
  Emitter emitter;
  TypeRegistry registry;
  std::unique_ptr<ScriptState> state;
};

using hestrel::test::LuaCase;

// Runs each case in the fixture's state, from the main chunk and from a coroutine.
#define RUN_LUA_CASES(cases) ::hestrel::test::RunLuaCases(*state, cases, ::hestrel::test::kEveryLuaMode)

}  // namespace bridge_test

