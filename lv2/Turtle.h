// The bundle's Turtle, written from the port table.
#pragma once

#include <string>
#include <vector>

namespace cadenz::lv2 {

// manifest.ttl: both plug-ins in `binary`, described in cadenz.ttl.
std::string ManifestTurtle(const std::string& binary);
// cadenz.ttl; `soundNames` are the built-in sounds in bank order.
std::string PluginTurtle(const std::vector<std::string>& soundNames);

}  // namespace cadenz::lv2
