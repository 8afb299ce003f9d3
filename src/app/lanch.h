#pragma once

#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/routine.h"

namespace hestrel {

// The splash component. By the splash mode it shows the picture for a frame
// (1) or plays the logo film and waits two frames (2), then hands over: the
// main object and the game-manager object become active, in that order, and
// the splash layer fades out. Any other mode leaves the splash up.
class lanch : public Behaviour {
 public:
  Handle<GameObject> Main;         // inactive until the hand-over
  Handle<GameObject> MainPic;      // may be unset
  Handle<GameObject> GameManager;  // may be unset
  Handle<GameObject> FadeBg;       // root of the splash layer

  static constexpr float kFadeSeconds = 1.5f;
  static constexpr const char* kFilmName = "Logo.mp4";

 protected:
  void Awake() override;
  void Start() override;

 private:
  Routine ShowPicture();
  Routine PlayFilm();
  void HandOver();
};

}  // namespace hestrel
