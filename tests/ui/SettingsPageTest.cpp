// The settings page inside a host window, driven with the messages a user's
// actions produce. Every notification is checked with the record as it
// stood when the notification reached the host.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "DialogTemplate.h"
#include "ModalDriver.h"
#include "PageHost.h"
#include "WaveFile.h"
#include "core/SettingsSchema.h"

namespace {

// Control ids as the module's dialog template holds them. The tests reach the controls by these
// numbers, so a change in the template has to be made here and in the two order tables below.
enum : int {
    kClickFile = 31805,
    kQualitySlider = 31806,
    kVolumeSlider = 31809,
    kVolumeValue = 31810,
    kQualityValue = 31812,
    kInternal = 31818,
    kExternal = 31819,
    kSoundList = 31820,
    kBrowse = 31821,
    kFreqModulation = 31822,
    kQualityCaption = 31823,
    kVolumeCaption = 31824,
    kClickGroup = 31825,
};
// The wParam of each notification: control id 0 in the low word, code 0x400 in the high word. The
// lParam carries the page's handle, which ExpectFromPage checks.
constexpr WPARAM kNotification = MAKEWPARAM(0, 0x400);

// The texts are compared in full with the message boxes the page shows, so a change of wording in
// the module must be repeated here.
const wchar_t* const kTooLong = L"File must not be longer than 5 sec!";
const wchar_t* const kNotMonoOrStereo = L"The file must be mono or stereo!";
const wchar_t* const kCannotOpen = L"Could not open specified waveform file!";
const wchar_t* const kEmpty = L"File is empty!";
const wchar_t* const kPathTooLong = L"The file path is too long!";

// The file dialog moves the current directory, so the fixture folder is
// fixed once, from where the tests start.
const std::wstring& FixtureDir()
{
    // A function-local static is set at the first call, which SetUpTestSuite makes before a test
    // of this suite opens a file dialog. Later calls return the same absolute path wherever the
    // current directory has moved.
    static const std::wstring dir = [] {
        wchar_t path[MAX_PATH];
        GetFullPathNameW(L"ui_fixtures", MAX_PATH, path, nullptr);
        return std::wstring(path);
    }();
    return dir;
}
std::wstring Fixture(const wchar_t* name)
{
    return FixtureDir() + L"\\" + name;
}

// Clears the whole field first so that no tail of an earlier name is left behind the new one. The
// name may have at most 255 units, leaving the last for the terminating zero. A failed ASSERT
// returns from this helper alone; the calling test runs on.
void SetFileName(CadenzSettings& record, const std::wstring& name)
{
    ASSERT_LT(name.size(), 256u);
    std::wmemset(record.ClickFileName, 0, 256);
    std::wmemcpy(record.ClickFileName, name.c_str(), name.size());
}

int Checked(HWND button)
{
    return static_cast<int>(SendMessageW(button, BM_GETCHECK, 0, 0));
}

// Each test gets a fresh host and modal driver, while the wave files are written once for the
// whole suite. A typical test fills a record, opens the page over it, acts on a control and then
// compares the controls, the live record and the copies taken by the notifications.
class SettingsPageTest : public testing::Test {
protected:
    // The arguments after the path are channels, sample rate and frames, so the length in
    // milliseconds is frames / 8 at 8000 Hz: 40800 gives 5100 and 40808 gives 5101. The folder may
    // remain from an earlier run, so the result of creating it is not checked, and missing.wav is
    // deleted in case something left it there.
    static void SetUpTestSuite()
    {
        CreateDirectoryW(FixtureDir().c_str(), nullptr);
        ASSERT_TRUE(WriteWaveFile(Fixture(L"five_seconds.wav"), 1, 8000, 40000));
        ASSERT_TRUE(WriteWaveFile(Fixture(L"at_limit.wav"), 2, 8000, 40800));     // 5100 ms
        ASSERT_TRUE(WriteWaveFile(Fixture(L"over_limit.wav"), 1, 8000, 40808));   // 5101 ms
        ASSERT_TRUE(WriteWaveFile(Fixture(L"six_seconds.wav"), 1, 8000, 48000));
        ASSERT_TRUE(WriteWaveFile(Fixture(L"three_channels.wav"), 3, 8000, 8000));
        ASSERT_TRUE(WriteWaveFile(Fixture(L"empty.wav"), 1, 8000, 0));
        ASSERT_TRUE(WriteTextFile(Fixture(L"not_audio.wav"), "not a wave file"));
        DeleteFileW(Fixture(L"missing.wav").c_str());
    }

    // Tests that walk through a table of cases call this again on the same host, once for each
    // record.
    void Open(const CadenzSettings& record)
    {
        ASSERT_TRUE(host.Open(record));
    }
    HWND Control(int id) const { return host.Control(id); }
    // BM_CLICK is sent, so this returns after the page's handler has finished, including a message
    // box or file dialog that ran inside it. Answers for such a dialog must therefore be queued
    // beforehand.
    void Click(int id)
    {
        SendMessageW(Control(id), BM_CLICK, 0, 0);
    }
    // The page's handlers have returned; now let the host see what they
    // posted.
    std::vector<Notification> Delivered()
    {
        // Posted messages wait in the queue until Pump, so an entry here before pumping means that
        // the page called the host directly. The call also empties the list, so each Delivered
        // covers just the actions since the previous one.
        EXPECT_TRUE(host.TakeNotifications().empty()) << "a notification was sent, not posted";
        host.Pump();
        return host.TakeNotifications();
    }
    void ExpectFromPage(const std::vector<Notification>& notifications)
    {
        for (const Notification& n : notifications) {
            EXPECT_EQ(n.wParam, kNotification);
            EXPECT_EQ(reinterpret_cast<HWND>(n.lParam), host.Page());
        }
    }
    // Sends what a trackbar would send its parent: the scroll code in the low word, the position
    // in the high word and the slider's handle in lParam, by which the page can tell the two
    // sliders apart.
    void Scroll(int sliderId, WORD code, int position)
    {
        SendMessageW(host.Page(), WM_HSCROLL, MAKEWPARAM(code, position),
                     reinterpret_cast<LPARAM>(Control(sliderId)));
    }
    int Position(int sliderId) const
    {
        return static_cast<int>(SendMessageW(Control(sliderId), TBM_GETPOS, 0, 0));
    }

    // Members are destroyed in reverse order, so the modal driver goes first and the host, with
    // its window and library, after it.
    PageHost host;
    ModalDriver modals;
};

// Calls the module's exports itself because PageHost::Open also shows the page, which would hide
// the fact that creation leaves it invisible.
TEST_F(SettingsPageTest, PageIsAHiddenChildWithTheControlsInTemplateOrder)
{
    auto create = host.Library().Get<CreateSettingsWindowFn>("CreateSettingsWindow");
    auto copy = host.Library().Get<CopySettingsFn>("CopySettings");
    CadenzSettings* record = nullptr;
    const CadenzSettings initial = DefaultRecord();
    ASSERT_TRUE(copy(&record, &initial));
    const HWND page = reinterpret_cast<HWND>(
        create(reinterpret_cast<CadenzWindow>(host.Window()), record));
    ASSERT_NE(page, nullptr);

    const LONG style = GetWindowLongW(page, GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_FALSE(style & WS_VISIBLE) << "the host shows the page";
    EXPECT_FALSE(style & WS_CAPTION);
    EXPECT_EQ(GetParent(page), host.Window());
    // The template's size is in dialog units, whose pixel size depends on the dialog's font.
    // MapDialogRect converts them for this very page, and with no caption or border the client
    // area must match the result.
    RECT expected{0, 0, 228, 82};
    MapDialogRect(page, &expected);
    RECT client{};
    GetClientRect(page, &client);
    EXPECT_EQ(client.right, expected.right);
    EXPECT_EQ(client.bottom, expected.bottom);

    // The children in template order, which is also the tab order.
    const int order[] = {kQualitySlider, kQualityCaption, kVolumeValue, kVolumeSlider,
                         kVolumeCaption, kClickGroup, kInternal, kExternal, kSoundList,
                         kClickFile, kBrowse, kFreqModulation, kQualityValue};
    // GW_CHILD gives the first child in z-order and GW_HWNDNEXT the one after it. Reaching null
    // right after the last expected id shows that no further control follows.
    HWND child = GetWindow(page, GW_CHILD);
    for (int id : order) {
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(GetDlgCtrlID(child), id);
        EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) << id;
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, nullptr) << "more than thirteen controls";

    // The page works on the record it was given, so it has to be gone before the record is freed.
    // The record came from the module's CopySettings and goes back through the module's own Free.
    DestroyWindow(page);
    host.Pump();
    host.Library().Get<FreeFn>("Free")(record);
}

// The template as the module carries it; the controls change some of
// their styles once created, so the stored bytes are what is checked.
TEST(SettingsPageTemplate, HoldsTheThirteenControlsInOrder)
{
    // Keeps cadenz.dll loaded for the whole test: GetModuleHandleW finds loaded modules without
    // loading them, and the resource bytes below lie in the module's image.
    HostLibrary library;
    const HMODULE module = GetModuleHandleW(L"cadenz.dll");
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(31800), MAKEINTRESOURCEW(5));
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    DialogTemplate dialog;
    ASSERT_TRUE(ParseDialogTemplate(bytes, SizeofResource(module, found), dialog));

    // Compares the whole style word, so an added bit fails too. WS_VISIBLE is absent here, which
    // is why a new page starts hidden.
    EXPECT_EQ(dialog.style, static_cast<uint32_t>(WS_CHILD | DS_SETFONT | DS_FIXEDSYS));
    EXPECT_EQ(dialog.cx, 228);
    EXPECT_EQ(dialog.cy, 82);
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(dialog.typeface, L"MS Shell Dlg");

    const uint32_t base = WS_CHILD | WS_VISIBLE;
    // Positions and sizes are in dialog units. WS_GROUP on Internal but not on External puts both
    // radio buttons in one group, so checking one clears the other. Both value labels carry the
    // same placeholder text, which the page replaces when it opens.
    const DialogItem expected[] = {
        {31806, L"msctls_trackbar32", L"Slider1", base | TBS_BOTH | TBS_NOTICKS | WS_TABSTOP, 57, 3, 112, 15},
        {31823, L"Static", L"Quality", base | SS_RIGHT | WS_GROUP, 4, 6, 50, 8},
        {31810, L"Static", L"100% (0.0 dB)", base | SS_LEFT | WS_GROUP, 171, 23, 52, 12},
        {31809, L"msctls_trackbar32", L"Slider1", base | TBS_BOTH | TBS_NOTICKS | WS_TABSTOP, 57, 20, 112, 15},
        {31824, L"Static", L"Click Volume", base | SS_RIGHT | WS_GROUP, 4, 23, 50, 8},
        {31825, L"Button", L"Click", base | BS_GROUPBOX | WS_GROUP, 4, 34, 220, 44},
        {31818, L"Button", L"Internal", base | BS_AUTORADIOBUTTON | WS_GROUP, 11, 44, 46, 12},
        {31819, L"Button", L"External", base | BS_AUTORADIOBUTTON, 11, 61, 46, 12},
        {31820, L"ComboBox", L"", base | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 63, 43, 79, 281},
        {31805, L"Edit", L"", base | ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 63, 60, 126, 12},
        {31821, L"Button", L"", base | BS_ICON | WS_TABSTOP, 196, 60, 19, 13},
        {31822, L"Button", L"Freq Modulation", base | BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 150, 44, 70, 11},
        {31812, L"Static", L"100% (0.0 dB)", base | SS_LEFTNOWORDWRAP | WS_GROUP, 171, 6, 52, 10},
    };
    // Must stop the test on a mismatch, since the loop indexes the parsed items by the length of
    // the expected table.
    ASSERT_EQ(dialog.items.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const DialogItem& item = dialog.items[i];
        const DialogItem& want = expected[i];
        SCOPED_TRACE(want.id);
        EXPECT_EQ(item.id, want.id);
        // Windows matches window class names without regard to case, so the spelling stored in the
        // template may differ.
        EXPECT_EQ(_wcsicmp(item.className.c_str(), want.className.c_str()), 0) << item.className;
        EXPECT_EQ(item.text, want.text);
        EXPECT_EQ(item.style, want.style) << std::hex << item.style;
        EXPECT_EQ(item.x, want.x);
        EXPECT_EQ(item.y, want.y);
        EXPECT_EQ(item.cx, want.cx);
        EXPECT_EQ(item.cy, want.cy);
    }
}

// The list entries come from consecutive string resources: entry i is string 31827 + i, so entry
// 10 is string 31837, Castanets. The index in the list is also what the record stores as the
// sound.
TEST_F(SettingsPageTest, SoundListHoldsTheBankInOrderAndBrowseShowsTheFolder)
{
    Open(DefaultRecord());
    const HWND list = Control(kSoundList);
    ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 50);
    const HMODULE module = GetModuleHandleW(L"cadenz.dll");
    for (int i = 0; i < 50; ++i) {
        wchar_t entry[128] = L"";
        SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry));
        wchar_t name[128] = L"";
        // Requires a non-empty name, because a missing string would leave the buffer empty and
        // could match an empty list entry.
        ASSERT_GT(LoadStringW(module, 31827 + i, name, 128), 0) << "no name for sound " << i;
        EXPECT_STREQ(entry, name) << "entry " << i;
    }
    wchar_t tenth[128] = L"";
    SendMessageW(list, CB_GETLBTEXT, 10, reinterpret_cast<LPARAM>(tenth));
    EXPECT_STREQ(tenth, L"Castanets");

    const auto icon = reinterpret_cast<HICON>(SendMessageW(Control(kBrowse), BM_GETIMAGE, IMAGE_ICON, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    // GetIconInfo hands out copies of the icon's bitmaps, which the caller must delete, while the
    // icon itself stays with the button. A monochrome icon has no colour bitmap, so the width is
    // then taken from the mask; deleting the null handle merely fails.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

// Opening has to show the record without storing it. Several cases hold values the controls cannot
// represent, and the comparison with the original record shows that these survive until the user
// acts.
TEST_F(SettingsPageTest, OpensShowingTheRecord)
{
    struct Case {
        const char* name;
        double volume;
        double quality;
        // 0 checks Internal and 1 checks External.
        int32_t mode;
        // Written to both Preset and PresetUse.
        int32_t preset;
        int32_t freqModulation;
        int volumePos;
        const wchar_t* volumeLabel;
        int qualityPos;
        const wchar_t* qualityLabel;
        // Index in the sound list; -1 is CB_ERR, meaning that nothing is selected.
        int selection;
    };
    // The label is built from the rounded position: 0.554 becomes 55, whose gain of -5.19 dB reads
    // -5.2, and 0.555 becomes 56 with -5.04 dB, shown as -5. Sound 60 lies beyond the fifty
    // entries and leaves the list without a selection.
    const Case cases[] = {
        {"unity", 1.0, 1.5, 0, 3, 1, 100, L"100% (0 dB)", 150, L"x1.50", 3},
        {"0.554 rounds down", 0.554, 1.0, 0, 0, 1, 55, L"55% (-5.2 dB)", 100, L"x1.00", 0},
        {"0.555 rounds up", 0.555, 2.0, 0, 49, 1, 56, L"56% (-5 dB)", 200, L"x2.00", 49},
        {"silent, modulation off", 0.0, 1.25, 0, 0, 0, 0, L"0% (-Inf dB)", 125, L"x1.25", 0},
        // Below the slider's range: the thumb stays at the left end, the
        // label shows the member.
        {"quality below range", 0.75, 0.5, 0, 0, 1, 75, L"75% (-2.5 dB)", 100, L"x0.50", 0},
        {"external, sound 10", 2.0, 1.0, 1, 10, 1, 200, L"200% (6 dB)", 100, L"x1.00", 10},
        {"sound out of range", 1.01, 1.0, 0, 60, 1, 101, L"101% (0.1 dB)", 100, L"x1.00", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CadenzSettings record = DefaultRecord();
        record.ClickVolume = c.volume;
        record.Quality = c.quality;
        record.Mode = c.mode;
        record.Preset = record.PresetUse = c.preset;
        record.FreqModulation = c.freqModulation;
        SetFileName(record, L"C:\\clicks\\tick.wav");
        Open(record);

        EXPECT_EQ(Position(kVolumeSlider), c.volumePos);
        EXPECT_EQ(host.Text(kVolumeValue), c.volumeLabel);
        EXPECT_EQ(Position(kQualitySlider), c.qualityPos);
        EXPECT_EQ(host.Text(kQualityValue), c.qualityLabel);
        EXPECT_EQ(Checked(Control(kInternal)), c.mode == 0 ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(Checked(Control(kExternal)), c.mode == 1 ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(SendMessageW(Control(kSoundList), CB_GETCURSEL, 0, 0), c.selection);
        EXPECT_EQ(Checked(Control(kFreqModulation)), BST_CHECKED) << "opens checked every time";
        EXPECT_EQ(host.Text(kClickFile), L"C:\\clicks\\tick.wav");
        EXPECT_TRUE(SamePersistedFields(host.Record(), record)) << "opening writes nothing";
        EXPECT_TRUE(Delivered().empty());
    }
}

// A store reads every control, not just the one clicked. Values the page could not show are
// replaced by what it shows instead: quality 0.5 becomes 1.0 from the thumb at 100, sound 60
// becomes -1, and modulation 0 becomes 1 from the box that opens checked. The quality label
// follows and changes from x0.50 to x1.00.
TEST_F(SettingsPageTest, FirstStoreWritesWhatThePageShows)
{
    CadenzSettings record = DefaultRecord();
    record.FreqModulation = 0;
    record.Quality = 0.5;
    record.Preset = record.PresetUse = 60;
    SetFileName(record, L"C:\\clicks\\tick.wav");
    Open(record);

    Click(kInternal);
    const auto notifications = Delivered();
    ASSERT_EQ(notifications.size(), 1u);
    ExpectFromPage(notifications);
    const CadenzSettings& stored = notifications[0].record;
    EXPECT_EQ(stored.FreqModulation, 1);
    EXPECT_EQ(stored.Quality, 1.0);
    EXPECT_EQ(stored.Preset, -1);
    EXPECT_EQ(stored.PresetUse, -1);
    EXPECT_EQ(stored.Mode, 0);
    EXPECT_EQ(stored.ClickVolume, 1.0);
    EXPECT_STREQ(stored.ClickFileName, L"C:\\clicks\\tick.wav");
    EXPECT_EQ(host.Text(kQualityValue), L"x1.00");
    EXPECT_EQ(host.OtherCommands(), 0);
}

// Each case sends two messages, the new position and the end of the scroll, and expects a store
// and a notification for both.
TEST_F(SettingsPageTest, ScrollingStoresAndLabelsEachPosition)
{
    struct Case {
        int slider;
        int position;
        int label;
        const wchar_t* text;
    };
    const Case cases[] = {
        {kVolumeSlider, 0, kVolumeValue, L"0% (-Inf dB)"},
        {kVolumeSlider, 1, kVolumeValue, L"1% (-40 dB)"},
        {kVolumeSlider, 50, kVolumeValue, L"50% (-6 dB)"},
        {kVolumeSlider, 75, kVolumeValue, L"75% (-2.5 dB)"},
        {kVolumeSlider, 100, kVolumeValue, L"100% (0 dB)"},
        {kVolumeSlider, 101, kVolumeValue, L"101% (0.1 dB)"},
        {kVolumeSlider, 150, kVolumeValue, L"150% (3.5 dB)"},
        {kVolumeSlider, 200, kVolumeValue, L"200% (6 dB)"},
        {kQualitySlider, 100, kQualityValue, L"x1.00"},
        {kQualitySlider, 150, kQualityValue, L"x1.50"},
        {kQualitySlider, 200, kQualityValue, L"x2.00"},
    };
    // The starting values 0.3 and 1.2 stand for positions 30 and 120, which no case uses, so the
    // first case for each slider has to change the record to pass.
    CadenzSettings record = DefaultRecord();
    record.ClickVolume = 0.3;
    record.Quality = 1.2;
    Open(record);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slider << " at " << c.position);
        // TBM_SETPOS moves the thumb without telling the parent, so the scroll messages a user's
        // action would cause are sent by hand.
        SendMessageW(Control(c.slider), TBM_SETPOS, TRUE, c.position);
        Scroll(c.slider, SB_THUMBPOSITION, c.position);
        // The end of the scroll carries position 0, yet the second notification must hold the same
        // value as the first. The page therefore has to take the position from the slider and not
        // from this message.
        Scroll(c.slider, SB_ENDSCROLL, 0);
        EXPECT_EQ(host.Text(c.label), c.text);

        const auto notifications = Delivered();
        ASSERT_EQ(notifications.size(), 2u) << "the position and the end of the scroll";
        ExpectFromPage(notifications);
        for (const Notification& n : notifications) {
            // The stored value is position / 100.0, the same division as in the check, so the
            // doubles can be compared exactly.
            const double stored = c.slider == kVolumeSlider ? n.record.ClickVolume : n.record.Quality;
            EXPECT_EQ(stored, c.position / 100.0);
        }
    }
}

// A drag as the trackbar reports it: the thumb's track, then its final
// position and the end of the drag.
TEST_F(SettingsPageTest, DraggingFollowsWithTheLabelAndStoresOnRelease)
{
    CadenzSettings record = DefaultRecord();
    record.ClickVolume = 0.5;
    Open(record);
    for (int position : {60, 75}) {
        SendMessageW(Control(kVolumeSlider), TBM_SETPOS, TRUE, position);
        Scroll(kVolumeSlider, SB_THUMBTRACK, position);
        // rfind with start 0 can match at the very beginning alone, which makes this a test that
        // the label starts with the position.
        EXPECT_EQ(host.Text(kVolumeValue).rfind(std::to_wstring(position) + L"% (", 0), 0u)
            << "the label follows the thumb";
    }
    EXPECT_EQ(host.Text(kVolumeValue), L"75% (-2.5 dB)");
    EXPECT_EQ(host.Record().ClickVolume, 0.5) << "nothing is stored while dragging";
    EXPECT_TRUE(Delivered().empty());

    // After a release the trackbar reports the final position and then the end of the drag; each
    // causes a store of 0.75, although the second message holds no position.
    Scroll(kVolumeSlider, SB_THUMBPOSITION, 75);
    Scroll(kVolumeSlider, SB_ENDSCROLL, 0);
    const auto notifications = Delivered();
    ASSERT_EQ(notifications.size(), 2u) << "the final position and the end of the drag";
    ExpectFromPage(notifications);
    for (const Notification& n : notifications)
        EXPECT_EQ(n.record.ClickVolume, 0.75);
}

// Counts the scroll messages that reach the page, as the controls send them.
class ScrollCounter {
public:
    // A hook procedure receives no user pointer, so it finds its counter through t_counter. That
    // allows one live counter per thread, and the test below keeps its two in separate blocks. The
    // pointer is set before the hook goes in and cleared after it is removed, so Proc does not run
    // without a counter.
    explicit ScrollCounter(HWND page) : m_page(page)
    {
        t_counter = this;
        m_hook = SetWindowsHookExW(WH_CALLWNDPROC, &ScrollCounter::Proc, nullptr,
                                   GetCurrentThreadId());
    }
    ~ScrollCounter()
    {
        UnhookWindowsHookEx(m_hook);
        t_counter = nullptr;
    }
    int tracks = 0;
    int others = 0;

private:
    // WH_CALLWNDPROC runs ahead of the window procedure for messages that are sent, which is how a
    // trackbar reports scrolling to its parent.
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        // A negative code must be passed on unexamined, hence the test for HC_ACTION first. The
        // conditional below yields one of the two counters itself, and the increment applies to
        // that one.
        if (code == HC_ACTION && call->message == WM_HSCROLL && call->hwnd == t_counter->m_page)
            ++(LOWORD(call->wParam) == SB_THUMBTRACK ? t_counter->tracks : t_counter->others);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static thread_local ScrollCounter* t_counter;
    HWND m_page;
    HHOOK m_hook;
};
thread_local ScrollCounter* ScrollCounter::t_counter = nullptr;

// The same with the mouse and the keyboard on the real control: one store
// and one notification for every scroll message but the thumb's track.
TEST_F(SettingsPageTest, MouseAndKeysOnTheSliderStoreOncePerScrollStep)
{
    // Drives the real trackbar and uses ScrollCounter to learn how many messages it sent, so the
    // expected number of notifications follows from the control's own behaviour instead of an
    // assumed sequence.
    CadenzSettings record = DefaultRecord();
    record.ClickVolume = 0.5;
    Open(record);
    const HWND slider = Control(kVolumeSlider);
    RECT thumb{};
    SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    // The thumb rectangle is in the slider's client coordinates, as are the points in the mouse
    // messages, so its centre can be used unconverted.
    const int x = (thumb.left + thumb.right) / 2;
    const int y = (thumb.top + thumb.bottom) / 2;
    {
        ScrollCounter counter(host.Page());
        SendMessageW(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(slider, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 30, y));
        // How far 30 pixels move the thumb depends on the slider's width, so the position is read
        // back. It has to differ from the starting 50, or the checks on the stored value would
        // prove nothing.
        const int dragged = Position(kVolumeSlider);
        ASSERT_GT(dragged, 50) << "the drag did not move the thumb";
        EXPECT_GT(counter.tracks, 0);
        EXPECT_EQ(counter.others, 0);
        EXPECT_EQ(host.Text(kVolumeValue).rfind(std::to_wstring(dragged) + L"% (", 0), 0u);
        EXPECT_EQ(host.Record().ClickVolume, 0.5);
        EXPECT_TRUE(Delivered().empty());

        SendMessageW(slider, WM_LBUTTONUP, 0, MAKELPARAM(x + 30, y));
        const auto notifications = Delivered();
        EXPECT_GE(notifications.size(), 2u) << "the final position and the end of the drag";
        // By now the counter holds the scroll messages other than thumb tracks, and each must have
        // produced exactly one notification. The thumb has stopped moving, so they all carry the
        // dragged position.
        EXPECT_EQ(notifications.size(), static_cast<size_t>(counter.others));
        ExpectFromPage(notifications);
        for (const Notification& n : notifications)
            EXPECT_EQ(n.record.ClickVolume, dragged / 100.0);
    }
    {
        // An arrow key: the step, then the key's release.
        const int before = Position(kVolumeSlider);
        // A new counter starts from zero, so the drag's messages are not included. The key press
        // moves the thumb by one and its release ends the scroll; both notifications hold the
        // position after the step, for instance 0.81 when the drag had ended at 80.
        ScrollCounter counter(host.Page());
        SendMessageW(slider, WM_KEYDOWN, VK_RIGHT, 0);
        SendMessageW(slider, WM_KEYUP, VK_RIGHT, 0);
        const auto notifications = Delivered();
        EXPECT_EQ(counter.others, 2);
        ASSERT_EQ(notifications.size(), 2u);
        ExpectFromPage(notifications);
        for (const Notification& n : notifications)
            EXPECT_EQ(n.record.ClickVolume, (before + 1) / 100.0);
    }
}

// Uses a key on the list because CB_SETCURSEL changes the selection without notifying the parent.
// Down moves the selection from 9 to 10, and the page writes the new index to both Preset and
// PresetUse.
TEST_F(SettingsPageTest, ChoosingASoundStoresItsBankIndex)
{
    CadenzSettings record = DefaultRecord();
    record.Preset = record.PresetUse = 9;
    Open(record);
    SendMessageW(Control(kSoundList), WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(Control(kSoundList), WM_KEYUP, VK_DOWN, 0);
    ASSERT_EQ(SendMessageW(Control(kSoundList), CB_GETCURSEL, 0, 0), 10);
    const auto notifications = Delivered();
    ASSERT_EQ(notifications.size(), 1u);
    ExpectFromPage(notifications);
    EXPECT_EQ(notifications[0].record.Preset, 10);
    EXPECT_EQ(notifications[0].record.PresetUse, 10);

    Click(kFreqModulation);
    const auto unchecked = Delivered();
    ASSERT_EQ(unchecked.size(), 1u);
    EXPECT_EQ(unchecked[0].record.FreqModulation, 0);
    // The click on the check box stores the list again along with the box, so the sound chosen
    // before must still be there.
    EXPECT_EQ(unchecked[0].record.Preset, 10);
}

// A refused file leaves a mixed state on purpose of the check: the click has already written Mode
// 1, then the message box appears and the radio buttons return to Internal. The record keeps Mode
// 1 and the file name, and the host hears nothing until another action stores the page.
TEST_F(SettingsPageTest, ExternalRefusesAFileThePageCannotUse)
{
    struct Case {
        const wchar_t* file;
        const wchar_t* message;
    };
    // Covers each reason for refusal. over_limit.wav is 5101 ms, one past the longest accepted
    // length, and a file that is no wave file gives the same message as one that does not exist.
    const Case cases[] = {
        {L"six_seconds.wav", kTooLong},
        {L"over_limit.wav", kTooLong},
        {L"three_channels.wav", kNotMonoOrStereo},
        {L"empty.wav", kEmpty},
        {L"not_audio.wav", kCannotOpen},
        {L"missing.wav", kCannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file);
        CadenzSettings record = DefaultRecord();
        SetFileName(record, Fixture(c.file));
        Open(record);

        Click(kExternal);
        const auto boxes = modals.TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, PageHost::kTitle);
        // The owner is the host's top-level window rather than the child page, and the caption is
        // that window's title.
        EXPECT_EQ(boxes[0].owner, host.Window());
        EXPECT_EQ(Checked(Control(kInternal)), BST_CHECKED);
        EXPECT_EQ(Checked(Control(kExternal)), BST_UNCHECKED);
        EXPECT_EQ(host.Record().Mode, 1) << "the click itself wrote Mode";
        EXPECT_STREQ(host.Record().ClickFileName, Fixture(c.file).c_str());
        EXPECT_TRUE(Delivered().empty());
    }

    // The next store takes the radio buttons as they are shown.
    Click(kFreqModulation);
    // This store reads Internal from the buttons, so Mode goes from the 1 left by the refused
    // click to 0.
    const auto notifications = Delivered();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].record.Mode, 0);
}

// The limit is inclusive and lies 100 ms above the five seconds named in the message. The two
// files also cover both permitted channel counts: five_seconds.wav is mono and at_limit.wav is
// stereo.
TEST_F(SettingsPageTest, ExternalAcceptsAFileOfUpTo5100Milliseconds)
{
    for (const wchar_t* file : {L"five_seconds.wav", L"at_limit.wav"}) {
        SCOPED_TRACE(testing::Message() << file);
        CadenzSettings record = DefaultRecord();
        SetFileName(record, Fixture(file));
        Open(record);

        Click(kExternal);
        EXPECT_TRUE(modals.TakeMessageBoxes().empty());
        EXPECT_EQ(Checked(Control(kExternal)), BST_CHECKED);
        const auto notifications = Delivered();
        ASSERT_EQ(notifications.size(), 1u);
        ExpectFromPage(notifications);
        EXPECT_EQ(notifications[0].record.Mode, 1);
        EXPECT_STREQ(notifications[0].record.ClickFileName, Fixture(file).c_str());
    }
}

// While Internal is chosen, a picked file is neither stored nor announced: the path appears in the
// edit field and the record keeps at_limit.wav until another control causes a store.
TEST_F(SettingsPageTest, BrowsingUnderInternalOnlyShowsThePath)
{
    CadenzSettings record = DefaultRecord();
    SetFileName(record, Fixture(L"at_limit.wav"));
    Open(record);

    // The choice is queued before the click because the file dialog opens and closes within Click.
    modals.QueueFileChoice(Fixture(L"five_seconds.wav"));
    Click(kBrowse);
    EXPECT_EQ(modals.FileDialogsSeen(), 1);
    EXPECT_EQ(modals.FirstFileType(), L"Wave files (*.wav)") << "the data provider's filter";
    EXPECT_EQ(host.Text(kClickFile), Fixture(L"five_seconds.wav"));
    EXPECT_TRUE(SamePersistedFields(host.Record(), record));
    EXPECT_TRUE(modals.TakeMessageBoxes().empty());
    EXPECT_TRUE(Delivered().empty());

    // The waiting path reaches the record with the next store.
    Click(kInternal);
    const auto notifications = Delivered();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_STREQ(notifications[0].record.ClickFileName, Fixture(L"five_seconds.wav").c_str());
}

// Runs through three outcomes on one page: an accepted file is stored and announced, a refused one
// switches the buttons to Internal while the record keeps the last good name, and a cancelled
// dialog leaves things as the refusal left them.
TEST_F(SettingsPageTest, BrowsingUnderExternalChecksAndStoresTheFile)
{
    CadenzSettings record = DefaultRecord();
    record.Mode = 1;
    SetFileName(record, Fixture(L"at_limit.wav"));
    Open(record);

    modals.QueueFileChoice(Fixture(L"five_seconds.wav"));
    Click(kBrowse);
    auto notifications = Delivered();
    ASSERT_EQ(notifications.size(), 1u);
    ExpectFromPage(notifications);
    EXPECT_EQ(notifications[0].record.Mode, 1);
    EXPECT_STREQ(notifications[0].record.ClickFileName, Fixture(L"five_seconds.wav").c_str());

    modals.QueueFileChoice(Fixture(L"six_seconds.wav"));
    Click(kBrowse);
    const auto boxes = modals.TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kTooLong);
    EXPECT_EQ(Checked(Control(kInternal)), BST_CHECKED);
    EXPECT_STREQ(host.Record().ClickFileName, Fixture(L"five_seconds.wav").c_str());
    EXPECT_TRUE(Delivered().empty());

    // Cancelling changes nothing at all.
    const CadenzSettings before = host.Record();
    // The edit field is compared separately from the record because the two can differ, as after
    // browsing under Internal.
    const std::wstring shown = host.Text(kClickFile);
    // No choice is queued this time, so the dialog ends without a file. The count of 3 shows that
    // it did open.
    Click(kBrowse);
    EXPECT_EQ(modals.FileDialogsSeen(), 3);
    EXPECT_TRUE(SamePersistedFields(host.Record(), before));
    EXPECT_EQ(host.Text(kClickFile), shown);
    EXPECT_TRUE(Delivered().empty());
}

// The record holds 255 units before its terminating zero: a longer path is
// refused instead of being cut into the name of another file.
TEST_F(SettingsPageTest, BrowsingRefusesAPathTheRecordCannotHold)
{
    // A directory whose name brings the file's full path to 255 units.
    const std::wstring base = FixtureDir() + L"\\";
    const std::wstring fileName = L"\\f.wav";
    // Guards the unsigned subtraction below, which would wrap if the fixture folder's own path
    // were too long. With a base of 40 units and the 6 of the file name, 209 letters are added and
    // the total is 255.
    ASSERT_LT(base.size() + fileName.size() + 1, 255u);
    const std::wstring directory = base + std::wstring(255 - base.size() - fileName.size(), L'd');
    CreateDirectoryW(directory.c_str(), nullptr);
    const std::wstring longest = directory + fileName;
    ASSERT_EQ(longest.size(), 255u);
    ASSERT_TRUE(WriteWaveFile(longest, 1, 8000, 8000));
    // One more letter in the directory name makes the full path 256 units, the first length that
    // leaves no room for the terminating zero.
    const std::wstring directory2 = directory + L"e";
    CreateDirectoryW(directory2.c_str(), nullptr);
    const std::wstring tooLong = directory2 + fileName;
    ASSERT_EQ(tooLong.size(), 256u);
    ASSERT_TRUE(WriteWaveFile(tooLong, 1, 8000, 8000));

    CadenzSettings record = DefaultRecord();
    record.Mode = 1;
    SetFileName(record, Fixture(L"five_seconds.wav"));
    Open(record);

    // The long path goes first, so the record must still hold the original name. Unlike a file
    // that fails the audio check, it changes neither the radio buttons nor the edit field.
    modals.QueueFileChoice(tooLong);
    Click(kBrowse);
    const auto boxes = modals.TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kPathTooLong);
    EXPECT_EQ(boxes[0].caption, PageHost::kTitle);
    EXPECT_EQ(host.Text(kClickFile), Fixture(L"five_seconds.wav"));
    EXPECT_STREQ(host.Record().ClickFileName, Fixture(L"five_seconds.wav").c_str());
    EXPECT_EQ(Checked(Control(kExternal)), BST_CHECKED);
    EXPECT_TRUE(Delivered().empty());

    // The same page then accepts 255 units, which fill the field up to its last unit, the
    // terminating zero.
    modals.QueueFileChoice(longest);
    Click(kBrowse);
    EXPECT_TRUE(modals.TakeMessageBoxes().empty());
    const auto notifications = Delivered();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(std::wstring(notifications[0].record.ClickFileName), longest);
}

// Fills all 256 units so that the field has no terminating zero. The page has to show 255 letters,
// the most a terminated name can hold, and a read past the field would give more.
TEST_F(SettingsPageTest, AnUnterminatedFileNameIsReadNoFurtherThanItsField)
{
    CadenzSettings record = DefaultRecord();
    std::wmemset(record.ClickFileName, L'x', 256);
    record.ClickVolume = 0.25;  // the bytes right after the field
    Open(record);
    EXPECT_EQ(host.Text(kClickFile), std::wstring(255, L'x'));

    Click(kInternal);
    const auto notifications = Delivered();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(std::wstring(notifications[0].record.ClickFileName), std::wstring(255, L'x'));
    // The volume lies directly behind the name, so this also shows that storing the name did not
    // spill over into it.
    EXPECT_EQ(notifications[0].record.ClickVolume, 0.25);
}

// A failed creation leaves the record with the caller, which still has to free it.
TEST(CreateSettingsWindow, GivesNullWhenThePageCannotBeCreated)
{
    HostLibrary library;
    auto copy = library.Get<CopySettingsFn>("CopySettings");
    CadenzSettings* record = nullptr;
    const CadenzSettings initial = DefaultRecord();
    ASSERT_TRUE(copy(&record, &initial));
    auto create = library.Get<CreateSettingsWindowFn>("CreateSettingsWindow");
    EXPECT_EQ(create(nullptr, record), nullptr) << "a child page needs a parent";
    library.Get<FreeFn>("Free")(record);
}

// The page is destroyed while it is being created, by a hook of the host's:
// creation gives null (Wine's dialog manager would hand back the dead
// handle), and the host goes on to open a page as usual.
HWND g_destroyUnder = nullptr;  // the host window whose page the hooks destroy
UINT g_destroyOn = 0;           // the message to the page or a control of it

// Climbs from the window that got the message to the one whose parent is the host, which is the
// page: WM_INITDIALOG reaches the page itself, while a slider's message takes one step up first.
// Setting g_destroyUnder to null is the sign by which the test knows that the page was found.
void DestroyPageOf(HWND window, UINT message)
{
    if (message != g_destroyOn)
        return;
    for (HWND w = window; w != nullptr; w = GetParent(w)) {
        if (GetParent(w) == g_destroyUnder) {
            g_destroyUnder = nullptr;
            DestroyWindow(w);
            return;
        }
    }
}

// Runs before the window procedure gets the message, so the page is destroyed ahead of its own
// handling.
LRESULT CALLBACK BeforeEachMessage(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        DestroyPageOf(sent->hwnd, sent->message);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Runs after the window procedure has returned. It needs a function of its own because lParam
// points to a CWPRETSTRUCT, which is laid out differently from the CWPSTRUCT of the other hook.
LRESULT CALLBACK AfterEachMessage(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        DestroyPageOf(sent->hwnd, sent->message);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

struct DestroyDuringCreation {
    const char* what;
    // WH_CALLWNDPROC or WH_CALLWNDPROCRET; the test picks the matching procedure and treats any
    // value but the first as the second.
    int hook;
    UINT message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Failures then show the case's name instead of the bytes of the struct.
void PrintTo(const DestroyDuringCreation& c, std::ostream* out)
{
    *out << c.what;
}

class PageDestroyedDuringCreation : public testing::TestWithParam<DestroyDuringCreation> {};

TEST_P(PageDestroyedDuringCreation, GivesNull)
{
    const DestroyDuringCreation& c = GetParam();
    PageHost host;
    auto copy = host.Library().Get<CopySettingsFn>("CopySettings");
    auto create = host.Library().Get<CreateSettingsWindowFn>("CreateSettingsWindow");
    CadenzSettings* record = nullptr;
    const CadenzSettings initial = DefaultRecord();
    ASSERT_TRUE(copy(&record, &initial));

    // Both globals must be in place before the hook is installed, since it may run for the first
    // message sent afterwards.
    g_destroyUnder = host.Window();
    g_destroyOn = c.message;
    const HHOOK hook = SetWindowsHookExW(
        c.hook, c.hook == WH_CALLWNDPROC ? &BeforeEachMessage : &AfterEachMessage, nullptr,
        GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    // The hook is in place for this one call and removed before the checks, so a failed check
    // cannot leave it active for later tests.
    const CadenzWindow page = create(reinterpret_cast<CadenzWindow>(host.Window()), record);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(g_destroyUnder, nullptr) << "the hook never saw the page";
    EXPECT_EQ(page, nullptr);
    // Null alone would not show that the page is gone; the host must also have no child left.
    EXPECT_EQ(GetWindow(host.Window(), GW_CHILD), nullptr);
    host.Pump();
    host.Library().Get<FreeFn>("Free")(record);

    // Opens a page on the same host to show that the aborted creation left nothing behind that
    // prevents the next one.
    ASSERT_TRUE(host.Open(DefaultRecord()));
    EXPECT_EQ(GetParent(host.Page()), host.Window());
    host.Close();
}

// The three moments are before the page handles WM_INITDIALOG, after it has returned from it, and
// in between, at the first minimum range sent to a slider.
INSTANTIATE_TEST_SUITE_P(
    Hooks, PageDestroyedDuringCreation,
    testing::Values(
        DestroyDuringCreation{"BeforeInitDialog", WH_CALLWNDPROC, WM_INITDIALOG},
        DestroyDuringCreation{"AfterInitDialog", WH_CALLWNDPROCRET, WM_INITDIALOG},
        DestroyDuringCreation{"WhileSettingUpTheSliders", WH_CALLWNDPROC, TBM_SETRANGEMIN}),
    [](const testing::TestParamInfo<DestroyDuringCreation>& info) {
        // The name becomes the end of the test's name, as in GivesNull/AfterInitDialog, so each
        // must be unique and made of letters, digits or underscores.
        return std::string(info.param.what);
    });

}  // namespace
