// A small LV2 host on lilv for the tests: loads the built bundle, offers
// the URID map, a worker and a log, and runs an instance over the test's
// channel arrays. Nothing it does between the start and the end of run()
// and the worker's responses allocates, so allocations there are the plug-in's.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/Channels.h"

namespace cadenz::test {

struct MidiEvent {
    uint64_t frame;  // from the start of the stream
    uint8_t status;
    uint8_t note;
    uint8_t velocity;
};

enum class EWorker {
    None,         // the host offers no worker
    Deferred,     // jobs wait for RunWorker(); answers come after the next run()
    Synchronous,  // jobs and answers inside schedule_work, as hosts do offline
};

struct HostOptions {
    bool features = true;  // false: no feature at all, as lv2apply runs plug-ins
    EWorker worker = EWorker::Deferred;
};

// Called around run() and the worker's answers, the part that must be real-time safe.
struct AudioWindow {
    void (*begin)() = nullptr;
    void (*end)() = nullptr;
};

class CTestHost {
public:
    static constexpr const char* kStereo = "urn:quorvel:cadenz:stereo";
    static constexpr const char* kMono = "urn:quorvel:cadenz:mono";

    CTestHost(const char* uri, double rate, HostOptions options = {});
    ~CTestHost();
    CTestHost(const CTestHost&) = delete;
    CTestHost& operator=(const CTestHost&) = delete;

    bool Instantiated() const { return m_pInstance != nullptr; }
    uint32_t ChannelCount() const { return m_nChannels; }
    void Activate();
    void Deactivate();
    void SetWindow(AudioWindow window) { m_window = window; }

    void Set(const std::string& symbol, float value);
    float Get(const std::string& symbol) const;

    // Frames [first, first + frames) of `in` through the plug-in into `out`;
    // `inPlace` hands the same arrays as input and output.
    void Run(Channels& in, Channels& out, std::size_t first, uint32_t frames, bool inPlace = false);
    // The whole of `in` in blocks of the given sizes, used in turn.
    Channels Process(Channels in, const std::vector<uint32_t>& blocks);
    // Jobs scheduled so far, with their answers queued for the next run().
    void RunWorker();

    void SendClickFile(const std::string& path);
    // A time:Position at the start of the next run.
    void SendPosition(int64_t frame, float speed);
    void AskForClickFile();
    // What the notify port said the click file is, newest last.
    const std::vector<std::string>& NotifiedFiles() const { return m_notified; }
    // What it said of the click file's problem, newest last ("" when none).
    const std::vector<std::string>& NotifiedProblems() const { return m_problems; }
    const std::vector<MidiEvent>& Midi() const { return m_midi; }
    const std::vector<std::string>& LogLines() const { return m_log; }
    bool Logged(const std::string& text) const;
    uint64_t FramesRun() const { return m_nFrames; }
    // Worker answers handed to the plug-in so far.
    std::size_t Answers() const { return m_nAnswers; }

    // The instance's state with its port values; files it names are copied into `dir`.
    LilvState* SaveState(const std::string& dir);
    void RestoreState(const LilvState* state);
    LilvWorld* World() const { return m_pWorld; }
    LV2_URID_Map* Map() { return &m_map; }
    LV2_URID_Unmap* Unmap() { return &m_unmap; }
    const LilvPlugin* Plugin() const { return m_pPlugin; }

private:
    struct Job {
        uint32_t size = 0;
        std::array<uint8_t, 8192> data{};
    };
    // Enough for every job of a test between two runs.
    static constexpr std::size_t kJobs = 64;
    struct Queue {
        std::array<Job, kJobs> jobs;
        std::size_t count = 0;
        bool Push(uint32_t size, const void* data);
    };

    static LV2_URID MapUri(LV2_URID_Map_Handle handle, const char* uri);
    static const char* UnmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid);
    static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                      const void* data);
    static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, uint32_t size,
                                     const void* data);
    static int LogPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...);
    static int LogVPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args);
    static const void* PortValue(const char* symbol, void* self, uint32_t* size, uint32_t* type);
    static void SetPortValue(const char* symbol, void* self, const void* value, uint32_t size,
                             uint32_t type);

    void PrepareAtomPorts();
    void CollectOutputs(uint32_t frames);
    void DeliverResponses();
    uint32_t Index(const std::string& symbol) const;

    LilvWorld* m_pWorld = nullptr;
    const LilvPlugin* m_pPlugin = nullptr;
    LilvInstance* m_pInstance = nullptr;
    const LV2_Worker_Interface* m_pWorker = nullptr;
    HostOptions m_options;
    uint32_t m_nChannels = 0;
    uint32_t m_nFirstAudio = 0;
    AudioWindow m_window;

    std::map<std::string, LV2_URID, std::less<>> m_uris;  // looked up without copies
    LV2_URID m_nTrace = 0;
    std::vector<std::string> m_names;
    LV2_URID_Map m_map{this, MapUri};
    LV2_URID_Unmap m_unmap{this, UnmapUri};
    LV2_Worker_Schedule m_schedule{this, Schedule};
    LV2_Log_Log m_logFeature{this, LogPrintf, LogVPrintf};
    std::array<LV2_Feature, 4> m_features{};
    std::array<const LV2_Feature*, 5> m_featureList{};

    std::vector<float> m_controls;  // one per port; audio and atom entries unused
    std::vector<std::string> m_symbols;
    // 8-byte aligned atom buffers
    std::vector<uint64_t> m_controlIn, m_notifyOut, m_midiOut;
    LV2_Atom_Forge m_forge{};
    std::vector<std::string> m_pendingFiles;
    std::vector<std::pair<int64_t, float>> m_pendingPositions;
    bool m_bPendingGet = false;

    std::unique_ptr<Queue> m_pJobs = std::make_unique<Queue>();
    std::unique_ptr<Queue> m_pAnswers = std::make_unique<Queue>();

    std::vector<MidiEvent> m_midi;
    std::vector<std::string> m_notified;
    std::vector<std::string> m_problems;
    std::vector<std::string> m_log;
    uint64_t m_nFrames = 0;
    std::size_t m_nAnswers = 0;
};

}  // namespace cadenz::test
