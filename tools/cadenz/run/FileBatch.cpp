#include "tools/cadenz/run/FileBatch.h"

#include <sys/resource.h>

#include <cstdio>
#include <new>
#include <string>
#include <memory>

#include "tools/cadenz/run/AllowedCores.h"
#include "tools/cadenz/run/BatchPlan.h"
#include "tools/cadenz/run/InputSelection.h"
#include "tools/cadenz/run/ParallelRunner.h"
#include "tools/cadenz/run/Progress.h"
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

}  // namespace

int ProcessFiles(const ToolOptions& options, const CadenzSettings& settings, CTempFiles& temps)
{
    std::vector<std::string> notes;
    const std::vector<std::string> inputs = SelectInputs(options, notes);
    std::vector<PlannedFile> plan = PlanFiles(options, inputs, settings);
    const std::vector<std::string> problems = CheckOutputs(plan, options.overwrite, notes);
    PrintNotes(notes, options.quiet);
    if (!problems.empty())
        throw UsageErrors(problems);

    std::vector<int64_t> expected;
    for (const PlannedFile& file : plan)
        expected.push_back(file.frames);
    CProgress progress(ProgressModeFor(options.quiet, stderr), stderr, expected);
    std::vector<char> failed(plan.size(), 0);
    // Files that ran out of memory beside others get another go, alone.
    std::vector<char> retry(plan.size(), 0);
    const unsigned jobs = options.jobs != 0 ? options.jobs : AllowedCores();
    const bool parallel = jobs != 1 && plan.size() > 1;

    const auto run = [&](std::size_t i, bool mayRetry) {
        PlannedFile& file = plan[i];
        try {
            if (file.error)
                throw CToolError(EExit::File, *file.error);
            std::unique_ptr<CAudioReader> input = std::move(file.openInput);
            if (!input)
                input = std::make_unique<CAudioReader>(file.task.input);
            const FileResult result = RunFileTask(file.task, *input, settings, temps,
                                                  [&](int64_t done) { progress.Advance(i, done); });
            progress.FileDone(i, DescribeResult(file.task, result));
        } catch (const CToolError& e) {
            failed[i] = 1;
            progress.Error(e.what());
        } catch (const std::bad_alloc&) {
            // Standard input cannot be read again.
            if (mayRetry && file.task.input != kStandardStream) {
                retry[i] = 1;
                return;
            }
            failed[i] = 1;
            progress.Error(ShownInput(file.task.input) + ": " + OutOfMemoryReason());
        } catch (const std::exception& e) {
            failed[i] = 1;
            progress.Error(ShownInput(file.task.input) + ": " + e.what());
        }
    };
    RunInParallel(plan.size(), jobs, [&](std::size_t i) { run(i, parallel); });
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (retry[i])
            run(i, false);
    }
    progress.Finish();
    for (char f : failed) {
        if (f)
            return static_cast<int>(EExit::File);
    }
    return static_cast<int>(EExit::Done);
}
