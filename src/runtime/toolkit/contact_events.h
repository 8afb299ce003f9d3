#pragma once

// Trigger and collision callbacks without a physics engine: whatever finds
// a contact (a physics stand-in, a test) sends it here, and every enabled
// component of the object that implements IContactHandler hears it with the
// other object.

namespace hestrel {

class GameObject;

enum class ContactKind {
  TriggerEnter2D, TriggerExit2D, TriggerStay2D,
  CollisionEnter2D, CollisionExit2D, CollisionStay2D,
  TriggerEnter, TriggerExit, TriggerStay,
  CollisionEnter, CollisionExit, CollisionStay,
};

class IContactHandler {
 public:
  virtual ~IContactHandler() = default;
  virtual void OnContact(ContactKind kind, GameObject* other) = 0;
};

struct ContactEvents {
  // False when the object is gone or inactive, or nothing handled it.
  static bool Send(GameObject* self, ContactKind kind, GameObject* other);
};

}  // namespace hestrel
