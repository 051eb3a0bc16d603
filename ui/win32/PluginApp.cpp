/*
 * Fault handlers are installed before the base class decides the load's result.
 */
#include "ui/win32/PluginApp.h"

#include "ui/win32/FaultHandlers.h"

namespace {
CPluginApp theApp;
}

CWinApp& TheApp()
{
    return theApp;
}

BOOL CPluginApp::InitInstance()
{
    InstallFaultHandlers();
    return CWinApp::InitInstance();
}
