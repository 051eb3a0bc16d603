/*
 * Plays the part of an LV2 host for one plug-in, loaded through lilv from the built bundle.
 * Messages asked for between runs wait in pending lists until Run writes them into the control
 * port's sequence, runs the instance, delivers the worker's answers and records the MIDI events
 * and notifications that came out. Worker jobs are either done on the spot, inside the plug-in's
 * call, or queued in m_pJobs until RunWorker, whose answers wait in m_pAnswers for the end of the
 * next Run. Port values live in m_controls, which the ports are connected to directly and which
 * saving and restoring a state use as well.
 */
#include "TestHost.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#ifndef CADENZ_LV2_BUNDLE
#error "CADENZ_LV2_BUNDLE names the built bundle"
#endif

namespace cadenz::test {

namespace {

constexpr const char* kClickFile = "urn:quorvel:cadenz:clickFile";
// Room for every atom a test sends or the plug-in answers in one run.
constexpr std::size_t kAtomWords = 64 * 1024 / sizeof(uint64_t);

// The buffers are made of uint64_t because atoms must start on an 8-byte boundary, which a plain
// byte vector would not promise.
LV2_Atom_Sequence* Sequence(std::vector<uint64_t>& buffer)
{
    return reinterpret_cast<LV2_Atom_Sequence*>(buffer.data());
}

}  // namespace

// Copies into storage that is already there, so a call from within run() allocates nothing. A full
// queue or an oversized job is refused whole, never cut short.
bool CTestHost::Queue::Push(uint32_t size, const void* data)
{
    if (count == jobs.size() || size > jobs[count].data.size())
        return false;
    jobs[count].size = size;
    std::memcpy(jobs[count].data.data(), data, size);
    ++count;
    return true;
}

// Throws when the bundle has no plug-in of that URI. A failed instantiation does not throw: it
// leaves m_pInstance null, and the destructor allows for that.
CTestHost::CTestHost(const char* uri, double rate, HostOptions options)
    : m_options(options), m_controlIn(kAtomWords), m_notifyOut(kAtomWords), m_midiOut(kAtomWords)
{
    m_pWorld = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(m_pWorld, nullptr, CADENZ_LV2_BUNDLE "/");
    lilv_world_load_bundle(m_pWorld, bundle);
    lilv_node_free(bundle);
    LilvNode* pluginUri = lilv_new_uri(m_pWorld, uri);
    m_pPlugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(m_pWorld), pluginUri);
    lilv_node_free(pluginUri);
    if (m_pPlugin == nullptr)
        throw std::runtime_error(std::string("no plug-in ") + uri);

    std::size_t n = 0;
    m_features[n++] = {LV2_URID__map, &m_map};
    m_features[n++] = {LV2_URID__unmap, &m_unmap};
    m_features[n++] = {LV2_LOG__log, &m_logFeature};
    if (options.worker != EWorker::None)
        m_features[n++] = {LV2_WORKER__schedule, &m_schedule};
    // The list holds pointers to the members of m_features, so both stay in the host for as long
    // as the plug-in may keep what it was given. LV2 ends the list with a null pointer.
    for (std::size_t i = 0; i < n; ++i)
        m_featureList[i] = &m_features[i];
    m_featureList[n] = nullptr;
    lv2_atom_forge_init(&m_forge, &m_map);
    // Mapped ahead so that LogVPrintf can tell trace messages by comparing a number.
    m_nTrace = MapUri(this, LV2_LOG__Trace);

    const uint32_t ports = lilv_plugin_get_num_ports(m_pPlugin);
    // One slot for every port, audio and atom ports included, so that a port's index is also its
    // index here. The vector must not be resized later, since the control ports are connected to
    // its elements.
    m_controls.assign(ports, 0.0f);
    lilv_plugin_get_port_ranges_float(m_pPlugin, nullptr, nullptr, m_controls.data());
    LilvNode* audio = lilv_new_uri(m_pWorld, LV2_CORE__AudioPort);
    LilvNode* input = lilv_new_uri(m_pWorld, LV2_CORE__InputPort);
    // Starts past the last port so that the minimum below finds the first audio port. Run counts
    // on the audio ports being consecutive, inputs before as many outputs: with the first at 3 and
    // two channels, 3 and 4 are inputs, 5 and 6 outputs.
    m_nFirstAudio = ports;
    for (uint32_t i = 0; i < ports; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(m_pPlugin, i);
        m_symbols.emplace_back(lilv_node_as_string(lilv_port_get_symbol(m_pPlugin, port)));
        if (lilv_port_is_a(m_pPlugin, port, audio)) {
            m_nFirstAudio = std::min(m_nFirstAudio, i);
            if (lilv_port_is_a(m_pPlugin, port, input))
                ++m_nChannels;
        }
    }
    lilv_node_free(input);
    lilv_node_free(audio);

    m_pInstance = lilv_plugin_instantiate(m_pPlugin, rate,
                                          options.features ? m_featureList.data() : nullptr);
    if (m_pInstance == nullptr)
        return;
    // Null when the plug-in offers no worker interface. RunWorker and DeliverResponses then never
    // use it, as long as their queues are empty.
    m_pWorker = static_cast<const LV2_Worker_Interface*>(
        lilv_instance_get_extension_data(m_pInstance, LV2_WORKER__interface));
    for (uint32_t i = 0; i < m_controls.size(); ++i) {
        if (i >= m_nFirstAudio && i < m_nFirstAudio + 2 * m_nChannels)
            continue;  // connected by each run
        // A control port reads its slot directly, so Set takes effect at the next run without
        // connecting again. The atom ports are told apart by symbol and get null when the host
        // offers no features.
        void* buffer = &m_controls[i];
        if (m_symbols[i] == "control")
            buffer = options.features ? m_controlIn.data() : nullptr;
        else if (m_symbols[i] == "notify")
            buffer = options.features ? m_notifyOut.data() : nullptr;
        else if (m_symbols[i] == "midi_out")
            buffer = options.features ? m_midiOut.data() : nullptr;
        lilv_instance_connect_port(m_pInstance, i, buffer);
    }
    lv2_atom_sequence_clear(Sequence(m_controlIn));
    Sequence(m_controlIn)->atom.type = MapUri(this, LV2_ATOM__Sequence);
}

CTestHost::~CTestHost()
{
    // Every job taken is done and every answer given before the instance
    // goes, as hosts must: the objects they carry are the plug-in's to free.
    if (m_pInstance != nullptr && m_pWorker != nullptr) {
        // Both queues are checked each time round, because doing a job can add an answer and
        // handling an answer can schedule another job.
        while (m_pJobs->count > 0 || m_pAnswers->count > 0) {
            RunWorker();
            DeliverResponses();
        }
    }
    if (m_pInstance != nullptr)
        lilv_instance_free(m_pInstance);
    // Last, because the plug-in description that the instance came from belongs to the world.
    lilv_world_free(m_pWorld);
}

void CTestHost::Activate()
{
    lilv_instance_activate(m_pInstance);
}

void CTestHost::Deactivate()
{
    lilv_instance_deactivate(m_pInstance);
}

// A port's place in m_symbols is its index in the plug-in. An unknown symbol throws, so a misspelt
// name in a test fails at once.
uint32_t CTestHost::Index(const std::string& symbol) const
{
    const auto at = std::find(m_symbols.begin(), m_symbols.end(), symbol);
    if (at == m_symbols.end())
        throw std::runtime_error("no port " + symbol);
    return static_cast<uint32_t>(at - m_symbols.begin());
}

void CTestHost::Set(const std::string& symbol, float value)
{
    m_controls[Index(symbol)] = value;
}

float CTestHost::Get(const std::string& symbol) const
{
    return m_controls[Index(symbol)];
}

bool CTestHost::Logged(const std::string& text) const
{
    return std::any_of(m_log.begin(), m_log.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

void CTestHost::SendClickFile(const std::string& path)
{
    m_pendingFiles.push_back(path);
}

void CTestHost::SendPosition(int64_t frame, float speed)
{
    m_pendingPositions.emplace_back(frame, speed);
}

void CTestHost::AskForClickFile()
{
    m_bPendingGet = true;
}

// Rewrites the control sequence from what is pending, then empties the pending lists so that each
// message is sent once. With nothing pending the result is a valid empty sequence.
void CTestHost::PrepareAtomPorts()
{
    if (!m_options.features)
        return;
    lv2_atom_forge_set_buffer(&m_forge, reinterpret_cast<uint8_t*>(m_controlIn.data()),
                              m_controlIn.size() * sizeof(uint64_t));
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&m_forge, &sequence, 0);
    const LV2_URID patchSet = MapUri(this, LV2_PATCH__Set);
    for (const std::string& path : m_pendingFiles) {
        LV2_Atom_Forge_Frame object;
        // Events in a sequence must be in order of time. All of these are at frame 0, so the order
        // of writing decides: click files, then positions, then the question for the click file,
        // which therefore follows any new file sent in the same run.
        lv2_atom_forge_frame_time(&m_forge, 0);
        lv2_atom_forge_object(&m_forge, &object, 0, patchSet);
        lv2_atom_forge_key(&m_forge, MapUri(this, LV2_PATCH__property));
        lv2_atom_forge_urid(&m_forge, MapUri(this, kClickFile));
        lv2_atom_forge_key(&m_forge, MapUri(this, LV2_PATCH__value));
        lv2_atom_forge_path(&m_forge, path.data(), static_cast<uint32_t>(path.size()));
        lv2_atom_forge_pop(&m_forge, &object);
    }
    for (const auto& [frame, speed] : m_pendingPositions) {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time(&m_forge, 0);
        lv2_atom_forge_object(&m_forge, &object, 0, MapUri(this, LV2_TIME__Position));
        lv2_atom_forge_key(&m_forge, MapUri(this, LV2_TIME__frame));
        lv2_atom_forge_long(&m_forge, frame);
        lv2_atom_forge_key(&m_forge, MapUri(this, LV2_TIME__speed));
        lv2_atom_forge_float(&m_forge, speed);
        lv2_atom_forge_pop(&m_forge, &object);
    }
    m_pendingPositions.clear();
    if (m_bPendingGet) {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time(&m_forge, 0);
        lv2_atom_forge_object(&m_forge, &object, 0, MapUri(this, LV2_PATCH__Get));
        lv2_atom_forge_pop(&m_forge, &object);
    }
    // Closes the sequence itself, after every object in it has been popped: frames are a stack,
    // and each write adds to the sizes of those still open.
    lv2_atom_forge_pop(&m_forge, &sequence);
    m_pendingFiles.clear();
    m_bPendingGet = false;

    // Output sequences: the host says how much room there is.
    for (std::vector<uint64_t>* out : {&m_notifyOut, &m_midiOut}) {
        LV2_Atom* atom = &Sequence(*out)->atom;
        atom->type = MapUri(this, LV2_ATOM__Chunk);
        // An atom's size leaves out its own header: of 65536 bytes, 65528 are offered. This must
        // be set before every run, because the plug-in overwrites it with the size of what it
        // wrote.
        atom->size = static_cast<uint32_t>(out->size() * sizeof(uint64_t) - sizeof(LV2_Atom));
    }
}

// Every channel of `in` and `out` must reach at least to first + frames. With inPlace the input is
// copied to the output first and both ports get that one buffer, so `in` stays as it was.
void CTestHost::Run(Channels& in, Channels& out, std::size_t first, uint32_t frames, bool inPlace)
{
    PrepareAtomPorts();
    for (uint32_t c = 0; c < m_nChannels; ++c) {
        float* target = out[c].data() + first;
        float* source = in[c].data() + first;
        if (inPlace)
            std::copy(source, source + frames, target);
        lilv_instance_connect_port(m_pInstance, m_nFirstAudio + c, inPlace ? target : source);
        lilv_instance_connect_port(m_pInstance, m_nFirstAudio + m_nChannels + c, target);
    }
    // The window covers only what a host does on its audio thread: the run and the worker's
    // answers. Preparing and collecting stay outside, since they map URIs and grow vectors and
    // would be counted as allocations.
    if (m_window.begin != nullptr)
        m_window.begin();
    lilv_instance_run(m_pInstance, frames);
    // After the run, not before: a job queued in run 100 and done by RunWorker before run 101 is
    // answered at the end of 101, so run 102 is the first to hear its effect.
    DeliverResponses();
    if (m_window.end != nullptr)
        m_window.end();
    CollectOutputs(frames);
    // Only after CollectOutputs, which takes m_nFrames as the start of this block.
    m_nFrames += frames;
    // An empty input sequence for the runs without messages.
    if (m_options.features)
        lv2_atom_sequence_clear(Sequence(m_controlIn));
}

// Block sizes are used in turn and the last is cut to fit: 1000 frames with {64, 480} run as 64,
// 480, 64 and 392. `blocks` needs at least one size above zero, or the loop would not end, and the
// channels must be equally long.
Channels CTestHost::Process(Channels in, const std::vector<uint32_t>& blocks)
{
    Channels out(in.size(), std::vector<float>(in.empty() ? 0 : in[0].size()));
    const std::size_t frames = in.empty() ? 0 : in[0].size();
    std::size_t first = 0;
    for (std::size_t k = 0; first < frames; ++k) {
        const auto n = static_cast<uint32_t>(std::min<std::size_t>(blocks[k % blocks.size()],
                                                                   frames - first));
        Run(in, out, first, n);
        first += n;
    }
    return out;
}

void CTestHost::CollectOutputs(uint32_t)
{
    if (!m_options.features)
        return;
    const LV2_URID midiEvent = MapUri(this, LV2_MIDI__MidiEvent);
    LV2_ATOM_SEQUENCE_FOREACH(Sequence(m_midiOut), event)
    {
        // Shorter messages are passed over because three bytes are read below.
        if (event->body.type != midiEvent || event->body.size < 3)
            continue;
        const auto* bytes = static_cast<const uint8_t*>(LV2_ATOM_BODY(&event->body));
        // Event times count from the start of their block: one at frame 100 of the second block of
        // 4096 is recorded at 4196.
        m_midi.push_back({m_nFrames + static_cast<uint64_t>(event->time.frames), bytes[0],
                          bytes[1], bytes[2]});
    }
    const LV2_URID patchSet = MapUri(this, LV2_PATCH__Set);
    const LV2_URID path = MapUri(this, LV2_ATOM__Path);
    LV2_ATOM_SEQUENCE_FOREACH(Sequence(m_notifyOut), event)
    {
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (event->body.type != MapUri(this, LV2_ATOM__Object) || object->body.otype != patchSet)
            continue;
        // Has to start as null: lv2_atom_object_get writes it only when the key is found. The 0
        // after the pair ends the list of keys.
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(object, MapUri(this, LV2_PATCH__value), &value, 0);
        if (value == nullptr)
            continue;
        const auto* text = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
        // The value's type tells the two kinds of notification apart: a path is a click file, a
        // string is a problem reported as text.
        if (value->type == path)
            m_notified.emplace_back(text);
        else if (value->type == MapUri(this, LV2_ATOM__String))
            m_problems.emplace_back(text);
    }
}

// Does the jobs queued up to now, in order. Their answers are only queued here and reach the
// plug-in through DeliverResponses. With a synchronous worker the queue stays empty and this does
// nothing.
void CTestHost::RunWorker()
{
    const std::size_t count = m_pJobs->count;
    m_pJobs->count = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Job& job = m_pJobs->jobs[i];
        m_pWorker->work(lilv_instance_get_handle(m_pInstance), Respond, this, job.size,
                        job.data.data());
    }
}

void CTestHost::DeliverResponses()
{
    const std::size_t count = m_pAnswers->count;
    m_pAnswers->count = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Job& answer = m_pAnswers->jobs[i];
        // Counts queued answers only; those of a synchronous worker go straight through Respond
        // and are not seen here.
        ++m_nAnswers;
        m_pWorker->work_response(lilv_instance_get_handle(m_pInstance), answer.size,
                                 answer.data.data());
    }
}

// When synchronous, the job and its answer are both finished before this returns, so the plug-in's
// work_response is entered from inside its own run(). Otherwise a full queue is reported to the
// plug-in as ERR_NO_SPACE.
LV2_Worker_Status CTestHost::Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                      const void* data)
{
    auto* self = static_cast<CTestHost*>(handle);
    if (self->m_options.worker == EWorker::Synchronous)
        return self->m_pWorker->work(lilv_instance_get_handle(self->m_pInstance), Respond, self,
                                     size, data);
    return self->m_pJobs->Push(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

// Called from within the plug-in's work(). The data is either handed on at once or copied into the
// queue, so it need not outlive the call.
LV2_Worker_Status CTestHost::Respond(LV2_Worker_Respond_Handle handle, uint32_t size,
                                     const void* data)
{
    auto* self = static_cast<CTestHost*>(handle);
    if (self->m_options.worker == EWorker::Synchronous)
        return self->m_pWorker->work_response(lilv_instance_get_handle(self->m_pInstance), size,
                                              data);
    return self->m_pAnswers->Push(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

LV2_URID CTestHost::MapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    auto* self = static_cast<CTestHost*>(handle);
    // Looking up by string_view builds no string, so a URI already mapped costs no allocation.
    const auto found = self->m_uris.find(std::string_view(uri));
    if (found != self->m_uris.end())
        return found->second;
    self->m_names.emplace_back(uri);
    // Taken after the name is added, so ids begin at 1: LV2 keeps 0 for a failed mapping. The
    // first URI gets 1 and UnmapUri(1) finds it at m_names[0].
    const auto id = static_cast<LV2_URID>(self->m_names.size());
    self->m_uris.emplace(uri, id);
    return id;
}

const char* CTestHost::UnmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    auto* self = static_cast<CTestHost*>(handle);
    return urid >= 1 && urid <= self->m_names.size() ? self->m_names[urid - 1].c_str() : nullptr;
}

// A variadic call cannot be passed on as it is, so the arguments travel to LogVPrintf as a
// va_list.
int CTestHost::LogPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = LogVPrintf(handle, type, format, args);
    va_end(args);
    return n;
}

int CTestHost::LogVPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args)
{
    auto* self = static_cast<CTestHost*>(handle);
    // Trace may come from run(): kept out of the record, which allocates.
    if (type == self->m_nTrace)
        return 0;
    // Longer messages are cut to 1023 characters, and Logged searches only what was kept. The
    // value returned is still the full length, as with vsnprintf.
    char text[1024];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    self->m_log.emplace_back(text);
    return n;
}

// lilv calls this for port values while SaveState runs. It gets a pointer to the live slot, with
// the size and type needed to read it.
const void* CTestHost::PortValue(const char* symbol, void* self, uint32_t* size, uint32_t* type)
{
    auto* host = static_cast<CTestHost*>(self);
    *size = sizeof(float);
    *type = MapUri(host, LV2_ATOM__Float);
    return &host->m_controls[host->Index(symbol)];
}

void CTestHost::SetPortValue(const char* symbol, void* self, const void* value, uint32_t size,
                             uint32_t type)
{
    auto* host = static_cast<CTestHost*>(self);
    // A value of any other type or size is ignored and the port keeps what it had. An accepted one
    // is seen by the next run, just as after Set.
    if (type == MapUri(host, LV2_ATOM__Float) && size == sizeof(float))
        std::memcpy(&host->m_controls[host->Index(symbol)], value, sizeof(float));
}

// The same directory serves for copies, links and the saved state. The caller owns the result and
// releases it with lilv_state_free.
LilvState* CTestHost::SaveState(const std::string& dir)
{
    return lilv_state_new_from_instance(m_pPlugin, m_pInstance, &m_map, nullptr, dir.c_str(),
                                        dir.c_str(), dir.c_str(), PortValue, this,
                                        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
}

// Gives the plug-in its stored properties and sends the port values through SetPortValue into
// m_controls. It must not overlap a run, as it works on the same instance.
void CTestHost::RestoreState(const LilvState* state)
{
    lilv_state_restore(state, m_pInstance, SetPortValue, this, 0, nullptr);
}

}  // namespace cadenz::test
