// The settings options reach the stream: equal spellings give equal
// output, different settings different output; presets save and load.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ToolFixture.h"

namespace {

// Quality 1.0 as a preset gives it back: the middle of its step of 1/32767.
std::string StoredOne()
{
    // 32767.5 / 32767 is about 1.0000153. Seventeen significant digits bring a double back
    // unchanged, so --quality receives the very value computed here, and 32 characters hold such a
    // number with room to spare.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", (32767.0 + 0.5) / 32767.0);
    return text;
}

// Gives each test one input and a way to turn a set of options into output bytes. Tests compare
// those bytes between runs, so they need no stored reference audio and hold only while equal
// settings give identical files.
class SettingsOptionsTest : public ToolTest {
protected:
    void SetUp() override
    {
        // The base goes first, as MakeInput belongs to it and writes into its folder.
        ToolTest::SetUp();
        m_input = MakeInput("in.wav");
    }

    // The output for these options, as bytes; a failure if the run fails.
    std::string OutputFor(std::vector<std::string> args)
    {
        // A fresh number for each run, so outputs within one test never meet an earlier file of
        // the same name.
        const std::string output = Path("out-" + std::to_string(m_nRuns++) + ".wav");
        // `args` is a copy, so the callers' option lists stay as they were. The input comes last,
        // after the options.
        args.insert(args.end(), {"-q", "-o", output, m_input});
        const ToolRun run = Run(args);
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // a string, so a failed run is recorded and the function goes on.
        EXPECT_EQ(run.code, 0) << run.err;
        return FileBytes(output);
    }

    std::string m_input;
    // googletest builds a new fixture object for each test, so the count starts at 0 every time.
    int m_nRuns = 0;
};

TEST_F(SettingsOptionsTest, VolumeSpellingsOfOneGainGiveTheSameOutput)
{
    // Each group spells one gain as a factor, a percentage or decibels, with stray spaces and
    // either case of dB. 6.0206 is 20 * log10(2) rounded, a factor of about 2.00000002, and that
    // tiny excess must not reach the samples.
    const std::vector<std::vector<std::string>> groups[] = {
        {{"--volume", "0.5"}, {"--volume", "50%"}, {"--volume", " 50 % "}},
        {{"--volume", "1"}, {"--volume", "100%"}, {"--volume", "0dB"}, {"--volume", "0 db"}},
        {{"--volume", "2"}, {"--volume", "200%"}, {"--volume", "+6.0206dB"}},
    };
    std::vector<std::string> firsts;
    for (const auto& group : groups) {
        const std::string first = OutputFor(group[0]);
        for (std::size_t i = 1; i < group.size(); ++i)
            EXPECT_TRUE(OutputFor(group[i]) == first) << group[i][1];
        firsts.push_back(first);
    }
    // Without these two checks a tool that ignored --volume would pass the loop above.
    EXPECT_TRUE(firsts[0] != firsts[1]);
    EXPECT_TRUE(firsts[1] != firsts[2]);
}

TEST_F(SettingsOptionsTest, VolumeZeroLeavesTheInputAsItWas)
{
    const std::string output = Path("silent.wav");
    ASSERT_EQ(Run({"-q", "--volume", "0", "-o", output, m_input}).code, 0);
    // Samples are compared and not bytes, since the headers of the two files may differ.
    EXPECT_TRUE(ReadAudio(output).samples == ReadAudio(m_input).samples);
}

TEST_F(SettingsOptionsTest, SoundsAreChosenByIndexOrByNameInAnyCase)
{
    const std::string byIndex = OutputFor({"--sound", "39"});
    EXPECT_TRUE(OutputFor({"--sound", "Rim Shot"}) == byIndex);
    EXPECT_TRUE(OutputFor({"--sound", "rim shot"}) == byIndex);
    EXPECT_TRUE(OutputFor({"--sound", "RIM SHOT"}) == byIndex);
    // Shows that the option has an effect at all; otherwise the equalities above would prove
    // nothing.
    EXPECT_TRUE(OutputFor({"--sound", "10"}) != byIndex);
    // The tool's default sound and volume: castanets at 50 %.
    EXPECT_TRUE(OutputFor({}) == OutputFor({"--sound", "castanets", "--volume", "50%"}));
}

TEST_F(SettingsOptionsTest, FrequencyModulationAndQualityChangeTheClicks)
{
    // The explicit --fm is the reference: the run without options must equal it and --no-fm must
    // not.
    const std::string fmOn = OutputFor({"--fm"});
    EXPECT_TRUE(OutputFor({}) == fmOn);  // on by default, as for a host
    EXPECT_TRUE(OutputFor({"--no-fm"}) != fmOn);
    EXPECT_TRUE(OutputFor({"--quality", "2"}) != OutputFor({"--quality", "1"}));
}

TEST_F(SettingsOptionsTest, ToolQualityIsTwoUnlessTheCommandLineOrAPresetSaysOtherwise)
{
    const std::string byDefault = OutputFor({});
    EXPECT_TRUE(byDefault == OutputFor({"--quality", "2"}));
    EXPECT_TRUE(byDefault != OutputFor({"--quality", "1"}));
    // A value between the two whole ones must count too, not be rounded up to 2.
    EXPECT_TRUE(byDefault != OutputFor({"--quality", "1.5"}));

    // A preset brings its own quality, and --quality still wins over it.
    ASSERT_EQ(Run({"--quality", "1", "--save-preset", "p.ini:One"}).code, 0);
    // A preset stores quality times 32767, so 1.0 is 32767 and 2.0 is 65534. The line ending is
    // part of the search so that a longer number cannot match.
    EXPECT_NE(FileBytes(Path("p.ini")).find("Quality=32767\r\n"), std::string::npos);
    const std::string fromPreset = OutputFor({"--preset", "p.ini:One"});
    EXPECT_TRUE(fromPreset != byDefault);
    // Compared with StoredOne() and not with 1, because loading gives the middle of the stored
    // step, slightly above 1.0.
    EXPECT_TRUE(fromPreset == OutputFor({"--quality", StoredOne()}));
    // The preset's other settings are the tool's defaults as well, so with the quality replaced
    // the output is the default one.
    EXPECT_TRUE(OutputFor({"--preset", "p.ini:One", "--quality", "2"}) == byDefault);
    // Saved without --quality, a preset holds the tool's 2.0.
    ASSERT_EQ(Run({"--save-preset", "p.ini:Plain"}).code, 0);
    const ToolRun shown = Run({"--show-preset", "p.ini:Plain"});
    EXPECT_NE(shown.out.find("Quality=65534"), std::string::npos) << shown.out;
    EXPECT_TRUE(OutputFor({"--preset", "p.ini:Plain"}) == byDefault);
}

TEST_F(SettingsOptionsTest, ClickFileIsPlayedAndAMissingOneIsAFileError)
{
    // A loud two-tone click of our own.
    std::vector<float> click(2000);
    for (std::size_t i = 0; i < click.size(); ++i)
        click[i] = static_cast<float>(0.9 * std::sin(i * 0.3) * std::exp(-i / 400.0));
    WriteAudio(Path("click.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, click);

    const std::string withFile = OutputFor({"--click-file", Path("click.wav")});
    // Two comparisons: unlike the run at volume 0, something was added to the input, and unlike
    // the default run, it was not the built-in sound.
    EXPECT_TRUE(withFile != OutputFor({"--volume", "0"}));
    EXPECT_TRUE(withFile != OutputFor({}));

    const ToolRun missing = Run({"--click-file", "nosuch.wav", m_input});
    // A file that cannot be used ends with code 2, and the message has to name the click file, not
    // the input.
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("nosuch.wav"), std::string::npos) << missing.err;
}

// One click file the tool must turn down. `file` is relative and must come back in the message
// spelled the same way.
struct ClickFileCase {
    const char* what;
    std::string file;
    ERunAs runAs;
    const char* reason;  // what standard error says after "cadenz: FILE: "
};

TEST_F(SettingsOptionsTest, ClickFileThatCannotBeUsedIsNamedWithItsReason)
{
    // A constant level will do, as only the length matters. The product is cut to whole frames, so
    // 9.99 s may lose one and still be under ten seconds.
    const auto tone = [](double seconds, int rate) {
        return std::vector<float>(static_cast<std::size_t>(seconds * rate), 0.25f);
    };
    WriteAudio(Path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, tone(12.0, 44100));
    // Ten seconds exactly is already too long; just under is fine.
    WriteAudio(Path("ten.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, tone(10.0, 48000));
    WriteAudio(Path("under.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, tone(9.99, 48000));
    // One frame short of ten seconds at 96 kHz rounds up to ten at the
    // input's 44.1 kHz, where the loader counts.
    WriteAudio(Path("rounded.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 96000,
               std::vector<float>(959999, 0.25f));
    // A valid header with no frames, which is a different complaint from a file that is no audio.
    WriteAudio(Path("empty.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, {});
    std::ofstream(Path("text.wav")) << "not audio at all";
    WriteAudio(Path("locked.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, tone(0.1, 44100));
    // Only the owner keeps the right to read, and root would read the file regardless, so this
    // case runs as ERunAs::Unprivileged.
    std::filesystem::permissions(Path("locked.wav"), std::filesystem::perms::owner_read);
    std::filesystem::create_directory(Path("folder"));

    // For rounded.wav, 959999 frames at 96 kHz are 959999 * 44100 / 96000 = 440999.5 frames at
    // 44.1 kHz, which round up to 441000, exactly ten seconds.
    const ClickFileCase cases[] = {
        {"too long", "long.wav", ERunAs::Caller,
         "the click file lasts 12.00 s; a click must be shorter than 10 s"},
        {"ten seconds", "ten.wav", ERunAs::Caller,
         "the click file lasts 10.00 s; a click must be shorter than 10 s"},
        {"ten seconds at the stream's rate", "rounded.wav", ERunAs::Caller,
         "the click file lasts 10.00 s; a click must be shorter than 10 s"},
        {"no samples", "empty.wav", ERunAs::Caller, "the click file holds no samples"},
        {"not audio", "text.wav", ERunAs::Caller, "the click file is not audio that libsndfile reads"},
        {"unreadable", "locked.wav", ERunAs::Unprivileged,
         "the click file cannot be read: Permission denied"},
        {"a folder", "folder", ERunAs::Caller, "the click file is a directory"},
        {"missing", "nosuch.wav", ERunAs::Caller, "the click file does not exist"},
    };
    for (const ClickFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = Run({"--click-file", c.file, "-o", "out.wav", m_input}, c.runAs);
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_NE(run.err.find("cadenz: " + c.file + ": " + c.reason), std::string::npos) << run.err;
        // The precise reason stands in place of a general message, not beside it.
        EXPECT_EQ(run.err.find("Could not open"), std::string::npos) << run.err;
        // All rows name the same output, so none may create it, not even an empty one.
        EXPECT_FALSE(std::filesystem::exists(Path("out.wav")));
    }
    // The accepted length runs after the loop because it does create out.wav, which the rows above
    // expect to be missing.
    EXPECT_EQ(Run({"-q", "--click-file", "under.wav", "-o", "out.wav", m_input}).code, 0);

    // A preset that names a click file is held to the same rules.
    ASSERT_EQ(Run({"--click-file", "under.wav", "--save-preset", "p.ini"}).code, 0);
    // The file was acceptable when the preset was saved and is replaced under the same name
    // afterwards, so the check has to happen when the preset is used.
    std::filesystem::copy_file(Path("long.wav"), Path("under.wav"),
                               std::filesystem::copy_options::overwrite_existing);
    const ToolRun preset = Run({"--preset", "p.ini", "-o", "other.wav", m_input});
    EXPECT_EQ(preset.code, 2) << preset.err;
    // The message names the click file that the preset points to, not the preset.
    EXPECT_NE(preset.err.find("under.wav: the click file lasts 12.00 s"), std::string::npos)
        << preset.err;
    EXPECT_FALSE(std::filesystem::exists(Path("other.wav")));
}

TEST_F(SettingsOptionsTest, SavedPresetLoadsBackAndOptionsOverrideIt)
{
    // 0.5 and the default quality come back from a preset exactly.
    const ToolRun saved = Run({"--volume", "0.5", "--sound", "castanets", "--no-fm",
                               "--save-preset", "presets.ini:Live"});
    ASSERT_EQ(saved.code, 0) << saved.err;
    std::ifstream file(Path("presets.ini"));
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[Live]"), std::string::npos) << text;

    const std::string loaded = OutputFor({"--preset", "presets.ini:Live"});
    // Half volume survives the store without loss: 0.5 * 32767 = 16383.5 is kept as 16383, and
    // loading adds the half step back, 16383.5 / 32767 = 0.5. Sound 10 is castanets.
    EXPECT_TRUE(loaded == OutputFor({"--volume", "0.5", "--sound", "10", "--no-fm"}));
    EXPECT_TRUE(OutputFor({"--preset", "presets.ini:live"}) == loaded);  // sections in any case
    // Only the sound is replaced; the volume and --no-fm must still come from the preset.
    EXPECT_TRUE(OutputFor({"--preset", "presets.ini:Live", "--sound", "Rim Shot"}) == OutputFor({"--volume", "0.5", "--sound", "39", "--no-fm"}));
    // The reverse case: modulation and volume are replaced and the sound stays. The right side
    // leaves out --fm because it is on by default.
    EXPECT_TRUE(OutputFor({"--preset", "presets.ini:Live", "--fm", "--volume", "1"}) == OutputFor({"--sound", "10", "--volume", "1"}));

    // A section of its own leaves the first one alone; a quality other than
    // the default travels too, as the store keeps it.
    ASSERT_EQ(Run({"--quality", "1", "--save-preset", "presets.ini:Fine"}).code, 0);
    // Saving [Fine] into the same file must not disturb [Live].
    EXPECT_TRUE(OutputFor({"--preset", "presets.ini:Live"}) == loaded);
    EXPECT_TRUE(OutputFor({"--preset", "presets.ini:Fine"}) != OutputFor({}));
    EXPECT_TRUE(OutputFor({"--preset", "presets.ini:Fine"}) == OutputFor({"--quality", StoredOne()}));
}

// `message` is searched for within standard error, so a row may give just a part of it.
struct PresetProblem {
    const char* what;
    std::vector<std::string> args;
    const char* message;
};

TEST_F(SettingsOptionsTest, MissingSectionsAndFilesThatAreNoProfilesAreNamed)
{
    // The file gets [Live] and nothing else, so asking for it without a section, which means
    // [Cadenz], fails as well.
    ASSERT_EQ(Run({"--volume", "0.5", "--save-preset", "p.ini:Live"}).code, 0);
    std::ofstream(Path("notes.ini")) << "just some notes\nno sections here\n";
    // A file of zero bytes still counts as a profile, one without sections, and so gets a
    // different message from plain text.
    std::ofstream(Path("empty.ini"));
    // Kept to show that the input survives each row, above all the one that tries to save a preset
    // into it.
    const std::string song = FileBytes(m_input);
    const PresetProblem cases[] = {
        {"no such section", {"--preset", "p.ini:NoSuchSection", m_input},
         "cadenz: p.ini: has no section [NoSuchSection]; it has [Live]"},
        {"the default section", {"--preset", "p.ini", m_input},
         "cadenz: p.ini: has no section [Cadenz]; it has [Live]"},
        {"an empty file", {"--preset", "empty.ini", m_input},
         "cadenz: empty.ini: has no section [Cadenz] (it is empty)"},
        {"text", {"--preset", "notes.ini", m_input}, "cadenz: notes.ini: is not a profile file"},
        {"audio", {"--preset", m_input, m_input}, "in.wav: is not a profile file"},
        {"saved into audio", {"--save-preset", m_input}, "in.wav: is not a profile file; "
                                                         "--save-preset does not write into it"},
    };
    for (const PresetProblem& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The name an output gets when -o is not given; a failed preset must not lead to one.
        EXPECT_FALSE(std::filesystem::exists(Path("in.cadenz.wav")));
        EXPECT_TRUE(FileBytes(m_input) == song);
    }
}

TEST_F(SettingsOptionsTest, SavedPresetIsThePluginsFormAndShowPresetReadsItOut)
{
    ASSERT_EQ(Run({"--volume", "50%", "--sound", "castanets", "--quality", "2", "--no-fm",
                   "--save-preset", "p.ini:Live"})
                  .code,
              0);
    // Keys in the plug-in's order and its scaled numbers, lines ending in
    // CR LF; the page's list position follows the sound.
    const std::string saved = FileBytes(Path("p.ini"));
    // Compared whole, so a missing, extra or reordered key fails. 50 % is stored as 16383 and
    // quality 2 as 2 * 32767 = 65534.
    EXPECT_EQ(saved, "[Live]\r\nClickFileName=\r\nClickVolume=16383\r\nMode=0\r\nPreset=10\r\n"
                     "PresetUse=10\r\nQuality=65534\r\nFreqModulation=0\r\n");
    // Adds a second section, [Cadenz], to the same file, which the checks below rely on.
    ASSERT_EQ(Run({"--save-preset", "p.ini"}).code, 0);

    // The section is asked for in lower case and shown as the file spells it.
    const ToolRun one = Run({"--show-preset", "p.ini:live"});
    ASSERT_EQ(one.code, 0) << one.err;
    // The listing pairs each stored number with its meaning; half volume is 20 * log10(0.5), about
    // -6.0 dB.
    for (const char* line : {"p.ini [Live]", "ClickVolume=16383", "click volume 50 % (-6.0 dB)",
                             "PresetUse=10", "sound 10, \"Castanets\"", "Quality=65534",
                             "analysis quality 2.00", "FreqModulation=0",
                             "frequency modulation off", "the click is the built-in sound"})
        EXPECT_NE(one.out.find(line), std::string::npos) << line << "\n" << one.out;
    EXPECT_EQ(one.out.find("[Cadenz]"), std::string::npos) << one.out;

    // Without a section --show-preset lists them all, whereas --preset would take [Cadenz].
    const ToolRun all = Run({"--show-preset", "p.ini"});
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_NE(all.out.find("p.ini [Live]"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("p.ini [Cadenz]"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("ClickVolume=16383       click volume 50 %"), std::string::npos)
        << all.out;

    const ToolRun missing = Run({"--show-preset", "p.ini:Nope"});
    EXPECT_EQ(missing.code, 2);
    // The sections are listed in the order they were saved.
    EXPECT_NE(missing.err.find("p.ini: has no section [Nope]; it has [Live] and [Cadenz]"),
              std::string::npos)
        << missing.err;
    // Reading it out leaves the file as it was.
    EXPECT_EQ(FileBytes(Path("p.ini")).rfind(saved, 0), 0u);
}

TEST_F(SettingsOptionsTest, PresetValuesBeyondTheOptionsRangesAreRefusedAndShownSo)
{
    struct Case {
        const char* stored;   // the section's lines
        const char* refusal;  // none: the preset is taken
    };
    // The limits follow from the factor 32767: 200 % and quality 2.0 are 65534, quality 1.0 is
    // 32767. 65535 and 32766 lie one step outside, 98301 is 300 %, and the two rows without a
    // refusal sit exactly on the limits.
    const Case cases[] = {
        {"ClickVolume=-5", "cadenz: p.ini: [S] ClickVolume=-5 lies outside 0 to 65534 (0 % to 200 %, as --volume)"},
        {"ClickVolume=98301", "[S] ClickVolume=98301 lies outside 0 to 65534"},
        {"ClickVolume=65535", "[S] ClickVolume=65535 lies outside 0 to 65534"},
        {"Quality=999999", "cadenz: p.ini: [S] Quality=999999 lies outside 32767 to 65534 (1.0 to 2.0, as --quality)"},
        {"Quality=32766", "[S] Quality=32766 lies outside 32767 to 65534"},
        {"Quality=0", "[S] Quality=0 lies outside"},
        {"ClickVolume=65534\r\nQuality=32767", nullptr},
        {"ClickVolume=0\r\nQuality=65534", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Opening the stream empties the file, so each row sees its own [S] section and nothing
        // from the row before.
        std::ofstream(Path("p.ini"), std::ios::binary) << "[S]\r\n" << c.stored << "\r\n";
        const ToolRun run = Run({"-q", "--preset", "p.ini:s", m_input});
        const ToolRun shown = Run({"--show-preset", "p.ini"});
        // Showing a preset succeeds even where using it is refused, so a bad value can be looked
        // at.
        EXPECT_EQ(shown.code, 0) << shown.err;
        if (c.refusal == nullptr) {
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(shown.out.find("outside"), std::string::npos) << shown.out;
            // Later rows may check that this file is missing, so a successful run has to clear it
            // away.
            std::filesystem::remove(Path("in.cadenz.wav"));
            continue;
        }
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(Path("in.cadenz.wav")));
        EXPECT_NE(shown.out.find(": refused"), std::string::npos) << shown.out;
    }

    // What the command line replaces is not refused, so a preset can be mended.
    std::ofstream(Path("p.ini"), std::ios::binary) << "[S]\r\nClickVolume=-5\r\nQuality=999999\r\n";
    const ToolRun volume = Run({"-q", "--preset", "p.ini:S", "--volume", "50%", m_input});
    // Replacing the volume clears only that complaint; the stored quality is still out of range
    // and stops the run.
    EXPECT_EQ(volume.code, 2);
    EXPECT_EQ(volume.err.find("ClickVolume"), std::string::npos) << volume.err;
    EXPECT_NE(volume.err.find("Quality=999999"), std::string::npos) << volume.err;
    // With both bad values replaced, the preset loads and is saved over its own section.
    const ToolRun mended = Run({"-q", "--preset", "p.ini:S", "--volume", "50%", "--quality", "2",
                                "--save-preset", "p.ini:S"});
    EXPECT_EQ(mended.code, 0) << mended.err;
    // The section never named a sound, and that loads as sound 0, not as the tool's default
    // castanets.
    EXPECT_TRUE(OutputFor({"--preset", "p.ini:S"}) == OutputFor({"--sound", "0", "--volume", "50%"}));
}

TEST_F(SettingsOptionsTest, PresetFileThatCannotBeReadOrWrittenIsAFileError)
{
    const ToolRun missing = Run({"--preset", "nosuch.ini", m_input});
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("nosuch.ini"), std::string::npos) << missing.err;
    // The input itself is fine, so this shows that the preset is settled before an output is
    // begun.
    EXPECT_FALSE(std::filesystem::exists(Path("in.cadenz.wav")));

    std::filesystem::create_directory(Path("locked"));
    // Nobody may write into this folder, but root is not held to that, hence the unprivileged run
    // below.
    std::filesystem::permissions(Path("locked"), std::filesystem::perms(0555));
    const ToolRun locked =
        Run({"--volume", "0.25", "--save-preset", "locked/p.ini"}, ERunAs::Unprivileged);
    EXPECT_EQ(locked.code, 2) << locked.err;
    EXPECT_NE(locked.err.find("locked/p.ini"), std::string::npos) << locked.err;
    // The folder must be empty, so no partly written or temporary file may stay behind either.
    EXPECT_TRUE(Listing("locked").empty());
}

}  // namespace
