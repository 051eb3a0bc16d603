#include "tools/cadenz/FileBatch.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "tools/cadenz/AudioFile.h"
#include "tools/cadenz/ClickFileCheck.h"
#include "tools/cadenz/FileJob.h"
#include "tools/cadenz/OutputChecks.h"
#include "tools/cadenz/ParallelRunner.h"
#include "tools/cadenz/Progress.h"
#include "tools/cadenz/ToolError.h"
#include "tools/cadenz/ToolSettings.h"

namespace {

namespace fs = std::filesystem;

struct PlannedFile {
    FileTask task;
    int64_t frames = 0;
    std::optional<std::string> error;  // the input could not be opened
    // Standard input and FIFOs can be read only once: they stay open from planning.
    std::unique_ptr<CAudioReader> openInput;
};

std::string DefaultOutputFor(const std::string& input, int format, const std::string& type)
{
    const std::string path = DefaultOutputPath(input, format);
    return type.empty() ? path : fs::path(path).replace_extension(type).string();
}

std::vector<PlannedFile> Plan(const ToolOptions& options, const std::vector<std::string>& inputs,
                              const CadenzSettings& settings)
{
    const std::optional<std::string> clickFile = ClickFileOfRecord(settings);
    // Standard output carries WAV unless -t names another type.
    const std::string streamType = options.type.empty() ? "wav" : options.type;
    std::vector<PlannedFile> plan;
    for (const std::string& input : inputs) {
        PlannedFile file;
        file.task.input = input;
        if (!options.beats.empty())
            file.task.beats = ClassifyOutput(options.beats);
        if (!options.plot.empty()) {
            file.task.plot = ClassifyOutput(options.plot);
            file.task.plotFormat = PlotFormatFor(options.plot).value_or(EPlotFormat::Png);
        }
        std::string output = options.output;
        try {
            auto reader = std::make_unique<CAudioReader>(input);
            file.frames = reader->Format().frames;
            if (clickFile)
                CheckClickLength(*clickFile, reader->Format().sampleRate);
            const std::string type = output == "-" ? streamType : options.type;
            if (output.empty())
                output = DefaultOutputFor(input, reader->Format().format, options.type);
            file.task.outputFormat = OutputFormatFor(output, type, input, reader->Format());
            std::error_code ec;
            if (input == kStandardStream || !fs::is_regular_file(input, ec))
                file.openInput = std::move(reader);
        } catch (const CToolError& e) {
            if (e.Code() == EExit::Usage)
                throw;
            file.error = e.what();
            if (output.empty())
                output = DefaultOutputPath(input, SF_FORMAT_WAV);
        }
        file.task.output = ClassifyOutput(output);
        plan.push_back(std::move(file));
    }
    return plan;
}

// NAME.cadenz.EXT: what this tool writes beside its inputs.
bool IsToolOutput(const std::string& path)
{
    const std::string stem = fs::path(path).stem().string();
    return stem.size() > 7 && stem.compare(stem.size() - 7, 7, ".cadenz") == 0;
}

// The tool's own outputs among the inputs are left alone, as after
// `cadenz *.wav` run twice; with -f (or -o) they are processed too, except
// where this run writes them anew from their own input.
std::vector<std::string> SelectInputs(const ToolOptions& options, std::vector<std::string>& notes)
{
    std::vector<std::string> selected;
    std::vector<std::string> skipped;
    for (const std::string& input : options.inputs) {
        if (input == kStandardStream || !IsToolOutput(input) || !options.output.empty()) {
            selected.push_back(input);
            continue;
        }
        if (options.overwrite != EOverwrite::Force) {
            skipped.push_back(input);
            continue;
        }
        std::string source;
        for (const std::string& other : options.inputs) {
            if (other != input && SameFile(DefaultOutputFor(other, SF_FORMAT_WAV, options.type), input))
                source = other;
        }
        if (source.empty())
            selected.push_back(input);
        else
            notes.push_back(input + ": skipped; this run writes it anew from " + source);
    }
    if (!skipped.empty()) {
        std::string names;
        for (const std::string& name : skipped)
            names += (names.empty() ? "" : ", ") + name;
        notes.push_back("skipped " + std::to_string(skipped.size()) + " output" +
                        (skipped.size() == 1 ? "" : "s") + " of cadenz given as input" +
                        (skipped.size() == 1 ? "" : "s") + " (" + names +
                        "); -f processes them too");
    }
    return selected;
}

struct OutputOf {
    const OutputTarget* target;
    EOutputRole role;
};

std::vector<OutputOf> OutputsOf(const PlannedFile& file)
{
    std::vector<OutputOf> outputs = {{&file.task.output, EOutputRole::Audio}};
    if (file.task.beats)
        outputs.push_back({&*file.task.beats, EOutputRole::Beats});
    if (file.task.plot)
        outputs.push_back({&*file.task.plot, EOutputRole::Plot});
    return outputs;
}

// Names every conflict; under -n, drops the inputs whose outputs exist.
std::vector<std::string> CheckOutputs(std::vector<PlannedFile>& plan, EOverwrite overwrite,
                                      std::vector<std::string>& notes)
{
    std::vector<std::string> inputs;
    for (const PlannedFile& file : plan)
        inputs.push_back(file.task.input);

    std::vector<std::string> problems;
    std::map<std::string, std::string> claimed;  // identity -> whose output it is
    std::vector<const OutputTarget*> all;
    std::vector<char> skip(plan.size(), 0);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlannedFile& file = plan[i];
        if (file.error)
            continue;
        for (const OutputOf& output : OutputsOf(file)) {
            const OutputTarget& target = *output.target;
            all.push_back(&target);
            if (const auto refused = RefusedOutput(target, output.role, inputs)) {
                problems.push_back(*refused);
                continue;
            }
            if (target.kind == EOutputKind::StandardOutput || target.kind == EOutputKind::InPlace)
                continue;
            const auto [it, fresh] = claimed.emplace(FileIdentity(target.path), file.task.input);
            if (!fresh) {
                problems.push_back(target.path + ": would be written for both " + it->second +
                                   " and " + file.task.input);
                continue;
            }
            if (target.kind != EOutputKind::ExistingFile || overwrite == EOverwrite::Force)
                continue;
            if (overwrite == EOverwrite::Refuse) {
                problems.push_back(ExistsMessage(target));
            } else if (!skip[i]) {
                skip[i] = 1;
                notes.push_back(ShownInput(file.task.input) + ": skipped; " + target.path +
                                " exists (-n)");
            }
        }
    }
    const bool audioOut = !plan.empty() && plan[0].task.output.kind == EOutputKind::StandardOutput;
    for (const std::string& problem : StandardOutputProblems(all, audioOut))
        problems.push_back(problem);

    std::vector<PlannedFile> kept;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (!skip[i])
            kept.push_back(std::move(plan[i]));
    }
    plan = std::move(kept);
    return problems;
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
    std::vector<PlannedFile> plan = Plan(options, inputs, settings);
    const std::vector<std::string> problems = CheckOutputs(plan, options.overwrite, notes);
    PrintNotes(notes, options.quiet);
    if (!problems.empty())
        throw UsageErrors(problems);

    std::vector<int64_t> expected;
    for (const PlannedFile& file : plan)
        expected.push_back(file.frames);
    CProgress progress(ProgressModeFor(options.quiet, stderr), stderr, expected);
    std::vector<char> failed(plan.size(), 0);

    RunInParallel(plan.size(), options.jobs, [&](std::size_t i) {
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
