// One instance of the LV2 plug-in: the core's click effect on the host's
// audio, its controls, the click file through the worker, the beat outputs
// and the state. run() and the worker's responses allocate nothing, take no
// lock and touch no file; everything that does runs on the worker or in the
// host's instantiation calls.
#pragma once

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lv2/BeatCollector.h"
#include "lv2/BeatOutputs.h"
#include "lv2/Clicks.h"
#include "lv2/PluginLog.h"
#include "lv2/PortTable.h"
#include "lv2/StreamEffect.h"
#include "lv2/Transport.h"
#include "lv2/Uris.h"
#include "lv2/WorkMessages.h"
#include "core/BufferDescriptor.h"

namespace cadenz::lv2 {

class CCadenzPlugin {
public:
    // Null when memory runs out. A rate the core refuses still gives an
    // instance, one that passes its audio through.
    static CCadenzPlugin* Create(uint32_t channels, double rate, const LV2_Feature* const* features);
    ~CCadenzPlugin();
    CCadenzPlugin(const CCadenzPlugin&) = delete;
    CCadenzPlugin& operator=(const CCadenzPlugin&) = delete;

    void Connect(uint32_t port, void* data);
    void Activate();
    void Run(uint32_t frames);

    LV2_Worker_Status Work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                           uint32_t size, const void* data);
    LV2_Worker_Status WorkResponse(uint32_t size, const void* data);

    LV2_State_Status Save(LV2_State_Store_Function store, LV2_State_Handle handle,
                          const LV2_Feature* const* features);
    LV2_State_Status Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                             const LV2_Feature* const* features);

private:
    // Paths longer than this are not sent to the worker.
    static constexpr std::size_t kMaxPath = 4096;
    static constexpr uint32_t kMaxPorts = kFirstAudio + 4 + kLatePortCount;
    static constexpr std::size_t kRetiredCapacity = 16;
    // How long a new Quality must stay put before a stream opens for it.
    static constexpr double kQualitySettleSeconds = 0.25;
    // A new stream takes over at its first beat, or once the running one
    // has clicked nothing for this long (over three of the longest beat
    // periods, 1.3 s): then there is no clicking to keep going.
    static constexpr double kQuietHandOverSeconds = 4.0;

    CCadenzPlugin(uint32_t channels, uint32_t rate);

    float Control(EPort port) const;
    float Control(ELatePort port) const;
    ClickView WantedClick() const;
    void UpdateClick();
    void InstallEffect(EffectPtr effect, double quality);
    void HandOver();
    // A transport jump: the running stream's beats are stale from here.
    void RequestRestart();
    void Restarted(EffectPtr effect, double quality);
    void RequestQuality(uint32_t frames);
    void HandleEvents();
    void BeginAtomOutputs();
    void EndAtomOutputs();
    void ProcessAudio(uint32_t frames);
    void MixMusic(float* const* out, uint32_t done, uint32_t frames);
    void SetNudge();
    void ProcessStretch(float* const* out, uint32_t done, uint32_t frames, uint8_t note,
                        uint8_t velocity);
    bool Schedule(const WorkMessage& message, const char* path = nullptr, std::size_t length = 0);
    void Retire(EWork kind, void* object);
    void FlushRetired();
    // Off the audio thread; a file that cannot be used is told in the log.
    // Null only when memory runs out.
    std::unique_ptr<CLoadedClick> ReadClick(const std::string& path) const;
    // On the audio thread: a file the worker or a restore made. A request
    // that failed does not replace a file that plays; a restore always does.
    void TakeFile(CLoadedClick* file, bool always);
    void TakeRestoredFile();
    void Post(std::unique_ptr<CLoadedClick> file);
    void SetProblem(std::string_view problem);

    const uint32_t m_nChannels;
    const uint32_t m_nRate;

    const LV2_URID_Map* m_pMap = nullptr;
    const LV2_Worker_Schedule* m_pSchedule = nullptr;
    CUris m_uris;
    CPluginLog m_log;

    std::array<void*, kMaxPorts> m_ports{};
    CBuiltInClicks m_bank;
    EffectPtr m_pEffect;
    double m_dEffectQuality = 0.0;
    double m_dFailedQuality = 0.0;  // a stream the worker could not open
    bool m_bRefused = false;        // the rate is one the core does not analyse
    bool m_bFresh = false;          // the effect has not processed anything yet
    bool m_bQualityPending = false;
    CTransport m_transport;
    // Waiting for a fresh stream after a jump: the running one is silent
    // and its beats are not told.
    bool m_bStale = false;
    // A stream at a new Quality, listening beside m_pEffect until it clicks.
    EffectPtr m_pCandidate;
    double m_dCandidateQuality = 0.0;
    CBeatCollector m_candidateBeats;
    CBufferDescriptor m_candidateBlock;
    std::vector<std::vector<float>> m_scratch;  // its copy of the input, per channel
    std::vector<std::vector<float>> m_dry;      // the input, when the music is not at 100 %
    float m_fMusic = 1.0f;
    // The click offset in frames (late positive), and the delay line that
    // holds the late click or, for an early one, the music.
    int64_t m_nNudge = 0;
    uint32_t m_nMaxDelay = 0;
    std::vector<std::vector<float>> m_rings;
    std::size_t m_nRingPos = 0;
    double m_dQualitySeen = 0.0;
    uint64_t m_nQualitySteady = 0;  // frames the Quality control has kept its value
    uint64_t m_nQualitySettle = 0;
    uint64_t m_nSinceBeat = 0;      // frames since the running stream's last beat
    uint64_t m_nQuietHandOver = 0;
    bool m_bToldNoWorker = false;
    ClickView m_lent;
    uint32_t m_nRunFrames = 0;

    // The click file in use (possibly one that failed, keeping its path),
    // owned; replaced by run(), freed by the worker.
    std::atomic<CLoadedClick*> m_pFile{nullptr};
    // A restore's file, owned until run() takes it: restore may run beside
    // run(), so it never touches what run() uses.
    std::atomic<CLoadedClick*> m_pRestored{nullptr};
    // Keeps save() reading a file's path while the worker or a restore
    // would free it.
    std::mutex m_fileMutex;
    bool m_bNotifyFile = false;
    // What the host hears as the click file's problem: a copy, as the file
    // that failed may already be on its way to the worker.
    std::array<char, kMaxPath + 512> m_problem{};
    std::size_t m_nProblem = 0;

    CBufferDescriptor m_block;
    CBeatCollector m_beats;
    CBeatOutputs m_outputs;
    LV2_Atom_Forge m_notify{};
    LV2_Atom_Forge_Frame m_notifyFrame{};
    bool m_bNotifyOpen = false;
    LV2_Atom_Forge m_midi{};
    LV2_Atom_Forge_Frame m_midiFrame{};
    bool m_bMidiOpen = false;

    std::array<WorkMessage, kRetiredCapacity> m_retired{};
    std::size_t m_nRetired = 0;
    std::array<char, sizeof(WorkMessage) + kMaxPath + 1> m_workBuffer{};
};

}  // namespace cadenz::lv2
