#include "base/message_center.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/notification_to_lua.h"
#include "fake_script_function.h"

namespace hestrel {
namespace {

class MessageCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageCenter::ResetForTest();
    NotificationToLua::ClearAll();
  }
  void TearDown() override { SetUp(); }

  // A native handler that records "<name>:<first int arg>".
  MessageFuncRef Recorder(const std::string& name) {
    return MessageFunc::Native([this, name](const MessageArgs& a) {
      seen.push_back(name + ":" + (a.empty() ? "-" : std::to_string(std::any_cast<int>(a[0]))));
    });
  }
  std::vector<std::string> seen;
};

TEST_F(MessageCenterTest, DrainCallsHandlersInPostOrderAndDropsUnhandledNames) {
  MessageCenter::Register("A", Recorder("a"));
  MessageCenter::Register("B", Recorder("b"));
  MessageCenter::Post("A", {1});
  MessageCenter::Post("Download", {9});  // nobody handles it: dropped
  MessageCenter::Post("B", {2});
  MessageCenter::Post("A", {});
  MessageCenter::DealMessage();
  EXPECT_EQ(seen, (std::vector<std::string>{"a:1", "b:2", "a:-"}));
  EXPECT_EQ(MessageCenter::PendingCount(), 0u);
}

TEST_F(MessageCenterTest, RegisterReplacesAndNullSilences) {
  MessageCenter::Register("A", Recorder("old"));
  MessageCenter::Register("A", Recorder("new"));
  MessageCenter::Post("A", {1});
  MessageCenter::DealMessage();
  MessageCenter::Register("A", nullptr);
  MessageCenter::Post("A", {2});
  MessageCenter::DealMessage();
  EXPECT_EQ(seen, std::vector<std::string>{"new:1"});
}

TEST_F(MessageCenterTest, MessagePostedFromAHandlerIsHandledInTheSameDrain) {
  MessageCenter::Register("B", Recorder("b"));
  MessageCenter::Register("A", MessageFunc::Native([](const MessageArgs&) { MessageCenter::Post("B", {7}); }));
  MessageCenter::Post("A");
  MessageCenter::DealMessage();
  EXPECT_EQ(seen, std::vector<std::string>{"b:7"});
}

TEST_F(MessageCenterTest, CallRunsTheGivenHandlerWithItsArguments) {
  MessageCenter::Call(Recorder("called"), {5});
  EXPECT_TRUE(seen.empty());  // not before the drain
  MessageCenter::DealMessage();
  EXPECT_EQ(seen, std::vector<std::string>{"called:5"});

  // A new "Call" handler takes over every later Call message: it gets the
  // pair [handler, arguments] and the handler inside is not run.
  MessageArgs got;
  MessageCenter::Register("Call", MessageFunc::Native([&](const MessageArgs& a) { got = a; }));
  auto never = Recorder("never");
  MessageCenter::Call(never, {6});
  MessageCenter::DealMessage();
  EXPECT_EQ(seen, std::vector<std::string>{"called:5"});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::any_cast<MessageFuncRef>(got[0]), never);
  EXPECT_EQ(std::any_cast<int>(std::any_cast<MessageArgs>(got[1]).at(0)), 6);
}

TEST_F(MessageCenterTest, HandlersMayRegisterAndDrainAgainWhileTheDrainRuns) {
  // A drains the rest of the queue from inside, after giving C a new handler
  // and posting D; B takes its own handler away while it runs.
  MessageCenter::Register("A", MessageFunc::Native([this](const MessageArgs&) {
    seen.push_back("a");
    MessageCenter::Register("C", Recorder("c-new"));
    MessageCenter::Post("D", {4});
    MessageCenter::DealMessage();
    seen.push_back("a-after");
  }));
  MessageCenter::Register("B", MessageFunc::Native([this, tag = std::string("b")](const MessageArgs&) {
    MessageCenter::Register("B", nullptr);  // the running handler must outlive this
    seen.push_back(tag);
  }));
  MessageCenter::Register("C", Recorder("c-old"));
  MessageCenter::Register("D", Recorder("d"));
  MessageCenter::Post("A");
  MessageCenter::Post("B");
  MessageCenter::Post("C", {3});
  MessageCenter::DealMessage();
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c-new:3", "d:4", "a-after"}));
  EXPECT_EQ(MessageCenter::PendingCount(), 0u);

  MessageCenter::Post("B");  // silenced
  MessageCenter::DealMessage();
  EXPECT_EQ(seen.size(), 5u);
}

TEST_F(MessageCenterTest, AHandlerMayReplaceItsOwnFunctionWhileItRuns) {
  auto func = std::make_shared<MessageFunc>();
  func->csFunc = [this, raw = func.get(), tag = std::string("first")](const MessageArgs&) {
    raw->csFunc = [this](const MessageArgs&) { seen.push_back("second"); };
    seen.push_back(tag);  // this closure's own state, after its slot was overwritten
  };
  MessageCenter::Register("A", func);
  MessageCenter::Post("A");
  MessageCenter::Post("A");
  MessageCenter::DealMessage();
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
}

TEST_F(MessageCenterTest, FailingHandlerEndsTheDrainAndTheRestWait) {
  MessageCenter::Register("Bad", MessageFunc::Native([](const MessageArgs&) { throw std::runtime_error("x"); }));
  MessageCenter::Register("A", Recorder("a"));
  MessageCenter::Post("A", {1});
  MessageCenter::Post("Bad");
  MessageCenter::Post("A", {2});
  EXPECT_THROW(MessageCenter::DealMessage(), std::runtime_error);
  EXPECT_EQ(seen, std::vector<std::string>{"a:1"});
  EXPECT_EQ(MessageCenter::PendingCount(), 1u);
  MessageCenter::DealMessage();  // the lock was released: the next drain goes on
  EXPECT_EQ(seen, (std::vector<std::string>{"a:1", "a:2"}));
}

TEST_F(MessageCenterTest, CallWithoutAHandlerFailsAtTheDrain) {
  MessageCenter::Post("Call", {std::string("not a handler"), MessageArgs{}});
  EXPECT_THROW(MessageCenter::DealMessage(), std::invalid_argument);
  MessageCenter::Call(nullptr, {});
  EXPECT_THROW(MessageCenter::DealMessage(), std::invalid_argument);
}

TEST_F(MessageCenterTest, ScriptHandlerGetsTheElementsAndADeadOneNothing) {
  auto fn = std::make_shared<test::FakeScriptFunction>();
  MessageCenter::Register("S", MessageFunc::Script(fn));
  MessageCenter::Post("S", {1, std::string("two")});
  MessageCenter::DealMessage();
  ASSERT_EQ(fn->calls.size(), 1u);
  ASSERT_EQ(fn->calls[0].size(), 2u);
  EXPECT_EQ(std::any_cast<std::string>(fn->calls[0][1]), "two");

  fn->alive = false;
  MessageCenter::Post("S", {3});
  MessageCenter::DealMessage();
  EXPECT_EQ(fn->calls.size(), 1u);

  // A native handler wins over a script one in the same MessageFunc.
  auto both = MessageFunc::Script(std::make_shared<test::FakeScriptFunction>());
  both->csFunc = [this](const MessageArgs&) { seen.push_back("native"); };
  both->Call({});
  EXPECT_EQ(seen, std::vector<std::string>{"native"});
}

TEST_F(MessageCenterTest, SocketMessagesBindToTheSlotOnceItIsSet) {
  MessageCenter::Post("Socket", {1});  // no slot yet: dropped
  MessageCenter::DealMessage();

  auto first = std::make_shared<test::FakeScriptFunction>();
  NotificationToLua::OnSocketMessage = first;
  MessageCenter::Post("Socket", {2});
  MessageCenter::DealMessage();
  ASSERT_EQ(first->calls.size(), 1u);
  EXPECT_EQ(std::any_cast<int>(first->calls[0][0]), 2);

  // The binding was made once; a later slot value changes nothing.
  auto second = std::make_shared<test::FakeScriptFunction>();
  NotificationToLua::OnSocketMessage = second;
  MessageCenter::Post("Socket", {3});
  MessageCenter::DealMessage();
  EXPECT_EQ(first->calls.size(), 2u);
  EXPECT_TRUE(second->calls.empty());
}

TEST_F(MessageCenterTest, RegisteredSocketHandlerMakesTheSlotIrrelevant) {
  auto slot = std::make_shared<test::FakeScriptFunction>();
  NotificationToLua::OnSocketMessage = slot;
  MessageCenter::Register("Socket", nullptr);
  MessageCenter::Post("Socket", {1});
  MessageCenter::DealMessage();
  EXPECT_TRUE(slot->calls.empty());

  MessageCenter::Register("Socket", Recorder("sock"));
  MessageCenter::Post("Socket", {2});
  MessageCenter::DealMessage();
  EXPECT_EQ(seen, std::vector<std::string>{"sock:2"});
  EXPECT_TRUE(slot->calls.empty());
}

TEST_F(MessageCenterTest, DeadSlotFunctionDoesNotBind) {
  auto slot = std::make_shared<test::FakeScriptFunction>();
  slot->alive = false;
  NotificationToLua::OnSocketMessage = slot;
  MessageCenter::Post("Socket", {1});
  MessageCenter::DealMessage();
  slot->alive = true;  // a live function set later still binds
  MessageCenter::Post("Socket", {2});
  MessageCenter::DealMessage();
  ASSERT_EQ(slot->calls.size(), 1u);
}

TEST(NotificationToLua, SlotsAreRaisedOnlyWhenSetAndMayClearThemselves) {
  NotificationToLua::ClearAll();
  NotificationToLua::Raise(NotificationToLua::OnPause);  // unset: nothing, no failure
  std::vector<std::string> got;
  NotificationToLua::OnCloudMessageReceived = [&](const std::string& id, const std::string& t,
                                                  const std::string& b) { got.push_back(id + t + b); };
  NotificationToLua::Raise(NotificationToLua::OnCloudMessageReceived, std::string("1"), std::string("T"),
                           std::string("B"));
  EXPECT_EQ(got, std::vector<std::string>{"1TB"});

  int pauses = 0;
  NotificationToLua::OnPause = [&] {
    ++pauses;
    NotificationToLua::OnPause = nullptr;  // unsubscribing from inside is safe
  };
  NotificationToLua::Raise(NotificationToLua::OnPause);
  NotificationToLua::Raise(NotificationToLua::OnPause);
  EXPECT_EQ(pauses, 1);
  NotificationToLua::ClearAll();
}

}  // namespace
}  // namespace hestrel
