/*
 * Finds an already loaded module without adding a reference to it.
 */
#include "ui/win32/ResourceModule.h"

HINSTANCE ResourceModule()
{
    return ::GetModuleHandleW(L"cadenz.dll");
}
