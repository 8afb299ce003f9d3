/*
 * Runs Lua snippets against the native constants, utilities, message queue and notification slots,
 * and checks both sides of each exchange. A snippet that succeeds returns an empty string and a
 * failing one returns its error text, so one Run call serves for success and misuse alike. Data
 * crosses in both directions: scripts write values that C++ then reads, and C++ posts messages or
 * raises slots whose script handlers record what they got in Lua globals for a later snippet. The
 * message queue and the slots are static, so some tests clear them at the end.
 */
#include <gmock/gmock.h>

#include "base/message_center.h"
#include "base/notification_to_lua.h"
#include "script_fixture.h"

namespace hestrel {
namespace {

using ::testing::HasSubstr;
using BaseScript = test::BaseScriptTest;

// The snippet changes splashMode before it calls Reset, so the native check afterwards also shows
// that the write survived it. The path comparison takes the last 14 characters because
// '/_GameModule/F' is 14 characters long.
TEST_F(BaseScript, AppConstAndAppInfoReadAndWriteTheNativeValues) {
  EXPECT_EQ(Run(R"lua(
    local C = Hestrel.AppConst
    check(1, C.splashMode) check(30, C.GameFrameRate) check('.u3d', C.ExtName) check(true, C.LuaBundleMode)
    C.splashMode = 2
    C.UseResourcesLoad = true
    AppInfo.moduleName = 'F'
    C.Reset()
    check(true, C.GamePath:sub(-14) == '/_GameModule/F')
    check('Hall', AppInfo.InPackGameName[1]) check(1, #AppInfo.InPackGameName)
    check('12.34', AppInfo.version .. '.' .. AppInfo.androidVersionCode)
    check('zire', AppInfo.GameName) check(2003, AppInfo.InPackGameID)
    check(true, C.New() ~= nil)
  )lua"), "");
  EXPECT_EQ(AppConst::Get().splashMode, 2);
  EXPECT_TRUE(AppConst::Get().UseResourcesLoad);
  EXPECT_EQ(AppInfo::Get().moduleName, "F");
  // Writing a read-only member raises an error instead of being ignored, and so does reading a
  // name that is not bound, as the next check shows.
  EXPECT_THAT(Run("AppInfo.version = '13'"), HasSubstr("read-only"));
  EXPECT_THAT(Run("local w = AppInfo.width"), HasSubstr("width"));
}

TEST_F(BaseScript, UtilPathsLogsAndFiles) {
  // A fixed tick source makes the log prefix predictable: with 1'234'567 the lines expected below
  // start with 3456.
  Util::SetTickSource([] { return 1'234'567; });
  // Missing files give different results by call: ReadFile returns an empty string, ReadBytes
  // returns nil, and listing a missing folder returns nil. The content 'A\0B' has a zero in the
  // middle, so a length of 3 proves that writing and reading do not stop at it. Byte arrays count
  // from 1, which puts that zero at bytes[2].
  EXPECT_EQ(Run(R"lua(
    local U = Hestrel.Util
    check(true, U.logPath:sub(-10) == 'outLog.txt')
    U.Log('from script') U.LogWarning('w') U.LogError('e')
    U.hasLog = false
    U.Log('hidden')
    U.hasLog = true
    local f = U.dataPath .. 'sub/a.txt'
    U.WriteFile(f, 'text')
    check('text', U.ReadFile(f)) check(true, U.HasFile(f))
    check('', U.ReadFile(U.dataPath .. 'none'))
    check(nil, U.ReadBytes(U.dataPath .. 'none'))
    U.WriteBytes(U.dataPath .. 'b.bin', 'A\0B')
    local bytes = U.ReadBytes(U.dataPath .. 'b.bin')
    check(3, #bytes) check(0, bytes[2])
    check(nil, U.GetAllFileNameWithExtension(U.dataPath .. 'nowhere', '*'))
    check('a.txt', U.GetAllFileNameWithExtension(U.dataPath .. 'sub', '*.txt')[1])
    check(true, U.RenameFile(U.dataPath .. 'none', U.dataPath .. 'x'))
    check('k=1\n', U.GetAllSectionsItems('[a]\r\nk=1\r\n', 'a'))
    check(true, U.IsNullOrEmpty(nil)) check(true, U.IsNullOrEmpty('')) check(false, U.IsNullOrEmpty('x'))
    check('UNKNOWN', U.GetPlatform()) check(true, U.NetAvailable) check(true, U.CheckEnvironment())
    check(true, U.UObjectDestroyed(nil))
    U.SaveToPlayerPrefs('k', 'v') check('v', U.GetFromPlayerPrefs('k')) check('', U.GetFromPlayerPrefs('nope'))
    check('900150983cd24fb0d6963f7d28e17f72', U.Md5('abc'))  -- the codecs live in the same class
    U.userPath = '/elsewhere/'
  )lua"), "");
  // userPath was assigned in Lua, so this shows that the write reached the native value.
  EXPECT_EQ(Util::userPath(), "/elsewhere/");
  // The full list is compared, so it also proves that 'hidden', logged while hasLog was false,
  // left no entry.
  EXPECT_EQ(log_.texts(), (std::vector<std::string>{"3456\t[Log]from script", "3456\t[Warn]w", "3456\t[Error]e"}));
  EXPECT_THAT(Run("Hestrel.Util.WriteAllLines(Hestrel.Util.dataPath .. 'no/such/x', {'a'})"), HasSubstr("WriteAllLines"));
  EXPECT_THAT(Run("Hestrel.Util.NetAvailable = false"), HasSubstr("read-only"));
  EXPECT_THAT(Run("Hestrel.Util.New()"), HasSubstr("New"));
}

TEST_F(BaseScript, ScriptMessagesKeepTheirValuesAndRunAtTheDrain) {
  // Post and Call only queue: got[1] is still nil until DealMessage runs. The table is compared
  // with rawequal, so the handler must receive the very table that was posted, not a copy.
  // CSFunction ties a function to an owner that arrives as self, hence 'owner' followed by '!'
  // gives 'owner!'. A MessageFunc made from nil can be given its csFunc later, and 21 then comes
  // back doubled as 42.
  EXPECT_EQ(Run(R"lua(
    got = {}
    local t = {}
    MessageCenter.Register('Download', MessageFunc.New(function(a, b, c) got = {a, b, c} end))
    MessageCenter.Post('Download', 1, 'two', t)
    check(nil, got[1])
    MessageCenter.DealMessage()
    check(1, got[1]) check('two', got[2]) check(true, rawequal(t, got[3]))

    local seen
    MessageCenter.Call(MessageFunc.New(function(x) seen = x end), 5)
    MessageCenter.DealMessage()
    check(5, seen)

    local owner = {name = 'owner'}
    local withSelf = MessageFunc.New(CSFunction(function(self, x) seen = self.name .. x end, owner))
    withSelf:Call('!')
    check('owner!', seen)
    MessageFunc.New(nil):Call(1)  -- does nothing

    local f = MessageFunc.New(nil)
    f.csFunc = function(x) seen = x * 2 end
    f:Call(21)
    check(42, seen)
    local g = function() end
    local h = MessageFunc.New(g)
    check(g, h.luaFunc) check(nil, h.csFunc)
  )lua"), "");
  // Leaving the argument out is an error, although an explicit nil was accepted above.
  EXPECT_THAT(Run("MessageFunc.New()"), HasSubstr("MessageFunc"));
  EXPECT_THAT(Run("MessageFunc.New(1)"), HasSubstr("MessageFunc"));
  EXPECT_THAT(Run("MessageFunc.New(function() end, 2)"), HasSubstr("MessageFunc"));
  EXPECT_THAT(Run("MessageCenter.Register(nil, MessageFunc.New(nil))"), HasSubstr("bad argument #1"));
  EXPECT_THAT(Run("MessageCenter.Post(nil, 1)"), HasSubstr("bad argument #1 to 'MessageCenter.Post'"));
  EXPECT_THAT(Run("MessageCenter.Call(1)"), HasSubstr("bad argument #1 to 'MessageCenter.Call'"));
  // Every entry's error carries the script's position, from a coroutine too.
  for (const char* code : {"MessageCenter.Register(nil, MessageFunc.New(nil))", "MessageCenter.Post(nil, 1)",
                           "MessageCenter.Call(1)"}) {
    EXPECT_THAT(Run(code), HasSubstr(":1: bad argument #1")) << code;
    // The line break after function() puts the tested call on the second line of the chunk, so the
    // position must read 2 here where the plain call gives 1.
    EXPECT_THAT(Run(std::string("coroutine.wrap(function()\n") + code + " end)()"), HasSubstr(":2: bad argument #1"))
        << code;
  }
}

TEST_F(BaseScript, NativeMessagesReachScriptHandlersAsScriptValues) {
  ASSERT_EQ(Run(R"lua(
    got = nil
    NotificationToLua.OnSocketMessage = function(client, status, body) got = {client, status, body} end
    MessageCenter.Register('Extract', MessageFunc.New(function(h, list) got2 = {h, list} end))
  )lua"), "");
  // The byte vector reaches the script as a string with its final zero kept, which is why the
  // check is against 'ok\0'.
  MessageCenter::Post("Socket", {std::string("lobby"), 3, std::vector<std::uint8_t>{'o', 'k', 0}});
  // The nested argument list becomes a Lua table counted from 1, so its second value is found at
  // got2[2][2].
  MessageCenter::Post("Extract", {MessageFunc::Native({}), MessageArgs{1, 2}});
  MessageCenter::DealMessage();
  EXPECT_EQ(Run(R"lua(
    check('lobby', got[1]) check(3, got[2]) check('ok\0', got[3])
    check('MessageFunc', tostring(got2[1]):sub(1, 11))
    check(2, got2[2][2])
  )lua"), "");
}

// Of the three queued messages the first raises n to 1, the second throws and the third stays
// queued, leaving one pending. The message that threw is gone, so the next drain runs only the
// third and n ends at 2.
TEST_F(BaseScript, ScriptErrorInAHandlerEndsTheDrainWithTheRestQueued) {
  ASSERT_EQ(Run(R"lua(
    n = 0
    MessageCenter.Register('A', MessageFunc.New(function(x) if x == 'bad' then error('handler broke') end n = n + 1 end))
    MessageCenter.Post('A', 'ok') MessageCenter.Post('A', 'bad') MessageCenter.Post('A', 'ok')
  )lua"), "");
  try {
    MessageCenter::DealMessage();
    // Reached only if nothing was thrown; without it, a drain that swallowed the error would pass
    // this block unnoticed.
    ADD_FAILURE() << "the drain should fail";
  } catch (const script::ScriptError& e) {
    EXPECT_THAT(e.what(), HasSubstr("handler broke"));
  }
  EXPECT_EQ(MessageCenter::PendingCount(), 1u);
  MessageCenter::DealMessage();
  EXPECT_EQ(Run("check(2, n)"), "");
  MessageCenter::ResetForTest();
}

TEST_F(BaseScript, EventSlotsTakeFunctionsOrDelegatesAndGiveThemBack) {
  // Slots accept a plain function or a delegate, and a delegate may carry an owner that is passed
  // as self. Reading a slot back has to give the same function object that was assigned. The
  // handlers append to calls in the order they are raised, so the positions checked later depend
  // on the order of the Raise lines.
  ASSERT_EQ(Run(R"lua(
    calls = {}
    onPause = function() calls[#calls + 1] = 'pause' end
    NotificationToLua.OnPause = onPause
    check(onPause, NotificationToLua.OnPause)
    local owner = {tag = 'me'}
    NotificationToLua.OnResume = NotificationToLua.DelegateOnResume(function(self) calls[#calls + 1] = self.tag end, owner)
    NotificationToLua.OnPickIOSPhotoBack = NotificationToLua.DelegatePickIOSPhotoBack(function(bytes, kind)
      calls[#calls + 1] = #bytes .. ':' .. bytes:byte(3) .. ':' .. kind
    end)
    NotificationToLua.OnCloudMessageReceived = function(id, title, body) calls[#calls + 1] = id .. title .. body end
    NotificationToLua.OnAdaptScreenListener = function(delta) calls[#calls + 1] = delta end
  )lua"), "");
  NotificationToLua::Raise(NotificationToLua::OnPause);
  NotificationToLua::Raise(NotificationToLua::OnResume);
  // The bytes arrive as a Lua string: length 3, third byte 255 and kind 4 give '3:255:4'.
  NotificationToLua::Raise(NotificationToLua::OnPickIOSPhotoBack, Bytes{1, 2, 255}, 4);
  // Empty strings must arrive as empty strings, since concatenating nil would raise an error in
  // the handler.
  NotificationToLua::Raise(NotificationToLua::OnCloudMessageReceived, std::string(), std::string(), std::string());
  // 0.5 has an exact float value, so widening it to a Lua number keeps the comparison exact.
  NotificationToLua::Raise(NotificationToLua::OnAdaptScreenListener, 0.5f);
  NotificationToLua::Raise(NotificationToLua::OnMenuBack);  // unset: nothing
  EXPECT_EQ(Run(R"lua(
    check('pause', calls[1]) check('me', calls[2]) check('3:255:4', calls[3]) check('', calls[4]) check(0.5, calls[5])
    NotificationToLua.OnPause = nil
    check(nil, NotificationToLua.OnPause)
    check(nil, NotificationToLua.OnMenuBack)
  )lua"), "");
  // Assigning nil in Lua has to empty the native slot as well, not just hide the function from
  // scripts.
  EXPECT_FALSE(NotificationToLua::OnPause);
  NotificationToLua::OnMenuBack = [] {};  // set natively: scripts see no function of theirs
  EXPECT_EQ(Run("check(nil, NotificationToLua.OnMenuBack)"), "");
  EXPECT_THAT(Run("NotificationToLua.OnPause = 5"), HasSubstr("function"));
  EXPECT_EQ(Run("check(true, NotificationToLua.New() ~= nil)"), "");
  // The slots are static and would otherwise keep the function set above after this test ends.
  NotificationToLua::ClearAll();
}

TEST_F(BaseScript, EveryDelegateTypeHasItsName) {
  // Each name is looked up and then called with a function, so a delegate type that exists but
  // cannot be constructed fails too. The missing name is put into the error text.
  EXPECT_EQ(Run(R"lua(
    local names = {'DelegateOnSupportScreenRotate', 'DelegateOnAdaptScreenListener',
      'DelegateOnPhoneLocationResponseResult', 'DelegateOnBaiduLocationResponseResult',
      'DelegateOnBaiduCDTansformResponseResult', 'DelegateOnBaiduDistanceResponseResult',
      'DelegateOnIOSPurchesResult', 'DelegateOnIOSPurchesFailed', 'DelegateOnPause', 'DelegateOnResume',
      'DelegateOnMenuBack', 'DelegatePickPhotoBack', 'DelegatePickPhotoBytesBack', 'DelegatePickIOSPhotoBack',
      'DelegateCloudMessageReceived', 'DelegateOnUrlOpenApplication', 'DelegateOnGetDisScreenShotBack',
      'DelegateOnClickFloatActionButton', 'DelegateOnAppRateCallBack', 'DelegateFirebaseMsgReceived'}
    for _, n in ipairs(names) do
      if NotificationToLua[n] == nil then error('missing ' .. n) end
      NotificationToLua[n](function() end)
    end
  )lua"), "");
}

TEST_F(BaseScript, ScriptErrorInASlotReachesTheRaiser) {
  ASSERT_EQ(Run("NotificationToLua.OnPause = function() error('pause handler broke') end"), "");
  // The assignment itself succeeds; the error appears only when native code raises the slot, and
  // there it arrives as a C++ exception.
  EXPECT_THROW(NotificationToLua::Raise(NotificationToLua::OnPause), script::ScriptError);
  NotificationToLua::ClearAll();
}

}  // namespace
}  // namespace hestrel
