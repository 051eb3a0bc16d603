// jalv, an LV2 host nobody here wrote, runs the plug-in headless on a JACK
// server with the dummy backend: a pulse train goes in from one JACK
// client, the beat notes come out to another, and jalv exits cleanly.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include "Program.h"
#include "Signals.h"
#include "support/WaitUntil.h"

namespace cadenz::test {
namespace {

constexpr int kRate = 44100;
constexpr double kFirstBeat = 0.5;  // of the pulse train
constexpr const char* kJalv = "cadenz-jalv";
// For a program told to exit; a minute, however busy the machine.
constexpr double kExitLimit = 60.0;

// Every wait is for a state (a client that connects, a port that appears, a
// signal played through), with the generous limit of WaitUntil.
template <class Ready>
bool WaitFor(Ready ready)
{
    return WaitUntil(ready);
}

// One client of the test's server, closed with the object.
class CJackClient {
public:
    CJackClient(const std::string& name, const std::string& server)
    {
        jack_status_t status{};
        m_pClient = jack_client_open(name.c_str(),
                                     static_cast<jack_options_t>(JackNoStartServer | JackServerName |
                                                                 JackUseExactName),
                                     &status, server.c_str());
    }
    ~CJackClient()
    {
        if (m_pClient != nullptr)
            jack_client_close(m_pClient);
    }
    CJackClient(const CJackClient&) = delete;
    CJackClient& operator=(const CJackClient&) = delete;
    jack_client_t* Get() const { return m_pClient; }

private:
    jack_client_t* m_pClient = nullptr;
};

// Plays the signal once, from the cycle after Start, then silence.
struct Source {
    Channels signal;
    std::array<jack_port_t*, 2> ports{};
    jack_client_t* client = nullptr;
    std::atomic<bool> playing{false};
    std::atomic<bool> done{false};  // the signal has been played once
    bool loop = false;
    std::atomic<uint64_t> startFrame{0};
    std::size_t at = 0;

    static int Process(jack_nframes_t frames, void* self)
    {
        auto* s = static_cast<Source*>(self);
        for (std::size_t c = 0; c < 2; ++c) {
            auto* out = static_cast<float*>(jack_port_get_buffer(s->ports[c], frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
                out[i] = s->playing && s->at + i < s->signal[c].size() ? s->signal[c][s->at + i] : 0.0f;
        }
        if (s->playing && (!s->done || s->loop)) {
            if (s->at == 0 && !s->done)
                s->startFrame = jack_last_frame_time(s->client);
            s->at += frames;
            if (s->at >= s->signal[0].size()) {
                s->done = true;
                if (s->loop)
                    s->at = 0;
            }
        }
        return 0;
    }
};

// Keeps every MIDI event with its frame on the server's clock.
struct Sink {
    struct Event {
        uint64_t frame;
        uint8_t bytes[3];
    };
    jack_port_t* port = nullptr;
    jack_client_t* client = nullptr;
    std::array<Event, 4096> events{};
    std::atomic<std::size_t> count{0};

    static int Process(jack_nframes_t frames, void* self)
    {
        auto* s = static_cast<Sink*>(self);
        void* buffer = jack_port_get_buffer(s->port, frames);
        const uint64_t cycle = jack_last_frame_time(s->client);
        for (uint32_t i = 0; i < jack_midi_get_event_count(buffer); ++i) {
            jack_midi_event_t e;
            if (jack_midi_event_get(&e, buffer, i) != 0 || e.size != 3 || s->count == s->events.size())
                continue;
            Sink::Event& kept = s->events[s->count];
            kept.frame = cycle + e.time;
            std::copy(e.buffer, e.buffer + 3, kept.bytes);
            ++s->count;
        }
        return 0;
    }
};

class JalvOnJack : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        if (kSanitizedBundle)
            GTEST_SKIP() << "jalv cannot load a sanitized bundle";
        m_server = "cadenz-test-" + std::to_string(getpid());
        // A server of the test's own (not real-time), on no sound hardware.
        // In sync mode a cycle waits for every client however busy the
        // machine, up to the client time-out (a minute): no client misses
        // a cycle, so no audio or note is dropped or shifted.
        m_pJackd = std::make_unique<CChildProcess>(
            std::vector<std::string>{"jackd", "-n", m_server, "-r", "-S", "-t", "60000", "-d",
                                     "dummy", "-r", std::to_string(kRate), "-p", "1024"},
            std::vector<std::string>{});
        ASSERT_TRUE(m_pJackd->Started());
        ASSERT_TRUE(WaitFor([&] {
            m_pSource = std::make_unique<CJackClient>("cadenz-source", m_server);
            return m_pSource->Get() != nullptr;
        })) << NeverHappened("the JACK server to take a client\n") << m_pJackd->Output();
        ASSERT_TRUE(WaitFor([&] {
            m_pSink = std::make_unique<CJackClient>("cadenz-sink", m_server);
            return m_pSink->Get() != nullptr;
        })) << NeverHappened("the JACK server to take a client\n") << m_pJackd->Output();
        jack_set_xrun_callback(m_pSource->Get(), CountXrun, &m_nXruns);

        m_play.client = m_pSource->Get();
        for (std::size_t c = 0; c < 2; ++c)
            m_play.ports[c] = jack_port_register(m_play.client, c == 0 ? "out_left" : "out_right",
                                                 JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_play.client, Source::Process, &m_play);
        m_hear.client = m_pSink->Get();
        m_hear.port = jack_port_register(m_hear.client, "midi_in", JACK_DEFAULT_MIDI_TYPE,
                                         JackPortIsInput, 0);
        jack_set_process_callback(m_hear.client, Sink::Process, &m_hear);
    }

    void TearDown() override
    {
        StopClients();
        if (m_pJackd != nullptr) {
            m_pJackd->Signal(SIGTERM);
            EXPECT_GE(m_pJackd->Wait(kExitLimit), 0) << m_pJackd->Output();
        }
        ToolTest::TearDown();
    }

    static int CountXrun(void* count)
    {
        ++*static_cast<std::atomic<int>*>(count);
        return 0;
    }

    // Even in sync mode a client later than the time-out misses a cycle;
    // then the timing says nothing about the plug-in, and the test skips.
    bool SkipOnXruns() const
    {
        return m_nXruns > 0;
    }

    void StopClients()
    {
        m_pSource.reset();
        m_pSink.reset();
    }

    std::vector<std::string> HostEnvironment() const
    {
        return {std::string("LV2_PATH=") + CADENZ_LV2_PATH, "JACK_DEFAULT_SERVER=" + m_server};
    }

    // Once the host's ports are there: the pulse train into it, its notes out.
    void PlayInto(const std::string& host, const CChildProcess& process, double seconds, bool loop)
    {
        ASSERT_TRUE(WaitFor([&] {
            return jack_port_by_name(m_play.client, (host + ":midi_out").c_str()) != nullptr;
        })) << NeverHappened(host + "'s ports\n") << process.Output();
        m_play.signal = PulseChannels(120.0, seconds, kRate, 2);
        m_play.loop = loop;
        ASSERT_EQ(jack_activate(m_play.client), 0);
        ASSERT_EQ(jack_activate(m_hear.client), 0);
        ASSERT_EQ(jack_connect(m_play.client, "cadenz-source:out_left", (host + ":in_left").c_str()), 0);
        ASSERT_EQ(jack_connect(m_play.client, "cadenz-source:out_right", (host + ":in_right").c_str()), 0);
        ASSERT_EQ(jack_connect(m_hear.client, (host + ":midi_out").c_str(), "cadenz-sink:midi_in"), 0);
        m_play.playing = true;
        ASSERT_TRUE(WaitFor([&] { return m_play.done.load(); }))
            << NeverHappened("the pulse train to be played through");
    }

    std::string m_server;
    std::unique_ptr<CChildProcess> m_pJackd;
    std::unique_ptr<CJackClient> m_pSource, m_pSink;
    Source m_play;
    Sink m_hear;
    std::atomic<int> m_nXruns{0};
};

TEST_F(JalvOnJack, HeadlessItSendsBeatNotesOnAPulseTrainAndExitsCleanly)
{
    CChildProcess jalv({"jalv", "-n", kJalv, "-x", "-c", "note=40", "-c", "velocity=90",
                        CTestHost::kStereo},
                       HostEnvironment());
    ASSERT_TRUE(jalv.Started());
    const double seconds = 16.0;
    PlayInto(kJalv, jalv, seconds, false);
    StopClients();
    // jalv ends when its standard input does.
    jalv.CloseInput();
    EXPECT_EQ(jalv.Wait(kExitLimit), 0) << jalv.Output();
    if (SkipOnXruns())
        GTEST_SKIP() << m_nXruns << " JACK xruns: a client missed cycles on a busy machine";

    const double period = 0.5;
    std::size_t settled = 0, ons = 0;
    for (std::size_t i = 0; i < m_hear.count; ++i) {
        const Sink::Event& e = m_hear.events[i];
        if (e.bytes[0] != 0x90)
            continue;
        ++ons;
        EXPECT_EQ(e.bytes[1], 40);
        EXPECT_EQ(e.bytes[2], 90);
        const double t = static_cast<double>(e.frame - m_play.startFrame) / kRate;
        if (t < 6.0 || t > seconds)
            continue;
        ++settled;
        EXPECT_NEAR(t, kFirstBeat + std::round((t - kFirstBeat) / period) * period, 0.070)
            << "note at " << t << " s";
    }
    EXPECT_GE(settled, static_cast<std::size_t>((seconds - 6.0) / period * 0.8)) << ons << " notes";
}

// The controls in jalv's own window, with the pulse train playing, on an X
// server of the test's own; the picture is left as lv2-controls.png in the
// build tree (the README shows a copy).
TEST_F(JalvOnJack, ItsWindowShowsTheControls)
{
    CChildProcess xvfb({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {});
    ASSERT_TRUE(xvfb.Started());
    std::string display;
    // Its number comes on a line of its own; the lines about displays that
    // are taken already (other X servers on the machine) come before it.
    ASSERT_TRUE(WaitFor([&] {
        std::istringstream output(xvfb.Output());
        for (std::string line; std::getline(output, line);) {
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
                display = line;
                return true;
            }
        }
        return false;
    })) << NeverHappened("Xvfb to name its display\n") << xvfb.Output();
    display = ":" + display;

    std::vector<std::string> environment = HostEnvironment();
    environment.push_back("DISPLAY=" + display);
    environment.push_back("NO_AT_BRIDGE=1");  // no accessibility bus to talk to
    CChildProcess jalv({"jalv.gtk3", "-n", "cadenz-jalv-gtk", "-x", CTestHost::kStereo}, environment);
    ASSERT_TRUE(jalv.Started());
    // Ten seconds of beats, so that the tempo shows.
    PlayInto("cadenz-jalv-gtk", jalv, 10.0, true);

    std::string window;
    ASSERT_TRUE(WaitFor([&] {
        std::istringstream tree(RunProgram({"xwininfo", "-display", display, "-root", "-tree"}).out);
        std::string line;
        while (std::getline(tree, line))
            if (line.find("\"Cadenz\"") != std::string::npos) {
                std::istringstream(line) >> window;
                return true;
            }
        return false;
    })) << NeverHappened("jalv's window\n") << jalv.Output();
    const std::string picture = std::string(CADENZ_BINARY_DIR) + "/lv2-controls.png";
    // The window is mapped before GTK has drawn it: read it again until it
    // shows more than a few colours, or the wait gives up.
    ToolRun shot;
    int width = 0, height = 0, colours = 0;
    WaitFor([&] {
        shot = RunProgram({"import", "-display", display, "-window", window, picture});
        const ToolRun info = RunProgram({"identify", "-format", "%w %h %k", picture});
        std::istringstream(info.out) >> width >> height >> colours;
        return shot.code == 0 && colours > 8;
    });
    ASSERT_EQ(shot.code, 0) << shot.err;
    EXPECT_GE(width, 400);
    EXPECT_GE(height, 300) << "room for every control";
    EXPECT_GT(colours, 8) << "a drawn window, not an empty one";

    StopClients();
    jalv.Signal(SIGINT);
    EXPECT_EQ(jalv.Wait(kExitLimit), 0) << jalv.Output();
    xvfb.Signal(SIGTERM);
    xvfb.Wait(kExitLimit);
}

}  // namespace
}  // namespace cadenz::test
