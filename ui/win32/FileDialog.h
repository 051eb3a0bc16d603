// The system's file-open dialog, run modally over an owner window.
#pragma once

#include <windows.h>

#include <string>

class CWnd;

class CFileDialog {
public:
    // filter: description and pattern pairs, each part ended by '|', the
    // whole by a further '|'.
    CFileDialog(DWORD flags, const std::wstring& filter, const CWnd& owner);

    // IDOK when the user chose a file, IDCANCEL otherwise.
    int DoModal();
    std::wstring GetPathName() const { return m_path; }

private:
    DWORD m_flags;
    std::wstring m_filter;
    HWND m_owner;
    std::wstring m_path;
};
