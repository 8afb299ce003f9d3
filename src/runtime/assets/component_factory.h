#pragma once

// Components an object template may name, by type name. Each folder that
// owns a component registers how to add it to an object and how to set it
// from the template's properties (a JSON object).

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace hestrel {

class GameObject;

class ComponentFactory {
 public:
  using Build = std::function<void(GameObject& target, const nlohmann::json& properties)>;

  // Replaces an earlier registration of the same name.
  static void Register(std::string typeName, Build build);
  static bool Has(std::string_view typeName);
  // False for a type nobody registered. A property of the wrong kind throws
  // nlohmann::json's error.
  static bool Add(std::string_view typeName, GameObject& target, const nlohmann::json& properties);
};

}  // namespace hestrel
