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

namespace cadenz::lv2 {

static_assert(std::atomic<CLoadedClick*>::is_always_lock_free);

namespace {

uint8_t MidiValue(float value, int lowest)
{
    if (std::isnan(value))
        return static_cast<uint8_t>(lowest);
    return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(value)), lowest, 127));
}

}  // namespace

CCadenzPlugin::CCadenzPlugin(uint32_t channels, uint32_t rate) : m_nChannels(channels), m_nRate(rate)
{
    m_block.m_Channels.Resize(channels);
    m_outputs.Reset(rate);
    m_lent = m_bank.Silence();
}

CCadenzPlugin::~CCadenzPlugin()
{
    delete m_pFile.load();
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
    self->m_pEffect = OpenEffect(quality, whole, static_cast<uint16_t>(channels), self->m_lent);
    if (self->m_pEffect == nullptr) {
        self->m_bRefused = true;
        self->m_log.Print(ELogLevel::Error,
                          "no beat analysis at a sample rate of %g Hz; the audio passes through "
                          "unchanged\n",
                          rate);
    } else {
        self->m_pEffect->SetBeatObserver(&self->m_beats);
        self->m_dEffectQuality = quality;
        self->m_bFresh = true;
    }
    return self.release();
}

void CCadenzPlugin::Connect(uint32_t port, void* data)
{
    if (port < PortCount(m_nChannels))
        m_ports[port] = data;
}

float CCadenzPlugin::Control(EPort port) const
{
    const auto* value = static_cast<const float*>(m_ports[port]);
    return value != nullptr ? *value : SharedPorts()[port].defaultValue;
}

ClickView CCadenzPlugin::WantedClick() const
{
    if (std::lround(Control(kSource)) != 0) {
        const CLoadedClick* file = m_pFile.load(std::memory_order_acquire);
        return file != nullptr ? file->View() : m_bank.Silence();
    }
    return m_bank.Sound(static_cast<int32_t>(std::lround(Control(kSound))));
}

void CCadenzPlugin::UpdateClick()
{
    const ClickView wanted = WantedClick();
    if (wanted == m_lent)
        return;
    m_lent = wanted;
    if (m_pEffect != nullptr)
        LendClick(*m_pEffect, wanted);
}

void CCadenzPlugin::Activate()
{
    m_outputs.Reset(m_nRate);
    if (m_bRefused)
        return;
    // A new activation is a new stream, unless the effect is still untouched.
    const double quality = QualityOf(Control(kQuality));
    m_lent = WantedClick();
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
    effect->SetBeatObserver(&m_beats);
    LendClick(*effect, m_lent);
    EffectPtr old = std::move(m_pEffect);
    m_pEffect = std::move(effect);
    m_dEffectQuality = quality;
    m_bFresh = false;
    Retire(EWork::FreeEffect, old.release());
}

void CCadenzPlugin::RequestQuality()
{
    if (m_bRefused || m_bQualityPending)
        return;
    const double wanted = QualityOf(Control(kQuality));
    if (wanted == m_dEffectQuality || wanted == m_dFailedQuality)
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
        const PatchRequest request = ReadPatchRequest(m_uris, event->body);
        if (request.kind == EPatchRequest::GetClickFile) {
            m_bNotifyFile = true;
        } else if (request.kind == EPatchRequest::SetClickFile) {
            if (m_pSchedule == nullptr || request.path.size() > kMaxPath ||
                !Schedule({EWork::LoadFile, 0.0, nullptr}, request.path.data(), request.path.size()))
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
    m_outputs.BeginRun(m_bMidiOpen ? &m_midi : nullptr, m_uris.midiEvent);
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
    BeginAtomOutputs();
    FlushRetired();
    HandleEvents();
    if (m_bNotifyFile && m_bNotifyOpen) {
        const CLoadedClick* file = m_pFile.load(std::memory_order_acquire);
        // A view: the two branches must not meet in a std::string copy.
        const std::string_view path = file != nullptr ? std::string_view(file->Path()) : "";
        if (WriteClickFile(m_notify, m_uris, 0, path))
            m_bNotifyFile = false;
    }
    RequestQuality();
    UpdateClick();
    ProcessAudio(frames);
    m_outputs.EndRun(frames);
    if (auto* tempo = static_cast<float*>(m_ports[kTempo]))
        *tempo = m_outputs.Tempo();
    if (auto* beat = static_cast<float*>(m_ports[kBeat]))
        *beat = m_outputs.Flash();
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
    if (m_pEffect == nullptr)
        return;
    m_pEffect->SetVolume(VolumeOf(Control(kVolume)));
    m_pEffect->SetFreqModulation(Control(kModulation) > 0.0f);
    const uint8_t note = MidiValue(Control(kNote), 0);
    const uint8_t velocity = MidiValue(Control(kVelocity), 1);

    // The effect works in place on the outputs, in stretches short enough
    // for the beat collector.
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(frames - done, CBeatCollector::kMaxStretch);
        for (uint32_t c = 0; c < m_nChannels; ++c)
            m_block.m_Channels.Data()[c] = out[c] + done;
        m_block.m_nFrames = static_cast<int32_t>(n);
        m_beats.Begin(m_pEffect->Effect());
        m_pEffect->Process(m_block);
        for (uint32_t i = 0; i < m_beats.Count(); ++i)
            m_outputs.Beat(done + std::min(m_beats[i].frame, n - 1), m_beats[i].period, note,
                           velocity);
        done += n;
    }
    m_bFresh = false;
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
