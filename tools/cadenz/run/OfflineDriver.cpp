/*
 * Hears the whole input once to choose its beats, then goes over the same audio again to add
 * clicks at them. The first pass feeds a mono mix to the tracker, fills the plot's overview when
 * asked and spools samples that cannot be read twice. The second takes them from the rewound input
 * or the spool and hands each block to the sink dry, then mixed. The opened processor lends its
 * click settings and its verdict on the rate; no audio runs through it.
 */
#include "tools/cadenz/run/OfflineDriver.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "dsp/CadenzEffect.h"
#include "offline/OfflineBeatTracker.h"
#include "tools/cadenz/audio/TempFolder.h"
#include "tools/cadenz/cli/ToolError.h"
#include "tools/cadenz/run/OfflineClickVoice.h"

namespace {

// unique_ptr calls this for a non-null file alone, so a run without a spool closes nothing.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A regular file is read twice; anything else (a pipe, a device) once, into the spool.
bool CanReadTwice(const CAudioReader& input)
{
    // Standard input goes to the spool even when redirected from a regular file, as its path names
    // no file to look up.
    if (input.Path() == kStandardStream)
        return false;
    struct stat st{};
    return ::stat(input.Path().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The stream's processor, opened as the causal mode opens it: its click,
// its volume and sweep, its rule on rates too low to analyse.
std::unique_ptr<CCadenzProcessor> OpenClickSource(CProcessorConfig config, const AudioFormat& format)
{
    config.rate = static_cast<uint32_t>(format.sampleRate);
    config.channels = static_cast<uint16_t>(format.channels);
    config.observer = nullptr;
    CProcessorOpening opening = CCadenzProcessor::Open(std::move(config));
    // The two known refusals are sorted out before the general null test, since each needs its own
    // exception or advice.
    if (opening.reason == EProcessorRefusal::OutOfMemory)
        throw std::bad_alloc();
    if (opening.reason == EProcessorRefusal::RateTooLarge)
        throw std::runtime_error(opening.Message() + "; resample it first (sox IN -r 48k OUT)");
    if (opening.processor == nullptr)
        throw std::runtime_error(opening.Message());
    return std::move(opening.processor);
}

}  // namespace

StreamOutcome RunOffline(CAudioReader& input, CAudioSink& output, CProcessorConfig config,
                         const std::function<void(int64_t)>& progress,
                         const OfflineRunOptions& options)
{
    const AudioFormat& format = input.Format();
    const int channels = format.channels;
    StreamOutcome outcome{0, {}, CWaveOverview(format.sampleRate, format.frames), {}};
    const bool twice = CanReadTwice(input);
    const std::string folder = TemporaryFolder(options.tempFolder);
    FilePtr spool;
    // The spool serves the second pass alone, so a run without audio output needs none, even from
    // a pipe.
    if (options.audio && !twice) {
        spool.reset(OpenUnnamedTemporary(folder));
        if (!spool)
            throw FileError(folder, std::string("cannot hold the input for the offline mode: ") +
                                        std::strerror(errno));
    }

    // The stream's click, and its rule on rates too low to analyse: those
    // pass through untouched, as in the causal mode.
    const std::unique_ptr<CCadenzProcessor> click = OpenClickSource(std::move(config), format);
    const bool analysing = click->Effect().Analysing();

    // First pass: the analysis hears everything.
    OfflineBeatTracker tracker(static_cast<double>(format.sampleRate));
    const auto block = static_cast<std::size_t>(kToolBlockFrames);
    std::vector<float> interleaved(block * static_cast<std::size_t>(channels)), mono(block);
    // Without an overview there are no planes, and the plot costs no memory.
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(options.overview ? channels : 0),
                                           std::vector<float>(block));
    std::vector<float*> planePointers;
    for (auto& plane : planes)
        planePointers.push_back(plane.data());
    int64_t frames = 0;
    for (;;) {
        const int64_t got = input.Read(interleaved.data(), kToolBlockFrames);
        for (int64_t i = 0; i < got; ++i) {
            double sum = 0.0;
            for (int c = 0; c < channels; ++c) {
                const float x = interleaved[static_cast<std::size_t>(i * channels + c)];
                // A NaN or infinity counts as silence in the analysis, where it would spoil the
                // sum: 0.5 and NaN in stereo give 0.25. The plane and the spool keep the sample as
                // it came.
                sum += std::isfinite(x) ? x : 0.0f;
                if (options.overview)
                    planes[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = x;
            }
            mono[static_cast<std::size_t>(i)] = static_cast<float>(sum / channels);
        }
        tracker.Add(mono.data(), static_cast<std::size_t>(got));
        if (options.overview)
            outcome.overview.Add(planePointers.data(), channels, static_cast<int32_t>(got));
        const auto values = static_cast<std::size_t>(got * channels);
        if (spool && std::fwrite(interleaved.data(), sizeof(float), values, spool.get()) != values)
            throw FileError(folder, std::string("cannot hold the input for the offline mode: ") +
                                        std::strerror(errno));
        frames += got;
        // The first pass takes the first half of the progress and the second the rest: for 1000
        // frames, 500 here at the end, then (1000 + done) / 2 up to 1000.
        if (progress)
            progress(frames / 2);
        // A short block marks the end. An input of an exact multiple of the block size takes one
        // more read, of 0 frames, which passes harmlessly through the loops above.
        if (got < kToolBlockFrames)
            break;
    }
    outcome.frames = frames;
    // At a rate that is not analysed the tracker's input is dropped and the beat list stays empty,
    // so the second pass copies the audio without a click.
    OfflineBeats chosen;
    if (analysing)
        chosen = tracker.Finish();
    else
        chosen.problem = "a rate under 150 Hz is not analysed: the audio passes unchanged";
    outcome.problem = chosen.problem;
    std::vector<int64_t> beatFrames;
    for (const OfflineBeat& beat : chosen.beats) {
        outcome.beats.push_back({beat.time, beat.tempo});
        // The click goes to the nearest frame, while the reported time keeps its fraction: 0.50001
        // s at 44100 Hz is 22050.44, so frame 22050.
        beatFrames.push_back(static_cast<int64_t>(std::llround(beat.time * format.sampleRate)));
    }
    if (!options.audio)
        return outcome;

    // Second pass: the same audio again, with the clicks.
    COfflineClickVoice voice(click->Effect(), std::move(beatFrames));
    if (twice) {
        // sf_seek returns the new position, so 0 means success and -1 a failure.
        if (sf_seek(input.Handle(), 0, SEEK_SET) != 0)
            throw FileError(input.Shown(), "cannot be read a second time for the offline mode");
    } else if (std::fflush(spool.get()) != 0 || std::fseek(spool.get(), 0, SEEK_SET) != 0) {
        // Stdio needs a flush or a seek between writing and reading. The flush also brings out a
        // write error, such as a full disk, that was still waiting in the buffer.
        throw FileError(folder, std::string("cannot read back the held input: ") + std::strerror(errno));
    }
    int64_t done = 0;
    // Bound by the first pass's count: should the file have grown since, the added part is left
    // out, as no beats were chosen for it.
    while (done < frames) {
        const int64_t want = std::min<int64_t>(kToolBlockFrames, frames - done);
        int64_t got = 0;
        if (twice) {
            // May return less than asked for; the loop carries on from there, and the test below
            // ends it if nothing comes.
            got = input.Read(interleaved.data(), want);
        } else {
            const auto values = static_cast<std::size_t>(want * channels);
            if (std::fread(interleaved.data(), sizeof(float), values, spool.get()) != values)
                throw FileError(folder, "cannot read back the held input");
            got = want;
        }
        if (got <= 0)
            throw FileError(input.Shown(), "changed while it was read for the offline mode");
        // Must come before Mix, which adds the clicks in place and leaves no dry copy in the
        // buffer.
        output.Dry(interleaved.data(), got);
        // `done` is the block's first frame in the file. It rises by exactly what was mixed, which
        // gives the voice the gapless blocks it relies on.
        voice.Mix(interleaved.data(), channels, done, got);
        output.Write(interleaved.data(), got);
        done += got;
        if (progress)
            progress((frames + done) / 2);
    }
    return outcome;
}
