// --clicks-from lays the click on the beats of a list made elsewhere, in
// each of the forms the tool reads, instead of the analysis.
#include <cmath>
#include <fstream>

#include "ToolFixture.h"

namespace {

using ClicksFromTest = ToolTest;

struct ListCase {
    const char* form;
    const char* name;
    const char* text;
};

// Every text holds the same three times, 0.5, 1.25 and 2.0 seconds, so one array of expected
// frames serves all the forms. A form added here has to keep them.
const ListCase kLists[] = {
    {"one time per line, as aubio writes", "aubio.txt", "0.5\n1.25\n2.0\n"},
    {"the tool's text list", "beats.txt", "# time_s\ttempo_bpm\n0.500000\t120.00\n1.250000\t80.00\n2.000000\t80.00\n"},
    {"Audacity labels", "b.labels.txt", "0.500000\t0.500000\tbeat 1\n1.250000\t1.250000\tbeat 2\n2.0\t2.0\tbeat 3\n"},
    {"Sonic Visualiser CSV", "b.csv", "0.500000,beat 1\n1.250000,beat 2\n2.000000,beat 3\n"},
    {"JSON", "b.json", "{\"beats\": [{\"time\": 0.5, \"tempo\": 120}, {\"time\": 1.25}, {\"time\": 2.0}]}\n"},
};

TEST_F(ClicksFromTest, ClicksLandOnTheListedBeatsInEveryForm)
{
    // Silence: whatever sounds is the click.
    WriteAudio(Path("silence.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100,
               std::vector<float>(3 * 44100, 0.0f));
    // The listed times at 44100 frames a second: 0.5 s is 22050, 1.25 s is 55125 and 2.0 s is
    // 88200.
    const long expected[] = {22050, 55125, 88200};
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(c.form);
        std::ofstream(Path(c.name)) << c.text;
        // Each pass writes the same out.wav, so -f is needed from the second form on.
        const ToolRun run = Run({"silence.wav", "--clicks-from", c.name, "-o", "out.wav", "-f"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.err.find(": 3 beats, "), std::string::npos) << run.err;
        const std::vector<float> out = ReadAudio(Path("out.wav")).samples;
        // Each click starts within a millisecond of its beat, and nothing
        // sounds before the first.
        for (const long frame : expected) {
            // Stays -1 if the 44 frames from the beat, just under a millisecond, are all silent;
            // that fails the comparison below. For the first beat, frames 22050 to 22093 are
            // searched. The file is mono, so a frame number is also a sample index.
            long first = -1;
            for (long i = frame; i < frame + 44 && first < 0; ++i)
                if (out[static_cast<std::size_t>(i)] != 0.0f)
                    first = i;
            EXPECT_GE(first, frame) << "no click at frame " << frame;
        }
        // ASSERT ends the test at the first sounding sample instead of reporting up to 22050 of
        // them.
        for (long i = 0; i < expected[0]; ++i)
            ASSERT_EQ(out[static_cast<std::size_t>(i)], 0.0f) << "sound before the first beat at " << i;
    }
}

TEST_F(ClicksFromTest, AListThatIsNotOneIsRefusedBeforeAnyWork)
{
    MakeInput("in.wav", 2.0);
    std::ofstream(Path("bad.txt")) << "0.5\nabc\n";
    const ToolRun bad = Run({"in.wav", "--clicks-from", "bad.txt"});
    EXPECT_EQ(bad.code, 2) << bad.err;
    EXPECT_NE(bad.err.find("bad.txt: line 2 is not a time in seconds: abc"), std::string::npos)
        << bad.err;
    EXPECT_EQ(Run({"in.wav", "--clicks-from", "nothing.txt"}).code, 2);
    // The same list gives 2 without --offline. Here the command line itself is refused, and that
    // code wins over the list's.
    EXPECT_EQ(Run({"in.wav", "--offline", "--clicks-from", "bad.txt"}).code, 1);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"bad.txt", "in.wav"}));
}

}  // namespace
