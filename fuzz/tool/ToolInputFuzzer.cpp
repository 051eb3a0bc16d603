// The tool's audio input: arbitrary bytes as a file of any type the tool
// reads, or on standard input through a pipe, through the whole run with
// every form of output (audio in several containers, the click track, each
// beat-list format, the plot), in-process as the tool's main() runs it.
//
// Input: the file's bytes, then (read from the end) the bytes that choose
// the source, the file's name ending and the outputs.
//
// Properties: no crash, leak or escaping exception of another kind than the
// tool's own errors; a run that succeeds leaves exactly the outputs it was
// asked for, and one that fails leaves none of them: nothing else is ever
// left in the folder (no unfinished or temporary file).
#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/support/Check.h"
#include "fuzz/support/ScratchDir.h"
#include "tools/cadenz/cli/CommandLine.h"
#include "tools/cadenz/run/FileBatch.h"
#include "tools/cadenz/output/TempFiles.h"
#include "tools/cadenz/cli/ToolError.h"
#include "tools/cadenz/settings/ToolSettings.h"

namespace {

// File name endings the tool reads, so that libsndfile's type guesses by
// name are reached too.
const char* const kInputNames[] = {"in.wav", "in.flac", "in.ogg", "in.aiff", "in.au",  "in.caf",
                                   "in.w64", "in.rf64", "in.voc", "in.mat",  "in.sds", "in.xi",
                                   "in.wve", "in.htk",  "in.mp3", "in.opus", "in"};
const char* const kAudioOutputs[] = {"out.wav", "out.flac", "out.au", "out.aiff", "out.ogg",
                                     "out.caf", "out.raw"};
const char* const kBeatOutputs[] = {"b.txt", "b.labels.txt", "b.csv", "b.json", "b.mid"};
const char* const kPlotOutputs[] = {"p.png", "p.svg"};

// Feeds `bytes` to standard input from a thread, for the length of a run.
class CStandardInputFeed {
public:
    explicit CStandardInputFeed(std::string bytes) : m_bytes(std::move(bytes))
    {
        int ends[2];
        FUZZ_CHECK(pipe2(ends, O_CLOEXEC) == 0);
        m_saved = dup(STDIN_FILENO);
        FUZZ_CHECK(m_saved >= 0 && dup2(ends[0], STDIN_FILENO) == STDIN_FILENO);
        close(ends[0]);
        const int writeEnd = ends[1];
        m_writer = std::thread([this, writeEnd] {
            const char* data = m_bytes.data();
            std::size_t left = m_bytes.size();
            while (left > 0) {
                const ssize_t n = write(writeEnd, data, left);
                if (n <= 0)
                    break;  // the tool stopped reading: EPIPE
                data += n;
                left -= static_cast<std::size_t>(n);
            }
            close(writeEnd);
        });
    }
    ~CStandardInputFeed()
    {
        // The tool is done: its end of the pipe goes, so a blocked writer ends.
        dup2(m_saved, STDIN_FILENO);
        close(m_saved);
        m_writer.join();
    }
    CStandardInputFeed(const CStandardInputFeed&) = delete;
    CStandardInputFeed& operator=(const CStandardInputFeed&) = delete;

private:
    std::string m_bytes;
    int m_saved = -1;
    std::thread m_writer;
};

std::set<std::string> Listing(const CScratchDir& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("")))
        names.insert(entry.path().filename().string());
    return names;
}

// The run as main() makes it; the tool's exit code.
int RunTool(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    const ParsedCommandLine parsed =
        ParseCommandLine(static_cast<int>(args.size()), argv.data(), out, err);
    if (parsed.exitCode)
        return *parsed.exitCode;
    try {
        CTempFiles temps;
        SettingsRecordPtr settings = LoadToolSettings(parsed.options.preset, parsed.options.settings);
        ApplyOverrides(*settings, parsed.options.settings);
        return ProcessFiles(parsed.options, *settings, temps);
    } catch (const CToolError& e) {
        return static_cast<int>(e.Code());
    } catch (const std::bad_alloc&) {
        return static_cast<int>(EExit::File);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // As in a shell pipeline whose reader quit: the write fails instead.
    signal(SIGPIPE, SIG_IGN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool piped = in.ConsumeBool();
    const char* inputName = in.PickValueInArray(kInputNames);
    const bool noAudio = in.ConsumeIntegralInRange(0, 3) == 0;
    const bool clickOnly = !noAudio && in.ConsumeBool();
    const bool guard = in.ConsumeBool();
    const char* audio = in.PickValueInArray(kAudioOutputs);
    const bool beats = in.ConsumeBool();
    const char* beatsName = in.PickValueInArray(kBeatOutputs);
    const bool plot = in.ConsumeIntegralInRange(0, 3) == 0;
    const char* plotName = in.PickValueInArray(kPlotOutputs);
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    const CScratchDir& dir = CScratchDir::Get();
    dir.Clear();
    std::vector<std::string> args = {"cadenz", "-q"};
    std::set<std::string> outputs;
    std::set<std::string> expected;
    if (!piped) {
        FUZZ_CHECK(!dir.Write(inputName, reinterpret_cast<const uint8_t*>(bytes.data()),
                              bytes.size())
                        .empty());
        expected.insert(inputName);
    }
    if (noAudio) {
        args.push_back("--no-audio");
    } else {
        args.insert(args.end(), {"-o", dir.File(audio)});
        outputs.insert(audio);
    }
    if (clickOnly)
        args.push_back("--click-only");
    if (!guard)
        args.push_back("--no-guard");
    if (beats || noAudio) {
        args.insert(args.end(), {"--beats", dir.File(beatsName)});
        outputs.insert(beatsName);
    }
    if (plot) {
        args.insert(args.end(), {"--plot", dir.File(plotName)});
        outputs.insert(plotName);
    }
    args.push_back(piped ? "-" : dir.File(inputName));

    int code = 0;
    if (piped) {
        CStandardInputFeed feed(bytes);
        code = RunTool(args);
    } else {
        code = RunTool(args);
    }
    // Success: every output there; failure: none of them. Nothing else, ever.
    if (code == 0)
        expected.insert(outputs.begin(), outputs.end());
    FUZZ_CHECK(code == 0 || code == 1 || code == 2);
    FUZZ_CHECK(Listing(dir) == expected);
    return 0;
}
