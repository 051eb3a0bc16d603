// The bundle's presets as a host applies them: lilv finds each for both
// plug-ins, restores its values into an instance, and the instance plays
// what the tool plays at those settings; the click-file preset keeps the
// file the host chose.
#include <gtest/gtest.h>
#include <lv2/presets/presets.h>

#include <algorithm>
#include <set>

#include "ClickFiles.h"
#include "CoreStream.h"
#include "Signals.h"
#include "TestHost.h"
#include "core/Utf16Text.h"
#include "lv2/PortTable.h"
#include "platform/ModuleResources.h"
#include "resources/ResourceIds.h"

namespace cadenz::test {
namespace {

// Checks the plug-in's preset table against what lilv reads from the bundle, then against the
// sound. The labels are compared as sets for the stereo and the mono plug-in. Each preset is then
// applied to a stereo instance that already has another sound and a click file, and the same table
// entry is turned into the CoreSettings for RunCore. The plug-in's output must equal that
// reference bit for bit.
constexpr int kRate = 44100;

// Tries the sound names in the module's string resources, which have consecutive ids, so the
// offset of the match is the sound's index. Returns -1 when no name matches.
int SoundIndex(const char* name)
{
    for (int i = 0; i < CADENZ_SOUND_COUNT; ++i)
        if (Utf16ToUtf8(LoadModuleString(CADENZ_ID_FIRST_SOUND + i)) == name)
            return i;
    return -1;
}

// The labels of the presets lilv relates to the host's plug-in.
std::set<std::string> PresetLabels(CTestHost& host)
{
    LilvWorld* world = host.World();
    LilvNode* preset = lilv_new_uri(world, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri(world, LILV_NS_RDFS "label");
    LilvNodes* presets = lilv_plugin_get_related(host.Plugin(), preset);
    std::set<std::string> labels;
    LILV_FOREACH(nodes, i, presets)
    {
        const LilvNode* uri = lilv_nodes_get(presets, i);
        // Discovery reads little more than the manifest, so the preset's own data has to be loaded
        // before its label can be found.
        lilv_world_load_resource(world, uri);
        LilvNodes* names = lilv_world_find_nodes(world, uri, label, nullptr);
        if (names != nullptr && lilv_nodes_size(names) > 0)
            labels.insert(lilv_node_as_string(lilv_nodes_get_first(names)));
        lilv_nodes_free(names);
    }
    lilv_nodes_free(presets);
    lilv_node_free(label);
    lilv_node_free(preset);
    return labels;
}

// Returns void because ASSERT_NE needs it; a failed assertion leaves only this function, not the
// calling test.
void Apply(CTestHost& host, const char* uri)
{
    LilvNode* node = lilv_new_uri(host.World(), uri);
    lilv_world_load_resource(host.World(), node);
    LilvState* state = lilv_state_new_from_world(host.World(), host.Map(), node);
    lilv_node_free(node);
    ASSERT_NE(state, nullptr) << uri;
    host.RestoreState(state);
    lilv_state_free(state);
}

class PluginPresets : public ToolTest {};

TEST_F(PluginPresets, BothPluginsListEveryPreset)
{
    std::set<std::string> wanted;
    for (const lv2::PresetInfo& preset : lv2::Presets())
        wanted.insert(preset.label);
    for (const char* uri : {CTestHost::kStereo, CTestHost::kMono}) {
        SCOPED_TRACE(uri);
        CTestHost host(uri, kRate);
        EXPECT_EQ(PresetLabels(host), wanted);
    }
}

TEST_F(PluginPresets, EachPresetPlaysItsSettings)
{
    const std::string file = Path("click.wav");
    WriteNoiseClick(file, 0.2, kRate, 1);
    const Channels in = PulseChannels(120.0, 12.0, kRate, 2);
    for (const lv2::PresetInfo& preset : lv2::Presets()) {
        SCOPED_TRACE(preset.label);
        CTestHost host(CTestHost::kStereo, kRate);
        // Another sound and a file first: the preset must replace the one
        // and keep the other.
        host.Set("sound", 45);
        host.SendClickFile(file);
        host.Activate();
        Channels warm = Tail(in, in[0].size() - 4096);
        // The file passes through the worker: the first run hands over the request, RunWorker
        // carries it out and the second run takes the answer.
        host.Process(warm, {4096});
        host.RunWorker();
        host.Process(warm, {4096});
        Apply(host, preset.uri);

        CoreSettings settings;
        // A preset that names no sound must leave the one set above.
        settings.sound = 45;
        for (const lv2::PresetValue& value : preset.values) {
            EXPECT_EQ(host.Get(value.symbol), value.value) << value.symbol;
            // The port holds a percentage and the core takes a fraction: 70 becomes 0.7.
            if (std::string(value.symbol) == "volume")
                settings.volume = value.value / 100.0;
            if (std::string(value.symbol) == "fm")
                settings.modulation = value.value != 0 ? 1 : 0;
            if (std::string(value.symbol) == "source" && value.value == lv2::kSourceFile)
                settings.clickFile = file;
        }
        if (preset.sound != nullptr) {
            settings.sound = SoundIndex(preset.sound);
            ASSERT_GE(settings.sound, 0) << preset.sound;
            EXPECT_EQ(host.Get("sound"), static_cast<float>(settings.sound));
        }
        // Reactivating starts a new stream, so the warm-up audio cannot shift the comparison with
        // RunCore, which starts at frame 0.
        host.Deactivate();
        host.Activate();
        const Channels out = host.Process(in, {4096});
        EXPECT_TRUE(SameBits(out, RunCore(in, kRate, settings)));
        // Without this, a preset that clicks on neither side would pass.
        EXPECT_FALSE(SameBits(out, in));
    }
}

}  // namespace
}  // namespace cadenz::test
