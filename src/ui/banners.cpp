/*
 * Slides banner strips sideways over several frames, changing only the local x. ScrollViewMove
 * starts a slide of one item width on request, while BannerMove starts one when a drag ends, to
 * finish at an item boundary. In both, the starting call stores the start position and direction,
 * and Update interpolates from them until the progress reaches 1. The item width is read once in
 * Start, so a later resize is not followed.
 */
#include "ui/banners.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/math.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/rect_transform.h"

namespace hestrel {

namespace {

float WidthOf(const Handle<Transform>& t) {
  auto* rt = dynamic_cast<RectTransform*>(t.get());
  return rt ? rt->rect().width : 0;
}

void DefaultStrip(Handle<Transform>& obj, Transform* self) {
  if (!obj) obj = self->Find("Container");
}

void SetX(Transform* t, float x) {
  Vector3 p = t->localPosition();
  t->set_localPosition({x, p.y, p.z});
}

}  // namespace

void ScrollViewMove::Start() {
  distance = WidthOf(moveItem);
  DefaultStrip(obj, transform());
}

void ScrollViewMove::Begin(bool right) {
  Transform* strip = obj.get();
  if (isMoving || !strip) return;
  startPosition = strip->localPosition();
  moveTime = Time::deltaTime();
  isMove = isMoving = true;
  isRight = right;
  isLeft = !right;
}

void ScrollViewMove::Update() {
  Transform* strip = obj.get();
  if (!isMove || !strip) return;
  // Progress runs from 0 to 1 and is not in seconds: at speed 3 a step takes about a third of a
  // second. The cap makes the last frame land exactly on the target.
  moveTime = std::min(moveTime + Time::deltaTime() * moveSpeed, 1.0f);
  const float to = isRight ? startPosition.x - distance : startPosition.x + distance;
  SetX(strip, Mathf::Lerp(startPosition.x, to, moveTime));
  if (moveTime >= 1) isMove = isMoving = isRight = isLeft = false;
}

void BannerMove::Start() {
  DefaultStrip(obj, transform());
  itemWitgh = WidthOf(moveItem);
  canMove = false;
}

void BannerMove::OnBeginDrag(PointerEventData& data) {
  canMove = false;
  stratPosition = data.position.x;
  Log::Info(fmt::format("start:{}", stratPosition));
}

void BannerMove::OnEndDrag(PointerEventData& data) {
  Transform* strip = obj.get();
  if (strip) objstartPosition = strip->localPosition();
  endPosition = data.position.x;
  Log::Info(fmt::format("end:{}", endPosition));
  // The negated test also refuses a NaN width, which `itemWitgh <= 0` would let through.
  if (!(itemWitgh > 0) || !strip) {
    Log::Warning("BannerMove " + gameObject()->name() + ": no item width to snap to");
    return;
  }
  // Whole items drop out and the sign of the drag stays: with width 100, a drag of -230 leaves
  // -30.
  const float a = std::fmod(endPosition - stratPosition, itemWitgh);
  const float half = itemWitgh / 2;
  if (a <= 0) {
    isRight = false;
    // With width 100, -30 gives distance -30, and Update's subtraction moves the strip 30 back to
    // the right; -70 gives 30, and it moves 30 further left.
    distance = std::fabs(a) >= half ? itemWitgh - std::fabs(a) : a;
  } else {
    isRight = true;
    distance = std::fabs(a) <= half ? -a : itemWitgh - std::fabs(a);
  }
  canMove = true;
}

void BannerMove::Update() {
  Transform* strip = obj.get();
  if (!canMove || !strip) return;
  moveTime = std::min(moveTime + Time::deltaTime() * moveSpeed, 1.0f);
  const float to = isRight ? objstartPosition.x + distance : objstartPosition.x - distance;
  SetX(strip, Mathf::Lerp(objstartPosition.x, to, moveTime));
  // The exact comparison holds because std::min returns 1.0f itself once the sum passes it.
  if (moveTime == 1) {
    canMove = false;
    moveTime = 0;
  }
}

}  // namespace hestrel
