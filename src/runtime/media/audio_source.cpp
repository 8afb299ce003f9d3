#include "runtime/media/audio_source.h"

#include <cmath>

#include "runtime/core/world.h"

namespace hestrel {

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioSource::Play() {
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

void AudioSource::Update() {
  if (!playing_) return;
  time_ += Time::deltaTime();
  if (time_ < clipLength) return;
  if (loop) {
    time_ = std::fmod(time_, clipLength);
  } else {
    playing_ = false;
    time_ = 0;
  }
}

}  // namespace hestrel
