// Test helper: a JSON document written as YAML the way a person would
// write it, with texts unquoted wherever YAML allows (so that "2019",
// "yes" and "+1 555 0100" stand bare and must be read as they are meant),
// quoted only where a bare text would read as null.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vitae {

std::string yamlFromJson(const nlohmann::json& json);

}  // namespace vitae
