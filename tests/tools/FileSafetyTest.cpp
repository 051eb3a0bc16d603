// Inputs are never overwritten, outputs appear only when complete, errors
// name the file and the cause, and parallel runs match single ones.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ToolFixture.h"
#include "support/AddressSanitizer.h"

namespace {

namespace fs = std::filesystem;

using FileSafetyTest = ToolTest;

// Runs the tool as a separate process on files made for each test, then judges it by exit code,
// standard error and what the folder holds afterwards. A stamp of bytes and modification time,
// taken before a run and compared after it, shows whether an input was touched. Runs refused over
// conflicting names are expected to end with 1, and failures to read or write with 2. Tables of
// cases drive the overwrite and rerun tests, where files left by one step are the starting point
// of the next, so their order matters.
struct FileStamp {
    std::string bytes;
    fs::file_time_type modified;
    // Both members count: rewriting an input with the very same bytes still makes the stamps
    // differ through the modification time.
    bool operator==(const FileStamp&) const = default;
    // GoogleTest prints a failed comparison through this operator; giving only the size keeps raw
    // audio out of the log.
    friend std::ostream& operator<<(std::ostream& out, const FileStamp& s)
    {
        return out << s.bytes.size() << " bytes";
    }
};

FileStamp StampOf(const std::string& path)
{
    return {FileBytes(path), fs::last_write_time(path)};
}

TEST_F(FileSafetyTest, ReadOnlyOutputFolderIsAFileErrorAndTheInputStays)
{
    fs::create_directory(Path("ro"));
    fs::create_directory(Path("rw"));
    // Open to everyone because the runs below use another, unprivileged user. The second run can
    // thus write its audio here and fails only on the beat list in the other folder.
    fs::permissions(Path("rw"), fs::perms::all);
    const std::string input = MakeInput("ro/in.wav");
    const FileStamp before = StampOf(input);
    // Read and search without write: the input can still be opened and listed, but no file can be
    // created beside it. This has to come after the input is made.
    fs::permissions(Path("ro"), fs::perms(0555));

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"ro/in.wav"},
          std::vector<std::string>{"--beats", "ro/beats.txt", "-o", "rw/out.wav", "ro/in.wav"}}) {
        // Root is not bound by permission bits, so a run as root would succeed here and prove
        // nothing.
        const ToolRun run = Run(args, ERunAs::Unprivileged);
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_NE(run.err.find("ro/"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
        EXPECT_EQ(StampOf(input), before);
        EXPECT_EQ(Listing("ro"), std::vector<std::string>{"in.wav"});
    }
    // The output of the second run was not left behind either.
    EXPECT_TRUE(Listing("rw").empty());
}

TEST_F(FileSafetyTest, AnInputIsNeverAnOutput)
{
    const std::string input = MakeInput("in.wav");
    const std::string other = MakeInput("in.cadenz.wav");
    const FileStamp before = StampOf(input);
    // A hard link shares the inode, so writing through link.wav would change in.wav too, and the
    // one stamp of in.wav covers both names.
    fs::create_hard_link(input, Path("link.wav"));

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o", "in.wav", "in.wav"},
          std::vector<std::string>{"-o", "./link.wav", "in.wav"},
          std::vector<std::string>{"--plot", "in.wav", "in.wav"},
          // Not even when overwriting is asked for.
          std::vector<std::string>{"-f", "--beats", "in.wav", "in.wav"},
          std::vector<std::string>{"-f", "-o", "link.wav", "in.wav"}}) {
        const ToolRun run = Run(args);
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find("never overwritten"), std::string::npos) << run.err;
    }
    EXPECT_EQ(StampOf(input), before);
    // One file under two names is one input, found by its device and inode.
    fs::remove(Path("in.cadenz.wav"));
    // Each round needs in.cadenz.wav to be absent at its start, otherwise the run would stop at an
    // existing output instead of reaching the duplicate check.
    for (const char* second : {"./in.wav", "link.wav"}) {
        const ToolRun twice = Run({"in.wav", second});
        EXPECT_EQ(twice.code, 0) << twice.err;
        EXPECT_NE(twice.err.find(std::string(second) + ": skipped; the same file as in.wav"),
                  std::string::npos)
            << twice.err;
        // The first and last positions agree only if the text occurs no more than once, so a
        // second processing of the same file would show.
        EXPECT_EQ(twice.err.find("in.wav -> "), twice.err.rfind("in.wav -> ")) << twice.err;
        fs::remove(Path("in.cadenz.wav"));
    }
}

// Standard output opened on an input by the shell (1<> or >>): the same
// file under another name, found by its device and inode.
TEST_F(FileSafetyTest, StandardOutputOnAnInputIsRefused)
{
    const std::string input = MakeInput("in.wav");
    const FileStamp before = StampOf(input);
    // Bash gives the first argument after the script to $0, which is the tool here. The
    // redirections 1<> and >> open the input without emptying it; a plain > would truncate it
    // before the tool starts. In the last command the input has no name at all, only an open
    // descriptor.
    for (const char* command : {"\"$0\" -q --no-audio --beats - in.wav 1<>in.wav",
                                "\"$0\" -q -o - in.wav 1<>in.wav",
                                "\"$0\" -q -o - in.wav >>in.wav",
                                "\"$0\" -q - -o - <in.wav 1<>in.wav"}) {
        SCOPED_TRACE(command);
        const ToolRun run = RunProgram({"bash", "-c", command, ToolProgram()}, m_dir);
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find("standard output: is the input"), std::string::npos) << run.err;
        EXPECT_EQ(StampOf(input), before);
    }
    // Standard output on another file is fine.
    const ToolRun other = RunProgram({"bash", "-c", "\"$0\" -q -o - in.wav >out.wav", ToolProgram()}, m_dir);
    EXPECT_EQ(other.code, 0) << other.err;
}

// One row of the table: the options go before the three input names, and the rest is what that run
// must return, say and leave behind.
struct OverwriteCase {
    const char* what;
    std::vector<std::string> options;
    int code;
    std::vector<const char*> messages;  // each on standard error
    bool replaced;                      // the earlier outputs were replaced
};

// Inputs a and b have outputs from before while c has none, so c.cadenz.wav tells whether the run
// did any work: it must appear exactly when the exit code is 0.
TEST_F(FileSafetyTest, ExistingOutputsStopTheRunUnlessForcedOrSkipped)
{
    MakeInput("a.wav", 3.0);
    MakeInput("b.wav", 3.0);
    const OverwriteCase cases[] = {
        {"by default", {}, 1, {"a.cadenz.wav: exists; -f overwrites it, -n skips its input",
                               "b.cadenz.wav: exists; -f overwrites it, -n skips its input"},
         false},
        {"-n", {"-n"}, 0, {"a.wav: skipped; a.cadenz.wav exists (-n)",
                           "b.wav: skipped; b.cadenz.wav exists (-n)", "c.wav -> c.cadenz.wav"},
         false},
        {"--no-clobber", {"--no-clobber"}, 0, {"a.wav: skipped"}, false},
        {"-f", {"-f"}, 0, {"a.wav -> a.cadenz.wav", "b.wav -> b.cadenz.wav"}, true},
        {"--force", {"--force"}, 0, {"a.wav -> a.cadenz.wav"}, true},
        {"-n and -f", {"-n", "-f"}, 1, {"-f"}, false},
    };
    for (const OverwriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Outputs of an earlier run, marked so that a replacement shows.
        std::ofstream(Path("a.cadenz.wav")) << "earlier";
        std::ofstream(Path("b.cadenz.wav")) << "earlier";
        // Left from the row before, this output would be a third conflict and would also make the
        // check at the end of the loop meaningless.
        std::filesystem::remove(Path("c.cadenz.wav"));
        MakeInput("c.wav", 2.0);

        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"a.wav", "b.wav", "c.wav"});
        const ToolRun run = Run(args);
        EXPECT_EQ(run.code, c.code) << run.err;
        for (const char* message : c.messages)
            EXPECT_NE(run.err.find(message), std::string::npos) << message << "\n" << run.err;
        // The marker text tells old from new: after -f both files must hold something else than
        // "earlier", after all other rows still exactly that.
        for (const char* output : {"a.cadenz.wav", "b.cadenz.wav"})
            EXPECT_EQ(FileBytes(Path(output)) != "earlier", c.replaced) << output;
        // Nothing at all is done when the run stops.
        EXPECT_EQ(std::filesystem::exists(Path("c.cadenz.wav")), c.code == 0);
    }
    // The options apply to every output, named ones too.
    std::ofstream(Path("beats.txt")) << "earlier";
    const ToolRun beats = Run({"--beats", "beats.txt", "-o", "new.wav", "c.wav"});
    EXPECT_EQ(beats.code, 1);
    EXPECT_NE(beats.err.find("beats.txt: exists"), std::string::npos) << beats.err;
    // Nothing stood in the way of new.wav itself; one conflict on the beat list must hold back
    // every output of the run.
    EXPECT_FALSE(std::filesystem::exists(Path("new.wav")));
    ASSERT_EQ(Run({"-f", "--beats", "beats.txt", "-o", "new.wav", "c.wav"}).code, 0);
    EXPECT_NE(FileBytes(Path("beats.txt")), "earlier");
}

// One row of the rerun table, with the complete argument list, since each row repeats the same
// expanded file names after its options.
struct RerunCase {
    const char* what;
    std::vector<std::string> args;
    int code;
    std::vector<const char*> messages;
    std::vector<std::string> listing;  // the folder afterwards
};

TEST_F(FileSafetyTest, RunningAgainOnTheSameFolderNamesEveryConflictAndSkipsItsOwnOutputs)
{
    MakeInput("a.wav", 3.0);
    MakeInput("b.wav", 3.0);
    ASSERT_EQ(Run({"-q", "a.wav", "b.wav"}).code, 0);
    // The state after the first run, with two inputs and two outputs. Each rerun below must end in
    // this same listing, so any extra file is a failure.
    const std::vector<std::string> once = Listing();
    // `cadenz *.wav` the second time.
    const std::vector<std::string> glob = {"a.cadenz.wav", "a.wav", "b.cadenz.wav", "b.wav"};
    const char* note = "skipped 2 outputs of cadenz given as inputs (a.cadenz.wav, b.cadenz.wav); "
                       "-f processes them too";
    // Takes the options by value, so the shared glob list stays as it is and can be appended for
    // each row.
    const auto with = [&](std::vector<std::string> options) {
        options.insert(options.end(), glob.begin(), glob.end());
        return options;
    };
    // With -f the two earlier outputs are inputs and also the targets of a.wav and b.wav. They are
    // skipped as inputs because this run replaces them; processing them would add
    // a.cadenz.cadenz.wav and the listing would no longer match.
    const RerunCase cases[] = {
        {"by default", with({}), 1, {note, "a.cadenz.wav: exists", "b.cadenz.wav: exists"}, once},
        // Nothing done is a failure, and says why.
        {"-n", with({"-n"}), 1,
         {note, "a.wav: skipped", "b.wav: skipped",
          "nothing was processed: every input was skipped"},
         once},
        {"-f", with({"-f"}), 0,
         {"a.cadenz.wav: skipped; this run writes it anew from a.wav",
          "b.cadenz.wav: skipped; this run writes it anew from b.wav", "a.wav -> a.cadenz.wav",
          "b.wav -> b.cadenz.wav"},
         once},
    };
    for (const RerunCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        for (const char* message : c.messages)
            EXPECT_NE(run.err.find(message), std::string::npos) << message << "\n" << run.err;
        // Equal first and last positions mean one occurrence or none; in both cases the searches
        // agree, with npos for none.
        EXPECT_EQ(run.err.find("skipped 2"), run.err.rfind("skipped 2")) << "one note only";
        EXPECT_EQ(Listing(), c.listing);
    }
    // An output named alone is what the user asked for: processed as any file.
    const ToolRun alone = Run({"--no-audio", "--beats", "-", "a.cadenz.wav"});
    EXPECT_EQ(alone.code, 0) << alone.err;
    EXPECT_NE(alone.out.find("# "), std::string::npos) << alone.out;
    EXPECT_EQ(alone.err.find("skipped"), std::string::npos) << alone.err;
    // The suffix goes before the extension even where the name already has one, so a.cadenz.wav
    // gives a.cadenz.cadenz.wav.
    ASSERT_EQ(Run({"-q", "a.cadenz.wav"}).code, 0);
    EXPECT_TRUE(std::filesystem::exists(Path("a.cadenz.cadenz.wav")));
}

TEST_F(FileSafetyTest, UnreadableInputsAreNamedAndTheOthersStillDone)
{
    MakeInput("good.wav", 4.0);
    std::ofstream(Path("bad.wav")) << "this is not audio";
    const ToolRun run = Run({"bad.wav", "missing.wav", "good.wav"});
    // One unreadable input decides the exit code of the whole run, even though good.wav is
    // finished.
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("cadenz: bad.wav: cannot read"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("cadenz: missing.wav: no such file"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(Path("good.cadenz.wav")));
    // The exact listing also rules out an empty or partial output for the two inputs that failed.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"bad.wav", "good.cadenz.wav", "good.wav"}));
}

TEST_F(FileSafetyTest, FourFilesInParallelMatchFourSingleRuns)
{
    const double tempos[] = {92.0, 110.0, 128.0, 150.0};
    std::vector<std::string> inputs;
    // Lengths of 10 to 13 seconds and four different tempos make the files distinct, so results
    // swapped between parallel jobs would not match the single runs.
    for (int i = 0; i < 4; ++i)
        inputs.push_back(MakeInput("f" + std::to_string(i) + ".wav", 10.0 + i, tempos[i]));

    std::vector<std::string> args = {"-q", "-j", "4"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    ASSERT_EQ(Run(args).code, 0);
    for (int i = 0; i < 4; ++i) {
        const std::string name = "f" + std::to_string(i);
        const std::string single = Path(name + ".single.wav");
        // A name of its own keeps the single run clear of the parallel run's output, which already
        // has the default name and is compared next.
        ASSERT_EQ(Run({"-q", "-j", "1", "-o", single, inputs[i]}).code, 0);
        EXPECT_TRUE(FileBytes(Path(name + ".cadenz.wav")) == FileBytes(single)) << name;
    }
}

TEST_F(FileSafetyTest, OneLinePerFinishedFileWhenNotATerminalAndNoneWhenQuiet)
{
    MakeInput("a.wav", 3.0);
    MakeInput("b.wav", 3.0);
    const ToolRun run = Run({"a.wav", "b.wav"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("a.wav -> a.cadenz.wav: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("b.wav -> b.cadenz.wav: "), std::string::npos) << run.err;
    // Counting line feeds proves there is no further message beside the two expected lines.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
    EXPECT_TRUE(run.out.empty());

    // The outputs of the first run are still there; without -f this run would stop with a message
    // instead of showing that success is silent.
    const ToolRun quiet = Run({"-q", "-f", "a.wav", "b.wav"});
    EXPECT_EQ(quiet.code, 0);
    EXPECT_TRUE(quiet.err.empty()) << quiet.err;
}

TEST_F(FileSafetyTest, ProgressBarOnATerminalIsClearedAtTheEnd)
{
    MakeInput("a.wav", 20.0);
    MakeInput("b.wav", 20.0);
    const ToolRun run = RunToolOnTerminal({"-j", "1", "a.wav", "b.wav"}, m_dir);
    ASSERT_EQ(run.code, 0) << run.err;
    // A carriage return, the terminal sequence that erases to the end of the line, then the
    // opening bracket of the bar: each redraw replaces the line in place.
    EXPECT_NE(run.err.find("\r\033[K["), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("%  1/2 files"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("a.wav -> a.cadenz.wav: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("b.wav -> b.cadenz.wav: "), std::string::npos) << run.err;
    // Nothing of the bar stays on the last line once it is erased.
    const std::string last = run.err.substr(run.err.rfind('\n') + 1);
    const std::size_t erased = last.rfind("\033[K");
    // The 3 is the length of the erase sequence: escape, bracket, K. It must be stepped over, as
    // its own bracket would be taken for the bar. If nothing was erased, the whole last line is
    // searched.
    EXPECT_EQ(last.substr(erased == std::string::npos ? 0 : erased + 3).find('['),
              std::string::npos)
        << last;
}

}  // namespace

namespace {

// A device that is always full: every output form says so, in those words.
TEST_F(FileSafetyTest, AFullDeviceIsReportedAsFull)
{
    MakeInput("in.wav", 3.0);
    // On Linux, writes to /dev/full fail with ENOSPC, so the three rows meet the error without
    // filling a disk: audio with the guard, audio without it, and the beat list.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-q", "-f", "-o", "/dev/full", "in.wav"},
          std::vector<std::string>{"-q", "-f", "--no-guard", "-o", "/dev/full", "in.wav"},
          std::vector<std::string>{"-q", "--no-audio", "--beats", "/dev/full", "in.wav"}}) {
        SCOPED_TRACE(args[3]);
        const ToolRun run = Run(args);
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    }
}

// A full file system, in a mount namespace of the tool's own (root only).
TEST_F(FileSafetyTest, AFullFileSystemIsReportedAsFullAndLeavesNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    MakeInput("in.wav", 3.0);
    fs::create_directory(Path("full"));
    for (const char* output : {"o.wav", "o.flac", "o.aiff"}) {
        SCOPED_TRACE(output);
        // The mount lives in a private namespace and goes away with its shell. dd offers 64 blocks
        // of 4k, 256k in all, to a 64k file system, so it is meant to fail once the space is gone,
        // and the semicolon carries on regardless. The tool's exit code is kept in a variable
        // before rm and ls replace it. With the filler removed, whatever ls prints was left by the
        // tool.
        const ToolRun run = RunProgram(
            {"unshare", "-m", "sh", "-c",
             "mount -t tmpfs -o size=64k tmpfs full && "
             "dd if=/dev/zero of=full/fill bs=4k count=64 2>/dev/null; "
             "\"$0\" -q -o full/\"$1\" in.wav; code=$?; rm full/fill; ls -A full; exit $code",
             ToolProgram(), output},
            m_dir);
        // Containers often forbid new namespaces even to root; that says nothing about the tool,
        // so the test is skipped.
        if (run.err.find("unshare failed") != std::string::npos)
            GTEST_SKIP() << "no mount namespaces here: " << run.err;
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << "left in the full folder";
    }
}

}  // namespace

namespace {

// Names up to the file system's 255 bytes work as outputs and profile
// files: the temporary names beside them must not be longer.
TEST_F(FileSafetyTest, NamesOfUpTo255BytesWork)
{
    MakeInput("in.wav", 3.0);
    // 251 letters and a four-byte extension make exactly 255 bytes, leaving no room for a longer
    // temporary name derived by adding to it.
    const std::string audio = std::string(251, 'a') + ".wav";
    const std::string profile = std::string(251, 'p') + ".ini";
    ASSERT_EQ(audio.size(), 255u);
    // The order matters: the second run replaces the audio made by the first, and the fourth adds
    // a section to the profile file made by the third. Both sections must be there at the end.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-q", "-o", audio, "in.wav"},
          std::vector<std::string>{"-q", "-f", "-o", audio, "in.wav"},
          std::vector<std::string>{"-q", "--save-preset", profile + ":One"},
          std::vector<std::string>{"-q", "--save-preset", profile + ":Two"}}) {
        SCOPED_TRACE(args[1] + " " + args[2].substr(0, 8) + "...");
        const ToolRun run = Run(args);
        EXPECT_EQ(run.code, 0) << run.err;
    }
    EXPECT_EQ(ReadAudio(Path(audio)).info.frames, 3 * 44100);
    const std::string text = FileBytes(Path(profile));
    EXPECT_NE(text.find("[One]"), std::string::npos);
    EXPECT_NE(text.find("[Two]"), std::string::npos);
    // Only the three real names may remain, so a temporary file left by any of the four runs would
    // show here.
    EXPECT_EQ(Listing(), (std::vector<std::string>{audio, "in.wav", profile}));
}

}  // namespace

namespace {

// Under `ulimit -v` the tool runs on fewer threads, or one file at a time,
// rather than fail; what it cannot do it says in words that name the limit.
TEST_F(FileSafetyTest, ALimitedAddressSpaceGivesTheSameOutputsOrNamesTheLimit)
{
    if (CADENZ_UNDER_ASAN)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        MakeInput(name, 4.0);
    // This run has no limit and supplies the samples that every limited run is measured against.
    ASSERT_EQ(Run({"-q", "-j", "3", "--beats", "beats.txt", "a.wav", "b.wav", "c.wav"}).code, 0);
    std::vector<std::vector<float>> reference;
    for (const char* name : {"a.cadenz.wav", "b.cadenz.wav", "c.cadenz.wav"})
        reference.push_back(ReadAudio(Path(name)).samples);

    for (const int megabytes : {400, 150, 100}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        // ulimit -v counts in kilobytes, so 400 MB becomes 409600. It is set in the child shell,
        // which the tool then replaces by exec; the test process keeps its own limit.
        const ToolRun run = RunProgram(
            {"bash", "-c",
             "ulimit -v " + std::to_string(megabytes * 1024) +
                 "; exec \"$0\" -q -f -j 3 --beats beats.txt a.wav b.wav c.wav",
             ToolProgram()},
            m_dir);
        EXPECT_EQ(run.err.find("std::bad_alloc"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Resource temporarily unavailable"), std::string::npos) << run.err;
        // At 400 MB the run has to succeed. At 150 and 100 MB it may give up, but then it must
        // name the limit, and its outputs are not compared.
        if (run.code != 0 && megabytes < 400) {
            EXPECT_NE(run.err.find("the address space is limited to"), std::string::npos) << run.err;
            continue;
        }
        ASSERT_EQ(run.code, 0) << run.err;
        // Follows the names in the order in which the reference was filled, so each file meets its
        // own samples.
        std::size_t k = 0;
        for (const char* name : {"a.cadenz.wav", "b.cadenz.wav", "c.cadenz.wav"})
            EXPECT_TRUE(ReadAudio(Path(name)).samples == reference[k++]) << name;
    }
}

}  // namespace

namespace {

// A rate the analysis cannot take (a prime: no small divisor) is refused
// with the reason and what to do, not "std::bad_alloc".
TEST_F(FileSafetyTest, ARateTheAnalysisCannotTakeIsNamed)
{
    WriteAudio(Path("prime.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44101,
               PulseTrain(120.0, 2.0, 44101, 1));
    const ToolRun run = Run({"-q", "prime.wav"});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("prime.wav: cannot be analysed at 44101 Hz"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("resample it first"), std::string::npos) << run.err;
    // A refused rate must leave no output, not even an empty one.
    EXPECT_EQ(Listing(), std::vector<std::string>{"prime.wav"});
}

}  // namespace

namespace {

// A working folder deeper than PATH_MAX (4 096 bytes): relative names still
// open there, so the tool keeps them relative instead of failing on an
// absolute name it cannot use.
TEST_F(FileSafetyTest, AWorkingFolderDeeperThanPathMaxWorks)
{
    MakeInput("in.wav", 3.0);
    // Descriptor 3 is opened on the input before descending and read at the bottom, so no long
    // path is needed to copy it. Each level is 200 letters and a slash: 22 levels make 4422 bytes,
    // beyond 4096, which the script checks itself. Every step has its own exit code, so the code
    // alone tells which one failed. The two names of song.wav check that duplicates are still
    // recognised there, and cmp checks that the saved preset gives the same audio as the defaults.
    const std::string script =
        "exec 3<in.wav; d=$(printf 'd%.0s' $(seq 200)); "
        "for i in $(seq 22); do mkdir $d && cd $d || exit 9; done; "
        "[ $(pwd | wc -c) -gt 4096 ] || exit 8; cat <&3 >song.wav; "
        "\"$0\" -q -o out.wav --beats b.txt --plot p.png song.wav || exit 1; "
        "\"$0\" -q --save-preset p.ini:S || exit 2; "
        "\"$0\" -q --preset p.ini:S -o again.wav song.wav || exit 3; "
        "\"$0\" --no-audio song.wav ./song.wav 2>&1 | grep -q 'the same file as' || exit 4; "
        "cmp -s out.wav again.wav || exit 5; ls";
    const ToolRun run = RunProgram({"bash", "-c", script, ToolProgram()}, m_dir);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "again.wav\nb.txt\nout.wav\np.ini\np.png\nsong.wav\n");
    // Remove the deep folder from the top, one level at a time.
    RunProgram({"bash", "-c",
                "d=$(printf 'd%.0s' $(seq 200)); n=0; while [ -d $d ]; do cd $d; n=$((n+1)); done; "
                "rm -f *; while [ $n -gt 0 ]; do cd ..; rmdir $d; n=$((n-1)); done"},
               m_dir);
}

}  // namespace
