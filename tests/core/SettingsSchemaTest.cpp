// The record's file name, read and written the one way every part of the
// module uses, and the comparison of persisted fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/SettingsSchema.h"

namespace {

using Text = std::basic_string<CadenzChar>;

// Together these two UTF-16 units form one character, a surrogate pair; a cut between them would
// leave half a character.
constexpr CadenzChar kHigh = static_cast<CadenzChar>(0xD83D);
constexpr CadenzChar kLow = static_cast<CadenzChar>(0xDE00);

Text Units(std::size_t count, CadenzChar unit = 'n')
{
    return Text(count, unit);
}

CadenzSettings Blank()
{
    CadenzSettings settings;
    std::memset(&settings, 0, sizeof settings);
    return settings;
}

// The field as a host may leave it: `units` as given, the rest as they were.
CadenzSettings WithField(const Text& units)
{
    CadenzSettings settings = Blank();
    // Makes every unit of the field nonzero, so the only terminator is one the case supplies
    // itself.
    std::memset(settings.ClickFileName, 0x7A, sizeof settings.ClickFileName);
    std::copy(units.begin(), units.end(), settings.ClickFileName);
    return settings;
}

TEST(ClickFileName, IsReadUpToTheFirstNullAndNoFurtherThan255Units)
{
    // The name can take 255 of the 256 units. In the pair across the cut, the high half would be
    // unit 255 and the low half unit 256, so both go and 254 remain; the pair after 253 units ends
    // exactly at 255 and stays whole.
    const struct {
        const char* what;
        Text field;  // the first units of the field
        Text name;
    } cases[] = {
        {"terminated", Text(CADENZ_TEXT("a.wav")) + CadenzChar(0), CADENZ_TEXT("a.wav")},
        {"empty", Text(1, 0), Text()},
        {"255 units and the terminator", Units(255) + CadenzChar(0), Units(255)},
        {"256 units, unterminated", Units(256), Units(255)},
        {"a pair across the cut", Units(254) + kHigh + kLow, Units(254)},
        {"a pair before the cut", Units(253) + kHigh + kLow + CadenzChar('x'), Units(253) + kHigh + kLow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ClickFileNameOf(WithField(c.field)), c.name);
    }
}

TEST(ClickFileName, IsWrittenFittedTerminatedAndWithTheRestOfTheFieldZero)
{
    // A trailing high surrogate is dropped only when the cut separates it from its partner. After
    // 254 units a lone one makes 255, nothing is cut, and it is stored as given.
    const struct {
        const char* what;
        Text name;
        Text stored;
    } cases[] = {
        {"short", CADENZ_TEXT("C:\\click.wav"), CADENZ_TEXT("C:\\click.wav")},
        {"255 units", Units(255), Units(255)},
        {"300 units", Units(300), Units(255)},
        {"a pair the cut would split", Units(254) + kHigh + kLow, Units(254)},
        {"a lone high surrogate at the end", Units(254) + kHigh, Units(254) + kHigh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled to the last unit beforehand, so that anything the write fails to zero is found by
        // the loop below.
        CadenzSettings settings = WithField(Units(256, 'o'));
        SetClickFileName(settings, c.name);
        EXPECT_EQ(Text(settings.ClickFileName, c.stored.size()), c.stored);
        for (std::size_t i = c.stored.size(); i < 256; ++i)
            ASSERT_EQ(settings.ClickFileName[i], 0) << i;
        EXPECT_EQ(ClickFileNameOf(settings), c.stored);
    }
}

TEST(PersistedFields, AgreeExactlyOrWithinTheGivenStep)
{
    CadenzSettings a = Blank();
    SetClickFileName(a, CADENZ_TEXT("a.wav"));
    a.ClickVolume = 0.5;
    a.Quality = 1.5;
    a.Mode = 1;
    CadenzSettings b = a;
    EXPECT_TRUE(SamePersistedFields(a, b));

    // Half a step apart: different when compared exactly, equal once a whole step is allowed. The
    // two steps given to Quality further down exceed that allowance.
    b.ClickVolume = 0.5 + 0.5 / kFractionScale;
    EXPECT_FALSE(SamePersistedFields(a, b));
    EXPECT_TRUE(SamePersistedFields(a, b, 1.0 / kFractionScale));
    b.Quality = 1.5 - 2.0 / kFractionScale;
    EXPECT_FALSE(SamePersistedFields(a, b, 1.0 / kFractionScale));

    // Run-time fields do not count; every unit of the name field does.
    b = a;
    b.NotStereo = 1;
    b.StreamCallBackData = 5;
    EXPECT_TRUE(SamePersistedFields(a, b));
    // Unit 200 lies far beyond the end of "a.wav" and still makes the records differ. This is why
    // SetClickFileName has to zero the rest of the field: leftovers would make equal names compare
    // as different.
    b.ClickFileName[200] = 'x';
    EXPECT_FALSE(SamePersistedFields(a, b));
}

}  // namespace
