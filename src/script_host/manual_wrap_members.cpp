// The members ManualWrap::Register adds to the engine's transform, button and
// component classes: 32 on the transform, 1 on the button, 17 on the
// component, each a trampoline of the TryCatch pool. Arguments are read from
// the last stack positions, so a call may carry a child path in front.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "runtime/assets/asset_bundle.h"
#include "runtime/assets/asset_kinds.h"
#include "runtime/assets/component_factory.h"
#include "runtime/assets/sprite.h"
#include "runtime/assets/texture.h"
#include "runtime/core/transform.h"
#include "runtime/script/component_classes.h"
#include "runtime/script/engine_types.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/image.h"
#include "runtime/toolkit/pointer_event_listener.h"
#include "runtime/toolkit/pointer_event_listener_bindings.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/selectable.h"
#include "script_host/lua_callback.h"
#include "script_host/manual_wrap.h"

namespace hestrel {

namespace {

using W = ManualWrap;
using script::Value;

lua_State* Interpreter() { return TryCatch::L; }
// Members count back from here because a child path may shift their arguments: t:SetActive(false)
// has the flag at 2, t:SetActive("a/b", false) has it at 3.
int Top() { return lua_gettop(TryCatch::L); }

// The target of a member that may carry a child path; a path that matches
// nothing fails the member.
Transform* Target(int n) {
  // `n` is the number of arguments the member itself takes, 1 for SetActive and 0 for Hide, so
  // that a further one can be recognised as the path. The path stands at index 2, right after the
  // receiver.
  Transform* t = W::Transform_Child_Param(n);
  if (!t) throw std::runtime_error("no descendant at '" + W::Vstring(2) + "'");
  return t;
}

GameObject* ObjectOf(Component* c) {
  // Callers dereference the result without a check, so a component without an object has to end
  // here.
  if (!c->gameObject()) throw std::runtime_error("the component has no object");
  return c->gameObject();
}

Vector3 LastThree() {
  // For t:SetPosition(1, 2, 3) the top is 4, and indices 2, 3 and 4 give x, y and z.
  const int top = Top();
  return {W::Vfloat(top - 2), W::Vfloat(top - 1), W::Vfloat(top)};
}

// A component type given as a type name or as a class table.
struct ComponentType {
  std::string name;
  // Null when the script gave a type name; AddComponentOfType then goes straight to the scene
  // templates' factory.
  const script::ClassInfo* cls = nullptr;
};

ComponentType ComponentTypeAt(int i) {
  // Tests for a real string, so a number is not taken as a type name but ends in the error below.
  if (lua_type(Interpreter(), i) == LUA_TSTRING) return {W::Vstring(i)};
  if (const script::ClassInfo* cls = script::ClassOfTable(*W::lua, Interpreter(), i)) return {cls->name, cls};
  throw std::runtime_error(std::string("component type expected, got ") + luaL_typename(Interpreter(), i));
}

// Added by the class's own factory (classes scripts may add), else by the
// scene templates' one (type names).
Component* AddComponentOfType(GameObject& go, const ComponentType& type) {
  // Adding a type that is already present hands back the existing component, so repeated calls do
  // not pile up copies.
  if (Component* found = go.GetComponent(type.name)) return found;
  // A class whose own factory gives null is not an error yet; its name is still tried with the
  // other factory, using empty settings.
  if (type.cls)
    if (Component* made = script::AddComponentOf(go, *type.cls)) return made;
  if (!ComponentFactory::Add(type.name, go, nlohmann::json::object()))
    throw std::runtime_error("cannot add a component of type '" + type.name + "'");
  // The factory's result is used only as a success test, so the new component is fetched by name.
  return go.GetComponent(type.name);
}

std::shared_ptr<Texture2D> SharedTexture(Texture2D* texture) {
  // Sprites and images hold textures by shared pointer, so a raw pointer from a script is traded
  // for the asset store's owner. An asset of another kind fails the cast and ends in the same
  // error.
  auto shared = std::dynamic_pointer_cast<Texture2D>(AssetStore::Shared(texture));
  if (!shared) throw std::runtime_error("the texture is not a loaded asset");
  return shared;
}

// Texture or texture name at `i`; null for an empty name.
std::shared_ptr<Texture2D> TextureArg(int i) {
  if (lua_type(Interpreter(), i) == LUA_TSTRING) {
    const std::string name = W::Vstring(i);
    // Null here means "no texture asked for", and SetImage then does nothing. A name that finds no
    // texture throws instead, also when no loader is installed.
    if (name.empty()) return nullptr;
    auto& loader = W::textureLoader();
    std::shared_ptr<Texture2D> texture = loader ? loader("image", name) : nullptr;
    if (!texture) throw std::runtime_error("no texture '" + name + "' in the bundle \"image\"");
    return texture;
  }
  const script::ObjectRef ref = W::Vobject(i);
  // The destroyed test must come before RefAs, so that a dead object is never cast.
  auto* texture = ref.ptr && !ref.destroyed() ? script::RefAs<Texture2D>(ref) : nullptr;
  if (!texture) throw std::runtime_error("texture or texture name expected");
  return SharedTexture(texture);
}

template <class T>
T* ComponentOn(Transform* target) {
  T* c = target->GetComponent<T>();
  // Names the missing component class, so callers can use the result without a null check.
  if (!c) throw std::runtime_error("the object has no " + script::ClassNameOf(script::TypeIdOf<T>()));
  return c;
}

// nil stores no function: the handler's component stays and stops calling.
void SetListener(void (PointerEventListener::*set)(BaseEventListener::Func), const char* name) {
  // The function is read before the listener is fetched, so an argument that fails to convert
  // stops the call before the object's listener is touched. The setter comes in as a member
  // pointer, which lets one body serve every hook.
  script::ScriptFunction fn = lua_isnil(Interpreter(), Top()) ? script::ScriptFunction() : W::Vfunction(Top());
  (W::Transform_PointerEventListener()->*set)(ScriptListener(std::move(fn), name));
}

// onMove: a function sets the handler, true clears it, false destroys the
// listener with every per-event component it put on the object (at the end
// of the frame, as every Destroy).
void SetMove() {
  // Booleans have to be sorted out first, because SetListener takes whatever is on top as nil or a
  // function. nil therefore goes the ordinary way and stores an empty function.
  if (lua_type(Interpreter(), Top()) == LUA_TBOOLEAN) {
    Component* self = W::Self<Component>();
    GameObject* go = ObjectOf(self);
    if (W::Vbool(Top())) {
      // Clearing only looks for a listener; an object without one does not get one.
      if (auto* listener = go->GetComponent<PointerEventListener>()) listener->set_onMove(nullptr);
      return;
    }
    // Takes every BaseEventListener on the object, not just the one for onMove, so false also ends
    // onClick, onDrag and the other hooks.
    for (auto* handler : go->GetComponents<BaseEventListener>()) Destroy(handler);
    if (auto* listener = go->GetComponent<PointerEventListener>()) Destroy(listener);
    return;
  }
  SetListener(&PointerEventListener::set_onMove, "onMove");
}

// An accessor of one component of a vector the receiver T reads with `get`
// and writes with `set`.
template <class T, class V, class Get, class Set>
void VectorPart(const std::string& name, float V::*part, Get get, Set set) {
  // The setter takes a whole vector, so a write reads the current one, changes one part and stores
  // it back: with position (1, 2, 3), t.y = 5 stores (1, 5, 3). The lambdas capture by value
  // because they run long after this function has returned.
  W::RegVar(name,
            [=](TryCatchInfo&) { W::Out(static_cast<double>(std::invoke(get, *W::Self<T>()).*part)); },
            [=](TryCatchInfo&) {
              T* self = W::Self<T>();
              V v = std::invoke(get, *self);
              v.*part = W::Vfloat(Top());
              std::invoke(set, *self, v);
            }, false);
}

void RegisterTransform() {
  // Throws when Transform is not bound yet, before any member is added.
  W::BeginClass(manual_wrap_detail::RequireClass(script::TypeIdOf<Transform>(), "Transform"));
  // The five vector setters act on the receiver itself through Self, not through Target, so they
  // do not resolve a child path.
  W::RegFunction("SetLocalEulerAngles", [](TryCatchInfo&) { W::Self<Transform>()->set_localEulerAngles(LastThree()); }, false);
  W::RegFunction("SetEulerAngles", [](TryCatchInfo&) { W::Self<Transform>()->set_eulerAngles(LastThree()); }, false);
  W::RegFunction("SetLocalPosition", [](TryCatchInfo&) { W::Self<Transform>()->set_localPosition(LastThree()); }, false);
  W::RegFunction("SetPosition", [](TryCatchInfo&) { W::Self<Transform>()->set_position(LastThree()); }, false);
  W::RegFunction("SetLocalScale", [](TryCatchInfo&) { W::Self<Transform>()->set_localScale(LastThree()); }, false);
  W::RegFunction("SetActive", [](TryCatchInfo&) {
    // Read before the target is resolved, so a bad flag is reported ahead of a bad path.
    const bool active = W::Vbool(Top());
    ObjectOf(Target(1))->SetActive(active);
  }, false);
  // Takes a type name or a class table last, with an optional child path before it. The result is
  // the component found or added.
  W::RegFunction("AddComponent", [](TryCatchInfo&) {
    const ComponentType type = ComponentTypeAt(Top());
    W::Out(AddComponentOfType(*ObjectOf(Target(1)), type));
  }, false);
  W::RegFunction("FindChild", [](TryCatchInfo&) {
    const std::string path = W::Vstring(Top());
    // With two strings the first picks the start and the second is searched from there. A first
    // path that matches nothing throws, while the result of this last Find goes out as it is, null
    // included.
    W::Out(Target(1)->Find(path));
  }, false);
  // The lookup half of AddComponent: it adds nothing, and an absent component goes out as a null
  // result.
  W::RegFunction("SubGet", [](TryCatchInfo&) {
    const ComponentType type = ComponentTypeAt(Top());
    W::Out(ObjectOf(Target(1))->GetComponent(type.name));
  }, false);
  W::RegFunction("Hide", [](TryCatchInfo&) { ObjectOf(Target(0))->SetActive(false); }, false);
  W::RegFunction("Show", [](TryCatchInfo&) { ObjectOf(Target(0))->SetActive(true); }, false);
  W::RegFunction("SetText", [](TryCatchInfo&) { W::Out(W::Transform_Text(W::Vstring(Top()))); }, false);
  W::RegFunction("SetImage", [](TryCatchInfo&) {
    std::shared_ptr<Texture2D> texture = TextureArg(Top());
    // Leaves before the target is resolved, so an empty name keeps the current image and does not
    // report a bad child path.
    if (!texture) return;
    Image* image = ComponentOn<Image>(Target(1));
    // The sprite covers the full texture, (0, 0, 64, 32) for one of 64 by 32, with its pivot in
    // the middle.
    const Rect whole(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height()));
    auto sprite = Sprite::Create(texture, whole, {0.5f, 0.5f});
    if (!sprite) throw std::runtime_error("the texture has no pixels");
    image->set_sprite(std::move(sprite));
  }, false);

  // Shares Transform_Text with SetText: nullopt reads the text, a string sets it. The setter drops
  // the returned value, whereas SetText passes it on to the script.
  W::RegVar("text",
            [](TryCatchInfo&) { W::Out(W::Transform_Text(std::nullopt)); },
            [](TryCatchInfo&) { W::Transform_Text(W::Vstring(Top())); }, false);
  // This property and "enabled" are registered on the transform class but ask Self for another
  // type, so they depend on Self finding that component for the receiver.
  W::RegVar("interactable",
            [](TryCatchInfo&) { W::Out(W::Self<Selectable>()->interactable()); },
            [](TryCatchInfo&) { W::Self<Selectable>()->set_interactable(W::Vbool(Top())); }, false);
  W::RegVar("enabled",
            [](TryCatchInfo&) { W::Out(W::Self<Behaviour>()->enabled()); },
            [](TryCatchInfo&) { W::Self<Behaviour>()->set_enabled(W::Vbool(Top())); }, false);
  // One component of the local position, of the size delta; a write keeps the others.
  VectorPart<Transform>("x", &Vector3::x, &Transform::localPosition, &Transform::set_localPosition);
  VectorPart<Transform>("y", &Vector3::y, &Transform::localPosition, &Transform::set_localPosition);
  VectorPart<Transform>("z", &Vector3::z, &Transform::localPosition, &Transform::set_localPosition);
  // width and height are the two parts of sizeDelta, the same value "size" reads and writes, and
  // not those of "rect".
  VectorPart<RectTransform>("width", &Vector2::x, &RectTransform::sizeDelta, &RectTransform::set_sizeDelta);
  VectorPart<RectTransform>("height", &Vector2::y, &RectTransform::sizeDelta, &RectTransform::set_sizeDelta);
  W::RegVar("size",
            [](TryCatchInfo&) { W::Out(W::Self<RectTransform>()->sizeDelta()); },
            [](TryCatchInfo&) {
              W::Self<RectTransform>()->set_sizeDelta(script::Convert<Vector2>::Get(Interpreter(), Top()));
            },
            false);
  // No setter is given, so the rectangle can only be changed through the size or position members.
  W::RegVar("rect", [](TryCatchInfo&) { W::Out(W::Self<RectTransform>()->rect()); }, nullptr, false);
  W::EndClass();
}

void RegisterButton() {
  W::BeginClass(manual_wrap_detail::RequireClass(script::TypeIdOf<Button>(), "Button"));
  W::RegFunction("SetBtnEnable", [](TryCatchInfo&) { W::Self<Button>()->set_interactable(W::Vbool(Top())); }, false);
  W::EndClass();
}

// One name gives the property, the listener's setter and the label of the handler: onClick uses
// set_onClick and "onClick". The getter is null, so a script can assign a hook but not read it
// back.
#define HESTREL_HOOK(NAME)                                                                        \
  W::RegVar(#NAME, nullptr,                                                                       \
            [](TryCatchInfo&) { SetListener(&PointerEventListener::set_##NAME, #NAME); }, false)

void RegisterComponent() {
  W::BeginClass(manual_wrap_detail::RequireClass(script::TypeIdOf<Component>(), "Component"));
  W::RegFunction("SetActive", [](TryCatchInfo&) {
    // These members use Self where the transform's use Target, so a child path in front is ignored
    // and the component's own object is switched.
    const bool active = W::Vbool(Top());
    ObjectOf(W::Self<Component>())->SetActive(active);
  }, false);
  W::RegFunction("Hide", [](TryCatchInfo&) { ObjectOf(W::Self<Component>())->SetActive(false); }, false);
  W::RegFunction("Show", [](TryCatchInfo&) { ObjectOf(W::Self<Component>())->SetActive(true); }, false);
  W::RegVar("activeSelf", [](TryCatchInfo&) { W::Out(ObjectOf(W::Self<Component>())->activeSelf()); }, nullptr, false);
  HESTREL_HOOK(onClick);
  HESTREL_HOOK(onDown);
  HESTREL_HOOK(onUp);
  HESTREL_HOOK(onExit);
  HESTREL_HOOK(onBeginDrag);
  HESTREL_HOOK(onDrag);
  HESTREL_HOOK(onEndDrag);
  // Not made with the macro, because this hook also accepts true and false.
  W::RegVar("onMove", nullptr, [](TryCatchInfo&) { SetMove(); }, false);
  // Stores the function directly on the LuaCallback, and has no branch for nil as SetListener
  // does.
  W::RegVar("callback", nullptr, [](TryCatchInfo&) { W::Self<LuaCallback>()->func = W::Vfunction(Top()); }, false);
  W::RegVar("material",
            [](TryCatchInfo&) { W::Out(W::Self<Graphic>()->material.get()); },
            [](TryCatchInfo&) {
              Graphic* g = W::Self<Graphic>();
              const script::ObjectRef ref = W::Vobject(Top());
              // An empty reference, as opposed to a destroyed one, removes the material. A
              // destroyed one takes the other branch, where a shared owner is required.
              if (!ref.ptr) {
                g->material = nullptr;
              } else {
                auto* m = ref.destroyed() ? nullptr : script::RefAs<Material>(ref);
                // The graphic keeps its material by shared pointer, so only a material the asset
                // store owns can be assigned.
                auto shared = std::dynamic_pointer_cast<Material>(AssetStore::Shared(m));
                if (!shared) throw std::runtime_error("a loaded material expected");
                g->material = std::move(shared);
              }
              // Runs for both branches, so removing a material also marks the graphic as changed.
              g->SetMaterialDirty();
            }, false);
  W::RegVar("color",
            [](TryCatchInfo&) { W::Out(W::Self<Graphic>()->color); },
            [](TryCatchInfo&) { W::Self<Graphic>()->color = script::Convert<Color>::Get(Interpreter(), Top()); },
            false);
  W::EndClass();
}

#undef HESTREL_HOOK

}  // namespace

namespace manual_wrap_detail {

// Each call opens and closes its own class, so they must not be nested. The first class that is
// not bound throws and the later ones are not reached, so Transform, Button and Component must all
// be bound beforehand.
void RegisterMembers() {
  RegisterTransform();
  RegisterButton();
  RegisterComponent();
}

}  // namespace manual_wrap_detail

}  // namespace hestrel
