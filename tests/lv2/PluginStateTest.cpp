// The state: a host saves the settings and the click file of an instance,
// and another instance restored from the saved session sounds the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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
    // Saves `host` as a session in the folder `name`.
    std::string SaveSession(CTestHost& host, const std::string& name = "session")
    {
        const std::string dir = Path(name);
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

// The file's path as a saved state holds it.
std::string StoredFile(const std::string& session)
{
    std::ifstream in(session);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto key = text.find("clickFile>");
    if (key == std::string::npos)
        return {};
    const auto open = text.find('<', key + 10);
    return text.substr(open + 1, text.find('>', open) - open - 1);
}

// Moved away and put back: the session keeps naming the file while it is
// gone, says so in the log and through patch, and plays it once it is back.
TEST_F(PluginState, AFileThatIsGoneStaysInTheSessionAndLoadsWhenBack)
{
    const std::string original = Path("click.wav");
    WriteNoiseClick(original, 0.2, kRate, 1);
    CTestHost first(CTestHost::kStereo, kRate);
    Prepare(first, original);
    const std::string session = SaveSession(first);
    fs::rename(original, Path("away.wav"));

    CTestHost missing(CTestHost::kStereo, kRate);
    Restore(missing, session);
    EXPECT_TRUE(missing.Logged("Could not open specified waveform file! (" + Path("session")))
        << ::testing::PrintToString(missing.LogLines());
    missing.Activate();
    const Channels in = PulseChannels(120.0, 12.0, kRate, 2);
    EXPECT_TRUE(SameBits(missing.Process(in, {4096}), in)) << "no sound to play";
    ASSERT_EQ(missing.NotifiedProblems().size(), 1u);
    EXPECT_EQ(missing.NotifiedProblems()[0].rfind("Could not open specified waveform file! (", 0), 0u)
        << missing.NotifiedProblems()[0];
    ASSERT_EQ(missing.NotifiedFiles().size(), 1u);
    EXPECT_NE(missing.NotifiedFiles()[0], "") << "the path is still the file asked for";
    const std::string resaved = SaveSession(missing, "resaved");
    EXPECT_NE(StoredFile(resaved), "") << "the session still names the file";

    fs::rename(Path("away.wav"), original);
    CTestHost back(CTestHost::kStereo, kRate);
    Restore(back, resaved);
    back.Activate();
    const Channels out = back.Process(in, {4096});
    ASSERT_FALSE(back.NotifiedFiles().empty());
    EXPECT_TRUE(SameBits(out, RunCore(in, kRate, {1.5, 0.7, 5, 0, back.NotifiedFiles().back()})));
    EXPECT_FALSE(SameBits(out, in));
    EXPECT_EQ(back.NotifiedProblems(), std::vector<std::string>{""});
    EXPECT_TRUE(back.LogLines().empty()) << ::testing::PrintToString(back.LogLines());
}

// A file set while it is missing is kept too, and a later set of the same
// path loads it; a restore into the same instance does as well.
TEST_F(PluginState, AMissingFileSetByTheHostIsKeptAndLoadsWhenSetAgain)
{
    const std::string file = Path("later.wav");
    CTestHost host(CTestHost::kStereo, kRate);
    Prepare(host, file);
    EXPECT_TRUE(host.Logged("Could not open specified waveform file! (" + file + ")"));
    ASSERT_FALSE(host.NotifiedProblems().empty());
    EXPECT_EQ(host.NotifiedProblems().back(), "Could not open specified waveform file! (" + file + ")");
    EXPECT_EQ(host.NotifiedFiles().back(), file);
    const std::string session = SaveSession(host);
    EXPECT_EQ(StoredFile(session), "file://" + file) << "the full path of a file that is not there";

    WriteNoiseClick(file, 0.2, kRate, 1);
    CTestHost restored(CTestHost::kStereo, kRate);
    Restore(restored, session);
    for (CTestHost* again : {&host, &restored}) {
        SCOPED_TRACE(again == &host ? "set again" : "restored");
        if (again == &host)
            again->SendClickFile(file);
        again->Deactivate();
        again->Activate();
        Channels in = PulseChannels(120.0, 12.0, kRate, 2);
        Channels out(2, std::vector<float>(in[0].size()));
        for (std::size_t at = 0; at < in[0].size(); at += 4096) {
            again->Run(in, out, at, static_cast<uint32_t>(std::min<std::size_t>(4096, in[0].size() - at)));
            again->RunWorker();
        }
        EXPECT_EQ(again->NotifiedFiles().back(), file);
        EXPECT_EQ(again->NotifiedProblems().back(), "");
        // A set file plays from the third block (asked, made, answered):
        // compare from there, before the first beat.
        EXPECT_TRUE(SameBits(Tail(out, 8192), Tail(RunCore(in, kRate, {1.5, 0.7, 5, 0, file}), 8192)));
    }
}

// Presets carry no click file: applying one leaves the file in use.
TEST_F(PluginState, AStateWithoutTheFormatMarkLeavesTheFile)
{
    const std::string file = Path("click.wav");
    WriteNoiseClick(file, 0.2, kRate, 1);
    CTestHost host(CTestHost::kStereo, kRate);
    Prepare(host, file);
    const std::string preset = Path("preset.ttl");
    std::ofstream(preset) << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                             "<> a pset:Preset ; lv2:appliesTo <"
                          << CTestHost::kStereo << "> ;\n"
                             "  lv2:port [ lv2:symbol \"volume\" ; pset:value 20.0 ] .\n";
    Restore(host, preset);
    host.Activate();
    const Channels in = PulseChannels(120.0, 12.0, kRate, 2);
    EXPECT_TRUE(SameBits(host.Process(in, {4096}), RunCore(in, kRate, {1.5, 0.2, 5, 0, file})));
    EXPECT_EQ(host.Get("volume"), 20.0f);
}

}  // namespace
}  // namespace cadenz::test
