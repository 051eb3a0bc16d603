// The LV2 plug-ins as a careless host drives them, through lilv: any set of
// features (none, some, one without a URI), any sample rate, ports wired to
// nothing, to their own buffers, in place or at unaligned addresses, control
// values that are NaN, infinite or far out of range, runs of 0 to 70 000
// frames, activate and deactivate at any point, patch:Set and patch:Get
// messages in output buffers of any size, worker answers given at once,
// late or never, and state saved and restored mid-stream.
//
// Input: a sequence of operations, each a byte choosing it and the bytes of
// its arguments, until the input ends.
//
// Properties: no crash, leak or undefined behaviour, whatever the order.
#include <fuzzer/FuzzedDataProvider.h>

#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/log/log.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "fuzz/support/Check.h"
#include "fuzz/support/ScratchDir.h"

namespace {

constexpr const char* kPlugins[] = {"urn:quorvel:cadenz:stereo", "urn:quorvel:cadenz:mono"};
constexpr const char* kClickFile = "urn:quorvel:cadenz:clickFile";
constexpr uint32_t kMaxFrames = 70000;
// Operations per input: enough for any order of the interesting steps.
constexpr int kMaxOperations = 48;
// Audio seconds per input, so that the analysis stays well inside the time-out.
constexpr uint64_t kMaxFramesPerInput = 400000;

LilvWorld* g_world = nullptr;

// URIDs for the life of the process, as a host keeps them.
class CUridTable {
public:
    LV2_URID Map(const char* uri)
    {
        const auto found = m_ids.find(uri);
        if (found != m_ids.end())
            return found->second;
        m_names.emplace_back(uri);
        const auto id = static_cast<LV2_URID>(m_names.size());
        m_ids.emplace(uri, id);
        return id;
    }
    const char* Unmap(LV2_URID id) const
    {
        return id >= 1 && id <= m_names.size() ? m_names[id - 1].c_str() : nullptr;
    }

private:
    std::map<std::string, LV2_URID> m_ids;
    std::deque<std::string> m_names;  // stable addresses
};

CUridTable g_urids;

LV2_URID MapUri(LV2_URID_Map_Handle, const char* uri)
{
    return uri != nullptr ? g_urids.Map(uri) : 0;
}

const char* UnmapUri(LV2_URID_Unmap_Handle, LV2_URID id)
{
    return g_urids.Unmap(id);
}

int LogVPrintf(LV2_Log_Handle, LV2_URID, const char* format, va_list args)
{
    char line[512];
    return std::vsnprintf(line, sizeof line, format, args);
}

int LogPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = LogVPrintf(handle, type, format, args);
    va_end(args);
    return n;
}

float SpecialFloat(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return std::numeric_limits<float>::infinity();
    case 2: return -std::numeric_limits<float>::infinity();
    case 3: return 1e30f;
    case 4: return -1e30f;
    case 5: return std::numeric_limits<float>::denorm_min();
    case 6: return in.ConsumeFloatingPointInRange(-200.0f, 200.0f);
    default: return static_cast<float>(in.ConsumeIntegralInRange(0, 130));
    }
}

// One instance and everything the host owns for it.
class CFuzzHost {
public:
    CFuzzHost(FuzzedDataProvider& in, const LilvPlugin* plugin) : m_in(in), m_pPlugin(plugin)
    {
        m_nPorts = lilv_plugin_get_num_ports(plugin);
        m_controls.assign(m_nPorts, 0.0f);
        m_audio.assign(m_nPorts, std::vector<float>(kMaxFrames + 8, 0.0f));
        m_atoms.assign(m_nPorts, std::vector<uint64_t>(1024, 0));
        lv2_atom_forge_init(&m_forge, &m_map);
        ChooseFeatures();
        static constexpr double kRates[] = {44100, 48000, 96000, 8000, 22050, 192000, 44101,
                                            1, 149, 150, 0, 384000};
        const double rate = in.ConsumeBool() ? in.PickValueInArray(kRates)
                                             : in.ConsumeFloatingPointInRange(0.0, 400000.0);
        m_pInstance = lilv_plugin_instantiate(plugin, rate, m_featureList.data());
        if (m_pInstance != nullptr)
            m_pWorker = static_cast<const LV2_Worker_Interface*>(
                lilv_instance_get_extension_data(m_pInstance, LV2_WORKER__interface));
    }
    ~CFuzzHost()
    {
        if (m_pInstance == nullptr)
            return;
        if (m_bActive)
            lilv_instance_deactivate(m_pInstance);
        lilv_instance_free(m_pInstance);
    }
    CFuzzHost(const CFuzzHost&) = delete;
    CFuzzHost& operator=(const CFuzzHost&) = delete;

    bool Instantiated() const { return m_pInstance != nullptr; }

    void Step()
    {
        switch (m_in.ConsumeIntegralInRange(0, 9)) {
        case 0: Connect(); break;
        case 1: m_controls[m_in.ConsumeIntegralInRange<uint32_t>(0, m_nPorts - 1)] = SpecialFloat(m_in); break;
        case 2: case 3: Run(); break;
        case 4: Toggle(); break;
        case 5: QueueSet(); break;
        case 6: m_bPendingGet = true; break;
        case 7: Work(); break;
        case 8: SaveAndRestore(); break;
        default: m_nAtomCapacity = m_in.ConsumeIntegralInRange<uint32_t>(0, 8192); break;
        }
    }

private:
    void ChooseFeatures()
    {
        const unsigned chosen = m_in.ConsumeIntegral<uint8_t>();
        const std::array<LV2_Feature, 5> all = {{{LV2_URID__map, &m_map},
                                                 {LV2_URID__unmap, &m_unmap},
                                                 {LV2_WORKER__schedule, &m_schedule},
                                                 {LV2_LOG__log, &m_log},
                                                 {nullptr, nullptr}}};
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (chosen & (1u << i))
                m_features[m_nFeatures++] = all[i];
        }
        // A feature with a URI and no data, as a careless host passes one.
        if (chosen & 0x80)
            m_features[m_nFeatures++] = {LV2_URID__map, nullptr};
        for (std::size_t i = 0; i < m_nFeatures; ++i)
            m_featureList[i] = &m_features[i];
        m_featureList[m_nFeatures] = nullptr;
    }

    void Connect()
    {
        const uint32_t port = m_in.ConsumeIntegralInRange<uint32_t>(0, m_nPorts - 1);
        const LilvPort* lilvPort = lilv_plugin_get_port_by_index(m_pPlugin, port);
        const bool isAudio = lilv_port_is_a(m_pPlugin, lilvPort, AudioClass());
        const bool isAtom = lilv_port_is_a(m_pPlugin, lilvPort, AtomClass());
        void* where = nullptr;
        const int choice = m_in.ConsumeIntegralInRange(0, 3);
        if (choice == 0) {
            // nothing
        } else if (isAtom) {
            // An atom port takes only a sequence buffer of its own, 64-bit
            // aligned, as LV2 asks of every host.
            where = AtomBuffer(port).data();
        } else if (!isAudio) {
            where = &m_controls[port];
        } else if (choice == 1) {
            where = m_audio[port].data();
        } else if (choice == 2) {
            // In place: on another port's audio buffer.
            where = m_audio[m_in.ConsumeIntegralInRange<uint32_t>(0, m_nPorts - 1)].data();
        } else {
            // Unaligned by one float, as a host slicing its buffers does.
            where = m_audio[port].data() + 1;
        }
        m_wired[port] = where;
        lilv_instance_connect_port(m_pInstance, port, where);
    }

    std::vector<uint64_t>& AtomBuffer(uint32_t port) { return m_atoms[port]; }

    const LilvNode* AudioClass()
    {
        static LilvNode* node = lilv_new_uri(g_world, LV2_CORE__AudioPort);
        return node;
    }
    const LilvNode* InputClass()
    {
        static LilvNode* node = lilv_new_uri(g_world, LV2_CORE__InputPort);
        return node;
    }
    const LilvNode* AtomClass()
    {
        static LilvNode* node = lilv_new_uri(g_world, LV2_ATOM__AtomPort);
        return node;
    }

    void Toggle()
    {
        if (m_bActive)
            lilv_instance_deactivate(m_pInstance);
        else
            lilv_instance_activate(m_pInstance);
        m_bActive = !m_bActive;
    }

    void QueueSet()
    {
        const CScratchDir& dir = CScratchDir::Get();
        switch (m_in.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            // A click file of the fuzzer's bytes.
            const std::string bytes = m_in.ConsumeRandomLengthString(4096);
            m_pending.push_back(dir.Write("click.wav", reinterpret_cast<const uint8_t*>(bytes.data()),
                                          bytes.size()));
            break;
        }
        case 1: m_pending.push_back(dir.File("missing.wav")); break;
        case 2: m_pending.push_back(std::string(m_in.ConsumeIntegralInRange(0, 5000), 'a')); break;
        default: m_pending.push_back(m_in.ConsumeRandomLengthString(64)); break;
        }
    }

    // The control port's sequence, with the messages queued since the last run.
    void PrepareControl(std::vector<uint64_t>& buffer)
    {
        lv2_atom_forge_set_buffer(&m_forge, reinterpret_cast<uint8_t*>(buffer.data()),
                                  buffer.size() * sizeof(uint64_t));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&m_forge, &sequence, 0);
        for (const std::string& path : m_pending) {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time(&m_forge, 0);
            lv2_atom_forge_object(&m_forge, &object, 0, g_urids.Map(LV2_PATCH__Set));
            lv2_atom_forge_key(&m_forge, g_urids.Map(LV2_PATCH__property));
            lv2_atom_forge_urid(&m_forge, g_urids.Map(kClickFile));
            lv2_atom_forge_key(&m_forge, g_urids.Map(LV2_PATCH__value));
            lv2_atom_forge_path(&m_forge, path.data(), static_cast<uint32_t>(path.size()));
            lv2_atom_forge_pop(&m_forge, &object);
        }
        if (m_bPendingGet) {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time(&m_forge, 0);
            lv2_atom_forge_object(&m_forge, &object, 0, g_urids.Map(LV2_PATCH__Get));
            lv2_atom_forge_pop(&m_forge, &object);
        }
        lv2_atom_forge_pop(&m_forge, &sequence);
        m_pending.clear();
        m_bPendingGet = false;
    }

    void Run()
    {
        if (!m_bActive)
            return;  // hosts run only active instances
        uint32_t frames = m_in.ConsumeBool() ? m_in.ConsumeIntegralInRange<uint32_t>(0, 4096)
                                             : m_in.ConsumeIntegralInRange<uint32_t>(0, kMaxFrames);
        frames = static_cast<uint32_t>(std::min<uint64_t>(frames, kMaxFramesPerInput - m_nFramesRun));
        m_nFramesRun += frames;
        // Atom ports: the control input gets its messages, the outputs the
        // capacity chosen, as hosts set both before every run.
        for (uint32_t port = 0; port < m_nPorts; ++port) {
            const LilvPort* lilvPort = lilv_plugin_get_port_by_index(m_pPlugin, port);
            if (m_wired[port] == nullptr || !lilv_port_is_a(m_pPlugin, lilvPort, AtomClass()))
                continue;
            std::vector<uint64_t>& buffer = AtomBuffer(port);
            if (lilv_port_is_a(m_pPlugin, lilvPort, InputClass())) {
                PrepareControl(buffer);
            } else {
                auto* atom = reinterpret_cast<LV2_Atom*>(buffer.data());
                atom->type = 0;
                atom->size = std::min<uint32_t>(m_nAtomCapacity,
                                                buffer.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
            }
        }
        for (auto& channel : m_audio)
            for (uint32_t i = 0; i < frames; i += 97)
                channel[i] = SpecialFloat(m_in);
        lilv_instance_run(m_pInstance, frames);
        if (m_in.ConsumeBool())
            Answer();
    }

    // The worker: the jobs queued so far done now, their answers given after
    // a later run, however many runs later. Jobs and answers beyond the
    // queues' room are refused (Schedule, Respond); what was taken is done.
    void Work()
    {
        if (m_pWorker == nullptr)
            return;
        std::deque<std::string> jobs;
        jobs.swap(m_jobs);
        for (const std::string& job : jobs)
            m_pWorker->work(lilv_instance_get_handle(m_pInstance), &Respond, this,
                            static_cast<uint32_t>(job.size()), job.data());
    }

public:
    // Before the instance goes, as a careful host does: every job taken is
    // done and every answer given, so what the plug-in handed over returns.
    void Drain()
    {
        for (int round = 0; round < 8 && (!m_jobs.empty() || !m_answers.empty()); ++round) {
            Work();
            Answer();
        }
    }

private:

    void Answer()
    {
        if (m_pWorker == nullptr)
            return;
        std::deque<std::string> answers;
        answers.swap(m_answers);
        for (const std::string& answer : answers)
            m_pWorker->work_response(lilv_instance_get_handle(m_pInstance),
                                     static_cast<uint32_t>(answer.size()), answer.data());
        if (m_pWorker->end_run != nullptr)
            m_pWorker->end_run(lilv_instance_get_handle(m_pInstance));
    }

    // A host whose queue is full refuses the job or the answer.
    static LV2_Worker_Status Enqueue(std::deque<std::string>& queue, uint32_t size, const void* data)
    {
        if (queue.size() >= 8)
            return LV2_WORKER_ERR_NO_SPACE;
        queue.emplace_back(static_cast<const char*>(data), size);
        return LV2_WORKER_SUCCESS;
    }
    static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
    {
        return Enqueue(static_cast<CFuzzHost*>(handle)->m_jobs, size, data);
    }
    static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
    {
        return Enqueue(static_cast<CFuzzHost*>(handle)->m_answers, size, data);
    }

    static const void* PortValue(const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto* host = static_cast<CFuzzHost*>(self);
        const LilvNode* name = lilv_new_string(g_world, symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(host->m_pPlugin, name);
        lilv_node_free(const_cast<LilvNode*>(name));
        if (port == nullptr) {
            *size = 0;
            *type = 0;
            return nullptr;
        }
        *size = sizeof(float);
        *type = g_urids.Map(LV2_ATOM__Float);
        return &host->m_controls[lilv_port_get_index(host->m_pPlugin, port)];
    }

    static void SetPortValue(const char*, void*, const void*, uint32_t, uint32_t) {}

    void SaveAndRestore()
    {
        const std::string dir = CScratchDir::Get().File("state");
        LilvState* state =
            lilv_state_new_from_instance(m_pPlugin, m_pInstance, &m_map, nullptr, dir.c_str(),
                                         dir.c_str(), dir.c_str(), PortValue, this,
                                         LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                         m_featureList.data());
        if (state == nullptr)
            return;
        lilv_state_restore(state, m_pInstance, SetPortValue, this, 0, m_featureList.data());
        lilv_state_free(state);
    }

    FuzzedDataProvider& m_in;
    const LilvPlugin* m_pPlugin;
    LilvInstance* m_pInstance = nullptr;
    const LV2_Worker_Interface* m_pWorker = nullptr;
    uint32_t m_nPorts = 0;
    bool m_bActive = false;
    uint64_t m_nFramesRun = 0;

    LV2_URID_Map m_map{nullptr, MapUri};
    LV2_URID_Unmap m_unmap{nullptr, UnmapUri};
    LV2_Worker_Schedule m_schedule{this, Schedule};
    LV2_Log_Log m_log{nullptr, LogPrintf, LogVPrintf};
    std::array<LV2_Feature, 8> m_features{};
    std::size_t m_nFeatures = 0;
    std::array<const LV2_Feature*, 9> m_featureList{};

    std::vector<float> m_controls;
    std::vector<std::vector<float>> m_audio;
    std::vector<std::vector<uint64_t>> m_atoms;  // one per port, used by the atom ports
    std::map<uint32_t, void*> m_wired;
    uint32_t m_nAtomCapacity = 8192;
    LV2_Atom_Forge m_forge{};
    std::vector<std::string> m_pending;
    bool m_bPendingGet = false;
    std::deque<std::string> m_jobs;
    std::deque<std::string> m_answers;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The module stays mapped when lilv closes it: libFuzzer keeps its
    // coverage counters and would touch unmapped memory otherwise.
    FUZZ_CHECK(dlopen(CADENZ_LV2_MODULE, RTLD_NOW | RTLD_NODELETE) != nullptr);
    setenv("LV2_PATH", CADENZ_LV2_PATH, 1);
    g_world = lilv_world_new();
    lilv_world_load_all(g_world);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    LilvNode* uri = lilv_new_uri(g_world, in.PickValueInArray(kPlugins));
    const LilvPlugin* plugin =
        lilv_plugins_get_by_uri(lilv_world_get_all_plugins(g_world), uri);
    lilv_node_free(uri);
    FUZZ_CHECK(plugin != nullptr);
    CFuzzHost host(in, plugin);
    if (!host.Instantiated())
        return 0;
    for (int i = 0; i < kMaxOperations && in.remaining_bytes() > 0; ++i)
        host.Step();
    host.Drain();
    return 0;
}
