// Writes the bundle's Turtle: cadenz_lv2_turtle BUNDLE-FOLDER BINARY-NAME
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "lv2/Turtle.h"
#include "platform/ModuleResources.h"
#include "core/Utf16Text.h"
#include "resources/ResourceIds.h"

namespace {

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the test flushes the buffer, so a disk that fills up only at the last write
    // still sets the stream's fail state.
    out.close();
    if (!out)
        std::cerr << "cadenz_lv2_turtle: cannot write " << path << "\n";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: cadenz_lv2_turtle BUNDLE-FOLDER BINARY-NAME\n";
        return 1;
    }
    const std::string bundle = argv[1];
    std::vector<std::string> names;
    for (int i = 0; i < CADENZ_SOUND_COUNT; ++i)
        names.push_back(Utf16ToUtf8(LoadModuleString(CADENZ_ID_FIRST_SOUND + i)));
    const std::string presets = cadenz::lv2::PresetsTurtle(names);
    // Checked before any file is opened, so a bad preset leaves the bundle folder untouched.
    if (presets.empty()) {
        std::cerr << "cadenz_lv2_turtle: a preset names a sound that is not built in\n";
        return 1;
    }
    const cadenz::lv2::TurtleVersion version{CADENZ_VERSION_MINOR, CADENZ_VERSION_MICRO};
    // The chain stops at the first failed write: later files are not attempted, those already
    // written stay in the folder, and the exit status is 1.
    const bool written =
        WriteFile(bundle + "/manifest.ttl", cadenz::lv2::ManifestTurtle(argv[2])) &&
        WriteFile(bundle + "/cadenz.ttl", cadenz::lv2::PluginTurtle(names, version)) &&
        WriteFile(bundle + "/presets.ttl", presets);
    return written ? 0 : 1;
}
