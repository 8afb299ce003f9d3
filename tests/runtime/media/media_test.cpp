/*
 * Checks the media components on simulated time: audio sources, particle systems, animators and
 * renderers. The fixture fixes a frame at 0.1 s, so a number of frames turns directly into a clip
 * position, a normalised time or a particle age. Objects are often created inactive, filled in and
 * then activated, because activation is what starts playback and enters an animator's default
 * state. Small recorder classes note clip events and state changes in vectors, which the tests
 * compare in full to check order as well as content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/media/animator.h"
#include "runtime/media/audio_source.h"
#include "runtime/media/particle_system.h"
#include "runtime/media/renderer.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

class MediaTest : public test::WorldTest {
 protected:
  MediaTest() { frames.set_step(0.1); }
};

TEST_F(MediaTest, AnAudioSourcePlaysItsClipOnGameTime) {
  auto* source = GameObject::Create("Music")->AddComponent<AudioSource>();
  source->Play();
  // A new source has a clip length of zero, and Play does nothing with that.
  EXPECT_FALSE(source->isPlaying()) << "no clip: nothing to play";
  source->clipLength = 0.35f;
  source->Play();
  frames.Frames(3);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), 0.3, 1e-4);
  frames.Frame();
  // The fourth frame brings the position to 0.4 s, past the 0.35 s clip.
  EXPECT_FALSE(source->isPlaying()) << "the clip has ended";
  source->loop = true;
  source->Play();
  frames.Frames(10);
  EXPECT_TRUE(source->isPlaying());
  // Ten frames are 1.0 s. A looping source wraps, so after two full passes of 0.35 s its position
  // is about 0.3 s.
  EXPECT_LT(source->time(), 0.35f);
  source->Pause();
  frames.Frames(2);
  EXPECT_FALSE(source->isPlaying());
  source->UnPause();
  EXPECT_TRUE(source->isPlaying());
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(MediaTest, PlayOnAwakeStartsWithEachActivation) {
  GameObject* go = GameObject::Create("Sfx");
  // The object must be inactive while the fields are set: an active one would wake its components
  // as they are added, before playOnAwake had its value.
  go->SetActive(false);
  auto* source = go->AddComponent<AudioSource>();
  source->clipLength = 1;
  source->playOnAwake = true;
  auto* emitter = go->AddComponent<ParticleSystem>();
  go->SetActive(true);
  EXPECT_TRUE(source->isPlaying());
  // Unlike the audio source, the emitter was not told to play on awake; it does so by default.
  EXPECT_TRUE(emitter->isPlaying());
}

TEST_F(MediaTest, AParticleSystemLivesThroughDelayDurationAndLifetime) {
  GameObject* root = GameObject::Create("Fx");
  root->SetActive(false);
  auto* emitter = root->AddComponent<ParticleSystem>();
  emitter->startDelay = 0.2f;
  emitter->duration = 0.3f;
  emitter->startLifetime = 0.2f;
  root->SetActive(true);
  struct Step {
    int frames;
    bool alive;
  };
  // 0.2 s of delay, 0.3 s of emitting, 0.2 s for the last particles.
  for (Step s : {Step{2, true}, Step{3, true}, Step{1, true}, Step{2, false}}) {
    frames.Frames(s.frames);
    EXPECT_EQ(emitter->IsAlive(false), s.alive) << "at " << emitter->time();
  }
  emitter->Play();
  // Five frames cover the delay and the emission, so just the last particles are left for Clear to
  // remove.
  frames.Frames(5);
  emitter->Clear();
  EXPECT_FALSE(emitter->IsAlive()) << "cleared after emitting: nothing left";
  EXPECT_EQ(emitter->clearCount(), 1);
}

TEST_F(MediaTest, ChildrenCountForAliveAndClear) {
  GameObject* root = GameObject::Create("Fx");
  auto* parent = root->AddComponent<ParticleSystem>();
  parent->duration = 0.1f;
  parent->startLifetime = 0.1f;
  GameObject* child = GameObject::Create("Sparks");
  child->transform()->SetParent(root->transform(), false);
  auto* sparks = child->AddComponent<ParticleSystem>();
  sparks->loop = true;
  frames.Frames(5);
  // The parent's own life is 0.1 s of emission plus 0.1 s of lifetime, long over after 0.5 s. The
  // flag decides whether the children are asked too.
  EXPECT_FALSE(parent->IsAlive(false));
  EXPECT_TRUE(parent->IsAlive(true)) << "a looping child keeps the tree alive";
  child->SetActive(false);
  EXPECT_TRUE(parent->IsAlive(true)) << "inactive children count too";
  parent->Clear(true);
  // Clear reaches the inactive child as well, just as IsAlive does.
  EXPECT_EQ(sparks->clearCount(), 1);
  sparks->Stop();
  frames.Frames(60);
  EXPECT_TRUE(parent->IsAlive(true)) << "an inactive child runs no time: its particles stay";
  child->SetActive(true);
  EXPECT_TRUE(sparks->isPlaying()) << "play on awake starts it again";
  sparks->Stop();
  // With the child active its time runs again, and 6 s outlast its remaining particles. The same
  // 60 frames changed nothing while it was inactive.
  frames.Frames(60);
  EXPECT_FALSE(parent->IsAlive(true));
}

TEST_F(MediaTest, AnimatorTriggersAreCounted) {
  auto* animator = GameObject::Create("Reel")->AddComponent<Animator>();
  animator->SetTrigger("Replay");
  animator->SetTrigger("Replay");
  EXPECT_EQ(animator->TriggerCount("Replay"), 2);
  animator->ResetTrigger("Replay");
  // ResetTrigger drops the whole count, not one call's worth: 2 becomes 0.
  EXPECT_EQ(animator->TriggerCount("Replay"), 0);
}

// Records the events its object receives, as "name:param@time".
class EventLog : public Behaviour {
 public:
  std::vector<std::string> got;
  std::function<void(const std::string&)> onEvent;
  bool ReceiveMessage(std::string_view name, const std::any& arg) override {
    // The pointer form of any_cast gives null for another type instead of throwing, and such an
    // argument is noted as "?".
    const auto* text = std::any_cast<std::string>(&arg);
    // Recorded before onEvent is called, because that callback may destroy this object. Nothing of
    // the object is touched after it returns. An event with an empty text leaves an entry such as
    // "OnComplete:".
    got.push_back(std::string(name) + ":" + (text ? *text : "?"));
    if (onEvent) onEvent(std::string(name));
    return true;
  }
};

// The length and the event times are both in seconds from the start of the clip; they are not
// fractions of it.
AnimatorState State(std::string name, float length, bool loop, std::vector<AnimationEvent> events = {}) {
  AnimatorState s;
  s.name = std::move(name);
  s.length = length;
  s.loop = loop;
  s.events = std::move(events);
  return s;
}

TEST_F(MediaTest, AnimatorStatesRunTheirNormalisedTime) {
  GameObject* go = GameObject::Create("Panel");
  go->SetActive(false);
  auto* animator = go->AddComponent<Animator>();
  // The state added first becomes the default of its layer, so the order of these calls matters.
  animator->AddState(State("Idle", 1, true));
  animator->AddState(State("Show", 0.5f, false));
  animator->AddState(State("Flash", 0, false));
  go->SetActive(true);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle")) << "the default state";
  struct Step {
    const char* play;  // nullptr: keep the state
    float from;
    int frames;
    const char* state;
    float normalized;
  };
  // 0.1 s frames.
  const std::vector<Step> steps = {
      {nullptr, 0, 3, "Idle", 0.3f},
      {nullptr, 0, 9, "Idle", 1.2f},  // a looping state counts its passes
      {"Show", 0, 4, "Show", 0.8f},
      {nullptr, 0, 3, "Show", 1.4f},  // past the end of a clip that does not loop
      {"Show", 0.5f, 0, "Show", 0.5f},
      {"Show", 0.5f, 1, "Show", 0.7f},
      {"Flash", 0, 0, "Flash", 1.0f},  // no length: over at once
      {"Nowhere", 0, 0, "Flash", 1.0f},
  };
  for (const Step& s : steps) {
    // Layer -1 stands for whichever layers have the state. The start position is a fraction of the
    // clip: from 0.5 in the 0.5 s Show, one frame adds 0.1/0.5 and gives 0.7.
    if (s.play) animator->Play(s.play, -1, s.from);
    frames.Frames(s.frames);
    const AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
    // For an unknown name the current state is kept, so the last row still finds Flash at 1.0.
    EXPECT_EQ(info.name, s.state);
    EXPECT_NEAR(info.normalizedTime, s.normalized, 1e-4) << s.state << " after " << s.frames;
  }
  EXPECT_EQ(log.Count("State could not be found: Nowhere"), 1);
  animator->speed = 2;
  animator->Play("Show");
  frames.Frame();
  // One frame of 0.1 s at double speed covers 0.2 s of a 0.5 s clip.
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.4f, 1e-4) << "twice as fast";
  go->SetActive(false);
  frames.Frames(3);
  go->SetActive(true);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle")) << "enabled again: the default state";
  // Switching off loses the position as well as the state: Show does not carry on where it was.
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(3).name, "") << "no such layer";
}

TEST_F(MediaTest, AnimatorPlaysAStateOnEveryLayerThatHasIt) {
  auto* animator = GameObject::Create("Panel")->AddComponent<Animator>();
  animator->AddState(State("Base", 1, false));
  animator->AddState(State("Show", 1, false));
  animator->AddState(State("Glow", 1, false), 1);
  // The same name may stand on two layers with different lengths. After 0.5 s the 1 s clip is at
  // 0.5 and this 2 s clip at 0.25, so each layer keeps its own time.
  animator->AddState(State("Show", 2, false), 1);
  animator->Play("Show");
  frames.Frames(5);
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-4);
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(1).normalizedTime, 0.25f, 1e-4);
  animator->Play("Glow", 1);
  // Naming a layer leaves the other one alone.
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Show");
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(1).name, "Glow");
  animator->Play("Base", 1);
  EXPECT_EQ(log.Count("State could not be found: Base"), 1) << "not on that layer";
}

// Each event reaches the object once per pass of its clip, when its time
// has passed; events at the start time come with the first update.
TEST_F(MediaTest, AnimatorSendsClipEventsByName) {
  GameObject* go = GameObject::Create("Coin");
  // Events are delivered to the animator's own object, so the recorder has to sit beside it.
  auto* events = go->AddComponent<EventLog>();
  auto* animator = go->AddComponent<Animator>();
  animator->AddState(State("Idle", 1, false));
  animator->AddState(State("Spin", 0.5f, true, {{0, "Begin", "a"}, {0.25f, "Half", "b"}}));
  // Late lies beyond the 0.5 s clip and is pulled back to its end, so it arrives in the same frame
  // as OnComplete, after it.
  animator->AddState(State("Once", 0.5f, false, {{0.5f, "OnComplete", ""}, {5, "Late", "clamped"}}));
  animator->AddState(State("Blink", 0.1f, true, {{0.05f, "Blink", ""}}));
  struct Case {
    const char* state;
    int frames;
    std::vector<std::string> want;
  };
  // Rows without a state carry on from the row before. For Spin the frames add up to 0.1, 0.3, 0.5
  // and 1.5 s; the last row covers Half at 0.75 and 1.25 s and Begin at 1.0 and 1.5 s.
  const std::vector<Case> cases = {
      {"Spin", 1, {"Begin:a"}},
      {nullptr, 2, {"Half:b"}},
      {nullptr, 2, {"Begin:a"}},  // 0.5 s: the second pass
      {nullptr, 10, {"Half:b", "Begin:a", "Half:b", "Begin:a"}},
      {"Once", 4, {}},
      {nullptr, 1, {"OnComplete:", "Late:clamped"}},
      {nullptr, 5, {}},  // a clip that does not loop sends them once
  };
  for (const Case& c : cases) {
    if (c.state) animator->Play(c.state);
    // Emptied per row, so that each row lists just the events of its own frames.
    events->got.clear();
    frames.Frames(c.frames);
    EXPECT_EQ(events->got, c.want) << (c.state ? c.state : "...");
  }
  // One frame covers several passes of a short loop: every pass sends.
  animator->Play("Blink");
  events->got.clear();
  frames.set_step(0.3);
  frames.Frame();
  EXPECT_EQ(events->got, std::vector<std::string>(3, "Blink:")) << "at 0.05, 0.15 and 0.25";
}

TEST_F(MediaTest, AReceiverMayDestroyOrReplayItsAnimator) {
  GameObject* go = GameObject::Create("Fx");
  auto* events = go->AddComponent<EventLog>();
  auto* animator = go->AddComponent<Animator>();
  animator->AddState(State("A", 1, false, {{0, "First", ""}, {0, "Second", ""}}));
  animator->AddState(State("B", 1, false, {{0, "InB", ""}}));
  events->onEvent = [&](const std::string& name) {
    // Changes the state while the animator is still sending A's events. Second is due in the same
    // update but belongs to a state no longer playing, and B's own event waits for the next frame.
    if (name == "First") animator->Play("B");
  };
  frames.Frame();
  EXPECT_EQ(events->got, std::vector<std::string>{"First:"}) << "A's later events are dropped";
  frames.Frame();
  EXPECT_EQ(events->got, (std::vector<std::string>{"First:", "InB:"}));
  animator->Play("A");
  int heard = 0;
  events->onEvent = [&](const std::string&) {
    ++heard;
    // Takes the animator and this recorder away in the middle of sending. From here on the test
    // may read just its own counter, since events and animator point to destroyed components.
    DestroyImmediate(go);
  };
  frames.Frame();
  EXPECT_EQ(heard, 1) << "destroyed at the first: no more events, no crash";
}

class StateProbe : public StateMachineBehaviour {
 public:
  explicit StateProbe(std::vector<std::string>* out) : out_(out) {}
  // The clone keeps the same out_ pointer, so original and copy write to one list. The test relies
  // on that to hear the copy's behaviours.
  std::unique_ptr<StateMachineBehaviour> Clone() const override { return std::make_unique<StateProbe>(*this); }
  void OnStateEnter(Animator&, const AnimatorStateInfo& i, int layer) override { Note("enter", i, layer); }
  void OnStateUpdate(Animator&, const AnimatorStateInfo& i, int layer) override { Note("update", i, layer); }
  void OnStateExit(Animator&, const AnimatorStateInfo& i, int layer) override { Note("exit", i, layer); }
  // Not owned: it points at the test's vector.
  std::vector<std::string>* out_;

 private:
  void Note(const char* what, const AnimatorStateInfo& i, int layer) {
    out_->push_back(std::string(what) + " " + i.name + "/" + std::to_string(layer));
  }
};

TEST_F(MediaTest, StateBehavioursHearEnterUpdateAndExit) {
  std::vector<std::string> got;
  GameObject* go = GameObject::Create("Panel");
  go->SetActive(false);
  auto* animator = go->AddComponent<Animator>();
  animator->AddState(State("Idle", 1, true));
  animator->AddState(State("Show", 1, false));
  animator->AddStateBehaviour("Show", std::make_unique<StateProbe>(&got));
  animator->AddStateBehaviour("Idle", std::make_unique<StateProbe>(&got));
  go->SetActive(true);
  frames.Frame();
  animator->Play("Show");
  frames.Frames(2);
  animator->Play("Idle");
  // The last two entries come from Play itself, as no frame runs after it: the old state is left
  // and the new one entered within the call. Updates follow one per frame, and the frame that
  // updates Show does not enter it again.
  EXPECT_EQ(got, (std::vector<std::string>{"enter Idle/0", "update Idle/0", "exit Idle/0", "enter Show/0",
                                           "update Show/0", "update Show/0", "exit Show/0", "enter Idle/0"}));

  // A copy runs behaviours of its own, from its default state.
  got.clear();
  GameObject* copy = Instantiate(go);
  // The copy is active as soon as it is made, so it enters its state before a frame runs.
  EXPECT_EQ(got, std::vector<std::string>{"enter Idle/0"});
  // With the original gone, the next update can come from the copy alone. The list also shows that
  // destroying an animator sends no exit to its current state.
  DestroyImmediate(go);
  frames.Frame();
  EXPECT_EQ(got, (std::vector<std::string>{"enter Idle/0", "update Idle/0"}));
  EXPECT_EQ(copy->GetComponent<Animator>()->GetCurrentAnimatorStateInfo(0).name, "Idle");
}

TEST_F(MediaTest, AnimatorParametersAreKept) {
  auto* animator = GameObject::Create("Panel")->AddComponent<Animator>();
  animator->SetFloat("speed", 2.5f);
  animator->SetInteger("round", 3);
  animator->SetBool("won", true);
  EXPECT_EQ(animator->GetFloat("speed"), 2.5f);
  EXPECT_EQ(animator->GetInteger("round"), 3);
  EXPECT_TRUE(animator->GetBool("won"));
  // A parameter that was not set reads as zero or false instead of failing.
  EXPECT_EQ(animator->GetFloat("none"), 0);
  EXPECT_EQ(animator->GetInteger("none"), 0);
  EXPECT_FALSE(animator->GetBool("none"));
}

TEST_F(MediaTest, AParticleSystemIsStoppedOnlyWhenItsParticlesAreGone) {
  auto* emitter = GameObject::Create("Fx")->AddComponent<ParticleSystem>();
  emitter->duration = 0.2f;
  emitter->startLifetime = 0.2f;
  EXPECT_FALSE(emitter->isStopped());
  frames.Frames(3);
  // After 0.3 s the 0.2 s of emission are over, but particles born near its end live until 0.4 s.
  // Between those moments the system is neither playing nor stopped.
  EXPECT_FALSE(emitter->isPlaying());
  EXPECT_FALSE(emitter->isStopped()) << "its last particles still live";
  frames.Frames(2);
  EXPECT_TRUE(emitter->isStopped());
  emitter->Play();
  emitter->Stop();
  // Stop ends the emission and leaves the particles to live out their time, so isStopped does not
  // turn true at once.
  EXPECT_FALSE(emitter->isStopped());
}

// `material()` is the renderer's own copy: changes to it stay on this
// renderer, a copy of the object draws with it, a new shared material
// replaces it.
TEST_F(MediaTest, ARendererChangesOnlyItsOwnCopyOfTheSharedMaterial) {
  auto shared = std::make_shared<Material>("glow");
  shared->SetColor("_TintColor", Color(0.5f, 0.5f, 0.5f, 0.5f));
  auto* go = GameObject::Create("fx");
  auto* renderer = go->AddComponent<Renderer>();
  EXPECT_EQ(renderer->material(), nullptr) << "no material, no copy";
  renderer->set_sharedMaterial(shared);
  // The private copy is made on this first call and returned again by later ones, so a caller may
  // hold the pointer until the shared material is set again.
  Material* own = renderer->material();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, shared.get());
  EXPECT_EQ(renderer->material(), own) << "made once";
  EXPECT_EQ(own->GetColor("_TintColor"), Color(0.5f, 0.5f, 0.5f, 0.5f));
  own->SetColor("_TintColor", Color::red());
  own->SetColor("_Color", Color::black());
  EXPECT_EQ(own->color, Color::black()) << "_Color is the main colour";
  EXPECT_EQ(shared->GetColor("_TintColor"), Color(0.5f, 0.5f, 0.5f, 0.5f));
  EXPECT_EQ(shared->GetColor("_Other"), Color::white()) << "a property never set";

  auto* copy = Instantiate(go)->GetComponent<Renderer>();
  // The copied object takes the original's private material as its shared one, so it starts with
  // the red tint. Its own call to material() then makes a further copy.
  EXPECT_EQ(copy->sharedMaterial().get(), own) << "the copy draws as the original does";
  EXPECT_EQ(copy->material()->GetColor("_TintColor"), Color::red());
  EXPECT_NE(copy->material(), own);

  Handle<Object> gone(own);
  // The copied renderer still refers to own as its shared material. That reference has to go
  // first, or own would outlive the change below.
  copy->set_sharedMaterial(nullptr);
  EXPECT_EQ(copy->material(), nullptr);
  // Setting the same shared material again is enough to drop the private copy. The next material()
  // call starts afresh from the shared one, so the red tint is gone.
  renderer->set_sharedMaterial(shared);
  EXPECT_FALSE(gone.alive()) << "a new shared material drops the old copy";
  EXPECT_EQ(renderer->material()->GetColor("_TintColor"), Color(0.5f, 0.5f, 0.5f, 0.5f));
}

}  // namespace
}  // namespace hestrel
