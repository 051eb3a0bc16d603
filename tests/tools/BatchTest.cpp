// A library in one run or many: inputs from a list, shares of it for the
// tasks of a scheduler, one results log they all append to, a run resumed
// from its log, and outputs that keep the library's folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "ToolFixture.h"
#include "support/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string Lines(const std::vector<std::string>& names, const std::string& end = "\n")
{
    std::string text;
    for (const std::string& name : names)
        text += name + end;
    return text;
}

class BatchTest : public ToolTest {
protected:
    // Short pulse trains at several tempos, in folders below lib/.
    std::vector<std::string> MakeLibrary(std::size_t count, const std::string& folder = "lib")
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name =
                folder + "/album" + std::to_string(i % 3) + "/track " + std::to_string(i) + ".wav";
            fs::create_directories(fs::path(Path(name)).parent_path());
            MakeInput(name, 2.0 + static_cast<double>(i % 4), 100.0 + 7.0 * static_cast<double>(i));
            names.push_back(name);
        }
        return names;
    }
    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    // Every file below `folder`, relative to it, with its bytes.
    std::map<std::string, std::string> Tree(const std::string& folder) const
    {
        std::map<std::string, std::string> files;
        if (!fs::exists(Path(folder)))
            return files;
        for (const auto& entry : fs::recursive_directory_iterator(Path(folder))) {
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), Path(folder)).string()] =
                    FileBytes(entry.path().string());
        }
        return files;
    }
    // The log's entries, each line checked to be one whole object.
    std::vector<nlohmann::json> LogEntries(const std::string& name) const
    {
        std::vector<nlohmann::json> entries;
        const std::string text = FileBytes(Path(name));
        EXPECT_TRUE(text.empty() || text.back() == '\n');
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
            EXPECT_FALSE(entry.is_discarded()) << "torn or mixed line: " << line;
            if (!entry.is_discarded())
                entries.push_back(entry);
        }
        return entries;
    }
};

// --- file lists -------------------------------------------------------------

struct ListForm {
    const char* name;
    std::string (*list)(const std::vector<std::string>&);
    std::vector<std::string> options;
};

// Names a case by its text: gtest would print its bytes, padding included.
void PrintTo(const ListForm& c, std::ostream* os)
{
    *os << c.name;
}

class FileListFormTest : public BatchTest, public ::testing::WithParamInterface<ListForm> {};

TEST_P(FileListFormTest, EveryListedFileIsRunOnce)
{
    const std::vector<std::string> names = MakeLibrary(5);
    WriteFile("list", GetParam().list(names));
    std::vector<std::string> args = {"--no-audio", "--beats", "out/", "--files-from", "list"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    fs::create_directory(Path("out"));
    const ToolRun run = Run(args);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("cadenz: 5 succeeded, 0 skipped, 0 failed\n"), std::string::npos)
        << run.err;
    std::set<std::string> expected;
    for (std::size_t i = 0; i < names.size(); ++i)
        expected.insert("track " + std::to_string(i) + ".beats.txt");
    std::set<std::string> written;
    for (const std::string& name : Listing("out"))
        written.insert(name);
    EXPECT_EQ(written, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FileListFormTest,
    ::testing::Values(
        ListForm{"Lines", [](const std::vector<std::string>& n) { return Lines(n); }, {}},
        ListForm{"NoFinalNewline",
                 [](const std::vector<std::string>& n) {
                     const std::string text = Lines(n);
                     return text.substr(0, text.size() - 1);
                 },
                 {}},
        ListForm{"BlankLinesAndCrlf",
                 [](const std::vector<std::string>& n) { return "\r\n\n" + Lines(n, "\r\n\n"); },
                 {}},
        ListForm{"Nul", [](const std::vector<std::string>& n) { return Lines(n, "\0"s); }, {"-0"}},
        ListForm{"NulLongForm",
                 [](const std::vector<std::string>& n) { return Lines(n, "\0"s); },
                 {"--null"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(BatchTest, TheListOnStandardInputAndNamesWithNewlinesUnderNul)
{
    fs::create_directories(Path("lib/odd"));
    MakeInput("lib/odd/two\nlines.wav", 3.0);
    MakeInput("lib/odd/plain.wav", 3.0);
    fs::create_directory(Path("out"));
    ToolIo io;
    io.input = "lib/odd/two\nlines.wav\0lib/odd/plain.wav"s;
    const ToolRun run =
        RunTool({"--files-from", "-", "-0", "--no-audio", "--beats", "out/"}, m_dir, ERunAs::Caller, io);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Listing("out"), (std::vector<std::string>{"plain.beats.txt", "two\nlines.beats.txt"}));
}

// Bad lists and batch options are bad usage, found before any work: no
// output, no folder and no log appear.
struct UsageCase {
    const char* name;
    std::string list;
    std::vector<std::string> args;
    const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}

class BatchUsageTest : public BatchTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(BatchUsageTest, IsRefusedBeforeAnyWork)
{
    MakeLibrary(3);
    MakeInput("outside.wav", 2.0);
    // Another file of the same name: one file named twice is one input.
    MakeInput("lib/album1/track 0.wav", 2.0);
    fs::create_directory(Path("out"));
    WriteFile("list", GetParam().list);
    const ToolRun run = Run(GetParam().args);
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_TRUE(Listing("out").empty()) << Listing("out").front();
    EXPECT_FALSE(fs::exists(Path("log.jsonl")));
    EXPECT_EQ(Listing("lib/album0"), std::vector<std::string>{"track 0.wav"});
}

const std::string kGoodList = "lib/album0/track 0.wav\nlib/album1/track 1.wav\n";

INSTANTIATE_TEST_SUITE_P(
    Options, BatchUsageTest,
    ::testing::Values(
        UsageCase{"MissingList", "", {"--files-from", "none.txt", "--beats", "out/"},
                  "cadenz: --files-from none.txt: No such file or directory"},
        UsageCase{"EmptyList", "\n\n", {"--files-from", "list", "--beats", "out/"},
                  "cadenz: --files-from list: lists no files"},
        UsageCase{"NulWithoutMinus0", "lib/album0/track 0.wav\0lib/album1/track 1.wav"s,
                  {"--files-from", "list", "--beats", "out/"}, "needs -0"},
        UsageCase{"Minus0WithoutList", "", {"-0", "lib/album0/track 0.wav"},
                  "-0 (--null) reads the list of --files-from"},
        UsageCase{"StandardInputListed", "-\n", {"--files-from", "list"},
                  "line 1: - (standard input) cannot be listed"},
        UsageCase{"StandardInputTwice", "", {"--files-from", "-", "-", "-o", "out/x.wav"},
                  "standard input (-) can be read only once"},
        UsageCase{"OutputOfAList", kGoodList, {"--files-from", "list", "-o", "out/x.wav"},
                  "-o names the output of a single input, not of a list"},
        UsageCase{"BeatsToStandardOutput", "lib/album0/track 0.wav\n",
                  {"--files-from", "list", "--beats", "-"},
                  "standard output (-) holds the beats of a single input, not of a list"},
        UsageCase{"ResumeWithoutLog", kGoodList, {"--files-from", "list", "--resume"},
                  "--resume reads the log of an earlier run; give --log FILE.jsonl"},
        UsageCase{"BadShard", kGoodList, {"--files-from", "list", "--shard", "4/3"},
                  "--shard 4/3: K counts from 0 to N-1"},
        UsageCase{"UnsetSlurmVariables", kGoodList, {"--files-from", "list", "--shard", "/"},
                  "$SLURM_ARRAY_TASK_ID"},
        UsageCase{"MissingOutputDir", kGoodList, {"--files-from", "list", "--output-dir", "none"},
                  "--output-dir none: no such folder"},
        UsageCase{"OutputDirWithoutAudio", kGoodList,
                  {"--files-from", "list", "--output-dir", "out", "--no-audio", "--beats", "out/"},
                  "--no-audio writes no audio; --output-dir does not apply"},
        UsageCase{"KeepTreeWithoutFolders", kGoodList, {"--files-from", "list", "--keep-tree", "lib"},
                  "--keep-tree applies to --output-dir DIR, --beats DIR/ and --plot DIR/"},
        // The last of the list is outside ROOT: nothing before it runs either.
        UsageCase{"InputOutsideTheTree", kGoodList + "outside.wav\n",
                  {"--files-from", "list", "--keep-tree", "lib", "--output-dir", "out", "--log",
                   "log.jsonl"},
                  "--keep-tree lib: outside.wav is not inside it"},
        UsageCase{"OutputsCollideWithoutTheTree",
                  "lib/album0/track 0.wav\nlib/album1/track 0.wav\n",
                  {"--files-from", "list", "--output-dir", "out", "--log", "log.jsonl"},
                  "would be written for both"}),
    [](const auto& info) { return info.param.name; });

// A listed file that cannot be read fails alone: the others are done, the
// log says why, and the batch ends with 2 and its count.
TEST_F(BatchTest, AFailedInputIsLoggedAndTheBatchEndsWithTwo)
{
    const std::vector<std::string> names = MakeLibrary(3);
    WriteFile("list", Lines(names) + "lib/missing.wav\n");
    WriteFile("lib/album0/text.wav", "not audio");
    WriteFile("list", Lines(names) + "lib/missing.wav\nlib/album0/text.wav\n");
    const ToolRun run = Run({"--files-from", "list", "--log", "log.jsonl", "--no-audio", "--beats",
                             "beats.txt"});
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find("cadenz: 3 succeeded, 0 skipped, 2 failed\n"), std::string::npos)
        << run.err;
    std::map<std::string, nlohmann::json> byPath;
    for (const nlohmann::json& entry : LogEntries("log.jsonl"))
        byPath[entry["path"]] = entry;
    ASSERT_EQ(byPath.size(), 5u);
    EXPECT_EQ(byPath["lib/missing.wav"]["status"], "failed");
    EXPECT_NE(byPath["lib/missing.wav"]["reason"].get<std::string>().find("lib/missing.wav"),
              std::string::npos);
    EXPECT_EQ(byPath["lib/album0/text.wav"]["status"], "failed");
    for (const std::string& name : names) {
        const nlohmann::json& entry = byPath[name];
        EXPECT_EQ(entry["status"], "done");
        const std::string beats = fs::path(name).replace_extension("beats.txt").string();
        EXPECT_EQ(entry["outputs"], nlohmann::json({beats}));
        EXPECT_EQ(entry["beats"].get<std::size_t>(), ParseBeatList(FileBytes(Path(beats))).size());
        EXPECT_GT(entry["duration"].get<double>(), 1.9);
        if (entry["beats"].get<int>() >= 3) {
            EXPECT_GT(entry["tempo"]["bpm"].get<double>(), 0.0);
        }
        EXPECT_LE(entry["tempo"]["low"].get<double>(), entry["tempo"]["bpm"].get<double>());
        EXPECT_GE(entry["tempo"]["high"].get<double>(), entry["tempo"]["bpm"].get<double>());
        EXPECT_GE(entry["cpu_seconds"].get<double>(), 0.0);
    }
}

// A log that cannot be written fails the batch, though every input was done.
TEST_F(BatchTest, ALogThatCannotBeWrittenEndsTheBatchWithTwo)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    const std::vector<std::string> names = MakeLibrary(2);
    WriteFile("list", Lines(names));
    const ToolRun run =
        Run({"--files-from", "list", "--log", "/dev/full", "--no-audio", "--beats", "beats.txt"});
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find("cadenz: /dev/full: cannot write: No space left on device\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("cadenz: 2 succeeded, 0 skipped, 0 failed"), std::string::npos)
        << run.err;
}

// --- shards and one shared log ---------------------------------------------

// N tools at once, each on its share and all appending to one log: the
// log's lines are whole, and together they and the outputs hold every
// input once, with the beats of a single run over the whole list.
TEST_F(BatchTest, ConcurrentSharesCoverTheListOnceInOneLog)
{
    // Long names make long lines, which a careless writer would tear.
    std::vector<std::string> names;
    fs::create_directories(Path("lib"));
    for (int i = 0; i < 24; ++i) {
        names.push_back("lib/" + std::string(150, 'a' + i % 26) + "-" + std::to_string(i) + ".wav");
        MakeInput(names.back(), 1.5 + (i % 3), 90.0 + 5.0 * i);
    }
    WriteFile("list", Lines(names));
    fs::create_directories(Path("whole"));
    fs::create_directories(Path("shares"));
    const ToolRun whole =
        Run({"--files-from", "list", "--no-audio", "--beats", "whole/", "-j", "4", "-q"});
    ASSERT_EQ(whole.code, 0) << whole.err;

    constexpr int kShares = 4;
    std::vector<std::unique_ptr<CToolProcess>> tools;
    // Slurm's numbering from 1: task 4 of 4 is share 0.
    for (int task = 1; task <= kShares; ++task)
        tools.push_back(std::make_unique<CToolProcess>(
            std::vector<std::string>{"--files-from", "list", "--shard",
                                     std::to_string(task) + "/" + std::to_string(kShares),
                                     "--no-audio", "--beats", "shares/", "--log", "log.jsonl",
                                     "-j", "2"},
            m_dir));
    for (int task = 0; task < kShares; ++task) {
        const ToolRun run = tools[task]->Wait();
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.err.find("cadenz: 6 succeeded, 0 skipped, 0 failed"), std::string::npos)
            << run.err;
    }
    std::map<std::string, int> logged;
    std::set<std::string> hosts;
    for (const nlohmann::json& entry : LogEntries("log.jsonl")) {
        EXPECT_EQ(entry["status"], "done") << entry.dump();
        ++logged[entry["path"]];
    }
    ASSERT_EQ(logged.size(), names.size());
    for (const std::string& name : names)
        EXPECT_EQ(logged[name], 1) << name;
    EXPECT_EQ(Tree("shares"), Tree("whole"));
}

// The same share of the same list, whichever task and however often.
TEST_F(BatchTest, AShareIsTheSameInputsEveryTime)
{
    const std::vector<std::string> names = MakeLibrary(7);
    WriteFile("list", Lines(names));
    const auto share = [&](const std::string& k) {
        fs::remove(Path("log.jsonl"));
        const ToolRun run = Run({"--files-from", "list", "--shard", k, "--no-audio", "--beats",
                                 "b.txt", "--log", "log.jsonl", "-f"});
        EXPECT_EQ(run.code, 0) << run.err;
        std::vector<std::string> paths;
        for (const nlohmann::json& entry : LogEntries("log.jsonl"))
            paths.push_back(entry["path"]);
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    EXPECT_EQ(share("1/3"), (std::vector<std::string>{names[1], names[4]}));
    EXPECT_EQ(share("0/3"), (std::vector<std::string>{names[0], names[3], names[6]}));
    EXPECT_EQ(share("3/3"), share("0/3"));
    // More shares than inputs: some tasks have nothing to do, and say so.
    const ToolRun idle = Run({"--files-from", "list", "--shard", "9/10", "--no-audio", "--beats",
                              "b.txt"});
    EXPECT_EQ(idle.code, 0) << idle.err;
    EXPECT_NE(idle.err.find("cadenz: 0 succeeded, 0 skipped, 0 failed"), std::string::npos)
        << idle.err;
}

// --- resuming ----------------------------------------------------------------

TEST_F(BatchTest, ResumeSkipsTheDoneAndRunsTheFailedAgain)
{
    const std::vector<std::string> names = MakeLibrary(4);
    WriteFile("list", Lines(names) + "lib/late.wav\n");
    fs::create_directory(Path("out"));
    const std::vector<std::string> args = {"--files-from", "list", "--output-dir", "out",
                                           "--beats", "out/", "--log", "log.jsonl", "--resume"};
    const ToolRun first = Run(args);
    EXPECT_EQ(first.code, 2) << first.err;
    EXPECT_NE(first.err.find("cadenz: 4 succeeded, 0 skipped, 1 failed"), std::string::npos)
        << first.err;
    // A crash mid-write leaves a torn last line: it is ignored, and the
    // next entry still starts a line of its own.
    {
        std::ofstream(Path("log.jsonl"), std::ios::app) << R"({"path":"lib/late.wav","sta)";
    }
    MakeInput("lib/late.wav", 2.0);
    const std::map<std::string, std::string> before = Tree("out");
    const ToolRun second = Run(args);
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_NE(second.err.find("cadenz: 4 inputs done already by log.jsonl (--resume)"),
              std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find("cadenz: 1 succeeded, 4 skipped, 0 failed"), std::string::npos)
        << second.err;
    // The done inputs' outputs were not touched; the retried one's are new.
    std::map<std::string, std::string> after = Tree("out");
    EXPECT_EQ(after.erase("late.cadenz.wav") + after.erase("late.beats.txt"), 2u);
    EXPECT_EQ(after, before);
    const std::string text = FileBytes(Path("log.jsonl"));
    EXPECT_NE(text.find("\"sta\n{"), std::string::npos) << text;
    const ToolRun third = Run(args);
    EXPECT_EQ(third.code, 0) << third.err;
    EXPECT_NE(third.err.find("cadenz: 0 succeeded, 5 skipped, 0 failed"), std::string::npos)
        << third.err;
}

// Ctrl-C in the middle of a list, then --resume: the outputs in the end are
// those of a run that was never stopped. One input is a FIFO that the test
// feeds, so that the run is stopped while it is surely inside that file.
TEST_F(BatchTest, AnInterruptedBatchResumesToTheOutputsOfAnUnbrokenOne)
{
    const std::vector<float> pulses = PulseTrain(128.0, 4.0, 44100, 2);
    for (const std::string run : {"broken", "unbroken"}) {
        fs::create_directories(Path(run + "/out"));
        for (const char* name : {"a.wav", "b.wav", "d.wav", "e.wav"})
            MakeInput(run + "/" + name, 3.0, 100.0 + name[0]);
        ASSERT_EQ(::mkfifo(Path(run + "/c.wav").c_str(), 0600), 0);
        WriteFile(run + "/list", "a.wav\nb.wav\nc.wav\nd.wav\ne.wav\n");
    }
    WriteAudio(Path("c-source.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, pulses);
    const std::string cBytes = FileBytes(Path("c-source.wav"));
    const std::vector<std::string> args = {"--files-from", "list", "-j", "1", "--no-guard",
                                           "--output-dir", "out", "--beats", "out/", "--log",
                                           "log.jsonl", "--resume"};
    // Feeds the FIFO whole from a thread of its own, as the tool reads it.
    const auto feedWhole = [&](const std::string& run) {
        return std::thread([this, run, &cBytes] {
            const int fd = ::open(Path(run + "/c.wav").c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            for (std::size_t done = 0; done < cBytes.size();) {
                const ssize_t wrote = ::write(fd, cBytes.data() + done, cBytes.size() - done);
                ASSERT_GT(wrote, 0);
                done += static_cast<std::size_t>(wrote);
            }
            ::close(fd);
        });
    };
    {
        std::thread feed = feedWhole("unbroken");
        const ToolRun run = RunTool(args, Path("unbroken"));
        feed.join();
        ASSERT_EQ(run.code, 0) << run.err;
    }

    // The broken run: c.wav gets its header and a second of audio, then
    // nothing, its writer held open.
    // Opened for reading too, so that the open does not wait for the tool,
    // and made room enough for the part, which the tool takes only once it
    // reaches c.wav.
    const int writer = ::open(Path("broken/c.wav").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    const std::size_t part = 44 + 44100 * 4;
    ASSERT_GE(::fcntl(writer, F_SETPIPE_SZ, 1 << 20), static_cast<int>(part));
    ASSERT_EQ(::write(writer, cBytes.data(), part), static_cast<ssize_t>(part));
    {
        CToolProcess tool(args, Path("broken"));
        const auto logLines = [&] {
            const std::string text = FileBytes(Path("broken/log.jsonl"));
            return std::count(text.begin(), text.end(), '\n');
        };
        ASSERT_TRUE(cadenz::test::WaitUntil(
            // c's output open, with its header: the tool is inside c.
            [&] { return logLines() == 2 && tool.HoldsFileIn(Path("broken/out"), 44); }))
            << cadenz::test::NeverHappened("a and b done and c begun");
        tool.Signal(SIGINT);
        const ToolRun run = tool.WaitWithInputOpen();
        EXPECT_EQ(run.signal, SIGINT) << run.code << "\n" << run.err;
    }
    ::close(writer);
    EXPECT_EQ(Listing("broken/out"), (std::vector<std::string>{"a.beats.txt", "a.cadenz.wav",
                                                                "b.beats.txt", "b.cadenz.wav"}));
    {
        std::thread feed = feedWhole("broken");
        const ToolRun run = RunTool(args, Path("broken"));
        feed.join();
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.err.find("cadenz: 3 succeeded, 2 skipped, 0 failed"), std::string::npos)
            << run.err;
    }
    const std::map<std::string, std::string> broken = Tree("broken/out");
    EXPECT_EQ(broken.size(), 10u);
    EXPECT_TRUE(broken == Tree("unbroken/out"));
    std::set<std::string> done;
    for (const nlohmann::json& entry : LogEntries("broken/log.jsonl"))
        EXPECT_TRUE(done.insert(entry["path"]).second) << entry.dump();
    EXPECT_EQ(done.size(), 5u);
}

// --- where the outputs go ------------------------------------------------------

TEST_F(BatchTest, KeepTreeMirrorsTheLibrarysFoldersForEveryOutput)
{
    const std::vector<std::string> names = MakeLibrary(4);
    fs::create_directories(Path("lib/album1/disc 2"));
    MakeInput("lib/album1/disc 2/deep.wav", 2.0);
    WriteFile("list", Lines(names) + "lib/album1/disc 2/deep.wav\n");
    for (const char* folder : {"audio", "beats", "plots"})
        fs::create_directory(Path(folder));
    const ToolRun run = Run({"--files-from", "list", "--keep-tree", "lib", "--output-dir",
                             "audio", "--beats", "beats/", "--plot", "plots/"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::set<std::string> audio, beats, plots;
    for (const auto& [name, bytes] : Tree("audio"))
        audio.insert(name);
    for (const auto& [name, bytes] : Tree("beats"))
        beats.insert(name);
    for (const auto& [name, bytes] : Tree("plots"))
        plots.insert(name);
    EXPECT_EQ(audio, (std::set<std::string>{"album0/track 0.cadenz.wav", "album1/track 1.cadenz.wav",
                                            "album2/track 2.cadenz.wav", "album0/track 3.cadenz.wav",
                                            "album1/disc 2/deep.cadenz.wav"}));
    EXPECT_EQ(beats, (std::set<std::string>{"album0/track 0.beats.txt", "album1/track 1.beats.txt",
                                            "album2/track 2.beats.txt", "album0/track 3.beats.txt",
                                            "album1/disc 2/deep.beats.txt"}));
    EXPECT_EQ(plots.size(), 5u);
    EXPECT_EQ(plots.count("album1/disc 2/deep.png"), 1u);
    // The inputs' folders hold only the inputs.
    EXPECT_EQ(Listing("lib/album0"), (std::vector<std::string>{"track 0.wav", "track 3.wav"}));
    // The same outputs, byte for byte, as the run beside the inputs.
    const ToolRun beside = Run({"--files-from", "list", "--beats", "beats.txt"});
    ASSERT_EQ(beside.code, 0) << beside.err;
    EXPECT_EQ(FileBytes(Path("audio/album1/disc 2/deep.cadenz.wav")),
              FileBytes(Path("lib/album1/disc 2/deep.cadenz.wav")));
}

// A file where --keep-tree needs a folder fails that input alone, and
// nothing is made through it.
TEST_F(BatchTest, AFileInTheWayOfAMirroredFolderFailsItsInput)
{
    const std::vector<std::string> names = MakeLibrary(3);
    WriteFile("list", Lines(names));
    fs::create_directory(Path("out"));
    WriteFile("out/album1", "in the way");
    const ToolRun run = Run({"--files-from", "list", "--keep-tree", "lib", "--no-audio",
                             "--beats", "out/", "--log", "log.jsonl"});
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find("out/album1: cannot make the folder"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("cadenz: 2 succeeded, 0 skipped, 1 failed"), std::string::npos)
        << run.err;
    EXPECT_EQ(FileBytes(Path("out/album1")), "in the way");
}

// -n's skipped inputs are counted and logged; so are the tool's own outputs.
TEST_F(BatchTest, SkippedInputsAreCountedAndLoggedWithTheReason)
{
    const std::vector<std::string> names = MakeLibrary(3);
    ASSERT_EQ(Run({"-q", names[0]}).code, 0);
    const std::string own = fs::path(names[0]).replace_extension("cadenz.wav").string();
    WriteFile("list", Lines(names) + own + "\n");
    const ToolRun run = Run({"--files-from", "list", "-n", "--log", "log.jsonl"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("cadenz: 2 succeeded, 2 skipped, 0 failed"), std::string::npos)
        << run.err;
    std::map<std::string, std::string> reasons;
    for (const nlohmann::json& entry : LogEntries("log.jsonl"))
        if (entry["status"] == "skipped")
            reasons[entry["path"]] = entry["reason"];
    EXPECT_EQ(reasons, (std::map<std::string, std::string>{{names[0], "its outputs exist (-n)"},
                                                           {own, "an output of cadenz"}}));
}

}  // namespace
