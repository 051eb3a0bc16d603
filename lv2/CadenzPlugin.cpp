#include "lv2/CadenzPlugin.h"

#include <lv2/atom/util.h>
#include <lv2/log/log.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "lv2/Features.h"
#include "lv2/PatchMessages.h"
#include "lv2/SampleRates.h"

namespace cadenz::lv2 {

static_assert(std::atomic<CLoadedClick*>::is_always_lock_free);

namespace {

// A control already within its range and whole.
uint8_t MidiValue(float value)
{
    return static_cast<uint8_t>(value);
}

}  // namespace

CCadenzPlugin::CCadenzPlugin(uint32_t channels, uint32_t rate) : m_nChannels(channels), m_nRate(rate)
{
    m_block.m_Channels.Resize(channels);
    m_candidateBlock.m_Channels.Resize(channels);
    m_scratch.resize(channels);
    m_dry.resize(channels);
    m_nMaxDelay = static_cast<uint32_t>(
        std::min<double>(std::ceil(kMaxNudgeMs / 1000.0 * rate), kMaxLatencyFrames));
    m_rings.assign(channels, std::vector<float>(m_nMaxDelay + 1));
    for (uint32_t c = 0; c < channels; ++c) {
        m_scratch[c].resize(CBeatCollector::kMaxStretch);
        m_dry[c].resize(CBeatCollector::kMaxStretch);
        m_candidateBlock.m_Channels.Data()[c] = m_scratch[c].data();
    }
    m_nQualitySettle = static_cast<uint64_t>(std::llround(kQualitySettleSeconds * rate));
    m_nQuietHandOver = static_cast<uint64_t>(std::llround(kQuietHandOverSeconds * rate));
    m_outputs.Reset(rate);
    m_lent = m_bank.Silence();
}

CCadenzPlugin::~CCadenzPlugin()
{
    delete m_pFile.load();
    delete m_pRestored.load();
    for (std::size_t i = 0; i < m_nRetired; ++i) {
        if (m_retired[i].kind == EWork::FreeEffect)
            EffectPtr(static_cast<CCadenzProcessor*>(m_retired[i].object));
        else
            delete static_cast<CLoadedClick*>(m_retired[i].object);
    }
}

CCadenzPlugin* CCadenzPlugin::Create(uint32_t channels, double rate,
                                     const LV2_Feature* const* features)
{
    // The core takes whole rates of 32 bits; anything else it cannot analyse.
    const uint32_t whole =
        rate >= 1.0 && rate <= 4294967295.0 ? static_cast<uint32_t>(std::lround(rate)) : 0;
    std::unique_ptr<CCadenzPlugin> self(new CCadenzPlugin(channels, whole));
    self->m_pMap = Feature<LV2_URID_Map>(features, LV2_URID__map);
    self->m_pSchedule = Feature<LV2_Worker_Schedule>(features, LV2_WORKER__schedule);
    const auto* log = Feature<LV2_Log_Log>(features, LV2_LOG__log);
    if (self->m_pMap != nullptr) {
        self->m_uris.Map(*self->m_pMap);
        lv2_atom_forge_init(&self->m_notify, const_cast<LV2_URID_Map*>(self->m_pMap));
        lv2_atom_forge_init(&self->m_midi, const_cast<LV2_URID_Map*>(self->m_pMap));
        self->m_log.Attach(log, &self->m_uris);
    }

    const double quality = QualityOf(SharedPorts()[kQuality].defaultValue);
    if (Analysed(whole))
        self->m_pEffect = OpenEffect(quality, whole, static_cast<uint16_t>(channels), self->m_lent);
    if (self->m_pEffect == nullptr) {
        self->m_bRefused = true;
        self->m_log.Print(ELogLevel::Error,
                          "no beat analysis at a sample rate of %g Hz (it analyses at rates that "
                          "are a whole multiple of a whole number from %u to %u, as 44100 and "
                          "48000 are); the audio passes through unchanged\n",
                          rate, kLowestEnvelopeRate, kHighestEnvelopeRate);
    } else {
        self->m_pEffect->SetBeatObserver(&self->m_beats);
        self->m_dEffectQuality = quality;
        self->m_dQualitySeen = quality;
        self->m_bFresh = true;
    }
    return self.release();
}

void CCadenzPlugin::Connect(uint32_t port, void* data)
{
    if (port < PortCount(m_nChannels))
        m_ports[port] = data;
}

namespace {

// Out of range is the nearest end (a host's raw value, a typo in a
// session); NaN is the default. Whole-number controls are rounded before
// the clamp, so that 49.5 is the last sound, not none.
float ControlValue(const PortInfo& info, const void* port)
{
    const auto* connected = static_cast<const float*>(port);
    float value = connected != nullptr ? *connected : info.defaultValue;
    if (std::isnan(value))
        return info.defaultValue;
    if ((info.flags & kInteger) != 0 && std::isfinite(value))
        value = std::round(value);
    return std::clamp(value, info.minimum, info.maximum);
}

}  // namespace

float CCadenzPlugin::Control(EPort port) const
{
    return ControlValue(SharedPorts()[port], m_ports[port]);
}

float CCadenzPlugin::Control(ELatePort port) const
{
    return ControlValue(LatePorts()[port], m_ports[LatePortIndex(m_nChannels, port)]);
}

ClickView CCadenzPlugin::WantedClick() const
{
    if (std::lround(Control(kSource)) != 0) {
        const CLoadedClick* file = m_pFile.load(std::memory_order_acquire);
        return file != nullptr && file->Loaded() ? file->View() : m_bank.Silence();
    }
    return m_bank.Sound(static_cast<int32_t>(std::lround(Control(kSound))));
}

void CCadenzPlugin::UpdateClick()
{
    const ClickView wanted = m_bStale ? m_bank.Silence() : WantedClick();
    if (wanted == m_lent)
        return;
    m_lent = wanted;
    if (m_pEffect != nullptr)
        LendClick(*m_pEffect, wanted);
    if (m_pCandidate != nullptr)
        LendClick(*m_pCandidate, wanted);
}

void CCadenzPlugin::Activate()
{
    m_outputs.Reset(m_nRate);
    if (m_bRefused)
        return;
    // A new activation is a new stream, unless the effect is still untouched.
    const double quality = QualityOf(Control(kQuality));
    m_lent = WantedClick();
    m_pCandidate.reset();
    m_transport.Reset();
    m_bStale = false;
    m_dQualitySeen = quality;
    m_nQualitySteady = 0;
    m_nSinceBeat = 0;
    // The delay line of a click offset holds the stream before.
    for (std::vector<float>& ring : m_rings)
        std::fill(ring.begin(), ring.end(), 0.0f);
    m_nRingPos = 0;
    if (m_pEffect == nullptr || !m_bFresh || quality != m_dEffectQuality) {
        m_pEffect.reset();
        m_pEffect = OpenEffect(quality, m_nRate, static_cast<uint16_t>(m_nChannels), m_lent);
        m_dEffectQuality = quality;
        if (m_pEffect == nullptr)
            m_log.Print(ELogLevel::Error, "not enough memory for the beat analysis; the audio "
                                          "passes through unchanged\n");
        else
            m_pEffect->SetBeatObserver(&m_beats);
    } else {
        LendClick(*m_pEffect, m_lent);
    }
    m_bFresh = true;
}

void CCadenzPlugin::InstallEffect(EffectPtr effect, double quality)
{
    LendClick(*effect, m_lent);
    if (m_pEffect == nullptr) {
        // Nothing clicks that could be kept going.
        effect->SetBeatObserver(&m_beats);
        m_pEffect = std::move(effect);
        m_dEffectQuality = quality;
        m_bFresh = false;
        return;
    }
    // The new stream listens beside the running one until it clicks.
    effect->SetBeatObserver(&m_candidateBeats);
    Retire(EWork::FreeEffect, m_pCandidate.release());
    m_pCandidate = std::move(effect);
    m_dCandidateQuality = quality;
}

void CCadenzPlugin::HandOver()
{
    m_pCandidate->SetBeatObserver(&m_beats);
    EffectPtr old = std::move(m_pEffect);
    m_pEffect = std::move(m_pCandidate);
    m_dEffectQuality = m_dCandidateQuality;
    m_bFresh = false;
    Retire(EWork::FreeEffect, old.release());
}

void CCadenzPlugin::RequestRestart()
{
    if (m_bRefused || m_pEffect == nullptr || m_bStale)
        return;
    // Set first: a host may answer within schedule_work.
    m_bStale = true;
    if (!Schedule({EWork::RestartEffect, QualityOf(Control(kQuality)), nullptr})) {
        m_bStale = false;
        m_log.Print(ELogLevel::Trace, "no worker: the analysis goes on across the jump\n");
    }
}

void CCadenzPlugin::Restarted(EffectPtr effect, double quality)
{
    m_bStale = false;
    if (effect == nullptr)
        return;  // out of memory: the running stream goes on
    Retire(EWork::FreeEffect, m_pCandidate.release());
    effect->SetBeatObserver(&m_beats);
    EffectPtr old = std::move(m_pEffect);
    m_pEffect = std::move(effect);
    m_dEffectQuality = quality;
    m_bFresh = false;
    m_nSinceBeat = 0;
    m_lent = WantedClick();
    LendClick(*m_pEffect, m_lent);
    // The tempo of the music before the jump says nothing of the music after.
    m_outputs.Restart();
    Retire(EWork::FreeEffect, old.release());
}

void CCadenzPlugin::RequestQuality(uint32_t frames)
{
    if (m_bRefused)
        return;
    const double wanted = QualityOf(Control(kQuality));
    // A value still moving (a slider dragged, a host's ramp) opens nothing
    // until it has stayed put for a moment.
    if (wanted != m_dQualitySeen) {
        m_dQualitySeen = wanted;
        m_nQualitySteady = 0;
    }
    const bool steady = m_nQualitySteady >= m_nQualitySettle;
    m_nQualitySteady += frames;
    if (m_bQualityPending || !steady)
        return;
    if (m_pCandidate != nullptr && wanted != m_dCandidateQuality) {
        // Back to the running stream's value, or on to another: the waiting
        // stream is not the one wanted.
        Retire(EWork::FreeEffect, m_pCandidate.release());
    }
    if (wanted == m_dEffectQuality || wanted == m_dFailedQuality || m_pCandidate != nullptr)
        return;
    if (m_pSchedule == nullptr) {
        if (!m_bToldNoWorker)
            m_log.Print(ELogLevel::Trace, "the host has no worker: a new Quality takes effect "
                                          "at the next activation\n");
        m_bToldNoWorker = true;
        return;
    }
    // Set first: a host may answer within schedule_work.
    m_bQualityPending = true;
    if (!Schedule({EWork::OpenEffect, wanted, nullptr}))
        m_bQualityPending = false;
}

void CCadenzPlugin::HandleEvents()
{
    const auto* in = static_cast<const LV2_Atom_Sequence*>(m_ports[kControlIn]);
    if (in == nullptr || m_pMap == nullptr)
        return;
    LV2_ATOM_SEQUENCE_FOREACH(in, event)
    {
        if (m_transport.Position(m_uris, event->body)) {
            RequestRestart();
            continue;
        }
        const PatchRequest request = ReadPatchRequest(m_uris, event->body);
        if (request.kind == EPatchRequest::GetClickFile) {
            m_bNotifyFile = true;
        } else if (request.kind == EPatchRequest::SetClickFile) {
            // The worker tells of a path too long for its queue, at a level
            // the audio thread may not use.
            const bool scheduled =
                request.path.size() > kMaxPath
                    ? Schedule({EWork::PathTooLong, 0.0, nullptr, request.path.size()})
                    : Schedule({EWork::LoadFile, 0.0, nullptr}, request.path.data(),
                               request.path.size());
            if (!scheduled)
                m_log.Print(ELogLevel::Trace, "the click file cannot be loaded now\n");
        }
    }
}

void CCadenzPlugin::BeginAtomOutputs()
{
    m_bNotifyOpen = false;
    m_bMidiOpen = false;
    if (m_pMap != nullptr) {
        if (auto* notify = static_cast<LV2_Atom_Sequence*>(m_ports[kNotifyOut])) {
            lv2_atom_forge_set_buffer(&m_notify, reinterpret_cast<uint8_t*>(notify),
                                      notify->atom.size);
            m_bNotifyOpen = lv2_atom_forge_sequence_head(&m_notify, &m_notifyFrame, 0) != 0;
        }
        if (auto* midi = static_cast<LV2_Atom_Sequence*>(m_ports[kMidiOut])) {
            lv2_atom_forge_set_buffer(&m_midi, reinterpret_cast<uint8_t*>(midi), midi->atom.size);
            m_bMidiOpen = lv2_atom_forge_sequence_head(&m_midi, &m_midiFrame, 0) != 0;
        }
    }
    const auto noteFrames = static_cast<uint32_t>(
        std::lround(Control(kNoteLength) / 1000.0 * static_cast<double>(m_nRate)));
    m_outputs.BeginRun(m_bMidiOpen ? &m_midi : nullptr, m_uris.midiEvent, m_nRunFrames,
                       static_cast<uint8_t>(Control(kMidiChannel) - 1.0f), std::max(noteFrames, 1u));
}

void CCadenzPlugin::EndAtomOutputs()
{
    if (m_bNotifyOpen)
        lv2_atom_forge_pop(&m_notify, &m_notifyFrame);
    if (m_bMidiOpen)
        lv2_atom_forge_pop(&m_midi, &m_midiFrame);
}

void CCadenzPlugin::Run(uint32_t frames)
{
    m_nRunFrames = frames;
    BeginAtomOutputs();
    FlushRetired();
    HandleEvents();
    TakeRestoredFile();
    if (m_bNotifyFile && m_bNotifyOpen) {
        const CLoadedClick* file = m_pFile.load(std::memory_order_acquire);
        // A view: the two branches must not meet in a std::string copy.
        const std::string_view path = file != nullptr ? std::string_view(file->Path()) : "";
        if (WriteClickFile(m_notify, m_uris, 0, path, {m_problem.data(), m_nProblem}))
            m_bNotifyFile = false;
    }
    RequestQuality(frames);
    UpdateClick();
    ProcessAudio(frames);
    m_outputs.EndRun(frames);
    m_transport.Advance(frames);
    if (auto* tempo = static_cast<float*>(m_ports[kTempo]))
        *tempo = m_outputs.Tempo();
    if (auto* beat = static_cast<float*>(m_ports[kBeat]))
        *beat = m_outputs.Flash();
    if (auto* latency = static_cast<float*>(m_ports[LatePortIndex(m_nChannels, kLatency)]))
        *latency = m_pEffect != nullptr && m_nNudge < 0 ? static_cast<float>(-m_nNudge) : 0.0f;
    EndAtomOutputs();
}

void CCadenzPlugin::ProcessAudio(uint32_t frames)
{
    float* out[2] = {};
    for (uint32_t c = 0; c < m_nChannels; ++c) {
        const auto* in = static_cast<const float*>(m_ports[kFirstAudio + c]);
        out[c] = static_cast<float*>(m_ports[kFirstAudio + m_nChannels + c]);
        if (in == nullptr || out[c] == nullptr)
            return;
        if (in != out[c])
            std::copy(in, in + frames, out[c]);
    }
    if (m_pEffect == nullptr) {
        // A rate without analysis: no click to keep, the music at its level.
        const float music = static_cast<float>(VolumeOf(Control(kMusic)));
        if (music != 1.0f)
            for (uint32_t c = 0; c < m_nChannels; ++c)
                for (uint32_t i = 0; i < frames; ++i)
                    out[c][i] = music * out[c][i];
        return;
    }
    const double volume = VolumeOf(Control(kVolume));
    const bool modulation = Control(kModulation) > 0.0f;
    for (CCadenzProcessor* effect : {m_pEffect.get(), m_pCandidate.get()}) {
        if (effect != nullptr) {
            effect->SetVolume(volume);
            effect->SetFreqModulation(modulation);
        }
    }
    const uint8_t note = MidiValue(Control(kNote));
    const uint8_t velocity = MidiValue(Control(kVelocity));
    m_fMusic = static_cast<float>(VolumeOf(Control(kMusic)));
    SetNudge();

    // The effect works in place on the outputs, in stretches short enough
    // for the beat collector.
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(frames - done, CBeatCollector::kMaxStretch);
        ProcessStretch(out, done, n, note, velocity);
        done += n;
    }
}

void CCadenzPlugin::ProcessStretch(float* const* out, uint32_t done, uint32_t n, uint8_t note,
                                   uint8_t velocity)
{
    const bool dry = m_fMusic != 1.0f || m_nNudge != 0;
    for (uint32_t c = 0; c < m_nChannels; ++c) {
        m_block.m_Channels.Data()[c] = out[c] + done;
        if (m_pCandidate != nullptr)
            std::copy_n(out[c] + done, n, m_scratch[c].data());
        if (dry)
            std::copy_n(out[c] + done, n, m_dry[c].data());
    }
    m_block.m_nFrames = static_cast<int32_t>(n);
    m_beats.Begin(m_pEffect->Effect());
    m_pEffect->Process(m_block);

    // The frame from which the new stream's output is taken: its first
    // beat, or the stretch's start when the running stream has clicked
    // nothing for long enough that nothing is lost.
    uint32_t handOver = n;
    if (m_pCandidate != nullptr) {
        m_candidateBlock.m_nFrames = static_cast<int32_t>(n);
        m_candidateBeats.Begin(m_pCandidate->Effect());
        m_pCandidate->Process(m_candidateBlock);
        if (m_bStale)
            handOver = n;  // a fresh stream is on its way; this one heard the old music
        else if (m_candidateBeats.Count() > 0)
            handOver = std::min(m_candidateBeats[0].frame, n - 1);
        else if (m_beats.Count() == 0 && m_nSinceBeat >= m_nQuietHandOver)
            handOver = 0;
        if (handOver < n)
            for (uint32_t c = 0; c < m_nChannels; ++c)
                std::copy(m_scratch[c].data() + handOver, m_scratch[c].data() + n, out[c] + done + handOver);
    }
    // The running stream's beats before the hand-over, the new one's after.
    m_nSinceBeat += n;
    // A note goes with the click's first sound, after its silent lead; a
    // file that starts with a pause of over a tenth of a second keeps its
    // notes on the beats.
    const auto lead = static_cast<uint64_t>(m_lent.lead);
    const uint64_t shift = (lead <= m_nRate / 10 ? lead : 0) +
                           static_cast<uint64_t>(std::max<int64_t>(m_nNudge, 0));
    const auto emit = [&](const CBeatCollector& beats, bool before) {
        for (uint32_t i = 0; i < beats.Count(); ++i) {
            const uint32_t frame = std::min(beats[i].frame, n - 1);
            if ((frame < handOver) == before) {
                m_outputs.Beat(uint64_t(done) + frame + shift, note, velocity);
                m_nSinceBeat = n - frame;
            }
        }
    };
    if (!m_bStale)
        emit(m_beats, true);
    if (handOver < n) {
        emit(m_candidateBeats, false);
        HandOver();
    }
    if (dry)
        MixMusic(out, done, n);
    m_bFresh = false;
}

void CCadenzPlugin::SetNudge()
{
    const int64_t frames = std::clamp<int64_t>(
        std::llround(Control(kNudge) / 1000.0 * static_cast<double>(m_nRate)),
        -static_cast<int64_t>(m_nMaxDelay), static_cast<int64_t>(m_nMaxDelay));
    if (frames == m_nNudge)
        return;
    // What the delay line holds belongs to the old offset.
    for (std::vector<float>& ring : m_rings)
        std::fill(ring.begin(), ring.end(), 0.0f);
    m_nRingPos = 0;
    m_nNudge = frames;
}

// The click is the mix less the input that went into it, as the tool's
// --click-only takes it: exactly 0 where no click sounds. A late click goes
// through the delay line, or for an early one the music does.
void CCadenzPlugin::MixMusic(float* const* out, uint32_t done, uint32_t n)
{
    const auto delay = static_cast<std::size_t>(m_nNudge < 0 ? -m_nNudge : m_nNudge);
    const std::size_t size = m_rings.empty() ? 1 : m_rings[0].size();
    const std::size_t start = m_nRingPos;
    for (uint32_t c = 0; c < m_nChannels; ++c) {
        float* x = out[c] + done;
        const float* in = m_dry[c].data();
        std::vector<float>& ring = m_rings[c];
        std::size_t at = start;
        for (uint32_t i = 0; i < n; ++i) {
            float click = x[i] - in[i];
            float music = in[i];
            if (delay != 0) {
                float& delayed = m_nNudge > 0 ? click : music;
                ring[at] = delayed;
                delayed = ring[(at + size - delay) % size];
                at = (at + 1) % size;
            }
            x[i] = m_fMusic == 0.0f ? click : click + m_fMusic * music;
        }
    }
    if (delay != 0)
        m_nRingPos = (start + n) % size;
}

void CCadenzPlugin::SetProblem(std::string_view problem)
{
    m_nProblem = std::min(problem.size(), m_problem.size());
    std::copy_n(problem.data(), m_nProblem, m_problem.data());
}

void CCadenzPlugin::TakeFile(CLoadedClick* file, bool always)
{
    const CLoadedClick* current = m_pFile.load(std::memory_order_acquire);
    // A failed request keeps its path when no file plays, so that the
    // session still names it and it loads once it is there again.
    const bool install = always || file->Loaded() ||
                         ((current == nullptr || !current->Loaded()) && !file->Path().empty());
    SetProblem(file->Problem());
    m_bNotifyFile = true;
    if (!install) {
        Retire(EWork::FreeFile, file);
        return;
    }
    CLoadedClick* old = m_pFile.exchange(file, std::memory_order_acq_rel);
    UpdateClick();
    Retire(EWork::FreeFile, old);
}

void CCadenzPlugin::TakeRestoredFile()
{
    if (CLoadedClick* restored = m_pRestored.exchange(nullptr, std::memory_order_acq_rel))
        TakeFile(restored, true);
}

bool CCadenzPlugin::Schedule(const WorkMessage& message, const char* path, std::size_t length)
{
    if (m_pSchedule == nullptr)
        return false;
    std::size_t size = sizeof message;
    std::memcpy(m_workBuffer.data(), &message, size);
    if (path != nullptr) {
        std::memcpy(m_workBuffer.data() + size, path, length);
        m_workBuffer[size + length] = '\0';
        size += length + 1;
    }
    return m_pSchedule->schedule_work(m_pSchedule->handle, static_cast<uint32_t>(size),
                                      m_workBuffer.data()) == LV2_WORKER_SUCCESS;
}

void CCadenzPlugin::Retire(EWork kind, void* object)
{
    if (object == nullptr)
        return;
    const WorkMessage message{kind, 0.0, object};
    if (Schedule(message))
        return;
    if (m_nRetired < m_retired.size()) {
        m_retired[m_nRetired++] = message;  // for the next run
        return;
    }
    // Only a worker that has stopped answering gets here.
    m_log.Print(ELogLevel::Trace, "the worker queue is full; freeing on the audio thread\n");
    if (kind == EWork::FreeEffect)
        EffectPtr(static_cast<CCadenzProcessor*>(object));
    else
        delete static_cast<CLoadedClick*>(object);
}

void CCadenzPlugin::FlushRetired()
{
    std::size_t kept = 0;
    const std::size_t count = m_nRetired;
    m_nRetired = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (!Schedule(m_retired[i]))
            m_retired[kept++] = m_retired[i];
    m_nRetired = kept;
}

}  // namespace cadenz::lv2
