/*
 * Declares to a TypeRegistry the engine classes and services that scripts can use, under names
 * that start with "Engine.". RegisterEngineBindings runs three steps on the same registry: math
 * value types, then scene objects, then static services. A member is bound by its address where
 * that is enough, and through a lambda where an overload must be picked, a null handled or a
 * result converted. Nothing is kept here: the registry passed in receives all of it.
 */
#include "runtime/script/engine_bindings.h"

#include "runtime/core/application.h"
#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/transform.h"
#include "runtime/core/world.h"

namespace hestrel::script {

namespace {

// The math types share one pattern: stored components are bound with Field, values worked out from
// them are properties with a getter alone, and helpers that need no instance are static methods.
void RegisterMath(TypeRegistry& reg) {
  // Constants such as zero are bound through lambdas whose deduced return type is a plain value. A
  // script therefore gets its own copy at each read, and changing that copy can't alter a constant
  // shared with native code.
  reg.Class<Vector2>("Engine.Vector2")
      .Ctor<>()
      .Ctor<float, float>()
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y)
      .Property("magnitude", &Vector2::magnitude)
      .Property("sqrMagnitude", &Vector2::sqrMagnitude)
      .Property("normalized", &Vector2::normalized)
      .StaticProperty("zero", [] { return Vector2::zero(); })
      .StaticProperty("one", [] { return Vector2::one(); })
      .StaticMethod<&Vector2::Dot>("Dot")
      .StaticMethod<&Vector2::Distance>("Distance")
      .StaticMethod<&Vector2::Lerp>("Lerp")
      .ToString([](const Vector2& v) { return v.ToString(); });

  // Overloaded constructors are told apart by their argument lists, here none, two floats or
  // three. A script table that ValueFromTable reads into a Vector3 can also leave components out:
  // with only x and z given, y stays as it was in the target.
  reg.Class<Vector3>("Engine.Vector3")
      .Ctor<>()
      .Ctor<float, float>()
      .Ctor<float, float, float>()
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .Property("magnitude", &Vector3::magnitude)
      .Property("sqrMagnitude", &Vector3::sqrMagnitude)
      .Property("normalized", &Vector3::normalized)
      .StaticProperty("zero", [] { return Vector3::zero(); })
      .StaticProperty("one", [] { return Vector3::one(); })
      .StaticProperty("up", [] { return Vector3::up(); })
      .StaticProperty("down", [] { return Vector3::down(); })
      .StaticProperty("left", [] { return Vector3::left(); })
      .StaticProperty("right", [] { return Vector3::right(); })
      .StaticProperty("forward", [] { return Vector3::forward(); })
      .StaticProperty("back", [] { return Vector3::back(); })
      .StaticMethod<&Vector3::Dot>("Dot")
      .StaticMethod<&Vector3::Cross>("Cross")
      .StaticMethod<&Vector3::Distance>("Distance")
      .StaticMethod<&Vector3::Lerp>("Lerp")
      .StaticMethod<&Vector3::Scale>("Scale")
      .StaticMethod<&Vector3::MoveTowards>("MoveTowards")
      .StaticMethod<&Vector3::Angle>("Angle")
      .ToString([](const Vector3& v) { return v.ToString(); });

  // Euler has two C++ overloads, so its bare address would be ambiguous and can't be used as a
  // template argument the way Slerp's is. The casts pick one overload each, and both are
  // registered under the same script name: one takes three floats, the other a single Vector3.
  reg.Class<Quaternion>("Engine.Quaternion")
      .Ctor<>()
      .Ctor<float, float, float, float>()
      .Field("x", &Quaternion::x)
      .Field("y", &Quaternion::y)
      .Field("z", &Quaternion::z)
      .Field("w", &Quaternion::w)
      .Property("eulerAngles", &Quaternion::eulerAngles)
      .StaticProperty("identity", [] { return Quaternion::identity(); })
      .StaticMethod("Euler", static_cast<Quaternion (*)(float, float, float)>(&Quaternion::Euler))
      .StaticMethod("Euler", static_cast<Quaternion (*)(const Vector3&)>(&Quaternion::Euler))
      .StaticMethod<&Quaternion::AngleAxis>("AngleAxis")
      .StaticMethod<&Quaternion::Inverse>("Inverse")
      .StaticMethod<&Quaternion::Slerp>("Slerp")
      .StaticMethod<&Quaternion::Angle>("Angle")
      .ToString([](const Quaternion& q) { return q.ToString(); });

  // Alpha has a field of its own and can be given as the fourth constructor argument; the
  // three-float form leaves its value to Color's own constructor.
  reg.Class<Color>("Engine.Color")
      .Ctor<>()
      .Ctor<float, float, float>()
      .Ctor<float, float, float, float>()
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a)
      .StaticProperty("white", [] { return Color::white(); })
      .StaticProperty("black", [] { return Color::black(); })
      .StaticProperty("clear", [] { return Color::clear(); })
      .StaticProperty("red", [] { return Color::red(); })
      .StaticProperty("green", [] { return Color::green(); })
      .StaticProperty("blue", [] { return Color::blue(); })
      .StaticProperty("yellow", [] { return Color::yellow(); })
      .StaticProperty("gray", [] { return Color::gray(); })
      .StaticMethod<&Color::Lerp>("Lerp")
      .ToString([](const Color& c) { return c.ToString(); });

  // Only x, y, width and height are bound as fields. The edges, position, size and center have
  // getters and no setters, so a script moves or resizes a rect through those four fields.
  // Contains and Overlaps are called on an instance, while MinMaxRect is static and needs none.
  reg.Class<Rect>("Engine.Rect")
      .Ctor<>()
      .Ctor<float, float, float, float>()
      .Field("x", &Rect::x)
      .Field("y", &Rect::y)
      .Field("width", &Rect::width)
      .Field("height", &Rect::height)
      .Property("xMin", &Rect::xMin)
      .Property("xMax", &Rect::xMax)
      .Property("yMin", &Rect::yMin)
      .Property("yMax", &Rect::yMax)
      .Property("position", &Rect::position)
      .Property("size", &Rect::size)
      .Property("center", &Rect::center)
      .Method<&Rect::Contains>("Contains")
      .Method<&Rect::Overlaps>("Overlaps")
      .StaticMethod<&Rect::MinMaxRect>("MinMaxRect")
      .ToString([](const Rect& r) { return r.ToString(); });
}

// Classes are registered from the base down: Object first, then GameObject and Component on top of
// it, then Behaviour and Transform on top of Component. The base links matter beyond method
// lookup, since code that walks a class's properties, such as ValueFromTable, follows them
// upwards.
void RegisterScene(TypeRegistry& reg) {
  // The destroy calls and DontDestroyOnLoad take pointers and do nothing for null. Instantiate
  // takes its source by reference instead, so its lambdas have no null case to handle. The
  // instance id is returned as a double, the form script numbers have in this bridge; whole
  // numbers up to 2^53 pass through that exactly.
  reg.Class<Object>("Engine.Object")
      .Property("name", [](const Object& o) { return o.name(); }, [](Object& o, const std::string& n) { o.set_name(n); })
      .Method("GetInstanceID", [](const Object& o) { return static_cast<double>(o.instance_id()); })
      .StaticMethod("Destroy", [](Object* o) { if (o) Destroy(o); })
      .StaticMethod("Destroy", [](Object* o, float delay) { if (o) Destroy(o, delay); })
      .StaticMethod("DestroyImmediate", [](Object* o) { if (o) DestroyImmediate(o); })
      .StaticMethod("DontDestroyOnLoad", [](GameObject* go) { if (go) DontDestroyOnLoad(go); })
      .StaticMethod("Instantiate", [](const GameObject& go) { return Instantiate(&go); })
      .StaticMethod("Instantiate", [](const GameObject& go, Transform* parent) { return Instantiate(&go, parent); })
      .StaticMethod("Instantiate", [](const GameObject& go, Transform* parent, bool world_position_stays) {
        // Only this overload lets the script decide world_position_stays; the two shorter ones
        // leave it to the native Instantiate.
        return Instantiate(&go, parent, world_position_stays);
      });

  // Construction goes through GameObject::Create, with or without a name, and not through a plain
  // Ctor as for the math types. activeSelf and activeInHierarchy can only be read as properties,
  // so a script changes the active state by calling SetActive. GetComponent finds its component by
  // a type name given as a string, because a script has no C++ template argument to pass.
  reg.Class<GameObject>("Engine.GameObject")
      .Base<Object>()
      .Constructor([] { return GameObject::Create(); })
      .Constructor([](const std::string& name) { return GameObject::Create(name); })
      .Property("transform", &GameObject::transform)
      .Property("activeSelf", &GameObject::activeSelf)
      .Property("activeInHierarchy", &GameObject::activeInHierarchy)
      .Property("tag", [](const GameObject& g) { return g.tag(); }, [](GameObject& g, const std::string& t) { g.set_tag(t); })
      .Property("layer", &GameObject::layer, &GameObject::set_layer)
      .Method<&GameObject::SetActive>("SetActive")
      .Method<&GameObject::CompareTag>("CompareTag")
      .Method("GetComponent", [](const GameObject& g, std::string_view type) { return g.GetComponent(type); })
      .StaticMethod<&GameObject::Find>("Find")
      .StaticMethod<&GameObject::FindWithTag>("FindWithTag");

  // GetComponent here is a shortcut to the owning game object's lookup, so a component and its
  // game object give the same answer for the same type name.
  reg.Class<Component>("Engine.Component")
      .Base<Object>()
      .Property("gameObject", &Component::gameObject)
      .Property("transform", &Component::transform)
      .Method("GetComponent", [](const Component& c, std::string_view type) {
        // A component without a game object yields null here, where calling through the pointer
        // would be undefined.
        return c.gameObject() ? c.gameObject()->GetComponent(type) : nullptr;
      });

  // enabled can be written, while isActiveAndEnabled is read-only.
  reg.Class<Behaviour>("Engine.Behaviour")
      .Base<Component>()
      .Property("enabled", &Behaviour::enabled, &Behaviour::set_enabled)
      .Property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled);

  // Position, rotation, Euler angles and scale are writable in local form, and all but scale in
  // world form too; lossyScale and the three axis directions are read-only. SetParent with one
  // argument passes true for stays, so t:SetParent(p) does the same as t:SetParent(p, true).
  // Translate and Rotate work differently: their short forms omit the world flag and leave the
  // choice to the native default. Changing that default would therefore change scripts too.
  reg.Class<Transform>("Engine.Transform")
      .Base<Component>()
      .Property("parent", &Transform::parent, &Transform::set_parent)
      .Property("root", [](Transform& t) { return t.root(); })
      .Property("childCount", &Transform::childCount)
      .Property("localPosition", &Transform::localPosition, &Transform::set_localPosition)
      .Property("position", &Transform::position, &Transform::set_position)
      .Property("localRotation", &Transform::localRotation, &Transform::set_localRotation)
      .Property("rotation", &Transform::rotation, &Transform::set_rotation)
      .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::set_localEulerAngles)
      .Property("eulerAngles", &Transform::eulerAngles, &Transform::set_eulerAngles)
      .Property("localScale", &Transform::localScale, &Transform::set_localScale)
      .Property("lossyScale", &Transform::lossyScale)
      .Property("right", &Transform::right)
      .Property("up", &Transform::up)
      .Property("forward", &Transform::forward)
      .Method("SetParent", [](Transform& t, Transform* p) { return t.SetParent(p, true); })
      .Method("SetParent", [](Transform& t, Transform* p, bool stays) { return t.SetParent(p, stays); })
      .Method<&Transform::GetChild>("GetChild")
      .Method<&Transform::Find>("Find")
      .Method<&Transform::GetSiblingIndex>("GetSiblingIndex")
      .Method<&Transform::SetSiblingIndex>("SetSiblingIndex")
      .Method<&Transform::SetAsFirstSibling>("SetAsFirstSibling")
      .Method<&Transform::SetAsLastSibling>("SetAsLastSibling")
      .Method<&Transform::IsChildOf>("IsChildOf")
      .Method<&Transform::DetachChildren>("DetachChildren")
      .Method<&Transform::TransformPoint>("TransformPoint")
      .Method<&Transform::InverseTransformPoint>("InverseTransformPoint")
      .Method<&Transform::TransformDirection>("TransformDirection")
      .Method<&Transform::InverseTransformDirection>("InverseTransformDirection")
      .Method("Translate", [](Transform& t, const Vector3& d) { t.Translate(d); })
      .Method("Translate", [](Transform& t, const Vector3& d, bool world) { t.Translate(d, world); })
      .Method("Rotate", [](Transform& t, const Vector3& e) { t.Rotate(e); })
      .Method("Rotate", [](Transform& t, const Vector3& e, bool world) { t.Rotate(e, world); })
      .Method("LookAt", [](Transform& t, const Vector3& target) { t.LookAt(target); });
}

// These are registered with Static and have only static members, so scripts use them by name and
// create no instances.
void RegisterServices(TypeRegistry& reg) {
  // Straight to the runtime's statics: scripts and native code read one
  // clock, with one set of rules for the setters.
  reg.Static("Engine.Time")
      .StaticProperty("time", &Time::time)
      .StaticProperty("unscaledTime", &Time::unscaledTime)
      .StaticProperty("deltaTime", &Time::deltaTime)
      .StaticProperty("unscaledDeltaTime", &Time::unscaledDeltaTime)
      .StaticProperty("fixedTime", &Time::fixedTime)
      .StaticProperty("frameCount", [] { return static_cast<double>(Time::frameCount()); })
      .StaticProperty("timeScale", &Time::timeScale, &Time::set_timeScale)
      .StaticProperty("fixedDeltaTime", &Time::fixedDeltaTime, &Time::set_fixedDeltaTime)
      .StaticProperty("maximumDeltaTime", &Time::maximumDeltaTime, &Time::set_maximumDeltaTime);

  // platform and internetReachability reach scripts as plain ints, so the numeric values of those
  // native enums are part of what scripts rely on, and reordering the enumerators would change the
  // meaning of script comparisons. targetFrameRate is offered here although Time holds the getter
  // and setter.
  reg.Static("Engine.Application")
      .StaticMethod("Quit", [] {
        // With no current world there is nothing to stop, and the call does nothing.
        if (World* w = World::current()) w->RequestQuit();
      })
      .StaticProperty("dataPath", &Application::dataPath)
      .StaticProperty("persistentDataPath", &Application::persistentDataPath)
      .StaticProperty("streamingAssetsPath", &Application::streamingAssetsPath)
      .StaticProperty("temporaryCachePath", &Application::temporaryCachePath)
      .StaticProperty("platform", [] { return static_cast<int>(Application::platform()); })
      .StaticProperty("isEditor", &Application::isEditor)
      .StaticProperty("isMobilePlatform", &Application::isMobilePlatform)
      .StaticProperty("internetReachability", [] { return static_cast<int>(Application::internetReachability()); })
      .StaticProperty("targetFrameRate", &Time::targetFrameRate, &Time::set_targetFrameRate);

  // Each call takes one string and forwards it unchanged; they differ only in the Log function
  // they reach.
  reg.Static("Engine.Debug")
      .StaticMethod("Log", [](const std::string& s) { Log::Info(s); })
      .StaticMethod("LogWarning", [](const std::string& s) { Log::Warning(s); })
      .StaticMethod("LogError", [](const std::string& s) { Log::Error(s); });
}

}  // namespace

// Math comes first, so Vector3 and Quaternion are already in the registry when the Transform
// members that use them are added.
void RegisterEngineBindings(TypeRegistry& registry) {
  RegisterMath(registry);
  RegisterScene(registry);
  RegisterServices(registry);
}

}  // namespace hestrel::script
