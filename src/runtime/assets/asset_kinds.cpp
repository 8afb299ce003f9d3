/*
 * Turns the JSON of object templates and materials into objects, and keeps the table of component
 * builders by type name. ObjectTemplate's constructor parses and checks the whole tree once with
 * ParseNode; each Instantiate then runs Build over those nodes, which calls ComponentFactory::Add
 * for the components. Malformed JSON throws, while a component that can't be added costs only a
 * warning. Builders must be registered before an Instantiate that needs them.
 */
#include "runtime/assets/asset_kinds.h"

#include <fmt/format.h>

#include <map>
#include <stdexcept>
#include <nlohmann/json.hpp>

#include "runtime/assets/asset_bundle.h"
#include "runtime/assets/component_factory.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/transform.h"

namespace hestrel {

namespace {

using nlohmann::json;

// Built on first use, so Register works during static initialisation too. std::less<> allows
// lookups by string_view without making a string.
std::map<std::string, ComponentFactory::Build, std::less<>>& Factories() {
  static std::map<std::string, ComponentFactory::Build, std::less<>> factories;
  return factories;
}

// A missing key gives the fallback; a key with the wrong shape throws instead of being ignored.
Vector3 Vec3(const json& j, const char* key, Vector3 fallback) {
  if (!j.contains(key)) return fallback;
  const json& v = j.at(key);
  if (!v.is_array() || v.size() != 3) throw std::invalid_argument(fmt::format("\"{}\" must be [x, y, z]", key));
  return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

// Alpha is 1 when left out: [1, 0.5, 0] gives 1, 0.5, 0, 1.
Color ColorOf(const json& v) {
  if (!v.is_array() || (v.size() != 3 && v.size() != 4)) throw std::invalid_argument("a colour is [r, g, b] or [r, g, b, a]");
  return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() == 4 ? v[3].get<float>() : 1.0f};
}

}  // namespace

struct ObjectTemplate::Node {
  std::string name;
  bool active = true;
  int layer = 0;
  std::string tag = "Untagged";
  Vector3 position, euler, scale{1, 1, 1};
  std::vector<std::pair<std::string, json>> components;
  std::vector<Node> children;
};

namespace {

// Calls itself for each child. The root is depth 0 and the depth check comes first, so runaway
// nesting ends in an exception before it can use up the stack.
ObjectTemplate::Node ParseNode(const json& j, int depth) {
  if (depth > 64) throw std::invalid_argument("object template nested deeper than 64 levels");
  if (!j.is_object()) throw std::invalid_argument("an object template node must be a JSON object");
  ObjectTemplate::Node n;
  n.name = j.value("name", std::string("GameObject"));
  n.active = j.value("active", true);
  if (j.contains("layer")) {
    const json& l = j.at("layer");
    // A layer is a name or a number, and the one range check below covers both.
    n.layer = l.is_string() ? LayerMask::NameToLayer(l.get<std::string>()) : l.get<int>();
    if (n.layer < 0 || n.layer > 31) throw std::invalid_argument(fmt::format("unknown layer {}", l.dump()));
  }
  n.tag = j.value("tag", std::string("Untagged"));
  n.position = Vec3(j, "position", {});
  n.euler = Vec3(j, "rotation", {});
  n.scale = Vec3(j, "scale", {1, 1, 1});
  for (const json& c : j.value("components", json::array())) {
    if (!c.is_object() || !c.contains("type") || !c.at("type").is_string())
      throw std::invalid_argument("a component needs a \"type\" name");
    n.components.emplace_back(c.at("type").get<std::string>(), c);
  }
  for (const json& child : j.value("children", json::array())) n.children.push_back(ParseNode(child, depth + 1));
  return n;
}

// Leaves the node it returns inactive: the caller sets the active flag, here for children and in
// Instantiate for the root. An unknown component type or a builder that throws a std::exception
// loses that component alone.
GameObject* Build(const ObjectTemplate::Node& n, Transform* parent, const std::string& owner) {
  GameObject* go = GameObject::Create(n.name);
  go->SetActive(false);  // components wake when the whole tree stands
  if (parent) go->transform()->SetParent(parent, false);
  go->set_layer(n.layer);
  go->set_tag(n.tag);
  for (const auto& [type, props] : n.components) {
    try {
      if (!ComponentFactory::Add(type, *go, props))
        Log::Warning(fmt::format("Object template {}: no component type \"{}\"; left out", owner, type));
    } catch (const std::exception& e) {
      Log::Warning(fmt::format("Object template {}: component \"{}\": {}", owner, type, e.what()));
    }
  }
  // After the components, so a rect transform that replaced the plain one
  // takes the placement too.
  Transform* t = go->transform();
  t->set_localPosition(n.position);
  t->set_localEulerAngles(n.euler);
  t->set_localScale(n.scale);
  for (const auto& child : n.children) {
    GameObject* c = Build(child, t, owner);
    c->SetActive(child.active);
  }
  return go;
}

}  // namespace

// Parsing runs with exceptions off; bad text gives a discarded value, reported here as
// invalid_argument.
ObjectTemplate::ObjectTemplate(std::string name, std::string_view text) : Object(std::move(name)) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) throw std::invalid_argument("an object template must be JSON");
  root_ = std::make_unique<Node>(ParseNode(j, 0));
}

// Defined here because unique_ptr needs the complete Node to delete it.
ObjectTemplate::~ObjectTemplate() = default;

GameObject* ObjectTemplate::Instantiate(Transform* parent) const {
  GameObject* go = Build(*root_, parent, name());
  // Comes last, since the inactive root holds back the whole tree until every child is built.
  go->SetActive(root_->active);
  return go;
}

// A named texture that can't be loaded fails the whole material. The bundle makes and keeps the
// texture; the material has just a handle to it.
std::shared_ptr<Material> MakeMaterial(const std::string& name, std::string_view text, AssetBundle& bundle) {
  json j = json::parse(text, nullptr, false);
  if (!j.is_object()) throw std::invalid_argument("a material must be a JSON object");
  auto m = std::make_shared<Material>(name);
  m->shader = j.value("shader", m->shader);
  if (j.contains("color")) m->color = ColorOf(j.at("color"));
  if (j.contains("mainTexture")) {
    auto* texture = bundle.LoadAsset<Texture2D>(j.at("mainTexture").get<std::string>());
    if (!texture) throw std::invalid_argument(fmt::format("no texture {} in the bundle", j.at("mainTexture").dump()));
    m->mainTexture = texture;
  }
  return m;
}

// Registering a name again replaces its builder.
void ComponentFactory::Register(std::string typeName, Build build) { Factories()[std::move(typeName)] = std::move(build); }

bool ComponentFactory::Has(std::string_view typeName) { return Factories().find(typeName) != Factories().end(); }

// False means an unknown type only; what a builder throws goes through to the caller.
bool ComponentFactory::Add(std::string_view typeName, GameObject& target, const nlohmann::json& properties) {
  auto it = Factories().find(typeName);
  if (it == Factories().end()) return false;
  it->second(target, properties);
  return true;
}

// "_Color" goes to the public field here and in SetColor, so both ways of reading it agree.
Color Material::GetColor(std::string_view property) const {
  if (property == "_Color") return color;
  auto it = colors_.find(property);
  return it == colors_.end() ? Color::white() : it->second;
}

void Material::SetColor(std::string_view property, const Color& value) {
  if (property == "_Color") {
    color = value;
    return;
  }
  auto it = colors_.find(property);
  if (it == colors_.end())
    colors_.emplace(std::string(property), value);
  else
    it->second = value;
}

}  // namespace hestrel
