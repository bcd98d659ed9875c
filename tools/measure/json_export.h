#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "tools/measure/build_info.h"
#include "tools/measure/options.h"
#include "tools/measure/session.h"

namespace measure {

// The whole result as one JSON document; the README lists its fields.
nlohmann::json resultJson(const Settings& settings, const MeasureResult& result,
                          const BuildInfo& build, const MachineInfo& machine);

// Writes the document to a new file beside path and renames it into place, so that path holds
// either the whole document or what it held before. False, with the reason, on failure.
bool writeJsonFile(const std::string& path, const nlohmann::json& document, std::string& whyNot);

}  // namespace measure
