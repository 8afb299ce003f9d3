/*
 * Runs a shower of coins in two layers. The effect converts both nodes to its own local space,
 * then a routine creates coins one at a time and hands each its start, target and arrival action.
 * From there every coin moves itself frame by frame, using the easing curves, until it destroys
 * its object. Init must run before a coin's first update, since the update relies on the positions
 * set there.
 */
#include "ui/hall_coin_effect.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "runtime/assets/asset_kinds.h"
#include "runtime/core/transform.h"
#include "runtime/core/world.h"

namespace hestrel {

// Runs from 0 to 1 but overshoots on the way: at t = 0.5, u is -0.5 and the result is about 1.088.
float Hall_EaseFunc::BackEaseOut(float t) {
  const float u = t - 1;
  return u * u * (2.70158f * u + 1.70158f) + 1;
}

// The mirror of BackEaseOut: it dips below 0 first, about -0.088 at t = 0.5, so a coin backs away
// slightly before it flies.
float Hall_EaseFunc::BackEaseIn(float t) { return t * t * (2.70158f * t - 1.70158f); }

float Hall_EaseFunc::ElasticEaseOut(float t) {
  if (t == 0 || t == 1) return t;
  return std::pow(2.0f, -8 * t) * std::sin((t - 0.075f) * (2 * std::numbers::pi_v<float>) / 0.3f) + 1;
}

float Hall_EaseFunc::QuadEaseOut(float t) { return -(t - 2) * t; }

float Hall_EaseFunc::QuadEaseIn(float t) { return t * t * t; }

// Without the case for 1 the curve would end at 1 - 2^-10, about 0.999, just short of its target.
float Hall_EaseFunc::ExpoEaseOut(float t) { return t == 1 ? 1 : 1 - std::pow(2.0f, -10 * t); }

float Hall_EaseFunc::Lerp(float a, float b, float t) { return (b - a) * t + a; }

void Hall_CoinMotion::Init(Vector3 base, Vector3 aim, std::function<void()> action) {
  transform()->set_localPosition(base);
  _basePos = base;
  _aimPos = aim;
  _callBack = std::move(action);
  _expand = false;
  _t = 0;
  const float angle = static_cast<float>(Random::Range(0, 180)) * std::numbers::pi_v<float> / 180;
  const float radius = Random::Range(_expandLenghtMin, _expandLenghtMax);
  // The sine of 0 to 180 degrees is not negative, so a positive radius puts the point level with
  // the base or above it. Its z is 0 whatever the base's z is.
  _curAimPos = Vector3(base.x + std::cos(angle) * radius, base.y + std::sin(angle) * radius, 0);
}

void Hall_CoinMotion::Update() {
  const float dt = Time::deltaTime();
  Transform* t = transform();
  if (!_expand) {
    _t += dt * _expandSpeed;
    if (_t >= 1) {
      // The flight starts at the burst point, so the base is overwritten here; progress beyond 1
      // is dropped, not carried into the flight.
      _basePos = _curAimPos;
      _curAimPos2 = _aimPos;
      _t = 0;
      _expand = true;
      return;
    }
    const float e = Hall_EaseFunc::BackEaseOut(_t);
    t->set_localScale(_scale1 + (_scale2 - _scale1) * e);
    t->set_localPosition(_basePos + (_curAimPos - _basePos) * e);
    return;
  }
  _t += dt * _moveSpeed;
  if (_t >= 1) {
    _t = 1;
    // The action may destroy this coin, so the handle is taken and the action moved to a local
    // first; after the call only locals are used.
    Handle<GameObject> self = gameObject();
    auto arrived = std::move(_callBack);
    _callBack = nullptr;
    if (arrived) arrived();
    if (self) Destroy(self.get());
    return;
  }
  const float e = Hall_EaseFunc::BackEaseIn(_t);
  t->set_localScale(_scale2 + (_scale3 - _scale2) * e);
  t->set_localPosition(_basePos + (_curAimPos2 - _basePos) * e);
}

void HallCoinEffect::ActiveEffect(int count, float interval, ScriptCallback<> done) {
  if (!baseNode || !aimNode) throw std::runtime_error("HallCoinEffect: the base or aim node is not set");
  // Coins are children of the effect and move by local position, hence the conversion. It happens
  // once per call, so moving a node later does not redirect the shower.
  basePos = transform()->InverseTransformPoint(baseNode->position());
  aimPos = transform()->InverseTransformPoint(aimNode->position());
  _coinNum = count;
  _createDelta = interval;
  _callBack = std::move(done);
  _isFirst = true;
  StartRoutine(CoCreateCoin(), "CoCreateCoin");
}

Routine HallCoinEffect::CoCreateCoin() {
  while (_coinNum > 0) {
    // The wait comes first: 3 coins at 0.1 s appear at about 0.1, 0.2 and 0.3 s. A count of 0 or
    // less creates none, and then the completion function does not run.
    co_await WaitForSeconds(_createDelta);
    CreateCoin();
    --_coinNum;
  }
}

void HallCoinEffect::CreateCoin() {
  if (!coinPrefab) throw std::runtime_error("HallCoinEffect: no coin template");
  // Under the effect, keeping the template's local placement.
  GameObject* coin = coinPrefab->Instantiate(transform());
  auto* motion = coin->GetComponent<Hall_CoinMotion>();
  if (!motion) {
    // The instance is already under the effect, so it is removed before the throw.
    Destroy(coin);
    throw std::runtime_error("HallCoinEffect: the coin template has no Hall_CoinMotion");
  }
  std::function<void()> action = [] {};
  if (_isFirst) {
    _isFirst = false;
    // The shower's function, then forgotten: it runs once at most.
    action = [effect = Handle<HallCoinEffect>(this)] {
      if (!effect) return;
      // The member is emptied before the call, so a function that starts a new shower does not
      // have its new callback wiped.
      ScriptCallback<> fn = std::move(effect->_callBack);
      effect->_callBack = {};
      fn();
    };
  }
  motion->Init(basePos, aimPos, std::move(action));
}

}  // namespace hestrel
