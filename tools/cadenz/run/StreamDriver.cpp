/*
 * Opens a click processor for the input's format and drives the whole file through it by one of
 * three routes: threaded stages, the same stages inline, or a plain block loop. Whichever route
 * runs, the beats reach the outcome through CBeatRecorder, an observer set in the config before
 * the processor is opened. The block loop splits interleaved input into channel arrays, lets the
 * effect change them in place, and interleaves them again for the output.
 */
#include "tools/cadenz/run/StreamDriver.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "dsp/CadenzProcessor.h"
#include "engine/ParallelEffect.h"
#include "tools/cadenz/run/StreamInline.h"
#include "tools/cadenz/run/StreamPipeline.h"

namespace {

class CBeatRecorder : public CBeatObserver {
public:
    explicit CBeatRecorder(std::vector<BeatMark>& beats) : m_beats(beats) {}
    void OnBeat(double beatTime, double period) override
    {
        // A period of 0.5 s is stored as 120 BPM; a period that is not positive means no tempo yet
        // and is stored as 0.
        m_beats.push_back({beatTime, period > 0.0 ? 60.0 / period : 0.0});
    }

private:
    std::vector<BeatMark>& m_beats;
};

}  // namespace

StreamOutcome RunStream(CAudioReader& input, CAudioSink& output, CProcessorConfig config,
                        const std::function<void(int64_t)>& progress, const StreamOptions& options)
{
    const AudioFormat& format = input.Format();
    StreamOutcome outcome{0, {}, CWaveOverview(format.sampleRate, format.frames), {}};
    CWaveOverview* const overview = options.overview ? &outcome.overview : nullptr;
    // Declared before the processor, so it is destroyed after it and the observer pointer stays
    // valid for the processor's whole life.
    CBeatRecorder recorder(outcome.beats);

    config.rate = static_cast<uint32_t>(format.sampleRate);
    config.channels = static_cast<uint16_t>(format.channels);
    config.observer = &recorder;
    const CProcessorOpening opening = CCadenzProcessor::Open(std::move(config));
    // The two refusals with their own treatment are tested first; the null test below catches the
    // rest with the plain message.
    if (opening.reason == EProcessorRefusal::OutOfMemory)
        throw std::bad_alloc();
    if (opening.reason == EProcessorRefusal::RateTooLarge)
        throw std::runtime_error(opening.Message() + "; resample it first (sox IN -r 48k OUT)");
    if (opening.processor == nullptr)
        throw std::runtime_error(opening.Message());
    CCadenzProcessor& processor = *opening.processor;
    if (!processor.Analysing())
        outcome.problem = "no analysis at " + std::to_string(format.sampleRate) +
                          " Hz (it needs 150 Hz or more): the audio passes through without clicks";
    if (!options.clicks)
        processor.LendClick(nullptr, 0);
    const bool streaming = CParallelEffect::Supports(processor.Effect());
    // If the threads cannot start, the input is still unread, and control drops to the next test,
    // which a Threads schedule also passes.
    if (options.schedule == EStreamSchedule::Threads && streaming) {
        try {
            outcome.frames = RunPipelined(input, output, processor.Effect(), overview, progress);
            return outcome;
        } catch (const CThreadsUnavailable&) {
            // On this thread alone, the stages inline: the same bits.
        }
    }
    if (options.schedule != EStreamSchedule::OneThread && streaming) {
        outcome.frames = RunInline(input, output, processor.Effect(), overview, progress);
        return outcome;
    }

    // The descriptor keeps pointers into these arrays, so they must not be resized while the loop
    // runs.
    std::vector<std::vector<float>> arrays(static_cast<std::size_t>(format.channels),
                                           std::vector<float>(kToolBlockFrames));
    CBufferDescriptor block;
    for (auto& array : arrays)
        block.m_Channels.PushBack(array.data());
    const std::size_t samples = static_cast<std::size_t>(kToolBlockFrames) * format.channels;
    std::vector<float> in(samples), out(samples);
    for (;;) {
        const auto got = static_cast<int32_t>(input.Read(in.data(), kToolBlockFrames));
        output.Dry(in.data(), got);
        for (int c = 0; c < format.channels; ++c) {
            // Channel c starts at sample c and steps over a whole frame: in stereo, channel 1
            // takes samples 1, 3, 5.
            const float* source = in.data() + c;
            for (int32_t i = 0; i < got; ++i, source += format.channels)
                arrays[c][i] = *source;
        }
        // Must come before Process, which overwrites the arrays with the mix.
        if (overview != nullptr)
            overview->Add(block.m_Channels.Data(), format.channels, got);
        // The effect is to see only the frames that exist.
        block.m_nFrames = got;
        processor.Process(block);
        for (int c = 0; c < format.channels; ++c) {
            const float* channel = arrays[c].data();
            float* target = out.data() + c;
            for (int32_t i = 0; i < got; ++i, target += format.channels)
                *target = channel[i];
        }
        output.Write(out.data(), got);
        outcome.frames += got;
        if (progress)
            progress(outcome.frames);
        // A short read marks the end. An input that is an exact number of blocks long ends with
        // one more pass of 0 frames.
        if (got < kToolBlockFrames)
            break;
    }
    return outcome;
}
