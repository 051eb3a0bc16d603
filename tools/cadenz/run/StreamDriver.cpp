#include "tools/cadenz/run/StreamDriver.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "dsp/CadenzEffect.h"
#include "dsp/EnvelopeRate.h"
#include "engine/ParallelEffect.h"
#include "plugin/OpenStream.h"
#include "plugin/StreamFrame.h"
#include "tools/cadenz/run/StreamPipeline.h"

namespace {

class CBeatRecorder : public CBeatObserver {
public:
    explicit CBeatRecorder(std::vector<BeatMark>& beats) : m_beats(beats) {}
    void OnBeat(double beatTime, double period) override
    {
        m_beats.push_back({beatTime, period > 0.0 ? 60.0 / period : 0.0});
    }

private:
    std::vector<BeatMark>& m_beats;
};

// Serves the input file to the stream callback, as a host serves its own.
class CInputFeed {
public:
    CInputFeed(CAudioReader& input, CWaveOverview* overview, CAudioSink& output)
        : m_input(input),
          m_pOverview(overview),
          m_output(output),
          m_nChannels(input.Format().channels),
          m_interleaved(static_cast<std::size_t>(kToolBlockFrames) * m_nChannels)
    {
    }

    static int32_t CADENZ_CALL CallBack(uintptr_t data, CadenzBufferDescriptor* buffer)
    {
        return reinterpret_cast<CInputFeed*>(data)->Fill(*buffer);
    }

private:
    int32_t Fill(CadenzBufferDescriptor& buffer)
    {
        const int32_t wanted = std::clamp(buffer.m_nFrames, 0, kToolBlockFrames);
        const auto got = static_cast<int32_t>(m_input.Read(m_interleaved.data(), wanted));
        m_output.Dry(m_interleaved.data(), got);
        float* const* channels = buffer.m_Channels.first;
        for (int c = 0; c < m_nChannels; ++c) {
            float* channel = channels[c];
            const float* source = m_interleaved.data() + c;
            for (int32_t i = 0; i < got; ++i, source += m_nChannels)
                channel[i] = *source;
        }
        if (m_pOverview != nullptr)
            m_pOverview->Add(channels, m_nChannels, got);
        // The effect is to see only the frames that exist.
        buffer.m_nFrames = got;
        return got;
    }

    CAudioReader& m_input;
    CWaveOverview* m_pOverview;
    CAudioSink& m_output;
    int m_nChannels;
    std::vector<float> m_interleaved;
};

// Closes the stream however the run ends.
class CStreamGuard {
public:
    explicit CStreamGuard(CadenzSettings& settings) : m_settings(settings) {}
    CStreamGuard(const CStreamGuard&) = delete;
    CStreamGuard& operator=(const CStreamGuard&) = delete;
    ~CStreamGuard()
    {
        CloseStreamEffect(m_settings);
        m_settings.StreamCallBack = nullptr;
        m_settings.StreamCallBackData = 0;
    }

private:
    CadenzSettings& m_settings;
};

}  // namespace

StreamOutcome RunStream(CAudioReader& input, CAudioSink& output, CadenzSettings& settings,
                        const std::function<void(int64_t)>& progress, const StreamOptions& options)
{
    const AudioFormat& format = input.Format();
    StreamOutcome outcome{0, {}, CWaveOverview(format.sampleRate, format.frames)};
    CWaveOverview* const overview = options.overview ? &outcome.overview : nullptr;
    CInputFeed feed(input, overview, output);
    CBeatRecorder recorder(outcome.beats);

    std::vector<std::vector<float>> arrays(static_cast<std::size_t>(format.channels),
                                           std::vector<float>(kToolBlockFrames));
    CBufferDescriptor block;
    for (auto& array : arrays)
        block.m_Channels.PushBack(array.data());

    settings.StreamCallBack = &CInputFeed::CallBack;
    settings.StreamCallBackData = reinterpret_cast<uintptr_t>(&feed);
    CStreamGuard guard(settings);
    const CadenzStreamInfo info{3, static_cast<uint16_t>(format.channels),
                                static_cast<uint32_t>(format.sampleRate)};
    if (OpenStreamOn(settings, info, &recorder) != EStreamOpen::Opened) {
        // Out of memory, unless the rate's analysis is too large even at
        // the lowest quality.
        CCadenzEffect probe;
        const uint32_t rate = static_cast<uint32_t>(format.sampleRate);
        const uint32_t envelopeRate = EnvelopeRateOf(rate);
        if (envelopeRate == 0 ||
            probe.AnalysisBytes(rate, envelopeRate) <= CCadenzEffect::kMaxAnalysisBytes)
            throw std::bad_alloc();
        throw std::runtime_error(
            "cannot be analysed at " + std::to_string(format.sampleRate) +
            " Hz: its analysis would take more than " +
            std::to_string(CCadenzEffect::kMaxAnalysisBytes >> 20) +
            " MiB (a rate with no small divisor, such as a prime, or far above 384 kHz); "
            "resample it first (sox IN -r 48k OUT)");
    }
    auto& effect = static_cast<CCadenzEffect&>(*EffectOf(settings));
    if (!options.clicks)
        effect.LendClick(nullptr, 0);
    if (options.threads && CParallelEffect::Supports(effect)) {
        try {
            outcome.frames = RunPipelined(input, output, effect, overview, progress);
            return outcome;
        } catch (const CThreadsUnavailable&) {
            // On this thread alone, as with --threads off: the same bits.
        }
    }

    std::vector<float> interleaved(static_cast<std::size_t>(kToolBlockFrames) * format.channels);
    for (;;) {
        block.m_nFrames = kToolBlockFrames;
        const int32_t done = ProcessStreamBlock(block, settings);
        for (int c = 0; c < format.channels; ++c) {
            const float* channel = arrays[c].data();
            float* target = interleaved.data() + c;
            for (int32_t i = 0; i < done; ++i, target += format.channels)
                *target = channel[i];
        }
        output.Write(interleaved.data(), done);
        outcome.frames += done;
        if (progress)
            progress(outcome.frames);
        if (done < kToolBlockFrames)
            break;
    }
    return outcome;
}
