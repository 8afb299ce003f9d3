#include <gtest/gtest.h>

#include "runtime/core/game_object.h"
#include "runtime/media/animator.h"
#include "runtime/media/audio_source.h"
#include "runtime/media/particle_system.h"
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
  EXPECT_FALSE(source->isPlaying()) << "no clip: nothing to play";
  source->clipLength = 0.35f;
  source->Play();
  frames.Frames(3);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), 0.3, 1e-4);
  frames.Frame();
  EXPECT_FALSE(source->isPlaying()) << "the clip has ended";
  source->loop = true;
  source->Play();
  frames.Frames(10);
  EXPECT_TRUE(source->isPlaying());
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
  go->SetActive(false);
  auto* source = go->AddComponent<AudioSource>();
  source->clipLength = 1;
  source->playOnAwake = true;
  auto* emitter = go->AddComponent<ParticleSystem>();
  go->SetActive(true);
  EXPECT_TRUE(source->isPlaying());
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
  EXPECT_FALSE(parent->IsAlive(false));
  EXPECT_TRUE(parent->IsAlive(true)) << "a looping child keeps the tree alive";
  child->SetActive(false);
  EXPECT_TRUE(parent->IsAlive(true)) << "inactive children count too";
  parent->Clear(true);
  EXPECT_EQ(sparks->clearCount(), 1);
  sparks->Stop();
  frames.Frames(60);
  EXPECT_TRUE(parent->IsAlive(true)) << "an inactive child runs no time: its particles stay";
  child->SetActive(true);
  EXPECT_TRUE(sparks->isPlaying()) << "play on awake starts it again";
  sparks->Stop();
  frames.Frames(60);
  EXPECT_FALSE(parent->IsAlive(true));
}

TEST_F(MediaTest, AnimatorTriggersAreCounted) {
  auto* animator = GameObject::Create("Reel")->AddComponent<Animator>();
  animator->SetTrigger("Replay");
  animator->SetTrigger("Replay");
  EXPECT_EQ(animator->TriggerCount("Replay"), 2);
  animator->ResetTrigger("Replay");
  EXPECT_EQ(animator->TriggerCount("Replay"), 0);
}

}  // namespace
}  // namespace hestrel
