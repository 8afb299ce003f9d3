#pragma once

namespace hestrel {

// Registers with the component factory the components object templates may
// name: RectTransform, Graphic, RawImage, Camera, AudioSource, Animator
// (with its states and their events), ParticleSystem, CanvasGroup.
void RegisterTemplateComponents();

}  // namespace hestrel
