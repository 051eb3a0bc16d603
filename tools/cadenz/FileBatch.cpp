#include "tools/cadenz/FileBatch.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "tools/cadenz/AudioFile.h"
#include "tools/cadenz/FileJob.h"
#include "tools/cadenz/ParallelRunner.h"
#include "tools/cadenz/Progress.h"
#include "tools/cadenz/ToolError.h"

namespace {

namespace fs = std::filesystem;

struct PlannedFile {
    FileTask task;
    int64_t frames = 0;
    std::optional<std::string> error;  // the input could not be opened
};

std::string Identity(const std::string& path)
{
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(path, ec);
    return ec ? fs::absolute(path).lexically_normal().string() : canonical.string();
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return Identity(a) == Identity(b) || fs::equivalent(a, b, ec);
}

std::vector<PlannedFile> Plan(const ToolOptions& options)
{
    std::vector<PlannedFile> plan;
    for (const std::string& input : options.inputs) {
        PlannedFile file;
        file.task.input = input;
        file.task.beats = options.beats;
        file.task.plot = options.plot;
        file.task.output = options.output;
        try {
            CAudioReader reader(input);
            file.frames = reader.Format().frames;
            if (options.output.empty())
                file.task.output = DefaultOutputPath(input, reader.Format().format);
            else
                file.task.outputFormat = OutputFormatFor(options.output, input, reader.Format());
        } catch (const CToolError& e) {
            if (e.Code() == EExit::Usage)
                throw;
            file.error = e.what();
            if (file.task.output.empty())
                file.task.output = DefaultOutputPath(input, SF_FORMAT_WAV);
        }
        plan.push_back(std::move(file));
    }
    return plan;
}

// Every output must be new to this run and none may be an input.
void CheckOutputs(const std::vector<PlannedFile>& plan)
{
    std::map<std::string, std::string> claimed;  // identity -> who writes it
    for (const PlannedFile& file : plan) {
        for (const std::string* output : {&file.task.output, &file.task.beats, &file.task.plot}) {
            if (output->empty() || *output == "-")
                continue;
            for (const PlannedFile& other : plan) {
                if (SameFile(*output, other.task.input))
                    throw UsageError(*output + ": is an input; inputs are never overwritten");
            }
            const auto [it, fresh] = claimed.emplace(Identity(*output), file.task.input);
            if (!fresh)
                throw UsageError(*output + ": would be written for both " + it->second + " and " +
                                 file.task.input);
        }
    }
}

}  // namespace

int ProcessFiles(const ToolOptions& options, const CadenzSettings& settings)
{
    std::vector<PlannedFile> plan = Plan(options);
    CheckOutputs(plan);

    std::vector<int64_t> expected;
    for (const PlannedFile& file : plan)
        expected.push_back(file.frames);
    CProgress progress(ProgressModeFor(options.quiet, stderr), stderr, expected);
    std::vector<char> failed(plan.size(), 0);

    RunInParallel(plan.size(), options.jobs, [&](std::size_t i) {
        const PlannedFile& file = plan[i];
        try {
            if (file.error)
                throw CToolError(EExit::File, *file.error);
            const FileResult result = RunFileTask(
                file.task, settings, [&](int64_t done) { progress.Advance(i, done); });
            progress.FileDone(i, DescribeResult(file.task, result));
        } catch (const CToolError& e) {
            failed[i] = 1;
            progress.Error(e.what());
        } catch (const std::exception& e) {
            failed[i] = 1;
            progress.Error(file.task.input + ": " + e.what());
        }
    });
    progress.Finish();
    for (char f : failed) {
        if (f)
            return static_cast<int>(EExit::File);
    }
    return static_cast<int>(EExit::Done);
}
