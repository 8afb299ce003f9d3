#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/assets/asset_kinds.h"
#include "runtime/core/component.h"

namespace hestrel {

// Plays a sound headless: it produces no output, it keeps its state and runs
// its playback time on the frame's game time. A clip of `clipLength` seconds
// plays to its end (or round and round when `loop`); 0 means no clip, and
// playing it stops at once. With `playOnAwake` it starts each time it is
// enabled.
class AudioSource : public Behaviour {
 public:
  std::string TypeName() const override { return "AudioSource"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  void Play();
  void Stop();
  void Pause();
  void UnPause();

  // Plays `oneShot` once beside the main clip, at volume * volumeScale.
  void PlayOneShot(AudioClip* oneShot, float volumeScale = 1);

  bool isPlaying() const { return playing_; }
  bool isPaused() const { return paused_; }
  // Seconds played of the current clip.
  float time() const { return time_; }
  void set_time(float t) { time_ = t; }

  // The clip asset; when set, Play takes clipLength from it.
  Handle<AudioClip> clip;
  float pitch = 1;
  bool mute = false;

  struct OneShot {
    Handle<AudioClip> clip;
    float volumeScale;
    float left;  // seconds
  };
  // The one-shots still sounding.
  const std::vector<OneShot>& oneShots() const { return one_shots_; }

  float clipLength = 0;
  bool loop = false;
  bool playOnAwake = false;
  float volume = 1;

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  bool playing_ = false;
  bool paused_ = false;
  float time_ = 0;
  std::vector<OneShot> one_shots_;
};

}  // namespace hestrel
