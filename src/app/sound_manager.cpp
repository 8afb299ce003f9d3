/*
 * Plays one music clip at a time and sound effects through audio sources made on first use. The
 * play and volume calls begin with Inst(), which fills the empty static handles, so callers need
 * no set-up step. Music and one-shot effects each have a shared source, while PlayExtendSound adds
 * a source of its own to the effect object and tracks it in _effectAudios until StopExtendSound
 * removes it.
 */
#include "app/sound_manager.h"

#include <algorithm>
#include <exception>

#include "app/main.h"
#include "app/resource_manager.h"
#include "base/util.h"
#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"

namespace hestrel {

namespace {

// A child of the main object (a root of its own without one) with a source.
AudioSource* MakeSource(const char* name, Handle<GameObject>* object) {
  GameObject* go = GameObject::Create(name);
  if (Main* main = Main::Inst()) {
    go->transform()->SetParent(main->transform(), false);
  } else {
    // With no main object to hang under, the new root has to be kept across scene loads by itself.
    DontDestroyOnLoad(go);
  }
  if (object) *object = go;
  return go->AddComponent<AudioSource>();
}

}  // namespace

float SoundManager::_volume = 1;
float SoundManager::_effectVolume = 1;
Handle<AudioSource> SoundManager::_audio;
Handle<AudioSource> SoundManager::_effectAudio;
std::vector<Handle<AudioSource>> SoundManager::_effectAudios;
Handle<GameObject> SoundManager::effectParent;

void SoundManager::Inst() {
  if (!_audio) _audio = MakeSource("musicAudio", nullptr);
  if (!_effectAudio) {
    _effectAudio = MakeSource("effectAudio", &effectParent);
    _effectAudio->volume = _effectVolume;
  }
}

AudioClip* SoundManager::LoadAudioClip(std::string_view name, std::string_view abName) {
  return ResourceManager::LoadAsset<AudioClip>(abName, name);
}

// With canPlay false this stops and unloads the current clip, and name serves only for the log
// line; without a clip nothing happens.
void SoundManager::PlayBacksound(std::string_view name, bool canPlay, std::string_view abName) {
  Inst();
  AudioSource* music = _audio.get();
  try {
    if (canPlay) {
      music->clip = LoadAudioClip(name, abName);
      music->loop = true;
      music->volume = _volume;
      music->Play();
    } else if (music->clip) {
      music->Stop();
      music->clip = nullptr;
    }
  } catch (const std::exception& e) {
    Util::Log("播放音效异常:" + std::string(name) + "--" + e.what());
  }
}

void SoundManager::PlaySound(std::string_view name, float volumn, std::string_view abName) {
  Inst();
  try {
    if (AudioClip* clip = LoadAudioClip(name, abName)) _effectAudio->PlayOneShot(clip, volumn);
  } catch (const std::exception& e) {
    Util::Log("音频加载错误：" + std::string(name) + "  " + e.what());
  }
}

// Returns null when there is no clip, no effect object or an exception, and logs only the last. No
// Play call is made here.
AudioSource* SoundManager::PlayExtendSound(std::string_view name, float volumn, std::string_view abName) {
  Inst();
  try {
    AudioClip* clip = LoadAudioClip(name, abName);
    if (!clip || !effectParent) return nullptr;
    AudioSource* source = effectParent->AddComponent<AudioSource>();
    source->clip = clip;
    // The caller's volume counts only until the next SetSoundVolume: a source made at 0.3 goes to
    // 0.8 after SetSoundVolume(0.8).
    source->volume = volumn;
    _effectAudios.push_back(source);
    return source;
  } catch (const std::exception& e) {
    Util::Log("音频加载错误：" + std::string(name) + "  " + e.what());
    return nullptr;
  }
}

// Destroys only sources that are still in the list, so a null, foreign or already stopped pointer
// is ignored.
void SoundManager::StopExtendSound(AudioSource* source) {
  if (!source) return;
  auto it = std::find_if(_effectAudios.begin(), _effectAudios.end(),
                         [source](const Handle<AudioSource>& h) { return h.get() == source; });
  if (it == _effectAudios.end()) return;
  _effectAudios.erase(it);
  Destroy(source);
}

void SoundManager::SetBackMusicVolume(float value) {
  Inst();
  _volume = value;
  _audio->volume = value;
}

void SoundManager::SetSoundVolume(float value) {
  Inst();
  _effectVolume = value;
  _effectAudio->volume = value;
  for (auto& s : _effectAudios)
    if (AudioSource* a = s.get()) a->volume = value;
}

void SoundManager::ResetForTest() {
  _volume = _effectVolume = 1;
  _audio = _effectAudio = nullptr;
  _effectAudios.clear();
  effectParent = nullptr;
}

}  // namespace hestrel
