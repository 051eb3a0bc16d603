// The library's entry point: the application object starts with the
// process attach; nothing of the module's own runs at detach.
#include <windows.h>

#include "ui/win32/WinApp.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        return TheApp().InitInstance();
    return TRUE;
}
