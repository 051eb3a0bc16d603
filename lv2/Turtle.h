// The bundle's Turtle, written from the port table.
#pragma once

#include <string>
#include <vector>

namespace cadenz::lv2 {

// The project's version as LV2 hosts compare plug-ins: minor and micro.
struct TurtleVersion {
    int minor = 0;
    int micro = 0;
};

// manifest.ttl: both plug-ins in `binary`, described in cadenz.ttl, and
// the presets, in presets.ttl.
std::string ManifestTurtle(const std::string& binary);
// cadenz.ttl; `soundNames` are the built-in sounds in bank order.
std::string PluginTurtle(const std::vector<std::string>& soundNames, TurtleVersion version);
// presets.ttl; empty when a preset names a sound that is not in `soundNames`.
std::string PresetsTurtle(const std::vector<std::string>& soundNames);

}  // namespace cadenz::lv2
