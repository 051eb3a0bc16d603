// The module's application object: constructed when the module is loaded,
// then initialised once from the library's attach notification.
#pragma once

#include <windows.h>

class CWinApp {
public:
    explicit CWinApp(const wchar_t* appName = nullptr) : m_pszAppName(appName) {}
    virtual ~CWinApp() = default;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Runs on the loading thread under the loader lock: nothing here may
    // load libraries or wait. FALSE fails the load.
    virtual BOOL InitInstance() { return TRUE; }

protected:
    const wchar_t* m_pszAppName;
};

// The module's single application object.
CWinApp& TheApp();
