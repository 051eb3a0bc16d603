/*
 * Checks a second-order band-pass filter against worked coefficients, its own recursion and its
 * steady gain, then pins how it treats history and channels. Design sets the centre and bandwidth
 * and runs Init at 44100 Hz; Filter then sends planar float channels through DoProcess. Samples
 * are overwritten in place, so the vectors passed in hold the output afterwards. Filter state
 * lives in the effect object, which is why comparisons use separate instances.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/EffectBWBandPass.h"

namespace {

CadenzStreamInfo Stream(uint16_t channels, uint32_t rate)
{
    CadenzStreamInfo info{};
    info.nChannels = channels;
    info.nSamplesPerSec = rate;
    return info;
}

// The two fields are set before Init, which works out the coefficients from them.
void Design(CEffectBWBandPass& f, int centre, int bandwidth, uint16_t channels = 1)
{
    f.m_nCenterFreq = centre;
    f.m_nBandwidth = bandwidth;
    f.Init(Stream(channels, 44100));
}

void Filter(CEffectBWBandPass& f, std::vector<std::vector<float>>& channels)
{
    CBufferDescriptor d;
    for (auto& c : channels)
        d.m_Channels.PushBack(c.data());
    // The first channel's length stands for all, so the channels must be equally long and at least
    // one must exist.
    d.m_nFrames = static_cast<int32_t>(channels[0].size());
    EXPECT_EQ(f.DoProcess(std::move(d)), 1);
}

TEST(BandPass, DesignMatchesTheWorkedValues)
{
    struct Case {
        int centre, bandwidth;
        double b0, a1, a2;
    } cases[] = {
        {250, 120, 0.0084743161, -1.9817935416, 0.9830513677},
        {2875, 1380, 0.0872432689, -1.6744941898, 0.8255134622},
    };
    for (const Case& c : cases) {
        CEffectBWBandPass f;
        Design(f, c.centre, c.bandwidth);
        EXPECT_NEAR(f.B0(), c.b0, 1e-10) << c.centre;
        EXPECT_EQ(f.B1(), 0.0);
        EXPECT_EQ(f.B2(), -f.B0());
        EXPECT_NEAR(f.A1(), c.a1, 1e-10) << c.centre;
        EXPECT_NEAR(f.A2(), c.a2, 1e-10) << c.centre;
        EXPECT_EQ(f.m_nSampleRate, 44100u);
    }
    CEffectBWBandPass f;
    Design(f, 250, 120);
    // Inverts b0 = alpha / (1 + alpha): 0.0084743161 / 0.9915256839 gives 0.0085467439.
    const double alpha = f.B0() / (1 - f.B0());
    EXPECT_NEAR(alpha, 0.0085467439, 1e-10);
}

TEST(BandPass, DefaultsAndUndesignedOutputIsSilent)
{
    CEffectBWBandPass f;
    EXPECT_EQ(f.m_nCenterFreq, 1000);
    EXPECT_EQ(f.m_nBandwidth, 400);
    std::vector<std::vector<float>> x = {{1.0f, 0.5f, -0.25f}};
    Filter(f, x);
    EXPECT_EQ(x[0], std::vector<float>(3, 0.0f));
}

TEST(BandPass, ImpulseResponseFollowsTheRecursion)
{
    CEffectBWBandPass f;
    Design(f, 250, 120);
    std::vector<std::vector<float>> x = {std::vector<float>(64, 0.0f)};
    x[0][0] = 1.0f;
    Filter(f, x);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int n = 0; n < 64; ++n) {
        const double in = n == 0 ? 1.0 : 0.0;
        // History and feedback stay in double; only the result is rounded to float, so the exact
        // comparison fails if the filter feeds back rounded samples.
        const double y = f.B0() * in + f.B1() * x1 + f.B2() * x2 - f.A1() * y1 - f.A2() * y2;
        x2 = x1, x1 = in, y2 = y1, y1 = y;
        EXPECT_EQ(x[0][n], static_cast<float>(y)) << n;
    }
    EXPECT_EQ(x[0][0], static_cast<float>(f.B0()));
    EXPECT_EQ(x[0][1], static_cast<float>(-f.A1() * f.B0()));
}

TEST(BandPass, UnityGainAtTheCentre)
{
    CEffectBWBandPass f;
    Design(f, 875, 420);
    std::vector<std::vector<float>> x = {std::vector<float>(44100)};
    for (int n = 0; n < 44100; ++n)
        x[0][n] = static_cast<float>(std::sin(2 * 3.141592653589793 * 875 * n / 44100.0));
    Filter(f, x);
    float peak = 0;
    // The first half second is skipped to let the start-up transient die away. 875 / 44100 is 5 /
    // 252, so every 252 samples one lands exactly on the sine's crest and sampling hides no peak.
    for (int n = 22050; n < 44100; ++n)
        peak = std::max(peak, std::fabs(x[0][n]));
    EXPECT_NEAR(peak, 1.0, 2e-3);
}

TEST(BandPass, InitRestartsFromAClearedHistory)
{
    CEffectBWBandPass used, fresh;
    Design(used, 250, 120);
    std::vector<std::vector<float>> noise = {std::vector<float>(100)};
    // A repeatable sequence within -1 to 1: n = 1 gives 37 % 11 = 4, hence -0.2.
    for (int n = 0; n < 100; ++n)
        noise[0][n] = static_cast<float>((n * 37 % 11) - 5) / 5.0f;
    Filter(used, noise);
    // The same object is designed again with history left from the noise; any remainder would make
    // its output differ from the fresh one's.
    Design(used, 1541, 740);
    Design(fresh, 1541, 740);
    std::vector<std::vector<float>> a = {{1.0f, 0.0f, 0.0f, 0.5f, 0.0f}};
    std::vector<std::vector<float>> b = a;
    Filter(used, a);
    Filter(fresh, b);
    EXPECT_EQ(a, b);
}

TEST(BandPass, ChannelsAreIndependentAndZerosStayZero)
{
    CEffectBWBandPass f;
    Design(f, 250, 120, 2);
    std::vector<std::vector<float>> x = {std::vector<float>(50, 0.0f), std::vector<float>(50, 0.0f)};
    x[1][0] = 1.0f;
    Filter(f, x);
    EXPECT_EQ(x[0], std::vector<float>(50, 0.0f));
    CEffectBWBandPass alone;
    Design(alone, 250, 120);
    std::vector<std::vector<float>> y = {std::vector<float>(50, 0.0f)};
    y[0][0] = 1.0f;
    Filter(alone, y);
    EXPECT_EQ(x[1], y[0]);
}

TEST(BandPass, ChannelsPastTheTenthPassUnfiltered)
{
    CEffectBWBandPass f;
    Design(f, 250, 120, 12);
    std::vector<std::vector<float>> x(12, std::vector<float>{1.0f, 0.5f, 0.25f});
    Filter(f, x);
    // Index 9 is the tenth channel, the last one filtered.
    EXPECT_EQ(x[9][0], static_cast<float>(f.B0()));
    EXPECT_EQ(x[10], (std::vector<float>{1.0f, 0.5f, 0.25f}));
    EXPECT_EQ(x[11], (std::vector<float>{1.0f, 0.5f, 0.25f}));
}

}  // namespace
