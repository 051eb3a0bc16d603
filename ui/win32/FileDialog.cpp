#include "ui/win32/FileDialog.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "ui/win32/Wnd.h"

namespace {
// Room for any path the system can return, so that an overlong choice
// comes back to be refused instead of failing inside the dialog.
constexpr size_t kPathCapacity = 32768;
}

CFileDialog::CFileDialog(DWORD flags, const std::wstring& filter, const CWnd& owner)
    : m_flags(flags), m_filter(filter), m_owner(owner.GetSafeHwnd())
{
    std::replace(m_filter.begin(), m_filter.end(), L'|', L'\0');
    m_filter.push_back(L'\0');
}

int CFileDialog::DoModal()
{
    std::vector<wchar_t> path(kPathCapacity, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = m_owner;
    ofn.lpstrFilter = m_filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path.data();
    ofn.nMaxFile = static_cast<DWORD>(path.size());
    ofn.Flags = m_flags | OFN_EXPLORER;
    if (!::GetOpenFileNameW(&ofn))
        return IDCANCEL;
    m_path = path.data();
    return IDOK;
}
