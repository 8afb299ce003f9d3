#pragma once

namespace hestrel {

// Registers with the component factory the components object templates may
// name: RectTransform, Graphic, RawImage, AudioSource, Animator.
void RegisterTemplateComponents();

}  // namespace hestrel
