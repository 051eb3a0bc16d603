/*
 * Hosts the settings page in a real top-level window and records the commands that reach it. Open
 * has the library copy the settings into m_record and creates the page on that record; Close
 * undoes both. WindowProc saves a copy of the record with each notification, and TakeNotifications
 * hands the saved ones over and empties the list. Posted messages wait until Pump or some other
 * message loop runs, so a test that posts one must pump before it looks at the result.
 */
#include "PageHost.h"

#include <cwchar>
#include <stdexcept>

namespace {
constexpr const wchar_t* kClassName = L"CadenzTestHostWindow";
}

PageHost::PageHost()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &PageHost::WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    RegisterClassW(&windowClass);  // fails harmlessly when already registered
    // The last argument comes back to WindowProc in WM_NCCREATE, which is how the window learns
    // its PageHost.
    m_window = CreateWindowExW(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                               420, 200, nullptr, nullptr, windowClass.hInstance, this);
    if (m_window == nullptr)
        throw std::runtime_error("cannot create the host window (no display?)");
    Pump();
}

PageHost::~PageHost()
{
    Close();
    DestroyWindow(m_window);
    Pump();
}

bool PageHost::Open(const CadenzSettings& initial)
{
    Close();
    auto copySettings = m_library.Get<CopySettingsFn>("CopySettings");
    // The library sets m_record through its address, so Close gives the record back to the
    // library's own Free. If creating the page fails, the record stays until the next Close.
    if (!copySettings(&m_record, &initial))
        return false;
    auto create = m_library.Get<CreateSettingsWindowFn>("CreateSettingsWindow");
    m_page = reinterpret_cast<HWND>(create(reinterpret_cast<CadenzWindow>(m_window), m_record));
    if (m_page == nullptr)
        return false;
    ShowWindow(m_page, SW_SHOW);
    UpdateWindow(m_page);
    Pump();
    // Drops what the page sent while it was opening, so tests see only what their own actions
    // cause.
    TakeNotifications();
    return true;
}

void PageHost::Close()
{
    // The page goes before the record it was created with, and the pump between them lets late
    // messages run while the record still exists.
    if (m_page != nullptr) {
        DestroyWindow(m_page);
        m_page = nullptr;
        Pump();
    }
    if (m_record != nullptr) {
        m_library.Get<FreeFn>("Free")(m_record);
        m_record = nullptr;
    }
    // Cleared last, since the pump above can still add notifications.
    m_notifications.clear();
}

void PageHost::Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::vector<Notification> PageHost::TakeNotifications()
{
    std::vector<Notification> taken;
    taken.swap(m_notifications);
    return taken;
}

std::wstring PageHost::Text(int id) const
{
    wchar_t text[1024] = L"";
    GetDlgItemTextW(m_page, id, text, 1024);
    return text;
}

LRESULT CALLBACK PageHost::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // Messages that arrive before this find a null host and get default handling. WM_NCCREATE
        // itself also goes on to DefWindowProcW, whose result lets the creation proceed.
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* host = reinterpret_cast<PageHost*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (host != nullptr && message == WM_COMMAND) {
        // Command id 0 counts as a notification from the page. Copying the record freezes the
        // settings as they were at that moment, whatever the page changes later.
        if (LOWORD(wParam) == 0 && host->m_record != nullptr)
            host->m_notifications.push_back({wParam, lParam, *host->m_record});
        else
            ++host->m_otherCommands;
        return 0;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

CadenzSettings DefaultRecord()
{
    // The braces zero the fields that are not set below.
    CadenzSettings record{};
    record.ClickVolume = 1.0;
    record.Mode = 0;
    record.Preset = 3;
    record.PresetUse = 3;
    record.Quality = 1.5;
    record.FreqModulation = 1;
    return record;
}
