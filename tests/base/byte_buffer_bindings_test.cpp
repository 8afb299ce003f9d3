/*
 * Pins down the exact bytes that the script-side ByteBuffer writes and reads, and the errors it
 * raises when misused. A buffer made without data is a writer and one made from data is a reader,
 * and each refuses the other's calls. Layout tests compare hex text, so a failure shows the bytes
 * that differ. Most cases are small Lua snippets held in tables, run on one script state per test,
 * with an empty result meaning success.
 */
#include "base/byte_buffer_bindings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/script_test.h"

namespace hestrel {
namespace {

using ::testing::HasSubstr;

// Lua helpers: `hex` of a byte table or string, `layout(fn)` the bytes a new
// writer holds after fn(writer).
constexpr const char* kHelpers = R"lua(
  function hex(bytes)
    local out = {}
    if type(bytes) == "string" then
      for i = 1, #bytes do out[#out + 1] = string.format("%02X", bytes:byte(i)) end
    else
      for i = 1, #bytes do out[#out + 1] = string.format("%02X", bytes[i]) end
    end
    return table.concat(out, " ")
  end
  function layout(fn)
    local b = Hestrel.ByteBuffer.New()
    fn(b)
    return hex(b:ToBytes())
  end
)lua";

class ByteBufferScript : public test::ScriptTest<> {
 protected:
  ByteBufferScript() {
    // The bindings go into the registry before BindScript, and the helpers are loaded after it,
    // once there is a state to run them in.
    RegisterByteBufferBindings(registry_);
    BindScript();
    state_->DoString(kHelpers, "=helpers");
    // Supplies the check function that the snippets call; it is loaded here because this fixture
    // builds its state itself.
    state_->DoString(test::kLuaCheck, "=helpers");
  }
};

struct LayoutCase {
  // Lua escapes are written with a doubled backslash, so that Lua and not C++ decodes them:
  // '\\195\\169' reaches Lua as '\195\169', two bytes.
  const char* call;  // the body of fn(b)
  const char* bytes;
};

TEST_F(ByteBufferScript, WritesTheWireLayoutOfEveryKind) {
  // Integers are written low byte first, but floats and doubles high byte first: WriteInt(1) gives
  // 01 00 00 00 while 1.0 gives 3F 80 00 00. Strings carry a two-byte count and byte data a
  // four-byte one. The count is in bytes, not characters, so the two-byte character gives 02 00.
  // In WriteLong(2^53) the set bit is bit 5 of the seventh byte, hence 20 in that place.
  const std::vector<LayoutCase> cases = {
      {"b:WriteByte(0)", "00"},
      {"b:WriteByte(255)", "FF"},
      {"b:WriteShort(1)", "01 00"},
      {"b:WriteShort(65535)", "FF FF"},
      {"b:WriteInt(1)", "01 00 00 00"},
      {"b:WriteInt(-1)", "FF FF FF FF"},
      {"b:WriteInt(0x12345678)", "78 56 34 12"},
      {"b:WriteLong(-2)", "FE FF FF FF FF FF FF FF"},
      {"b:WriteLong(2^53)", "00 00 00 00 00 00 20 00"},
      {"b:WriteFloat(1.0)", "3F 80 00 00"},
      {"b:WriteFloat(-2.5)", "C0 20 00 00"},
      {"b:WriteDouble(1.0)", "3F F0 00 00 00 00 00 00"},
      {"b:WriteString('')", "00 00"},
      {"b:WriteString('\\195\\169')", "02 00 C3 A9"},
      {"b:WriteString('a\\0b')", "03 00 61 00 62"},
      {"b:WriteBytes('\\0A\\0')", "03 00 00 00 00 41 00"},
      {"b:WriteBytes('')", "00 00 00 00"},
      {"b:WriteBuffer('\\0\\0B')", "03 00 00 00 00 00 42"},
      {"b:WriteBytes({1, 0, 255})", "03 00 00 00 01 00 FF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Run(std::string("check('") + c.bytes + "', layout(function(b) " + c.call + " end))"), "") << c.call;
}

// Numbers are truncated toward zero and keep the low bits of the width.
TEST_F(ByteBufferScript, TruncatesNumbersToTheWidth) {
  // 300 is 256 + 44, so the byte kept is 2C. Truncation toward zero turns -2.9 into -2, which
  // starts with FE, whereas rounding down would give FD. NaN and infinity are written as zero.
  // 2^64 + 2^12 is exact as a double, and its low 64 bits are 4096, or 00 10 in the first two
  // bytes.
  const std::vector<LayoutCase> cases = {
      {"b:WriteByte(300)", "2C"},
      {"b:WriteByte(-1)", "FF"},
      {"b:WriteByte(7.9)", "07"},
      {"b:WriteShort(-1)", "FF FF"},
      {"b:WriteShort(65536 + 2)", "02 00"},
      {"b:WriteInt(4294967295)", "FF FF FF FF"},
      {"b:WriteInt(2.9)", "02 00 00 00"},
      {"b:WriteInt(-2.9)", "FE FF FF FF"},
      {"b:WriteInt(0/0)", "00 00 00 00"},
      {"b:WriteInt(math.huge)", "00 00 00 00"},
      {"b:WriteLong(2^64 + 2^12)", "00 10 00 00 00 00 00 00"},
      {"b:WriteLong(-(2^63))", "00 00 00 00 00 00 00 80"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Run(std::string("check('") + c.bytes + "', layout(function(b) " + c.call + " end))"), "") << c.call;
}

TEST_F(ByteBufferScript, ReadsWhatTheBytesSay) {
  // Bytes and shorts are read as unsigned, so FF FF gives 65535, while ints are signed and FE FF
  // FF FF gives -2. In the long, the fifth and sixth bytes are 1, which stand for 2^32 and 2^40.
  const std::vector<const char*> cases = {
      "check(65535, Hestrel.ByteBuffer.New('\\255\\255'):ReadShort())",
      "check(255, Hestrel.ByteBuffer.New('\\255'):ReadByte())",
      "check(-2, Hestrel.ByteBuffer.New('\\254\\255\\255\\255'):ReadInt())",
      "check(2^32 + 2^40, Hestrel.ByteBuffer.New('\\0\\0\\0\\0\\1\\1\\0\\0'):ReadLong())",
      "check(1, Hestrel.ByteBuffer.New('\\63\\128\\0\\0'):ReadFloat())",
      "check(-2.5, Hestrel.ByteBuffer.New('\\192\\4\\0\\0\\0\\0\\0\\0'):ReadDouble())",
      "check('a\\0b', Hestrel.ByteBuffer.New('\\3\\0a\\0b'):ReadString())",
      "check('', Hestrel.ByteBuffer.New('\\0\\0'):ReadString())",
      "check('41 42', hex(Hestrel.ByteBuffer.New('\\2\\0\\0\\0AB'):ReadBytes()))",
      "check('\\0A', Hestrel.ByteBuffer.New('\\2\\0\\0\\0\\0A'):ReadBuffer())",
  };
  for (const char* c : cases) EXPECT_EQ(Run(c), "") << c;
}

TEST_F(ByteBufferScript, RoundTripsThroughAReader) {
  // Fields must be read in the order they were written, as the data carries no type marks. 40000
  // does not fit a signed short and 1/3 uses the full precision of a double, so a narrower type on
  // either side would show. The last step expects four extra bytes, the count that WriteBytes puts
  // in front.
  EXPECT_EQ(Run(R"lua(
    local w = Hestrel.ByteBuffer.New()
    w:WriteByte(9) w:WriteShort(40000) w:WriteInt(-123456) w:WriteLong(-5)
    w:WriteFloat(0.5) w:WriteDouble(1/3) w:WriteString("中文") w:WriteBytes("x\0y")
    w:WriteBuffer("\0")
    local bytes = w:ToBytes()
    check(hex(bytes), hex(w:ToBytes()))  -- a copy each time, and equal
    local function str(t)
      local s = {}
      for i = 1, #t do s[i] = string.char(t[i]) end
      return table.concat(s)
    end
    local r = Hestrel.ByteBuffer.New(str(bytes))
    check(9, r:ReadByte()) check(40000, r:ReadShort()) check(-123456, r:ReadInt()) check(-5, r:ReadLong())
    check(0.5, r:ReadFloat()) check(1/3, r:ReadDouble()) check("中文", r:ReadString())
    check("78 00 79", hex(r:ReadBytes())) check("\0", r:ReadBuffer())
    r:Close()
    -- what ToBytes gives goes into WriteBytes as it is
    local c = Hestrel.ByteBuffer.New()
    c:WriteBytes(bytes)
    check(#bytes + 4, #c:ToBytes())
  )lua"),
            "");
}

TEST_F(ByteBufferScript, MisuseIsAScriptError) {
  struct Case {
    const char* code;
    const char* error;
  };
  // The ReadBytes case announces nine bytes but supplies one, so the count itself must be checked
  // against what is left. A string of 65536 bytes is one more than its two-byte count can express.
  const std::vector<Case> cases = {
      {"Hestrel.ByteBuffer.New('\\1\\2'):ReadInt()", "Hestrel.ByteBuffer.ReadInt: read past the end of the data"},
      {"Hestrel.ByteBuffer.New(''):ReadByte()", "read past the end"},
      {"Hestrel.ByteBuffer.New('\\9\\0\\0\\0a'):ReadBytes()", "read past the end"},
      {"Hestrel.ByteBuffer.New():ReadInt()", "the buffer is a writer"},
      {"Hestrel.ByteBuffer.New('x'):WriteInt(1)", "the buffer is a reader"},
      {"local b = Hestrel.ByteBuffer.New() b:Close() b:WriteInt(1)", "the buffer is closed"},
      {"local b = Hestrel.ByteBuffer.New() b:WriteString(string.rep('x', 65536))", "more than the 65535"},
      {"Hestrel.ByteBuffer.New('a', 'b')", "Hestrel.ByteBuffer.New"},
      {"Hestrel.ByteBuffer.New(5)", "string or byte array expected"},
      {"Hestrel.ByteBuffer.New():WriteBytes({300})", "WriteBytes"},
  };
  // The expected text is matched as a part of the message, so positions or other details around it
  // do not matter.
  for (const auto& c : cases) EXPECT_THAT(Run(c.code), HasSubstr(c.error)) << c.code;
  // A refused string leaves the writer as it was.
  EXPECT_EQ(Run(R"lua(
    local b = Hestrel.ByteBuffer.New()
    b:WriteByte(7)
    pcall(b.WriteString, b, string.rep('x', 70000))
    check('07', hex(b:ToBytes()))
    local w = Hestrel.ByteBuffer.New(nil)  -- no bytes: a writer
    w:WriteShort(1)
    check('01 00', hex(w:ToBytes()))
  )lua"),
            "");
}

}  // namespace
}  // namespace hestrel
