/*
 * Reads a window's text into a buffer with room for the terminator, then trims it to the length
 * actually copied.
 */
#include "ui/win32/Wnd.h"

std::wstring CWnd::GetWindowText() const
{
    return WindowTextOf(m_hWnd);
}

std::wstring WindowTextOf(HWND hWnd)
{
    const int length = ::GetWindowTextLengthW(hWnd);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(hWnd, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}
