#include "tools/cadenz/run/FileBatch.h"

#include <sys/resource.h>

#include <cstdio>
#include <new>
#include <string>
#include <memory>
#include <optional>
#include <algorithm>
#include <vector>

#include "tools/cadenz/output/OutputFolders.h"
#include "tools/cadenz/run/AllowedCores.h"
#include "tools/cadenz/run/BatchInputs.h"
#include "tools/cadenz/run/JobLimit.h"
#include "tools/cadenz/run/BatchPlan.h"
#include "tools/cadenz/run/BatchReport.h"
#include "tools/cadenz/run/InputSelection.h"
#include "tools/cadenz/run/ParallelRunner.h"
#include "tools/cadenz/run/Progress.h"
#include "tools/cadenz/run/Shard.h"
#include "tools/cadenz/cli/ToolError.h"

namespace {

// "out of memory", with the address-space limit when one is set, since a
// limit is the usual cause on a machine with memory to spare.
std::string OutOfMemoryReason()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return "out of memory: the address space is limited to " +
               std::to_string(limit.rlim_cur >> 20) + " MiB (ulimit -v); allow more, or use -j 1";
    return "out of memory";
}

void PrintNotes(const std::vector<std::string>& notes, bool quiet)
{
    if (quiet)
        return;
    for (const std::string& note : notes)
        std::fprintf(stderr, "cadenz: %s\n", note.c_str());
    std::fflush(stderr);
}

// The outputs that go to files, for the folders --keep-tree makes.
std::vector<std::string> OutputPathsOf(const FileTask& task)
{
    std::vector<std::string> paths;
    if (!task.noAudio)
        paths.push_back(task.output.final);
    for (const std::optional<OutputTarget>* target : {&task.beats, &task.plot})
        if (*target && (*target)->kind != EOutputKind::StandardOutput)
            paths.push_back((*target)->final);
    return paths;
}

// A list, a share or a log: the run ends with its count. (A command line
// of several files keeps its one line per file, as scripts read it.)
bool IsBatch(const ToolOptions& options)
{
    return !options.filesFrom.empty() || options.shard.has_value() ||
           !options.log.empty();
}

// The inputs left alone before the run: by choice (the tool's own
// outputs, -n) in the log, those done by an earlier run only in the count.
void ReportSkipped(CBatchReport& report, const BatchInputs& chosen,
                   const std::vector<PlannedFile>& plan)
{
    for (const auto& [input, reason] : chosen.skipped)
        report.Skipped(input, reason);
    std::vector<std::string> kept;
    for (const PlannedFile& file : plan)
        kept.push_back(file.task.input);
    for (const std::string& input : Dropped(chosen.inputs, kept))
        report.Skipped(input, "its outputs exist (-n)");
    report.SkippedUnlogged(chosen.resumed);
}

}  // namespace

int ProcessFiles(const ToolOptions& options, const CadenzSettings& settings, CTempFiles& temps)
{
    std::vector<std::string> notes;
    const BatchInputs chosen = ChooseInputs(options, notes);
    std::vector<PlannedFile> plan = PlanFiles(options, chosen.inputs, settings);
    const std::vector<std::string> problems = CheckOutputs(plan, options.overwrite, notes);
    // Inputs done by an earlier run (--resume) count as done, and a share
    // with no inputs (--shard) has nothing to do.
    std::size_t given = 0;
    for (std::size_t i = 0; i < options.inputs.size(); ++i)
        given += !options.shard || InShard(i, *options.shard);
    if (problems.empty() && plan.empty() && given > 0 && chosen.resumed == 0) {
        // Nothing done is a failure, and the reason shows even with -q.
        notes.push_back("nothing was processed: every input was skipped");
        throw UsageErrors(notes);
    }
    PrintNotes(notes, options.quiet);
    if (!problems.empty())
        throw UsageErrors(problems);
    CBatchReport report(plan.size(), options.log.empty()
                                         ? nullptr
                                         : std::make_unique<CResultsLog>(options.log));
    ReportSkipped(report, chosen, plan);

    std::vector<int64_t> expected;
    for (const PlannedFile& file : plan)
        expected.push_back(file.frames);
    CProgress progress(ProgressModeFor(options.quiet, stderr), stderr, expected);
    std::vector<char> failed(plan.size(), 0);
    // Files that ran out of memory beside others get another go, alone.
    std::vector<char> retry(plan.size(), 0);
    const unsigned cores = AllowedCores();
    const unsigned jobs = BoundJobs(options.jobs != 0 ? options.jobs : cores);
    const bool parallel = jobs != 1 && plan.size() > 1;
    // A core for each file at once, or just one core: no core is left for a
    // stream's helper threads, which would only wait on each other, so each
    // file's stream runs on its job's thread, its stages inline (the output
    // is the same bits either way). With cores to spare they shorten it.
    const std::size_t atOnce = parallel ? std::min<std::size_t>(jobs, plan.size()) : 1;
    if (cores == 1 || atOnce >= cores)
        for (PlannedFile& file : plan)
            file.task.schedule = EStreamSchedule::Inline;

    const auto run = [&](std::size_t i, bool mayRetry) {
        PlannedFile& file = plan[i];
        const auto fail = [&](const std::string& message) {
            failed[i] = 1;
            progress.FileFailed(i, message);
            report.Failed(i, file.task.input, message);
        };
        report.Started(i);
        try {
            if (file.error)
                throw CToolError(EExit::File, *file.error);
            if (!options.keepTree.empty()) {
                const std::string problem = MakeFoldersFor(OutputPathsOf(file.task));
                if (!problem.empty())
                    throw CToolError(EExit::File, problem);
            }
            std::unique_ptr<CAudioReader> input = std::move(file.openInput);
            if (!input)
                input = std::make_unique<CAudioReader>(file.task.input, file.task.raw);
            const int rate = input->Format().sampleRate;
            const FileResult result = RunFileTask(file.task, *input, settings, temps,
                                                  [&](int64_t done) { progress.Advance(i, done); });
            progress.FileDone(i, DescribeResult(file.task, result));
            report.Done(i, file.task, result, rate);
        } catch (const CToolError& e) {
            fail(e.what());
        } catch (const std::bad_alloc&) {
            // Standard input cannot be read again.
            if (mayRetry && file.task.input != kStandardStream) {
                retry[i] = 1;
                return;
            }
            fail(ShownInput(file.task.input) + ": " + OutOfMemoryReason());
        } catch (const std::exception& e) {
            fail(ShownInput(file.task.input) + ": " + e.what());
        }
    };
    RunInParallel(plan.size(), jobs, [&](std::size_t i) { run(i, parallel); });
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (retry[i])
            run(i, false);
    }
    progress.Finish();
    const std::string logProblem = report.LogProblem();
    if (!logProblem.empty())
        std::fprintf(stderr, "cadenz: %s\n", logProblem.c_str());
    if (!options.quiet && IsBatch(options))
        std::fprintf(stderr, "cadenz: %s\n", report.CountLine().c_str());
    std::fflush(stderr);
    for (char f : failed) {
        if (f)
            return static_cast<int>(EExit::File);
    }
    return static_cast<int>(logProblem.empty() ? EExit::Done : EExit::File);
}
