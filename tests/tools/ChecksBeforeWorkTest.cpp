// A batch is checked before any work: every output's folder, a beat path
// with a folder (placed in it), inputs compared by the file they are; an
// input named alone is processed, and a run that did nothing fails.
#include <filesystem>
#include <fstream>

#include "ToolFixture.h"

namespace {

namespace fs = std::filesystem;

using ChecksBeforeWorkTest = ToolTest;

struct EarlyCase {
    const char* name;
    std::vector<std::string> args;
    int code;
    // Searched for anywhere in standard error, so the rest of the output can change without
    // failing a case. The code is compared exactly: 1 for the --beats cases here, 2 for the -o
    // path whose folder is missing.
    const char* message;
};

TEST_F(ChecksBeforeWorkTest, AnOutputThatCannotBeWrittenStopsItsInputBeforeTheAnalysis)
{
    MakeInput("a.wav", 3.0);
    MakeInput("b.wav", 3.0);
    // An ordinary file, which the second case names with a trailing slash and so asks for as a
    // folder.
    std::ofstream(Path("afile")) << "x";
    const EarlyCase cases[] = {
        {"beats folder missing in a batch", {"--no-audio", "--beats", "sub/beats.txt", "a.wav", "b.wav"},
         1, "--beats sub/beats.txt: sub: no such folder"},
        {"beats folder is a file", {"--no-audio", "--beats", "afile/", "a.wav"}, 1,
         "--beats afile/: afile is a file, not a folder"},
        {"audio folder missing", {"-o", "nodir/x.wav", "a.wav"}, 2, "nodir/x.wav: no such folder nodir"},
        {"audio and beats on one file", {"-o", "s.wav", "--beats", "s.wav", "a.wav"}, 1,
         "s.wav: named for both the audio and the beat list of a.wav; give each its own name"},
    };
    for (const EarlyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Nothing was analysed: no summary line.
        EXPECT_EQ(run.err.find(" beats, "), std::string::npos) << run.err;
    }
    // One listing after the loop covers the cases together, since they share the folder: an output
    // left by one of them would be an extra name here.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.wav", "afile", "b.wav"}));
}

TEST_F(ChecksBeforeWorkTest, ABeatPathWithAFolderInABatchIsPlacedInThatFolder)
{
    MakeInput("a.wav", 3.0);
    MakeInput("b.wav", 3.0);
    fs::create_directory(Path("sub"));
    // The arguments of the first case above. Only the existing folder differs, and it turns the
    // exit code from 1 to 0.
    const ToolRun run = Run({"--no-audio", "--beats", "sub/beats.txt", "a.wav", "b.wav"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Each input's stem goes in front of the given name, so a.wav with beats.txt gives a.beats.txt
    // and two inputs never share one list. A plain beats.txt would fail the comparison too.
    EXPECT_EQ(Listing("sub"), (std::vector<std::string>{"a.beats.txt", "b.beats.txt"}));
    EXPECT_FALSE(ParseBeatList(FileBytes(Path("sub/a.beats.txt"))).empty());
}

TEST_F(ChecksBeforeWorkTest, InputsAreComparedByTheFileTheyAre)
{
    MakeInput("d.wav", 3.0);
    // A relative link target is resolved from the link's own folder, so this points at the d.wav
    // beside it.
    fs::create_symlink("d.wav", Path("sym.wav"));
    const ToolRun run = Run({"d.wav", "./d.wav", "sym.wav"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("./d.wav: skipped; the same file as d.wav"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("sym.wav: skipped; the same file as d.wav"), std::string::npos) << run.err;
    // The first and last positions differ as soon as the arrow occurs twice, which a second
    // processed input would cause.
    EXPECT_EQ(run.err.find(" -> "), run.err.rfind(" -> ")) << "processed more than once\n" << run.err;
}

TEST_F(ChecksBeforeWorkTest, ARunThatProcessedNothingFailsWithTheReason)
{
    MakeInput("a.wav", 3.0);
    // Leaves a.cadenz.wav behind, which the -n runs below must find; without it there is nothing
    // to skip, hence the ASSERT.
    ASSERT_EQ(Run({"-q", "a.wav"}).code, 0);
    // Both messages must also appear under -q: quiet does not hide why a run failed.
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "-q" : "");
        std::vector<std::string> args = {"-n", "a.wav"};
        if (quiet)
            args.insert(args.begin(), "-q");
        const ToolRun run = Run(args);
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find("a.wav: skipped; a.cadenz.wav exists (-n)"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("nothing was processed: every input was skipped"), std::string::npos)
            << run.err;
    }
}

}  // namespace
