#pragma once

// The lobby's coin shower: coins burst from a base node onto the upper half
// circle around it, then fly to an aim node, each coin a template instance
// with its own motion; the scripts hear when the first coin arrives. Main
// thread only.

#include <functional>
#include <memory>
#include <string>

#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/math.h"
#include "runtime/core/routine.h"
#include "ui/script_callback.h"

namespace hestrel {

class ObjectTemplate;
class Transform;

// The easing curves of the coin family (t normally 0 to 1).
struct Hall_EaseFunc {
  static float BackEaseOut(float t);
  static float BackEaseIn(float t);
  // Decays with 2^(-8t); exactly t at 0 and 1.
  static float ElasticEaseOut(float t);
  static float QuadEaseOut(float t);
  // A cubic, as the lobby has always drawn it.
  static float QuadEaseIn(float t);
  static float ExpoEaseOut(float t);
  // Not clamped.
  static float Lerp(float a, float b, float t);
};

// One coin: a burst from the base to a random point of the upper half circle
// (back-eased out, scale 1 to 2), then a flight to the aim (back-eased in,
// scale 2 to 3); at the aim it runs its arrival action once and destroys
// its object. Its settings come from the coin template.
class Hall_CoinMotion : public Behaviour {
 public:
  std::string TypeName() const override { return "Hall_CoinMotion"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Vector3 _scale1, _scale2, _scale3;
  float _expandSpeed = 0;  // burst progress per second
  float _expandLenghtMin = 0;
  float _expandLenghtMax = 0;
  float _moveSpeed = 0;  // flight progress per second

  // Run-time state.
  Vector3 _basePos, _aimPos;
  float _t = 0;
  bool _expand = false;  // false: bursting; true: flying
  Vector3 _curAimPos;    // the burst point
  Vector3 _curAimPos1;   // kept, unused
  Vector3 _curAimPos2;   // the flight target
  std::function<void()> _callBack;

  void Init(Vector3 base, Vector3 aim, std::function<void()> action);

 protected:
  void Update() override;
};

class HallCoinEffect : public Behaviour {
 public:
  std::string TypeName() const override { return "HallCoinEffect"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  // The coin template; its root must carry a Hall_CoinMotion.
  Handle<ObjectTemplate> coinPrefab;
  Handle<Transform> baseNode;
  Handle<Transform> aimNode;

  // Creates `count` coins, one every `interval` seconds of game time from
  // one interval after the call; `done` runs when the first one arrives.
  // Throws std::runtime_error without a base or aim node.
  void ActiveEffect(int count, float interval, ScriptCallback<> done);

  int coinsLeft() const { return _coinNum; }

 private:
  Routine CoCreateCoin();
  void CreateCoin();

  int _coinNum = 0;
  float _createDelta = 0;
  ScriptCallback<> _callBack;
  Vector3 basePos, aimPos;
  bool _isFirst = false;
};

}  // namespace hestrel
