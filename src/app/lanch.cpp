/*
 * Runs the splash and then hands the scene over to the main and game-manager objects. Start
 * chooses a routine by splash mode, and both routines end in HandOver, which is the one place that
 * activates those objects.
 */
#include "app/lanch.h"

#include "base/app_const.h"
#include "runtime/core/application.h"
#include "runtime/core/screen.h"
#include "runtime/media/animator.h"
#include "runtime/media/film.h"
#include "runtime/toolkit/graphic.h"

namespace hestrel {

void lanch::Awake() { Screen::SetMultiTouchEnabled(false); }

void lanch::Start() {
  switch (AppConst::Get().splashMode) {
    case 1:
      StartRoutine(ShowPicture(), "ShowPicture");
      break;
    case 2:
      StartRoutine(PlayFilm(), "PlayFilm");
      break;
    default:
      break;  // the splash stays up
  }
}

Routine lanch::ShowPicture() {
  if (MainPic) MainPic->SetActive(true);
  co_await WaitForEndOfFrame();
  HandOver();
}

Routine lanch::PlayFilm() {
  const float black[4] = {0, 0, 0, 1};
  double seconds = FilmPlayer::PlayFullScreenMovie(Application::streamingAssetsPath() + "/" + kFilmName, black,
                                                   FullScreenMovieControlMode::Hidden);
  // The phone's player returns when the film ends; headless, its length passes.
  if (seconds > 0) co_await WaitForSecondsRealtime(seconds);
  co_await WaitForEndOfFrame();
  co_await WaitForEndOfFrame();
  HandOver();
}

void lanch::HandOver() {
  if (MainPic) MainPic->SetActive(false);
  if (Main) Main->SetActive(true);
  if (GameManager) GameManager->SetActive(true);
  if (!FadeBg) return;
  // Collect first: deactivating an animator's object changes the tree.
  for (Component* c : FadeBg->GetComponentsInChildren<Component>()) {
    // A graphic fades over kFadeSeconds, 1.5, while an animator's whole object is switched off at
    // once. The graphic test comes first; components of other types are left as they are.
    if (auto* graphic = dynamic_cast<Graphic*>(c)) {
      graphic->CrossFadeAlpha(0, kFadeSeconds, true);
    } else if (auto* animator = dynamic_cast<Animator*>(c)) {
      animator->gameObject()->SetActive(false);
    }
  }
}

}  // namespace hestrel
