// The bundle in the LV2 tools of lilv and lv2-dev, run as a user runs
// them: lv2apply gives the cadenz tool's output bit for bit, lv2_validate
// passes the Turtle, lv2info reads every port as the port table means it,
// and cmake --install puts the bundle where hosts look.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "Program.h"
#include "Signals.h"
#include "lv2/PortTable.h"
#include "platform/ModuleResources.h"
#include "core/Utf16Text.h"
#include "resources/ResourceIds.h"

namespace cadenz::test {
namespace {

namespace fs = std::filesystem;
using cadenz::lv2::EPortKind;
using cadenz::lv2::PortInfo;

class HostTools : public ToolTest {};

// One setting written twice, once for each program. controls and options must mean the same thing,
// or the comparison fails for a reason that has nothing to do with the plug-in.
struct ApplyCase {
    const char* uri;
    int channels;
    int rate;
    std::vector<std::string> controls;  // lv2apply -c SYMBOL VALUE pairs
    std::vector<std::string> options;   // the tool's options for the same settings
};

// Both programs read the same input file, and their outputs are compared as raw bytes. Each case
// overwrites the files of the one before.
TEST_F(HostTools, Lv2applyGivesTheToolsOutputBitForBit)
{
    if (kSanitizedBundle)
        GTEST_SKIP() << "lv2apply cannot load a sanitized bundle";
    // The plug-in's volume is a percentage, while the tool takes a fraction or a number with a
    // percent sign: "100" pairs with "1", and "70" with "70%".
    const ApplyCase cases[] = {
        // The plug-in's defaults are the tool's: no controls, no options.
        {CTestHost::kStereo, 2, 44100, {}, {}},
        {CTestHost::kMono, 1, 48000, {}, {}},
        {CTestHost::kStereo, 2, 44100, {"volume", "100", "sound", "0"}, {"--volume", "1", "--sound", "0"}},
        // The click alone, for the headphones.
        {CTestHost::kStereo, 2, 44100, {"music", "0"}, {"--click-only"}},
        {CTestHost::kMono, 1, 48000, {"music", "0", "sound", "30"}, {"--click-only", "--sound", "30"}},
        {CTestHost::kStereo, 2, 48000, {"quality", "1.5", "volume", "70", "sound", "39", "fm", "0"},
         {"--quality", "1.5", "--volume", "70%", "--sound", "39", "--no-fm"}},
        {CTestHost::kMono, 1, 44100, {"quality", "1.15", "volume", "33.3", "sound", "10", "fm", "1"},
         {"--quality", "1.15", "--volume", "33.3%", "--sound", "10", "--fm"}},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(std::string(c.uri) + " at " + std::to_string(c.rate));
        const std::string input = Path("in.wav");
        const std::vector<float> samples = PulseTrain(120.0, 14.0, c.rate, c.channels);
        // Written as float, so the samples reach both programs without rounding.
        WriteAudio(input, SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.channels, c.rate, samples);

        // -f: each case writes over the last one's output.
        std::vector<std::string> tool = {"-q", "-f", "-o", Path("tool.wav")};
        tool.insert(tool.end(), c.options.begin(), c.options.end());
        tool.push_back(input);
        const ToolRun byTool = Run(tool);
        ASSERT_EQ(byTool.code, 0) << byTool.err;

        std::vector<std::string> apply = {"lv2apply", "-i", input, "-o", Path("lv2.wav")};
        // Takes the controls two at a time: {"music", "0", "sound", "30"} becomes -c music 0 -c
        // sound 30. An empty list adds nothing and leaves the plug-in at its defaults.
        for (std::size_t i = 0; i + 1 < c.controls.size(); i += 2)
            apply.insert(apply.end(), {"-c", c.controls[i], c.controls[i + 1]});
        apply.push_back(c.uri);
        const ToolRun byHost = RunProgram(apply, BundleEnvironment());
        ASSERT_EQ(byHost.code, 0) << byHost.err;

        const AudioData fromTool = ReadAudio(Path("tool.wav"));
        const AudioData fromHost = ReadAudio(Path("lv2.wav"));
        EXPECT_EQ(fromHost.info.channels, c.channels);
        EXPECT_EQ(fromHost.info.samplerate, c.rate);
        // Has to stop the test on a mismatch, because the memcmp below reads the tool's length
        // from both buffers.
        ASSERT_EQ(fromHost.samples.size(), fromTool.samples.size());
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 are equal as numbers but
        // differ here.
        EXPECT_EQ(std::memcmp(fromHost.samples.data(), fromTool.samples.data(),
                              fromTool.samples.size() * sizeof(float)),
                  0);
        // If both programs merely copied the input, the check above would still pass. This one
        // shows that the output was changed.
        EXPECT_NE(fromHost.samples, samples) << "clicks laid";
    }
}

TEST_F(HostTools, Lv2ValidatePassesTheTurtle)
{
    const ToolRun run = RunProgram({"lv2_validate", CADENZ_LV2_BUNDLE "/manifest.ttl",
                                    CADENZ_LV2_BUNDLE "/cadenz.ttl", CADENZ_LV2_BUNDLE "/presets.ttl"});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    // The two streams are joined so that it doesn't matter which one carries the summary. "Found
    // 10 errors" does not match, since "Found " must stand right before the 0.
    EXPECT_NE((run.out + run.err).find("Found 0 errors"), std::string::npos) << run.out << run.err;
}

// lv2info's description of one port: each key with its lines.
using PortLines = std::map<std::string, std::vector<std::string>>;

// Text of only spaces and tabs gives an empty string. So does a lone "\r": first is 0 and last is
// npos, and npos + 1 wraps to a length of 0.
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// Reads the text line by line, remembering which port and which key it is in. Lines before the
// first port heading go to plugin; after a heading they go to the newest port. A value may stand
// on its key's line, on the lines below it, or both, and each line becomes one entry.
std::vector<PortLines> ParsePorts(const std::string& text, PortLines& plugin)
{
    // A colon alone doesn't make a key, because values such as URIs contain colons too. The text
    // before a URI's first colon is its scheme, which is not in this set, so the line is kept as a
    // value of the current key.
    static const std::set<std::string> kKeys = {"Type", "Symbol", "Name", "Minimum", "Maximum",
                                                "Default", "Properties", "Designation",
                                                "Scale Points", "Optional Features",
                                                "Extension Data", "Required Features", "Class",
                                                "Author", "Presets", "Group", "Has latency",
                                                "Bundle", "Binary", "Data URIs"};
    std::vector<PortLines> ports;
    PortLines* current = &plugin;
    std::string key;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string trimmed = Trimmed(line);
        // Matches headings such as "Port 3:". The prefix test comes first, so back() is never
        // called on an empty line.
        if (trimmed.rfind("Port ", 0) == 0 && trimmed.back() == ':') {
            // emplace_back may move the earlier ports, which is harmless as current is pointed at
            // the new one and no older pointer is used again.
            current = &ports.emplace_back();
            // Without this, a line following the heading would be filed in the new port under the
            // previous port's last key.
            key.clear();
            continue;
        }
        const auto colon = trimmed.find(':');
        if (colon != std::string::npos && kKeys.count(trimmed.substr(0, colon)) != 0) {
            key = trimmed.substr(0, colon);
            const std::string value = Trimmed(trimmed.substr(colon + 1));
            // A key with nothing after its colon adds no entry but stays current, so a list below
            // it, such as the scale points, is collected under it.
            if (!value.empty())
                (*current)[key].push_back(value);
        } else if (!trimmed.empty() && !key.empty()) {
            (*current)[key].push_back(trimmed);
        }
    }
    return ports;
}

// Looks for a part of a line, so callers can name the tail of a URI, such as "lv2core#InputPort",
// without writing it in full.
bool Holds(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Gives six decimals, the form the expected port values are compared in: 1.5 becomes "1.500000".
// The float's own rounding shows as well, so 33.3 becomes "33.299999".
std::string Fixed(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

// Compares one parsed port with its row in the table. Symbol, name and range must match exactly;
// types, properties and designations are searched for by the end of their URI.
void CheckPort(const PortLines& seen, const PortInfo& port, uint32_t index)
{
    SCOPED_TRACE("port " + std::to_string(index) + " " + port.symbol);
    // A missing key reads as an empty list, so it fails the comparison that expects a value and
    // passes the one that expects none.
    const auto get = [&](const char* key) {
        const auto found = seen.find(key);
        return found == seen.end() ? std::vector<std::string>{} : found->second;
    };
    EXPECT_EQ(get("Symbol"), std::vector<std::string>{port.symbol});
    EXPECT_EQ(get("Name"), std::vector<std::string>{port.name});
    const bool input = port.kind == EPortKind::AudioIn || port.kind == EPortKind::ControlIn ||
                       port.kind == EPortKind::PatchIn;
    EXPECT_TRUE(Holds(get("Type"), input ? "lv2core#InputPort" : "lv2core#OutputPort"));
    const bool control = port.kind == EPortKind::ControlIn || port.kind == EPortKind::ControlOut;
    const bool audio = port.kind == EPortKind::AudioIn || port.kind == EPortKind::AudioOut;
    // A port that is neither control nor audio has to be an atom port.
    EXPECT_TRUE(Holds(get("Type"), control ? "lv2core#ControlPort"
                                   : audio ? "lv2core#AudioPort"
                                           : "atom#AtomPort"));
    if (control) {
        EXPECT_EQ(get("Minimum"), std::vector<std::string>{Fixed(port.minimum)});
        EXPECT_EQ(get("Maximum"), std::vector<std::string>{Fixed(port.maximum)});
        // An output control must have no default at all, so an unexpected one fails just as a
        // missing input default does.
        const std::vector<std::string> defaults =
            input ? std::vector<std::string>{Fixed(port.defaultValue)} : std::vector<std::string>{};
        EXPECT_EQ(get("Default"), defaults);
    }
    // These lines compare two truths, so a property that is present without its flag fails as
    // surely as one that is absent despite it.
    EXPECT_EQ(Holds(get("Properties"), "lv2core#integer"), (port.flags & lv2::kInteger) != 0);
    EXPECT_EQ(Holds(get("Properties"), "lv2core#toggled"), (port.flags & lv2::kToggled) != 0);
    EXPECT_EQ(Holds(get("Properties"), "lv2core#enumeration"), (port.flags & lv2::kEnumeration) != 0);
    // Only the atom ports may be left unconnected; a control or audio port marked optional is an
    // error.
    EXPECT_EQ(Holds(get("Properties"), "lv2core#connectionOptional"), !control && !audio);
    // kReopens stands behind two properties, notAutomatic here and expensive below, and a port
    // must carry both or neither.
    EXPECT_EQ(Holds(get("Properties"), "port-props#notAutomatic"), (port.flags & lv2::kReopens) != 0);
    EXPECT_EQ(Holds(get("Properties"), "lv2core#reportsLatency"),
              (port.flags & lv2::kReportsLatency) != 0);
    EXPECT_EQ(Holds(get("Designation"), "lv2core#latency"), (port.flags & lv2::kReportsLatency) != 0);
    EXPECT_EQ(Holds(get("Properties"), "port-props#expensive"), (port.flags & lv2::kReopens) != 0);

    // Builds the expected lines in the form 0 = "label", numbered from 0. The names of the sounds
    // come from the module's strings and the other labels from the table. A port without labels
    // expects an empty set, so it must list no scale points.
    std::set<std::string> labels;
    if ((port.flags & lv2::kSoundNames) != 0) {
        for (int i = 0; i < CADENZ_SOUND_COUNT; ++i)
            labels.insert(std::to_string(i) + " = \"" +
                          Utf16ToUtf8(LoadModuleString(CADENZ_ID_FIRST_SOUND + i)) + "\"");
    } else {
        for (std::size_t i = 0; i < port.labels.size(); ++i)
            labels.insert(std::to_string(i) + " = \"" + port.labels[i] + "\"");
    }
    const std::vector<std::string> points = get("Scale Points");
    // Compared as sets, so the order in which the points are printed does not matter.
    EXPECT_EQ(std::set<std::string>(points.begin(), points.end()), labels);
}

TEST_F(HostTools, Lv2infoReadsEveryPortAsTheTableMeansIt)
{
    for (const lv2::PluginInfo& plugin : lv2::Plugins()) {
        SCOPED_TRACE(plugin.uri);
        // With lilv's own system folders, where the LV2 classes are described.
        const ToolRun run = RunProgram({"lv2info", plugin.uri},
                                       {std::string("LV2_PATH=") + CADENZ_LV2_PATH +
                                        ":/usr/local/lib/lv2:/usr/lib/lv2"});
        ASSERT_EQ(run.code, 0) << run.err;
        PortLines about;
        std::vector<PortLines> ports = ParsePorts(run.out, about);
        // Stops here if the count is wrong, since the checks below index ports by the table's
        // numbers.
        ASSERT_EQ(ports.size(), lv2::PortCount(plugin.channels));
        // Indexing the map creates an empty entry for an absent key, so a missing heading shows up
        // as a failed check.
        EXPECT_TRUE(Holds(about["Optional Features"], "lv2core#hardRTCapable"));
        EXPECT_TRUE(Holds(about["Optional Features"], "worker#schedule"));
        EXPECT_TRUE(Holds(about["Extension Data"], "state#interface"));
        EXPECT_TRUE(Holds(about["Extension Data"], "worker#interface"));
        for (const char* feature : {"state#threadSafeRestore", "state#mapPath", "state#freePath"})
            EXPECT_TRUE(Holds(about["Optional Features"], feature)) << feature;
        EXPECT_EQ(about["Author"], std::vector<std::string>{lv2::kVendor});
        EXPECT_EQ(about["Class"], std::vector<std::string>{"Mixer Plugin"}) << "it changes the audio";
        EXPECT_EQ(about["Presets"].size(), lv2::Presets().size());
        EXPECT_TRUE(about["Required Features"].empty()) << "lv2apply offers none";
        // Covers the audio inputs and then the outputs. With two channels the offsets 0 and 1 are
        // the left and right inputs, and 2 and 3 the left and right outputs: the remainder gives
        // the side, and an offset of at least the channel count means output.
        for (uint32_t index = lv2::kFirstAudio; index < lv2::kFirstAudio + 2 * plugin.channels; ++index) {
            const uint32_t channel = (index - lv2::kFirstAudio) % plugin.channels;
            const char* place = plugin.channels == 1 ? "port-groups#center"
                                : channel == 0       ? "port-groups#left"
                                                     : "port-groups#right";
            EXPECT_TRUE(Holds(ports[index]["Designation"], place)) << "port " << index;
            const bool output = index - lv2::kFirstAudio >= plugin.channels;
            EXPECT_EQ(ports[index]["Group"],
                      std::vector<std::string>{std::string(plugin.uri) + (output ? ":out" : ":in")});
        }
        for (uint32_t index = 0; index < ports.size(); ++index)
            CheckPort(ports[index], lv2::PortAt(plugin.channels, index), index);
    }
}

// Installs into temporary folders and then asks lv2info to find the plug-in there, which tests the
// folder layout and the installed Turtle together.
TEST_F(HostTools, InstallPutsTheBundleWhereHostsLook)
{
    struct Place {
        std::string prefix;
        std::string home;
        std::string lv2Path;  // where hosts look for it
    };
    // The prefix decides the folder. An ordinary prefix uses lib/lv2, while a prefix equal to HOME
    // uses .lv2, so the first case sets HOME to a different folder on purpose.
    const Place places[] = {
        {Path("usr"), Path("elsewhere"), Path("usr/lib/lv2")},
        {Path("home"), Path("home"), Path("home/.lv2")},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.prefix);
        const ToolRun install =
            RunProgram({CADENZ_CMAKE_COMMAND, "--install", CADENZ_BINARY_DIR, "--component", "lv2",
                        "--prefix", place.prefix},
                       {"HOME=" + place.home});
        // The checks that follow mean nothing after a failed install, so this one ends the test.
        ASSERT_EQ(install.code, 0) << install.out << install.err;
        for (const char* file : {"manifest.ttl", "cadenz.ttl", "presets.ttl", "cadenz_lv2.so"})
            EXPECT_TRUE(fs::exists(place.lv2Path + "/cadenz.lv2/" + file)) << file;
        // LV2_PATH names the installed folder alone, so the bundle in the build folder is not on
        // the search path.
        const ToolRun info = RunProgram({"lv2info", CTestHost::kMono}, {"LV2_PATH=" + place.lv2Path});
        EXPECT_EQ(info.code, 0) << info.err;
        // The printed path of the binary shows which copy was found; a zero exit code alone would
        // not tell.
        EXPECT_NE(info.out.find(place.lv2Path + "/cadenz.lv2/cadenz_lv2.so"), std::string::npos)
            << info.out;
    }
}

}  // namespace
}  // namespace cadenz::test
