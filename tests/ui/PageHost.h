// A host's top-level window for the settings page: it loads cadenz.dll,
// owns one module-allocated record, creates the page over it and logs
// every notification the page posts, with the record as it stood when the
// notification arrived.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "cadenz/cadenz.h"
#include "support/HostLibrary.h"

struct Notification {
    WPARAM wParam;
    LPARAM lParam;
    CadenzSettings record;  // at arrival
};

class PageHost {
public:
    static constexpr const wchar_t* kTitle = L"Cadenz Test Host";

    PageHost();
    ~PageHost();
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;

    // Copies `initial` into a record of the module's own and opens the page
    // over it, shown. False when the page could not be created.
    bool Open(const CadenzSettings& initial);
    void Close();

    HWND Window() const { return m_window; }
    HWND Page() const { return m_page; }
    HWND Control(int id) const { return GetDlgItem(m_page, id); }
    CadenzSettings& Record() { return *m_record; }
    const HostLibrary& Library() const { return m_library; }

    // Delivers whatever the page has posted.
    void Pump();
    // Notifications that arrived since the last call.
    std::vector<Notification> TakeNotifications();
    // Messages other than notifications that reached the host as WM_COMMAND.
    int OtherCommands() const { return m_otherCommands; }

    std::wstring Text(int id) const;

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    HostLibrary m_library;
    HWND m_window = nullptr;
    HWND m_page = nullptr;
    CadenzSettings* m_record = nullptr;
    std::vector<Notification> m_notifications;
    int m_otherCommands = 0;
};

// A record with every persisted field set, as a preset would leave it.
CadenzSettings DefaultRecord();
