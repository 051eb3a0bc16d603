// The state: a host saves the settings and the click file of an instance,
// and another instance restored from the saved session sounds the same.
#include <gtest/gtest.h>

#include <filesystem>

#include "ClickFiles.h"
#include "CoreStream.h"
#include "Signals.h"
#include "TestHost.h"

namespace cadenz::test {
namespace {

namespace fs = std::filesystem;
constexpr int kRate = 44100;

class PluginState : public ToolTest {
protected:
    // Saves `host` as a session in the folder "session".
    std::string SaveSession(CTestHost& host)
    {
        const std::string dir = Path("session");
        LilvState* state = host.SaveState(dir);
        EXPECT_NE(state, nullptr);
        if (state == nullptr)
            return {};
        EXPECT_EQ(lilv_state_save(host.World(), host.Map(), host.Unmap(), state, nullptr,
                                  dir.c_str(), "state.ttl"),
                  0);
        lilv_state_free(state);
        return dir + "/state.ttl";
    }

    void Restore(CTestHost& host, const std::string& session)
    {
        LilvState* state = lilv_state_new_from_file(host.World(), host.Map(), nullptr, session.c_str());
        ASSERT_NE(state, nullptr);
        host.RestoreState(state);
        lilv_state_free(state);
    }

    // A host that has played a little with a click file and these settings.
    void Prepare(CTestHost& host, const std::string& file)
    {
        host.Set("quality", 1.5f);
        host.Set("volume", 70.0f);
        host.Set("sound", 5);
        host.Set("fm", 0);
        host.Set("source", 1);
        if (!file.empty())
            host.SendClickFile(file);
        host.Activate();
        Channels in = PulseChannels(120.0, 1.0, kRate, 2);
        Channels out = in;
        for (std::size_t first = 0; first < in[0].size(); first += 4096) {
            host.Run(in, out, first, static_cast<uint32_t>(std::min<std::size_t>(4096, in[0].size() - first)));
            host.RunWorker();
        }
    }
};

TEST_F(PluginState, ASavedSessionReloadsWithTheSameSound)
{
    const std::string original = Path("click.wav");
    WriteNoiseClick(original, 0.2, kRate, 1);
    CTestHost saved(CTestHost::kStereo, kRate);
    Prepare(saved, original);
    const std::string session = SaveSession(saved);

    CTestHost loaded(CTestHost::kStereo, kRate);
    Restore(loaded, session);
    EXPECT_EQ(loaded.Get("quality"), 1.5f);
    EXPECT_EQ(loaded.Get("volume"), 70.0f);
    EXPECT_EQ(loaded.Get("source"), 1.0f);
    loaded.Activate();
    const Channels in = PulseChannels(120.0, 12.0, kRate, 2);
    const Channels out = loaded.Process(in, {4096});
    ASSERT_EQ(loaded.NotifiedFiles().size(), 1u);
    // The session holds the file (lilv links it in), found through the host's mapping.
    const std::string file = loaded.NotifiedFiles().back();
    EXPECT_EQ(fs::path(file).parent_path(), fs::path(Path("session"))) << file;
    ASSERT_TRUE(fs::exists(file));
    EXPECT_TRUE(SameBits(out, RunCore(in, kRate, {1.5, 0.7, 5, 0, file})));
    EXPECT_FALSE(SameBits(out, in));
    EXPECT_TRUE(loaded.LogLines().empty()) << ::testing::PrintToString(loaded.LogLines());
}

TEST_F(PluginState, ASessionWithoutAFileTakesTheFileAway)
{
    CTestHost saved(CTestHost::kStereo, kRate);
    Prepare(saved, "");
    const std::string session = SaveSession(saved);

    CTestHost loaded(CTestHost::kStereo, kRate);
    WriteNoiseClick(Path("click.wav"), 0.2, kRate, 1);
    Prepare(loaded, Path("click.wav"));
    Restore(loaded, session);
    loaded.Activate();
    const Channels in = PulseChannels(120.0, 12.0, kRate, 2);
    EXPECT_TRUE(SameBits(loaded.Process(in, {4096}), in)) << "file mode with no file is silent";
    EXPECT_EQ(loaded.NotifiedFiles().back(), "");
}

TEST_F(PluginState, ASessionWhoseFileIsGoneSaysSo)
{
    WriteNoiseClick(Path("click.wav"), 0.2, kRate, 1);
    CTestHost saved(CTestHost::kStereo, kRate);
    Prepare(saved, Path("click.wav"));
    const std::string session = SaveSession(saved);
    fs::remove(Path("click.wav"));

    CTestHost loaded(CTestHost::kStereo, kRate);
    Restore(loaded, session);
    EXPECT_TRUE(loaded.Logged("Could not open specified waveform file! (" + Path("session")))
        << ::testing::PrintToString(loaded.LogLines());
}

}  // namespace
}  // namespace cadenz::test
