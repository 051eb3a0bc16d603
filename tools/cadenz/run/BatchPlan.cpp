/*
 * Turns the chosen inputs into planned tasks and finds conflicts between their outputs before any
 * work starts. PlanFiles opens each input, since the default output name, the sample format and
 * the dither depend on its header, and stores a failure that concerns one input in that file's
 * `error`. CheckOutputs then takes the whole plan, gathers the problems instead of stopping at the
 * first, and shortens the plan by the inputs that -n skips. It must run after PlanFiles, because
 * it reads the classified targets and is what sets their `mayReplace`.
 */
#include "tools/cadenz/run/BatchPlan.h"

#include <filesystem>
#include <map>

#include "tools/cadenz/settings/ClickFileCheck.h"
#include "tools/cadenz/run/InputSelection.h"
#include "tools/cadenz/output/OutputChecks.h"
#include "tools/cadenz/results/ResultNames.h"
#include "tools/cadenz/cli/ToolError.h"
#include "tools/cadenz/settings/ToolSettings.h"

namespace {

// --output-dir: the name beside the input, moved into the folder (and the
// input's folders below --keep-tree's ROOT).
std::string PlacedOutput(const ToolOptions& options, const std::string& input,
                         const std::string& beside)
{
    // Only the last part of `beside` is kept: with the folder `out`, `in/a.flac` becomes
    // `out/a.flac`.
    if (options.outputDir.empty())
        return beside;
    return (std::filesystem::path(MirroredFolder(options.outputDir, input, options.keepTree)) /
            std::filesystem::path(beside).filename())
        .string();
}

}  // namespace

std::vector<PlannedFile> PlanFiles(const ToolOptions& options, const std::vector<std::string>& inputs,
                                   const CadenzSettings& settings)
{
    // Looked up once for the batch, but checked against each input's sample rate below, since the
    // inputs may differ in rate.
    const std::optional<std::string> clickFile = ClickFileOfRecord(settings);
    // Standard output carries WAV unless -t names another type.
    const std::string streamType = options.type.empty() ? "wav" : options.type;
    std::vector<PlannedFile> plan;
    for (const std::string& input : inputs) {
        PlannedFile file;
        file.task.input = input;
        file.task.guard = options.guard;
        file.task.tempFolder = options.tempFolder;
        file.task.noAudio = options.noAudio;
        file.task.clickOnly = options.clickOnly;
        file.task.verbose = options.verbose;
        file.task.clicksFrom = options.clicksFrom;
        file.task.minPeriod = options.minPeriod;
        file.task.maxPeriod = options.maxPeriod;
        file.task.offline = options.offline;
        // A list stays a batch in a task whose share is a single input.
        const bool batch = inputs.size() > 1 || !options.filesFrom.empty();
        if (!options.beats.empty()) {
            // A format given by name decides both the ending and the form. Without one the default
            // ending is used, and the form follows from the finished path, so the path has to be
            // settled first.
            const std::optional<EBeatFormat> named = BeatFormatNamed(options.beatsFormat);
            const ResultKind kind{kBeatsResult.option,
                                  named ? BeatFileEnding(*named) : kBeatsResult.defaultEnding};
            const std::string beats =
                ResultPathFor(kind, options.beats, input, batch, options.keepTree);
            file.task.beats = ClassifyOutput(beats);
            file.task.beatsFormat = named.value_or(BeatFormatForName(beats));
            if (!options.timeFormat.empty()) {
                // Thrown outside the try below, so this ends the planning of the whole batch and
                // does not become one file's error.
                if (file.task.beatsFormat != EBeatFormat::Text)
                    throw UsageError("--time-format " + options.timeFormat + ": " + beats +
                                     " is not a text beat list; the other forms keep their own "
                                     "time units");
                file.task.timeFormat = *TimeFormatNamed(options.timeFormat);
            }
        }
        if (!options.plot.empty()) {
            const std::string plot =
                ResultPathFor(kPlotResult, options.plot, input, batch, options.keepTree);
            file.task.plot = ClassifyOutput(plot);
            file.task.plotFormat = PlotFormatFor(plot).value_or(EPlotFormat::Png);
            file.task.plotStart = options.plotStart;
            file.task.plotEnd = options.plotEnd;
        }
        // Declared outside the try so that the handler can tell whether a name was settled before
        // the failure.
        std::string output = options.output;
        try {
            // The reader lives only to the end of the try block unless it is moved into
            // `openInput`, so a long list of regular files does not hold them all open at once.
            auto reader = std::make_unique<CAudioReader>(input);
            file.frames = reader->Format().frames;
            // A refusal here lands in the handler below like a failed open, so it costs this input
            // and not the batch, unless it is a usage error.
            if (clickFile)
                CheckClickAtRate(*clickFile, reader->Format().sampleRate);
            const std::string type = output == "-" ? streamType : options.type;
            // Needs the open reader, as the default name depends on the input's format. A name
            // given by the user, `-` included, is left as it is.
            if (output.empty())
                output = PlacedOutput(options, input,
                                      DefaultOutputFor(input, reader->Format().format, options.type));
            if (!options.noAudio) {
                const int format = OutputFormatFor(output, type, input, reader->Format(),
                                                   {options.bits, options.encoding});
                file.task.outputFormat = format;
                file.task.ditherBits = DitherBitsFor(reader->Format().format, format);
                file.task.sampleNote =
                    SampleTypeNote(reader->Format().format, format, file.task.ditherBits,
                                   options.bits != 0 || !options.encoding.empty());
            }
            // With an error code the test returns false instead of throwing, so a path whose
            // status cannot be read also keeps its open reader.
            std::error_code ec;
            if (input == kStandardStream || !std::filesystem::is_regular_file(input, ec))
                file.openInput = std::move(reader);
        } catch (const CToolError& e) {
            // A usage error concerns the command line and ends the run; other tool errors stay
            // with this input, and the loop goes on to the next.
            if (e.Code() == EExit::Usage)
                throw;
            file.error = e.what();
            // The header may not have been read, so the name is made as if for WAV. It gives the
            // failed entry a target to classify; CheckOutputs passes over entries with an error.
            if (output.empty())
                output = PlacedOutput(options, input, DefaultOutputPath(input, SF_FORMAT_WAV));
        }
        file.task.output = ClassifyOutput(output);
        // A folder that cannot take an output fails its input before the
        // work; --keep-tree makes its folders as it goes, and says so itself.
        std::vector<const OutputTarget*> targets;
        if (!options.noAudio)
            targets.push_back(&file.task.output);
        // Beats and plot are present only when asked for, so an empty optional adds no target.
        for (const std::optional<OutputTarget>* target : {&file.task.beats, &file.task.plot})
            if (*target)
                targets.push_back(&**target);
        // The first reason stands: once `error` is set, by the open or by an earlier target, no
        // further folder is tried.
        for (const OutputTarget* target : targets)
            if (!file.error && options.keepTree.empty())
                if (std::optional<std::string> refused = UnwritableFolder(*target))
                    file.error = std::move(refused);
        plan.push_back(std::move(file));
    }
    return plan;
}

namespace {

// Borrows a target from a PlannedFile, so it is good only while that entry stays where it is and
// is not moved from.
struct OutputOf {
    const OutputTarget* target;
    EOutputRole role;
};

std::vector<OutputOf> OutputsOf(const PlannedFile& file)
{
    std::vector<OutputOf> outputs;
    if (!file.task.noAudio)
        outputs.push_back({&file.task.output, EOutputRole::Audio});
    if (file.task.beats)
        outputs.push_back({&*file.task.beats, EOutputRole::Beats});
    if (file.task.plot)
        outputs.push_back({&*file.task.plot, EOutputRole::Plot});
    return outputs;
}

}  // namespace

std::vector<std::string> CheckOutputs(std::vector<PlannedFile>& plan, EOverwrite overwrite,
                                      std::vector<std::string>& notes)
{
    std::vector<std::string> names;
    for (const PlannedFile& file : plan)
        names.push_back(file.task.input);
    // Built from the whole plan, inputs with an error included, so each output is checked against
    // all of the planned inputs and not just its own.
    const CInputFiles inputs(names);

    std::vector<std::string> problems;
    // identity -> whose output it is, and which
    std::map<std::string, std::pair<std::string, EOutputRole>> claimed;
    std::vector<const OutputTarget*> all;
    std::vector<char> skip(plan.size(), 0);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlannedFile& file = plan[i];
        // Claims no output and cannot be skipped by -n, so the file stays in the plan and its
        // error is reported when its turn comes.
        if (file.error)
            continue;
        for (const OutputOf& output : OutputsOf(file)) {
            const OutputTarget& target = *output.target;
            // Noted before the checks that may `continue`, so that StandardOutputProblems also
            // sees the targets refused here.
            all.push_back(&target);
            if (const auto refused = RefusedOutput(target, output.role, inputs)) {
                problems.push_back(*refused);
                continue;
            }
            // Neither kind claims a path of its own. Standard output is judged over all targets
            // together, after the loop.
            if (target.kind == EOutputKind::StandardOutput || target.kind == EOutputKind::InPlace)
                continue;
            // `emplace` leaves an earlier claim in place. If a.wav and b.wav both write out.wav,
            // a.wav holds the claim, `fresh` is false for b.wav, and the message names both. The
            // key is the file's identity and not its spelling.
            const auto [it, fresh] =
                claimed.emplace(FileIdentity(target.path), std::make_pair(file.task.input, output.role));
            if (!fresh) {
                problems.push_back(ClashMessage(target.path, it->second.first, it->second.second,
                                                file.task.input, output.role));
                continue;
            }
            if (target.kind != EOutputKind::ExistingFile || overwrite == EOverwrite::Force)
                continue;
            if (overwrite == EOverwrite::Refuse) {
                problems.push_back(ExistsMessage(target));
            } else if (!skip[i]) {
                // One existing output skips the whole input, its other outputs too, and the flag
                // keeps the note to one per input. The remaining outputs are still checked, and
                // the claims already made still count against later files.
                skip[i] = 1;
                notes.push_back(ShownInput(file.task.input) + ": skipped; " + target.path +
                                " exists (-n)");
            }
        }
    }
    // The first entry stands for the batch here; an empty plan has none, hence the test.
    const bool audioOut = !plan.empty() && !plan[0].task.noAudio &&
                          plan[0].task.output.kind == EOutputKind::StandardOutput;
    // Has to come before the loop below: `all` points into `plan`, whose entries are moved away
    // there.
    for (const std::string& problem : StandardOutputProblems(all, audioOut))
        problems.push_back(problem);

    std::vector<PlannedFile> kept;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (skip[i])
            continue;
        FileTask& task = plan[i].task;
        for (OutputTarget* target : {&task.output, task.beats ? &*task.beats : nullptr,
                                     task.plot ? &*task.plot : nullptr})
            if (target != nullptr)
                target->mayReplace = overwrite == EOverwrite::Force;
        kept.push_back(std::move(plan[i]));
    }
    // Positions change here: if the second of three is skipped, the third becomes index 1.
    // Anything indexed by file must be sized from the plan after this call.
    plan = std::move(kept);
    return problems;
}

