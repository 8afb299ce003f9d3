/*
 * Fills one registry with the test classes, binds a fresh script state to it and publishes two
 * fixture objects as the Lua globals `world` and `emitter`. The order matters: registrations come
 * first, then Bind, then the globals, whose classes the state must know by then. Most static
 * functions hand their argument back nearly unchanged, so what a script sees is the work of the
 * conversion in each direction. Test bodies then go through Run or the case runner on the same
 * state.
 */
#include "bridge_fixture.h"

namespace bridge_test {

namespace {
// The direct form takes a function's address as a template argument, so I32 needs a named function
// where its neighbours use lambdas.
std::int32_t SameI32(std::int32_t v) { return v; }
}  // namespace

BridgeTest::BridgeTest() {
  registry.Class<Vec2>("Test.Vec2")
      .Ctor<>()
      .Ctor<float, float>()
      .Field("x", &Vec2::x)
      .Field("y", &Vec2::y)
      .Method("Length2", [](const Vec2& v) { return v.x * v.x + v.y * v.y; })
      .ToString([](const Vec2& v) { return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")"; });

  // The values are not consecutive: Auto is 7, so a script that passes Test.Mode.Auto to ModeOf
  // gets 7 and not the position 2.
  registry.Enum<Mode>("Test.Mode").Value("Off", Mode::Off).Value("On", Mode::On).Value("Auto", Mode::Auto);

  // Pick is registered five times under one name. Its address alone is ambiguous, so each cast
  // selects one C++ overload, and the string it returns tells a test which one the call reached.
  // Same compares addresses, which shows whether two script values are one native object.
  registry.Class<Counter>("Test.Counter")
      .Ctor<>()
      .Ctor<int>()
      .Method<&Counter::Add>("Add")  // the direct form
      .Method("Pick", static_cast<std::string (Counter::*)(int) const>(&Counter::Pick))
      .Method("Pick", static_cast<std::string (Counter::*)(const std::string&) const>(&Counter::Pick))
      .Method("Pick", static_cast<std::string (Counter::*)(int, int) const>(&Counter::Pick))
      .Method("Pick", static_cast<std::string (Counter::*)(Counter*) const>(&Counter::Pick))
      .Method("Pick", static_cast<std::string (Counter::*)(double, const std::string&) const>(&Counter::Pick))
      .Method("Same", [](Counter& self, Counter& other) { return &self == &other; })
      .Field("value", &Counter::value)
      .Property("Doubled", &Counter::Doubled)
      .WriteOnly("Sink", &Counter::SetSink)
      .ReadOnlyField("sink", &Counter::sink)
      .StaticField("instances", &Counter::instances)
      .StaticField("kLimit", &Counter::kLimit)
      .StaticProperty(
          "note", [] { return Counter::last_note; }, [](const std::string& s) { Counter::last_note = s; })
      .StaticMethod("Make", [](int v) { return std::make_shared<Counter>(v); })
      .StaticMethod("Copy", [](const Counter& c) { return c; })
      .StaticMethod("Sum", [](const std::vector<int>& xs) {
        // The elements are already ints when they get here: {1, 2, 3.9} arrives as 1, 2, 3 and
        // gives 6.
        int s = 0;
        for (int x : xs) s += x;
        return s;
      });

  // The unique_ptr member rules out copying, so the result of Make can only be moved to where the
  // script keeps it. The property returns the int behind the pointer, not the pointer.
  registry.Class<MoveOnly>("Test.MoveOnly")
      .Property("value", [](const MoveOnly& m) { return *m.value; })
      .StaticMethod("Make", [](int v) { return MoveOnly(v); });

  // Each width has its own function, so a range error can come only from that one type. Bool
  // negates and Str appends a mark, which shows that the native body ran and the argument was not
  // merely handed back.
  registry.Class<Widths>("Test.Widths")
      .StaticMethod("I8", [](std::int8_t v) { return v; })
      .StaticMethod("U8", [](std::uint8_t v) { return v; })
      .StaticMethod("I16", [](std::int16_t v) { return v; })
      .StaticMethod("U16", [](std::uint16_t v) { return v; })
      .StaticMethod<&SameI32>("I32")
      .StaticMethod("U32", [](std::uint32_t v) { return v; })
      .StaticMethod("I64", [](std::int64_t v) { return v; })
      .StaticMethod("U64", [](std::uint64_t v) { return v; })
      .StaticMethod("F32", [](float v) { return v; })
      .StaticMethod("F64", [](double v) { return v; })
      .StaticMethod("Bool", [](bool v) { return !v; })
      .StaticMethod("Str", [](const std::string& s) { return s + "!"; })
      .StaticMethod("Len", [](const std::string& s) { return static_cast<int>(s.size()); })
      .StaticMethod("Bytes", [](const ScriptBytes& b) {
        // The parameter is const, so the zero is appended to a copy. A zero as the last byte would
        // be lost by any step that treats the data as a C string: 'x\0y' must come back as four
        // bytes.
        ScriptBytes out = b;
        out.data.push_back(0);
        return out;
      })
      .StaticMethod("ByteCount", [](const ScriptBytes& b) { return static_cast<int>(b.data.size()); })
      .StaticMethod("ModeOf", [](Mode m) { return static_cast<int>(m); })
      .StaticMethod("ModeBack", [](int m) { return static_cast<Mode>(m); })
      .StaticMethod("Swap", [](const Vec2& v) { return Vec2{v.y, v.x}; })
      .StaticMethod("Names", [](const std::vector<std::string>& xs) {
        // The separator follows every element, the last one too: {'a', 'b'} gives 'a;b;' and an
        // empty table gives an empty string.
        std::string s;
        for (const auto& x : xs) s += x + ";";
        return s;
      });

  registry.Class<Node>("Test.Node")
      .Method<&Node::Hit>("Hit")
      .Method<&Node::Fail>("Fail")
      .Method("Kind", &Node::Kind)
      .Method("Self", &Node::self)
      .Field("hits", &Node::hits)
      .Property("name", [](const Node& n) { return n.name(); });
  // Kind is not virtual, so the binding inherited from Node would answer "node" for a leaf.
  // Registering Leaf's own Kind is what makes a leaf answer "leaf".
  registry.Class<Leaf>("Test.Leaf").Base<Node>().Method("Kind", &Leaf::Kind).Field("depth", &Leaf::depth);

  // The three static functions take a node as a pointer, a reference and a handle, so the same
  // script value, or nil, can be tried against each kind of parameter.
  registry.Class<World>("Test.World")
      .Method("Make", &World::Make)
      .Method("MakeLeaf", &World::MakeLeaf)
      .Method("Destroy", &World::Destroy)
      .StaticMethod("IsNull", [](Node* n) { return n == nullptr; })
      .StaticMethod("Name", [](Node& n) { return n.name(); })
      .StaticMethod("Handle", [](hestrel::Handle<Node> h) { return h.alive(); });

  // These two signatures are the ones the emitter's on_int and on_text callbacks have.
  registry.Delegate<void(int)>("Test.IntHandler");
  registry.Delegate<std::string(const std::string&)>("Test.TextHandler");
  registry.Class<Emitter>("Test.Emitter")
      .Method("Fire", &Emitter::Fire)
      .WriteOnly("onInt", [](Emitter& e, std::function<void(int)> f) { e.on_int = std::move(f); })
      .Method("SetText", [](Emitter& e, std::function<std::string(const std::string&)> f) { e.on_text = std::move(f); })
      .Method("Keep", [](Emitter& e, ScriptFunction f) { e.fn = std::move(f); })
      .Method("KeepTable", [](Emitter& e, ScriptTable t) { e.table = std::move(t); });

  // The state is the last member declared in the fixture, so it is destroyed before the registry
  // it was bound to and before the objects its globals point at.
  state = std::make_unique<ScriptState>();
  state->Bind(registry);
  lua_State* L = state->lua();
  // Scripts get a pointer to the fixture's own member, not a copy, so what they do through the
  // global shows on the C++ side.
  Convert<World*>::Push(L, &world);
  lua_setglobal(L, "world");
  Convert<Emitter*>::Push(L, &emitter);
  lua_setglobal(L, "emitter");
}

std::string BridgeTest::Run(const std::string& code) { return hestrel::test::RunLua(*state, code); }

}  // namespace bridge_test
