#include "ui/win32/Dialog.h"

#include <commctrl.h>

#include "ui/win32/ResourceModule.h"

HWND CDialog::Create(UINT templateId, HWND parent)
{
    m_templateId = templateId;
    m_parent = parent;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    m_bCreating = true;
    const HWND window = ::CreateDialogParamW(ResourceModule(), MAKEINTRESOURCEW(templateId),
                                             parent, &CDialog::DialogProc,
                                             reinterpret_cast<LPARAM>(this));
    m_bCreating = false;
    // m_hWnd is the window only while the object is bound to it. Wine hands
    // back the handle of a dialog destroyed during WM_INITDIALOG.
    return window != nullptr && window == m_hWnd ? window : nullptr;
}

bool CDialog::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(*this, saveAndValidate);
    DoDataExchange(&dx);
    return true;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(false);
    return TRUE;
}

bool CDialog::OnCommand(WORD, WORD, HWND)
{
    return false;
}

bool CDialog::OnHScroll(UINT, UINT, HWND)
{
    return false;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CDialog*>(lParam);
        ::SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
        dialog->m_hWnd = hWnd;
        return dialog->OnInitDialog();
    }
    auto* dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrW(hWnd, DWLP_USER));
    if (dialog == nullptr)
        return FALSE;
    switch (message) {
    case WM_COMMAND:
        return dialog->OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_HSCROLL:
        return dialog->OnHScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DESTROY:
        // The object may be deleted next: unhook it first, so that the
        // messages still to come (WM_NCDESTROY) find nothing.
        ::SetWindowLongPtrW(hWnd, DWLP_USER, 0);
        dialog->OnDestroy();
        dialog->m_hWnd = nullptr;
        // Inside Create (from WM_INITDIALOG on) the caller still owns the
        // object and deletes it once Create gives null.
        if (!dialog->m_bCreating)
            dialog->OnDetached();
        return TRUE;
    default:
        return FALSE;
    }
}
