/*
 * Copies the input to the output block by block and mixes the click in at the given beats. A
 * processor is opened only for its effect, which COfflineClickVoice plays at frame positions
 * worked out from the times. Each block goes to the sink dry, then mixed, and the overview takes
 * the dry samples. The beats are listed last, when the true length is known from the frames read.
 */
#include "tools/cadenz/run/BeatListDriver.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "tools/cadenz/run/OfflineClickVoice.h"

StreamOutcome RunWithBeatList(CAudioReader& input, CAudioSink& output, CProcessorConfig config,
                              const std::vector<double>& times,
                              const std::function<void(int64_t)>& progress, bool overview)
{
    const AudioFormat& format = input.Format();
    const int channels = format.channels;
    StreamOutcome outcome{0, {}, CWaveOverview(format.sampleRate, format.frames), {}};

    // The stream's processor gives the click as it would play it.
    config.rate = static_cast<uint32_t>(format.sampleRate);
    config.channels = static_cast<uint16_t>(format.channels);
    config.observer = nullptr;
    CProcessorOpening opening = CCadenzProcessor::Open(std::move(config));
    // Kept apart from the other refusals, so a caller can tell a lack of memory from a bad
    // configuration.
    if (opening.reason == EProcessorRefusal::OutOfMemory)
        throw std::bad_alloc();
    if (opening.processor == nullptr)
        throw std::runtime_error(opening.Message());

    std::vector<int64_t> frames;
    // Rounded to the nearest frame: 0.5 s at 44100 Hz is frame 22050.
    for (const double time : times)
        frames.push_back(static_cast<int64_t>(std::llround(time * format.sampleRate)));
    COfflineClickVoice voice(opening.processor->Effect(), frames);

    const auto block = static_cast<std::size_t>(kToolBlockFrames);
    std::vector<float> interleaved(block * static_cast<std::size_t>(channels));
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(overview ? channels : 0),
                                           std::vector<float>(block));
    std::vector<const float*> planePointers;
    for (const std::vector<float>& plane : planes)
        planePointers.push_back(plane.data());
    int64_t done = 0;
    for (;;) {
        const int64_t got = input.Read(interleaved.data(), kToolBlockFrames);
        if (overview && got > 0) {
            // Splits the interleaved samples by channel: in stereo, frame 3 of channel 1 is at 3 *
            // 2 + 1 = 7.
            for (int c = 0; c < channels; ++c)
                for (int64_t i = 0; i < got; ++i)
                    planes[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                        interleaved[static_cast<std::size_t>(i * channels + c)];
            outcome.overview.Add(planePointers.data(), channels, static_cast<int32_t>(got));
        }
        // Must come before Mix, which changes this same buffer.
        output.Dry(interleaved.data(), got);
        voice.Mix(interleaved.data(), channels, done, got);
        output.Write(interleaved.data(), got);
        done += got;
        if (progress)
            progress(done);
        // A short read means the end. A length that is an exact multiple of the block takes one
        // more round with 0 frames.
        if (got < kToolBlockFrames)
            break;
    }
    outcome.frames = done;
    const double seconds = static_cast<double>(done) / format.sampleRate;
    // Stops at the first beat at or past the end, which relies on sorted times. Beats at 1.0, 1.5
    // and 2.0 s all get 60 / 0.5 = 120; a lone beat gets 0.
    for (std::size_t i = 0; i < times.size() && times[i] < seconds; ++i) {
        // The interval to the next beat; the last one takes the one before it.
        const double interval = i + 1 < times.size() ? times[i + 1] - times[i]
                                : i > 0              ? times[i] - times[i - 1]
                                                     : 0.0;
        outcome.beats.push_back({times[i], interval > 0.0 ? 60.0 / interval : 0.0});
    }
    return outcome;
}
