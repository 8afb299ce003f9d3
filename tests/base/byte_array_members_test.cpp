// What ToBytes gives goes into every byte-taking member as it is: all 256
// byte values and the zeros kept, from the main chunk, a coroutine and a
// routine. And members reached through their class table.
#include <gmock/gmock.h>

#include <memory>
#include <string>

#include "base/byte_buffer_bindings.h"
#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/world.h"
#include "runtime/script/script_routines.h"
#include "script_fixture.h"
#include "support/script_callers.h"

namespace hestrel {
namespace {

using ::testing::HasSubstr;

// Adds nothing to Behaviour; it gives the routines a component to be attached to.
class RoutineHost : public Behaviour {};

// Gives each test a script state with the byte buffer bound, a host for routines, and Lua globals
// shared by the cases: B and U as short names, the byte array `all`, and same(), which compares
// byte arrays and strings by content.
class ByteArrayMembers : public test::BaseScriptTest {
 protected:
  void SetUp() override {
    // Registered before the base SetUp, as the script state has to know ByteBuffer by the time the
    // snippet below uses it.
    RegisterByteBufferBindings(registry_);
    BaseScriptTest::SetUp();
    host_ = GameObject::Create("host")->AddComponent<RoutineHost>();
    // Built after the base SetUp and the host, since it takes a reference to the state and a
    // pointer to the component.
    routines_ = std::make_unique<script::ScriptRoutines>(*state_, host_);
    // `all`: every byte value, then zeros.
    ASSERT_EQ(Run(R"lua(
      B, U = Hestrel.ByteBuffer, Hestrel.Util
      local w = B.New()
      for i = 0, 255 do w:WriteByte(i) end
      for i = 1, 4 do w:WriteByte(0) end
      all = w:ToBytes()
      function same(a, b)
        if type(a) ~= 'string' then a = a:ToBinaryString() end
        if type(b) ~= 'string' then b = b:ToBinaryString() end
        return a == b
      end
    )lua"), "");
  }
  void TearDown() override {
    // The routines refer to the script state, so they go before the base class tears its part
    // down.
    routines_.reset();
    BaseScriptTest::TearDown();
  }


  // Declared ahead of routines_, so it is destroyed after them.
  World world_;
  RoutineHost* host_ = nullptr;
  std::unique_ptr<script::ScriptRoutines> routines_;
};

// One snippet with a label for failure messages; the code is run once per caller.
struct Case {
  const char* name;
  const char* code;
};

// `all` holds 256 values and four zeros, so its length is 260, all[i] is i - 1 up to position 256,
// and all[260] is 0. The four zeros also let a reader take one whole int after the 256 single
// bytes. In the table case, two bytes plus a four-byte count make 6. The compressed sample is
// copied byte by byte, 33 in total, so that DecompressGZip is handed a byte array and not a
// string.
const Case kBytesIn[] = {
    {"the byte array itself", R"(
      check('userdata', type(all)) check(260, all.Length) check(260, #all)
      for i = 1, 256 do check(i - 1, all[i]) end
      check(0, all[260]) check(260, #all:ToBinaryString()))"},
    {"ByteBuffer.New reads it", R"(
      local r = B.New(all) for i = 0, 255 do check(i, r:ReadByte()) end check(0, r:ReadInt()))"},
    {"WriteBytes and ReadBytes", R"(
      local w = B.New() w:WriteBytes(all) local back = B.New(w:ToBytes()):ReadBytes()
      check(true, same(all, back)) check(260, back.Length))"},
    {"WriteBuffer and ReadBuffer", R"(
      local w = B.New() w:WriteBuffer(all) check(true, same(all, B.New(w:ToBytes()):ReadBuffer())))"},
    {"Util.WriteBytes and ReadBytes", R"(
      local f = U.dataPath .. 'all.bin' U.WriteBytes(f, all) check(true, same(all, U.ReadBytes(f))))"},
    {"ByteToScriptBytes and back", R"(
      local s = U.ByteToScriptBytes(all) check('string', type(s)) check(true, same(all, s))
      check(true, same(all, U.ScriptBytesToByte(s))))"},
    {"FromUTF8Bytes and DecompressGZip", R"(
      check('é', U.FromUTF8Bytes(U.ToUTF8Bytes('é')))
      local gz = B.New('\31\139\8\0\0\0\0\0\2\3\203\72\205\201\201\87\200\72\45\46\41\74\205\1\0\155\167\120\177\13\0\0\0')
      local w = B.New() for i = 1, 33 do w:WriteByte(gz:ReadByte()) end
      check('hello hestrel', U.FromUTF8Bytes(U.DecompressGZip(w:ToBytes()))))"},
    {"binary strings keep their zeros too", R"(
      local w = B.New() w:WriteBytes('a\0b\0') local back = B.New(w:ToBytes()):ReadBytes()
      check(4, back.Length) check('a\0b\0', back:ToBinaryString())
      check('\0z\0', U.ByteToScriptBytes('\0z\0')))"},
    {"tables of byte numbers still go in", R"(
      check('é', U.FromUTF8Bytes({0xC3, 0xA9})) local w = B.New() w:WriteBytes({1, 2}) check(6, #w:ToBytes()))"},
    {"positions are written as bytes", R"(
      local a = B.New():ToBytes() check(0, a.Length)
      local b = U.ToUTF8Bytes('ab') b[2] = 255 check(255, b[2]) check('a\255', b:ToBinaryString()))"},
    {"Engine.ByteArray from a binary string", "check(3, Engine.ByteArray('\\0a\\0').Length)"},
    {"class-table calls: a lambda, a member function and a hand-written entry", R"(
      local b = B.New() B.WriteInt(b, 1) B.WriteShort(b, 2)
      local r = B.New(B.ToBytes(b)) check(1, B.ReadInt(r)) check(2, r:ReadShort())
      local got local f = MessageFunc(function(v) got = v end) MessageFunc.Call(f, 6) check(6, got))"},
};

// The cases share one script state and one `all`, so a case must not write to that array; the one
// that tests assignment makes its own.
TEST_F(ByteArrayMembers, EveryByteTakingMemberTakesWhatToBytesGives) {
  for (const Case& c : kBytesIn)
    for (test::Caller caller : test::kCallers)
      EXPECT_EQ(test::RunAs(*state_, caller, c.code), "") << c.name << " (" << test::Name(caller) << ")";
}

TEST_F(ByteArrayMembers, BadPositionsAndValuesAreScriptErrors) {
  // Positions run from 1 to 260, so 0 and 261 are the nearest values outside, and 1.5 is refused,
  // not rounded.
  EXPECT_THAT(Run("local x = all[0]"), HasSubstr("out of range 1..260"));
  EXPECT_THAT(Run("local x = all[261]"), HasSubstr("out of range"));
  EXPECT_THAT(Run("local x = all[1.5]"), HasSubstr("out of range"));
  // 256 is the first number that does not fit a byte; assignment refuses it and does not keep the
  // low bits.
  EXPECT_THAT(Run("all[1] = 256"), HasSubstr("whole numbers 0..255"));
  EXPECT_THAT(Run("all[1] = 'a'"), HasSubstr("whole numbers 0..255"));
  EXPECT_THAT(Run("local x = all.Nope"), HasSubstr("'Engine.ByteArray' has no member 'Nope'"));
  // Numbers inside a table are checked against the byte range before they are written.
  EXPECT_THAT(Run("B.WriteBytes(B.New(), {1, 300})"), HasSubstr("a byte 0..255 expected"));
  EXPECT_THAT(Run("B.New():WriteBytes(true)"), HasSubstr("string expected, got boolean"));
}

TEST_F(ByteArrayMembers, RegisterTakesExactlyTwoArguments) {
  EXPECT_THAT(Run("MessageCenter.Register('x')"), HasSubstr("bad argument #2 to 'MessageCenter.Register' (2 arguments expected, got 1)"));
  EXPECT_THAT(Run("MessageCenter.Register('x', MessageFunc(function() end), 1)"),
              HasSubstr("2 arguments expected, got 3"));
  // An explicit nil counts as the second argument, so this passes where leaving it out fails.
  EXPECT_EQ(Run("MessageCenter.Register('x', MessageFunc(function() end)) MessageCenter.Register('x', nil)"), "");
}

}  // namespace
}  // namespace hestrel
