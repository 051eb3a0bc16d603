// The value labels and slider scaling of the settings page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "ui/SettingsLabels.h"

namespace {

// The decibel figure is 20·log10(position / 100) to one decimal, with a zero decimal dropped: 50
// gives -6.02, shown as -6, and 75 gives -2.499, shown as -2.5. Position 0 has no logarithm and
// gets the text -Inf.
TEST(SettingsLabels, VolumeLabelByPosition)
{
    const struct {
        int32_t position;
        const char* label;
    } cases[] = {
        {0, "0% (-Inf dB)"},     {1, "1% (-40 dB)"},     {50, "50% (-6 dB)"},
        {75, "75% (-2.5 dB)"},   {100, "100% (0 dB)"},   {101, "101% (0.1 dB)"},
        {150, "150% (3.5 dB)"},  {200, "200% (6 dB)"},   {10, "10% (-20 dB)"},
        {99, "99% (-0.1 dB)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VolumeLabelText(c.position), c.label) << c.position;
}

// Unlike the decibel text, the factor keeps both decimals, so 100 reads x1.00 rather than x1.
TEST(SettingsLabels, QualityLabelByPosition)
{
    const struct {
        int32_t position;
        const char* label;
    } cases[] = {{100, "x1.00"}, {150, "x1.50"}, {200, "x2.00"}, {50, "x0.50"}, {123, "x1.23"}};
    for (const auto& c : cases)
        EXPECT_EQ(QualityLabelText(c.position), c.label) << c.position;
}

// Over the whole slider the decibel text is the gain to one decimal, in
// plain notation and never a negative zero.
TEST(SettingsLabels, EveryVolumePositionShowsItsGain)
{
    // Starts at 1 because position 0 reads -Inf, which cannot be compared with a finite gain.
    for (int32_t position = 1; position <= 200; ++position) {
        const std::string label = VolumeLabelText(position);
        const std::string prefix = std::to_string(position) + "% (";
        ASSERT_EQ(label.rfind(prefix, 0), 0u) << label;
        ASSERT_EQ(label.substr(label.size() - 4), " dB)") << label;
        // Cuts out what lies between the prefix and the four characters of " dB)": the 13
        // characters of "75% (-2.5 dB)" less 5 and 4 leave "-2.5".
        const std::string number = label.substr(prefix.size(), label.size() - prefix.size() - 4);
        EXPECT_EQ(number.find_first_of("eE"), std::string::npos) << label;
        EXPECT_NE(number, "-0") << label;
        const double gain = 20.0 * std::log10(position / 100.0);
        // Rounding to one decimal is off by at most 0.05; the extra 1e-9 absorbs floating-point
        // noise at the exact halves.
        EXPECT_NEAR(std::stod(number), gain, 0.05 + 1e-9) << label;
    }
}

// The gain is a percentage, so 100 is 0 dB and 1000 is 20 dB. Magnitudes strictly below the float
// epsilon give the lowest float instead of minus infinity; epsilon itself is still computed.
TEST(SettingsLabels, GainToDecibelsTreatsTinyGainsAsSilence)
{
    const double silence = -static_cast<double>(std::numeric_limits<float>::max());
    const double epsilon = std::numeric_limits<float>::epsilon();
    EXPECT_EQ(GainToDecibels(0.0), silence);
    EXPECT_EQ(GainToDecibels(epsilon / 2), silence);
    EXPECT_EQ(GainToDecibels(-epsilon / 2), silence);
    EXPECT_GT(GainToDecibels(epsilon), silence);
    EXPECT_DOUBLE_EQ(GainToDecibels(epsilon), 20.0 * std::log10(epsilon / 100.0));
    EXPECT_DOUBLE_EQ(GainToDecibels(-50.0), GainToDecibels(50.0)) << "the sign is ignored";
    EXPECT_DOUBLE_EQ(GainToDecibels(1000.0), 20.0);
    EXPECT_EQ(GainToDecibels(100.0), 0.0);
}

// Negative decimals round to the left of the point: 1250 at -2 becomes 1300.
TEST(SettingsLabels, RoundToTakesHalvesAwayFromZero)
{
    const struct {
        double x;
        double decimals;
        double expected;
    } cases[] = {
        {0.25, 1, 0.3},   {-0.25, 1, -0.3}, {12.5, 0, 13.0}, {-12.5, 0, -13.0},
        {0.0, 1, 0.0},    {1.04, 1, 1.0},   {-2.4988, 1, -2.5}, {3.14159, 2, 3.14},
        {-0.04, 1, 0.0},  {1234.5, -2, 1200.0}, {1250.0, -2, 1300.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundTo(c.x, c.decimals), c.expected) << c.x << " to " << c.decimals;
}

// Results outside int32_t stop at its limits and NaN becomes 0. For -0.02 the scaled -2 plus a
// half is -1.5, and cutting toward zero gives -1.
TEST(SettingsLabels, SliderPositionRoundsHalfUpAndStaysDefined)
{
    const struct {
        double value;
        int32_t position;
    } cases[] = {
        {0.554, 55},  {0.555, 56},  {0.0, 0},   {1.0, 100}, {2.0, 200},
        {0.5, 50},    {1.999, 200}, {-0.004, 0}, {-0.02, -1},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e300, INT32_MAX}, {-1e300, INT32_MIN},
        {std::numeric_limits<double>::infinity(), INT32_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SliderPosition(c.value), c.position) << c.value;
    // Hundredths such as 0.55 have no exact binary form, so the way back has to round to return
    // the same position.
    for (int32_t position : {0, 1, 55, 56, 100, 199, 200})
        EXPECT_EQ(SliderPosition(SliderValue(position)), position) << "round trip " << position;
    EXPECT_EQ(SliderValue(55), 0.55);
}

}  // namespace
