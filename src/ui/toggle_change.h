#pragma once

// Switches a label's text colour and shadow colour with the state of the
// toggle on the same object: the destination colours when on, the colours
// the label had at start when off. Scene only; main thread.

#include <memory>
#include <string>

#include "runtime/core/component.h"
#include "runtime/core/math.h"
#include "runtime/core/object.h"

namespace hestrel {

class Shadow;
class Text;
class Toggle;

class ToggleChange : public Behaviour {
 public:
  std::string TypeName() const override { return "ToggleChange"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Handle<Text> _text;
  Color _dstTxtColor = Color::white();
  Color _dstShadowColor = Color::white();
  Color _srcTxtColor = Color::white();
  Color _srcShadowColor = Color::white();
  Handle<Shadow> _textShadow;
  Handle<Toggle> _toggle;

  // The colours of state `on`; nothing once the label is gone.
  void Change(bool on);

 protected:
  // Takes the toggle, the label's colour and its shadow's, follows the
  // toggle and applies its state; with a part missing it logs
  // "ToggleTextColor Error No GetComponent " and follows nothing.
  void Start() override;
};

}  // namespace hestrel
