/*
 * Checks how values cross between C++ and Lua: numbers, strings, bytes, arrays and small structs
 * copied into boxes. Most tests are tables of Lua chunks run in the fixture's state, where a chunk
 * either has to run clean or has to fail with the given text. The cases of a table share that
 * state, so a case must not leave changes that a later one would notice. Tests that bind
 * registries of their own into the fixture's state also have to close it before those registries
 * are destroyed.
 */
#include "bridge_fixture.h"

namespace bridge_test {
// The string member gives this type a destructor that does real work, so its box needs a
// finaliser, unlike those of the plain float structs.
struct Note {
  std::string text;
};
// Values of the other box layouts: smaller than a pointer, and one that
// needs 8-byte alignment.
struct Gauge {
  float level = 0;
  bool operator==(const Gauge&) const = default;
};
struct Span {
  double from = 0;
  float to = 0;
  bool operator==(const Span&) const = default;
};
}  // namespace bridge_test

// The specialisations must be declared before anything instantiates the trait for these types, and
// they cannot be written inside bridge_test. That is why the namespace closes here and opens again
// below.
template <>
struct hestrel::script::IsScriptValueType<bridge_test::Note> : std::true_type {};
template <>
struct hestrel::script::IsScriptValueType<bridge_test::Gauge> : std::true_type {};
template <>
struct hestrel::script::IsScriptValueType<bridge_test::Span> : std::true_type {};

namespace bridge_test {
namespace {

using ConversionTest = BridgeTest;

// The same member is registered both through the getter and as a plain field, so a test can
// compare the two ways of reading one piece of storage.
struct Holder {
  Vec2 at{1, 2};
  Note note{"n"};
  Vec2 At() const { return at; }
};

// Binds a class with value-typed members of every form into the fixture's
// state and hands scripts one object of it as `h`.
void BindHolder(TypeRegistry& registry, ScriptState& state, TypeRegistry& notes, Holder& h) {
  notes.Class<Note>("Test.Note").Field("text", &Note::text);
  registry.Class<Holder>("Test.Holder")
      .Property("at", &Holder::At)
      .Field("pos", &Holder::at)
      .Property("note", [](const Holder& x) { return x.note; })
      .StaticProperty("origin", [] { return Vec2{7, 8}; });
  // Note's class goes in before anything reads a note. The fixture has already bound its registry,
  // so only the newly added Holder is bound from it, looked up by its C++ type.
  state.Bind(notes);
  state.BindClass(*registry.FindType(TypeIdOf<Holder>()));
  // Scripts get a pointer to the caller's object, so later changes made in C++ are visible through
  // `h`.
  Convert<Holder*>::Push(state.lua(), &h);
  lua_setglobal(state.lua(), "h");
}

// Closes the fixture's state before the registries a test bound into it.
struct StateGoesFirst {
  // Refers to the fixture's own pointer. Locals are destroyed in reverse order, so this guard must
  // be declared after the registries for the reset to come before their end.
  std::unique_ptr<ScriptState>& state;
  ~StateGoesFirst() { state.reset(); }
};

TEST_F(ConversionTest, ValueTypedPropertiesReadFreshCopies) {
  TypeRegistry notes;
  StateGoesFirst first{state};
  Holder holder;
  BindHolder(registry, *state, notes, holder);
  // Each read builds a new box: writing a.x = 9 changes that box alone, and h.at.x is still 1. The
  // same holds for the field and the static property. The loop over notes leaves boxes with
  // destructors for the collector to finalise.
  static const std::vector<LuaCase> cases = {
      {"getter", "local a = h.at a.x = 9 assert(h.at.x == 1 and h.at.y == 2 and a.x == 9)"},
      {"field", "local p = h.pos p.y = 5 assert(h.pos.y == 2 and p.y == 5)"},
      {"its class", "assert(tostring(h.at) == '(1.000000, 2.000000)' and h.at == Test.Vec2(1, 2))"},
      {"static", "local o = Test.Holder.origin o.x = 0 assert(Test.Holder.origin.x == 7)"},
      {"a value with a destructor", "for i = 1, 50 do assert(h.note.text == 'n') end "
                                    "assert(debug.getmetatable(h.note).__gc ~= nil) collectgarbage()"},
      {"read-only", "h.at = Test.Vec2(0, 0)", "'Test.Holder.at' is read-only"},
      {"passed on", "assert(Test.Widths.Swap(h.at).x == 2)"},
  };
  RUN_LUA_CASES(cases);
  // Changes the object behind the scripts' back; a getter that kept an earlier box would still
  // show 1 and 2.
  holder.at = {3, 4};
  EXPECT_EQ(Run("assert(h.at.x == 3 and h.pos.y == 4)"), "");
}

// A later bind that gives the C++ type another class changes what reads box
// their values as, as it does for every other conversion.
TEST_F(ConversionTest, ValueTypedPropertiesFollowALaterBind) {
  TypeRegistry notes, other;
  StateGoesFirst first{state};
  Holder holder;
  BindHolder(registry, *state, notes, holder);
  ASSERT_EQ(Run("assert(tostring(h.at) == '(1.000000, 2.000000)')"), "");
  // This class registers no ToString, so tostring gives the bare class name. That makes the class
  // a value was boxed as visible from Lua.
  other.Class<Vec2>("Other.Vec2").Field("x", &Vec2::x);
  state->Bind(other);
  EXPECT_EQ(Run("assert(tostring(h.at) == 'Other.Vec2' and tostring(Test.Holder.origin) == 'Other.Vec2')"), "");
  EXPECT_EQ(Run("assert(tostring(Test.Widths.Swap({x = 1, y = 2})) == 'Other.Vec2')"), "");
}

// A read before the value's class is bound fails clearly, and the same
// getter boxes its values once the class is bound.
TEST_F(ConversionTest, AValueTypedReadWaitsForItsClassToBeBound) {
  TypeRegistry notes;
  StateGoesFirst first{state};
  Holder holder;
  registry.Class<Holder>("Test.Holder").Property("note", [](const Holder& x) { return x.note; });
  // Holder alone is bound at this point. Note is registered nowhere yet, so reading the property
  // finds no class to box the value as.
  state->BindClass(*registry.FindType(TypeIdOf<Holder>()));
  Convert<Holder*>::Push(state->lua(), &holder);
  lua_setglobal(state->lua(), "h");
  // Two rounds show that the failure repeats in the same form and that the first one leaves
  // nothing half set up.
  for (int i = 0; i < 2; ++i) {
    std::string error = Run("local n = h.note");
    EXPECT_NE(error.find("Test.Holder.note"), std::string::npos) << error;
    EXPECT_NE(error.find("is not bound"), std::string::npos) << error;
  }
  notes.Class<Note>("Test.Note").Field("text", &Note::text);
  state->Bind(notes);
  // The getter is the one that failed before; it was not registered again. The write to a.text
  // also shows that it returns a copy.
  EXPECT_EQ(Run("local a = h.note a.text = 'm' assert(h.note.text == 'n' and a.text == 'm')"), "");
}

// However small or aligned a value is, its box keeps it whole: copies stay
// apart, compare by value, print, convert back and outlive collections.
TEST_F(ConversionTest, ValueBoxesOfEveryLayoutKeepTheirValues) {
  TypeRegistry values;
  StateGoesFirst first{state};
  values.Class<Gauge>("Test.Gauge").Ctor<float>().Field("level", &Gauge::level).ToString([](const Gauge& g) {
    return "gauge " + std::to_string(static_cast<int>(g.level));
  });
  values.Class<Span>("Test.Span").Ctor<double, float>().Field("from", &Span::from).Field("to", &Span::to);
  values.Static("Test.Layouts")
      .StaticMethod("Gauge", [](const Gauge& g) { return g.level; })
      .StaticMethod("Span", [](const Span& s) { return s.from + s.to; });
  state->Bind(values);
  // 2^40 + 0.5 is exact in a double but needs more digits than a float has, so a narrowed or
  // damaged `from` would fail the comparison. Each of the 300 kept boxes holds its own number, so
  // one that was freed or overwritten by the collections would show up.
  static const std::vector<LuaCase> cases = {
      {"copies stay apart", "local a = Test.Gauge(3) local b = Test.Gauge(3) b.level = 4 "
                            "assert(a.level == 3 and b.level == 4 and a ~= b and a == Test.Gauge(3))"},
      {"printed", "assert(tostring(Test.Gauge(7)) == 'gauge 7')"},
      {"aligned", "local s = Test.Span(2^40 + 0.5, 1.5) assert(s.from == 2^40 + 0.5 and s.to == 1.5) "
                  "assert(s == Test.Span(2^40 + 0.5, 1.5) and s ~= Test.Span(1, 1.5))"},
      {"passed back", "assert(Test.Layouts.Gauge(Test.Gauge(5)) == 5 and Test.Layouts.Span(Test.Span(1, 2)) == 3)"},
      {"outlive collections", "local keep = {} for i = 1, 300 do keep[i] = {Test.Gauge(i), Test.Span(i, i)} end "
                              "collectgarbage() collectgarbage() "
                              "for i = 1, 300 do assert(keep[i][1].level == i and keep[i][2].from == i) end"},
  };
  RUN_LUA_CASES(cases);
}

// A value that needs no destructor gets no finaliser; one that does still
// has its destructor run (a leak under ASan otherwise).
TEST_F(ConversionTest, OnlyValuesWithADestructorAreFinalised) {
  // debug.getmetatable reads the real metatable, whatever a __metatable field would make
  // getmetatable return.
  EXPECT_EQ(Run("assert(debug.getmetatable(Test.Vec2(1, 2)).__gc == nil)"), "");
  TypeRegistry notes;
  notes.Class<Note>("Test.Note").Field("text", &Note::text);
  // A hundred characters are more than the usual std::string keeps inside itself, so each note
  // owns heap memory that only its destructor gives back.
  notes.Static("Test.Notes").StaticMethod("Make", [] { return Note{std::string(100, 'n')}; });
  // Declared after the registry it binds, so this state closes first, and closing it finalises the
  // notes still alive.
  ScriptState other;
  other.Bind(notes);
  EXPECT_EQ(::hestrel::test::RunLua(other, "for i = 1, 100 do local n = Test.Notes.Make() assert(#n.text == 100) end "
                                "assert(debug.getmetatable(Test.Notes.Make()).__gc ~= nil) collectgarbage()"),
            "");
}

// Other registries of the same C++ type, one gone and one newer, leave this
// state's conversions alone.
TEST_F(ConversionTest, OtherRegistriesOfAClassLeaveTheLiveStateAlone) {
  { TypeRegistry gone; gone.Class<Vec2>("Gone.Vec2").Field("x", &Vec2::x); }
  // The registry in the block above is already destroyed, so the conversion from a table must rely
  // on the class that this state bound.
  EXPECT_EQ(Run("local v = Test.Widths.Swap({x = 1, y = 2}) assert(v.x == 2 and v.y == 1)"), "");
  // ToValue is given no state, yet the result prints in the form that Test.Vec2's ToString gives,
  // so it is boxed with this state's class.
  Value v = Convert<Vec2>::ToValue(Vec2{3, 4});
  auto back = state->CallFunction("tostring", std::vector<Value>{v});
  ASSERT_TRUE(back && !back->empty());
  EXPECT_EQ(back->front().get<std::string>(), "(3.000000, 4.000000)");
  TypeRegistry newer;
  // Registers x alone and is never bound. With its fields the table {x = 1, y = 2} would lose y,
  // and Swap would return x = 0 instead of 2.
  newer.Class<Vec2>("Newer.Vec2").Field("x", &Vec2::x);
  EXPECT_EQ(Run("local v = Test.Widths.Swap({x = 1, y = 2}) assert(v.x == 2 and v.y == 1)"), "")
      << "a table converts with the fields of the class this state bound";
}

TEST_F(ConversionTest, NumbersReachEveryWidthTruncatedTowardZero) {
  // The fraction is dropped before the range is checked: 127.99 becomes 127 and fits int8, and
  // -0.5 becomes 0 and fits uint8, while 128 and -1 are refused. 2^63 is one too many for int64
  // but fits uint64, which ends below 2^64. Floats have no range error: 1e300 turns into infinity.
  // Numeric strings follow Lua's rules, so ' 0x10 ' is 16. Booleans are strict: nil and 0 are
  // errors and not false or true.
  static const std::vector<LuaCase> cases = {
      {"int8 truncates", "assert(Test.Widths.I8(-7.9) == -7)"},
      {"int8 edges", "assert(Test.Widths.I8(-128) == -128 and Test.Widths.I8(127.99) == 127)"},
      {"int8 overflow", "Test.Widths.I8(128)", "number 128 out of range for int8"},
      {"uint8 edges", "assert(Test.Widths.U8(255.5) == 255 and Test.Widths.U8(-0.5) == 0)"},
      {"uint8 negative", "Test.Widths.U8(-1)", "out of range for uint8"},
      {"int16 edges", "assert(Test.Widths.I16(-32768) == -32768 and Test.Widths.I16(32767) == 32767)"},
      {"uint16 overflow", "Test.Widths.U16(65536)", "out of range for uint16"},
      {"int32 truncates", "assert(Test.Widths.I32(2.75) == 2 and Test.Widths.I32(-2.75) == -2)"},
      {"int32 edges", "assert(Test.Widths.I32(2147483647) == 2147483647 and Test.Widths.I32(-2147483648) == -2147483648)"},
      {"int32 overflow", "Test.Widths.I32(2147483648)", "out of range for int32"},
      {"uint32 top", "assert(Test.Widths.U32(4294967295) == 4294967295)"},
      {"int64 big", "assert(Test.Widths.I64(-9007199254740992) == -9007199254740992)"},
      {"int64 overflow", "Test.Widths.I64(2^63)", "out of range for int64"},
      {"uint64 big", "assert(Test.Widths.U64(2^63) == 2^63)"},
      {"uint64 overflow", "Test.Widths.U64(2^64)", "out of range for uint64"},
      {"nan is no integer", "Test.Widths.I32(0/0)", "out of range for int32"},
      {"float rounds", "assert(Test.Widths.F32(0.1) ~= 0.1 and math.abs(Test.Widths.F32(0.1) - 0.1) < 1e-7)"},
      {"float overflow is infinity", "assert(Test.Widths.F32(1e300) == math.huge)"},
      {"double keeps", "assert(Test.Widths.F64(0.1) == 0.1)"},
      {"numeric string passes as a number", "assert(Test.Widths.I32(' 0x10 ') == 16 and Test.Widths.F64('0') == 0)"},
      {"other string is no number", "Test.Widths.I32('3x')",
       "bad argument #1 to 'Test.Widths.I32' (number expected, got string)"},
      {"nil is no number", "Test.Widths.F64(nil)", "(number expected, got nil)"},
      {"boolean only", "assert(Test.Widths.Bool(false) == true)"},
      {"nil is no boolean", "Test.Widths.Bool(nil)", "(boolean expected, got nil)"},
      {"number is no boolean", "Test.Widths.Bool(0)", "(boolean expected, got number)"},
      {"enum in", "assert(Test.Widths.ModeOf(Test.Mode.Auto) == 7)"},
      {"enum out", "assert(Test.Widths.ModeBack(1) == Test.Mode.On)"},
  };
  RUN_LUA_CASES(cases);
}

TEST_F(ConversionTest, StringsAndBytesKeepEmbeddedZeros) {
  // The backslashes are doubled so that Lua, not C++, turns the escape into a byte; a real zero
  // inside the C++ literal would end the chunk early. The three decimal escapes are the bytes of
  // one UTF-8 character, which must pass unchanged. Bytes adds one zero of its own, so its result
  // is one longer than its input.
  static const std::vector<LuaCase> cases = {
      {"string round trip", "assert(Test.Widths.Str('a\\0b') == 'a\\0b!')"},
      {"string length counts zeros", "assert(Test.Widths.Len('\\0\\0\\0') == 3)"},
      {"utf8 passes through", "assert(Test.Widths.Str('\\228\\189\\160') == '\\228\\189\\160!')"},
      {"bytes round trip", "assert(Test.Widths.Bytes('x\\0y') == 'x\\0y\\0')"},
      {"empty bytes", "assert(Test.Widths.ByteCount('') == 0)"},
      {"number passes as a string", "assert(Test.Widths.Str(5) == '5!')"},
      {"boolean is no string", "Test.Widths.Str(true)", "(string expected, got boolean)"},
      {"table is no bytes", "Test.Widths.Bytes({})", "(string expected, got table)"},
  };
  RUN_LUA_CASES(cases);
}

TEST_F(ConversionTest, ArraysComeFromTables) {
  // Elements follow the rules for single values, so 3.9 becomes 3 and the sum is 1 + 2 + 3 = 6. An
  // error inside the table names the element, counted from 1.
  static const std::vector<LuaCase> cases = {
      {"ints", "assert(Test.Counter.Sum({1, 2, 3.9}) == 6)"},
      {"empty", "assert(Test.Counter.Sum({}) == 0)"},
      {"strings", "assert(Test.Widths.Names({'a', 'b'}) == 'a;b;')"},
      {"bad element", "Test.Widths.Names({'a', true})", "element 2: string expected, got boolean"},
      {"not a table", "Test.Counter.Sum(3)", "(table expected, got number)"},
  };
  RUN_LUA_CASES(cases);
}

TEST_F(ConversionTest, ValueTypesCopyInAndOut) {
  // Swap exchanges x and y, so each result shows which field was read. A field missing from a
  // table keeps its C++ default: {y = 6} becomes (0, 6) and comes back as x = 6, y = 0. A field
  // that is present but of the wrong kind is an error that names it. Writing to a result leaves
  // the argument as it was, since both directions copy.
  static const std::vector<LuaCase> cases = {
      {"construct and read", "local v = Test.Vec2.New(1, 2) assert(v.x == 1 and v.y == 2)"},
      {"call the class", "local v = Test.Vec2(3, 4) assert(v:Length2() == 25)"},
      {"out is a copy", "local v = Test.Vec2(1, 2) local w = Test.Widths.Swap(v) w.x = 9 assert(v.y == 2 and w.x == 9)"},
      {"from a table", "local w = Test.Widths.Swap({x = 5, y = 6}) assert(w.x == 6 and w.y == 5)"},
      {"table misses a field", "local w = Test.Widths.Swap({y = 6}) assert(w.x == 6 and w.y == 0)"},
      {"table field of the wrong kind", "Test.Widths.Swap({x = 'a'})", "field 'x': number expected, got string"},
      {"equal by value", "assert(Test.Vec2(1, 2) == Test.Vec2(1, 2) and Test.Vec2(1, 2) ~= Test.Vec2(2, 1))"},
      {"tostring", "assert(tostring(Test.Vec2(1, 2)):find('1.0') ~= nil)"},
      {"wrong kind", "Test.Widths.Swap(3)", "(Test.Vec2 expected, got number)"},
      {"nil is no value", "Test.Widths.Swap(nil)", "(Test.Vec2 expected, got nil)"},
  };
  RUN_LUA_CASES(cases);
}

}  // namespace
}  // namespace bridge_test
