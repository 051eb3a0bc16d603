/*
 * Answers dialogs from within the modal loops that would otherwise block the test. A CBT hook on
 * the current thread passes windows being activated to OnActivate, which records and confirms a
 * message box at once but only starts a timer for a file dialog, leaving the answer to
 * AnswerFileDialog. The static callbacks reach their object through t_current, so the driver must
 * live on the thread that opens the dialogs.
 */
#include "ModalDriver.h"

#include <stdexcept>

namespace {
// Only one driver answers on the test's thread at a time.
thread_local ModalDriver* t_current = nullptr;

// The file name box of the file dialog: a combo box in the explorer
// style, an edit box in older ones.
constexpr int kFileNameCombo = 0x47C;
constexpr int kFileNameEdit = 0x480;
constexpr int kFileTypeList = 0x470;
constexpr UINT_PTR kAnswerTimer = 0xCAD;

// Besides finding the box to fill in, a non-null result is how OnActivate tells a file dialog from
// a message box.
HWND FileNameBox(HWND dialog)
{
    if (HWND combo = GetDlgItem(dialog, kFileNameCombo))
        return combo;
    return GetDlgItem(dialog, kFileNameEdit);
}

std::wstring TextOf(HWND window)
{
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    return text;
}
}

ModalDriver::ModalDriver()
{
    if (t_current != nullptr)
        throw std::logic_error("one modal driver at a time");
    t_current = this;
    m_hook = SetWindowsHookExW(WH_CBT, &ModalDriver::CbtProc, nullptr, GetCurrentThreadId());
    if (m_hook == nullptr)
        throw std::runtime_error("cannot hook the modal windows");
}

ModalDriver::~ModalDriver()
{
    UnhookWindowsHookEx(m_hook);
    t_current = nullptr;
}

std::vector<MessageBoxSeen> ModalDriver::TakeMessageBoxes()
{
    std::vector<MessageBoxSeen> taken;
    taken.swap(m_boxes);
    return taken;
}

LRESULT CALLBACK ModalDriver::CbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && t_current != nullptr)
        t_current->OnActivate(reinterpret_cast<HWND>(wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void ModalDriver::OnActivate(HWND window)
{
    wchar_t className[64] = L"";
    GetClassNameW(window, className, 64);
    if (std::wstring(className) != L"#32770" || GetPropW(window, L"CadenzAnswered") != nullptr)
        return;
    // A window can be activated more than once; the mark keeps it from being counted and answered
    // again.
    SetPropW(window, L"CadenzAnswered", reinterpret_cast<HANDLE>(1));
    if (FileNameBox(window) != nullptr) {
        ++m_fileDialogs;
        // Answer from the dialog's own loop, once it has finished setting
        // itself up.
        SetTimer(window, kAnswerTimer, 1, &ModalDriver::AnswerFileDialog);
        return;
    }
    m_boxes.push_back({TextOf(window), TextOf(GetDlgItem(window, 0xFFFF)),
                       GetWindow(window, GW_OWNER)});
    // Posted, not sent, because the box is still being activated inside the hook; its own loop
    // picks the command up later.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

VOID CALLBACK ModalDriver::AnswerFileDialog(HWND dialog, UINT, UINT_PTR timer, DWORD)
{
    // A window timer repeats until it is killed, so it goes first and the dialog gets one answer.
    KillTimer(dialog, timer);
    ModalDriver* driver = t_current;
    if (driver != nullptr) {
        wchar_t type[512] = L"";
        const HWND types = GetDlgItem(dialog, kFileTypeList);
        // Below 512 characters the entry and its terminator fit the buffer; for a longer one the
        // recorded type is empty.
        if (SendMessageW(types, CB_GETLBTEXTLEN, 0, 0) < 512)
            SendMessageW(types, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(type));
        driver->m_firstFileType = type;
    }
    if (driver == nullptr || driver->m_paths.empty()) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
    }
    // The path has to be in the box before IDOK arrives, as the dialog reads it when it handles
    // that command.
    SetWindowTextW(FileNameBox(dialog), driver->m_paths.front().c_str());
    driver->m_paths.pop_front();
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}
