/*
 * Models playback as a clock that Update advances by game time and the size of pitch. One-shots
 * count down separately, even while the main clip is paused or stopped.
 */
#include "runtime/media/audio_source.h"

#include <cmath>

#include "runtime/core/world.h"

namespace hestrel {

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioSource::Play() {
  if (AudioClip* c = clip.get()) clipLength = c->length();
  time_ = 0;
  paused_ = false;
  playing_ = clipLength > 0;
}

void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  time_ = 0;
}

void AudioSource::Pause() {
  if (playing_) {
    playing_ = false;
    paused_ = true;
  }
}

void AudioSource::UnPause() {
  if (paused_) {
    paused_ = false;
    playing_ = true;
  }
}

void AudioSource::PlayOneShot(AudioClip* oneShot, float volumeScale) {
  if (oneShot) one_shots_.push_back({oneShot, volumeScale, oneShot->length()});
}

void AudioSource::Update() {
  const float dt = static_cast<float>(Time::deltaTime()) * std::abs(pitch);
  for (OneShot& s : one_shots_) s.left -= dt;
  std::erase_if(one_shots_, [](const OneShot& s) { return s.left <= 0 || !s.clip.alive(); });
  if (!playing_) return;
  time_ += dt;
  if (time_ < clipLength) return;
  if (loop) {
    // The overshoot carries into the next round: at 2.2 seconds in a 2 second clip, playback goes
    // on from 0.2 instead of losing time at each loop.
    time_ = std::fmod(time_, clipLength);
  } else {
    playing_ = false;
    time_ = 0;
  }
}

}  // namespace hestrel
