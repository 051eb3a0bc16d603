// The application object of the module: installs the conversion of
// run-time faults into structured exceptions.
#pragma once

#include "ui/win32/WinApp.h"

class CPluginApp : public CWinApp {
public:
    CPluginApp() : CWinApp(nullptr) {}
    BOOL InitInstance() override;
};
