#include "platform/MessageBox.h"

#include <windows.h>

void ShowMessage(const CadenzChar* text)
{
    // Owned by the host's active window, so that it is modal to the host.
    MessageBoxW(GetActiveWindow(), text, L"Cadenz", MB_OK | MB_ICONEXCLAMATION);
}
