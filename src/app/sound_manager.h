#pragma once

// Background music and sound effects from clips loaded through the resource
// manager, on audio sources under the main object (so they outlive scene
// loads). Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/object.h"
#include "runtime/media/audio_source.h"

namespace hestrel {

class GameObject;

class SoundManager {
 public:
  static float _volume;
  static float _effectVolume;
  static Handle<AudioSource> _audio;
  static Handle<AudioSource> _effectAudio;
  static std::vector<Handle<AudioSource>> _effectAudios;
  static Handle<GameObject> effectParent;

  // Makes the "musicAudio" and "effectAudio" sources when missing.
  static void Inst();

  static void PlayBacksound(std::string_view name, bool canPlay, std::string_view abName);
  static void PlaySound(std::string_view name, float volumn, std::string_view abName);
  static AudioSource* PlayExtendSound(std::string_view name, float volumn, std::string_view abName);
  static void StopExtendSound(AudioSource* source);
  static void SetBackMusicVolume(float value);
  static void SetSoundVolume(float value);
  static AudioClip* LoadAudioClip(std::string_view name, std::string_view abName);

  static void ResetForTest();
};

}  // namespace hestrel
