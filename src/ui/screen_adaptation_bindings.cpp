/*
 * Exposes four of the screen components to scripts under Hestrel names, each with Behaviour as its
 * base. The fields are plain members, so a write changes nothing until the component next reads
 * it.
 */
#include "ui/screen_adaptation_bindings.h"

#include "runtime/script/convert.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"
#include "ui/screen_adaptation.h"

namespace hestrel {

void RegisterScreenAdaptationBindings(script::TypeRegistry& registry) {
  registry.Class<SortLayerReset>("Hestrel.SortLayerReset")
      .Base<Behaviour>()
      .Field("InitOrder", &SortLayerReset::InitOrder)
      .Method<&SortLayerReset::ResetSortLayer>("ResetSortLayer");
  // Start and size changes are when these are read, so a later write waits for the next resize.
  registry.Class<ScreenScaleFactor>("Hestrel.ScreenScaleFactor")
      .Base<Behaviour>()
      .Field("DesignResolution_Width", &ScreenScaleFactor::DesignResolution_Width)
      .Field("DesignResolution_Height", &ScreenScaleFactor::DesignResolution_Height)
      .Field("BgResolution_Width", &ScreenScaleFactor::BgResolution_Width)
      .Field("BgResolution_Height", &ScreenScaleFactor::BgResolution_Height);
  // Both are read only in Start.
  registry.Class<UIDepth>("Hestrel.UIDepth")
      .Base<Behaviour>()
      .Field("order", &UIDepth::order)
      .Field("isUI", &UIDepth::isUI);
  registry.Class<Elf_UIParticleScale>("Hestrel.Elf_UIParticleScale").Base<Behaviour>();
}

}  // namespace hestrel
