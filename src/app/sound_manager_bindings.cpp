/*
 * Exposes audio playback to scripts in two registrations, the AudioSource class and the static
 * Hestrel.SoundManager functions. A script gets a source from PlayExtendSound, drives it through
 * the class registration and hands it back to StopExtendSound. The static functions pass their
 * arguments on unchanged.
 */
#include "app/sound_manager_bindings.h"

#include "app/sound_manager.h"
#include "runtime/script/convert.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

void RegisterSoundManagerBindings(script::TypeRegistry& registry) {
  // The clip getter unwraps the handle, so scripts deal with the clip itself. isPlaying has no
  // setter and is read-only, whereas time can be read and assigned.
  registry.Class<AudioSource>("Engine.AudioSource")
      .Base<Behaviour>()
      .Property("clip", [](const AudioSource& a) { return a.clip.get(); },
                [](AudioSource& a, AudioClip* c) { a.clip = c; })
      .Property("volume", [](const AudioSource& a) { return a.volume; }, [](AudioSource& a, float v) { a.volume = v; })
      .Property("loop", [](const AudioSource& a) { return a.loop; }, [](AudioSource& a, bool v) { a.loop = v; })
      .Property("mute", [](const AudioSource& a) { return a.mute; }, [](AudioSource& a, bool v) { a.mute = v; })
      .Property("isPlaying", &AudioSource::isPlaying)
      .Property("time", &AudioSource::time, &AudioSource::set_time)
      .Method<&AudioSource::Play>("Play")
      .Method<&AudioSource::Stop>("Stop")
      .Method<&AudioSource::Pause>("Pause")
      .Method<&AudioSource::UnPause>("UnPause");
  // Inst and LoadAudioClip are not registered here, as the play and volume calls make sources and
  // load clips themselves.
  registry.Static("Hestrel.SoundManager")
      .StaticMethod("PlayBacksound", [](std::string_view n, bool canPlay, std::string_view ab) {
        SoundManager::PlayBacksound(n, canPlay, ab);
      })
      .StaticMethod("PlaySound",
                    [](std::string_view n, float v, std::string_view ab) { SoundManager::PlaySound(n, v, ab); })
      .StaticMethod("PlayExtendSound", [](std::string_view n, float v, std::string_view ab) {
        return SoundManager::PlayExtendSound(n, v, ab);
      })
      .StaticMethod("StopExtendSound", [](AudioSource* s) { SoundManager::StopExtendSound(s); })
      .StaticMethod("SetBackMusicVolume", [](float v) { SoundManager::SetBackMusicVolume(v); })
      .StaticMethod("SetSoundVolume", [](float v) { SoundManager::SetSoundVolume(v); });
}

}  // namespace hestrel
