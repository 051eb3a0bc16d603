/*
 * Runs a batch of files: selects the inputs, plans one task per file, checks the outputs, then
 * processes the plan on parallel workers. A problem with the outputs throws before the workers
 * start, while an error inside one file is caught in its worker, reported through the shared
 * progress object and marked in a flag array. The exit status is read from those flags once the
 * workers are done.
 */
#include "tools/cadenz/FileBatch.h"

#include <cstdio>
#include <memory>

#include "tools/cadenz/BatchPlan.h"
#include "tools/cadenz/InputSelection.h"
#include "tools/cadenz/ParallelRunner.h"
#include "tools/cadenz/Progress.h"
#include "tools/cadenz/ToolError.h"

namespace {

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
    // Notes go out before the throw below, so they are seen even when the batch is refused.
    PrintNotes(notes, options.quiet);
    if (!problems.empty())
        throw UsageErrors(problems);

    std::vector<int64_t> expected;
    for (const PlannedFile& file : plan)
        expected.push_back(file.frames);
    CProgress progress(ProgressModeFor(options.quiet, stderr), stderr, expected);
    // One char per file, not vector<bool>: its packed bits would have workers on different files
    // writing the same byte.
    std::vector<char> failed(plan.size(), 0);

    RunInParallel(plan.size(), options.jobs, [&](std::size_t i) {
        PlannedFile& file = plan[i];
        try {
            // A planning error is rethrown here to take the same path as a processing error, so
            // the other files still run.
            if (file.error)
                throw CToolError(EExit::File, *file.error);
            // Moved out of the plan, the reader is destroyed with this iteration instead of
            // staying open until the batch ends.
            std::unique_ptr<CAudioReader> input = std::move(file.openInput);
            if (!input)
                input = std::make_unique<CAudioReader>(file.task.input);
            const FileResult result = RunFileTask(file.task, *input, settings, temps,
                                                  [&](int64_t done) { progress.Advance(i, done); });
            progress.FileDone(i, DescribeResult(file.task, result));
        } catch (const CToolError& e) {
            failed[i] = 1;
            progress.Error(e.what());
        } catch (const std::exception& e) {
            failed[i] = 1;
            progress.Error(ShownInput(file.task.input) + ": " + e.what());
        }
    });
    progress.Finish();
    for (char f : failed) {
        if (f)
            return static_cast<int>(EExit::File);
    }
    return static_cast<int>(EExit::Done);
}
