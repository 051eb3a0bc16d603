/*
 * Moves values between a dialog's controls and its variables, one function per kind of control.
 * The exchange object's m_bSaveAndValidate picks the direction: true reads the control into the
 * variable, false shows the variable in the control. DDX_Control is the exception, binding a
 * wrapper object to its window whatever the direction.
 */
#include "ui/win32/DataExchange.h"

#include <commctrl.h>

#include "ui/win32/Dialog.h"

HWND CDataExchange::Control(int id) const
{
    return m_dialog.GetDlgItem(id);
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    // Exchanges run more than once over a dialog's life, so a wrapper that already has a window is
    // left alone.
    if (control.GetSafeHwnd() == nullptr)
        control.Attach(pDX->Control(id));
}

void DDX_Slider(CDataExchange* pDX, int id, int& value)
{
    const HWND slider = pDX->Control(id);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageW(slider, TBM_GETPOS, 0, 0));
    else
        ::SendMessageW(slider, TBM_SETPOS, TRUE, value);
}

void DDX_Text(CDataExchange* pDX, int id, std::wstring& value)
{
    const HWND control = pDX->Control(id);
    if (pDX->m_bSaveAndValidate)
        value = WindowTextOf(control);
    else
        ::SetWindowTextW(control, value.c_str());
}

// `id` must be the group's first button, as the walk only goes forward. The value is the place
// among the radio buttons: with the third one checked it is 2, with none checked -1.
void DDX_Radio(CDataExchange* pDX, int id, int& value)
{
    HWND button = pDX->Control(id);
    if (pDX->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    // The group runs up to the next control that starts a group; controls
    // in it that are not radio buttons do not count.
    do {
        if (::SendMessageW(button, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
            if (pDX->m_bSaveAndValidate) {
                if (::SendMessageW(button, BM_GETCHECK, 0, 0) != BST_UNCHECKED)
                    value = index;
            } else {
                ::SendMessageW(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            ++index;
        }
        // The style is tested after the step because the first button normally carries WS_GROUP
        // itself and would end the walk at once.
        button = ::GetWindow(button, GW_HWNDNEXT);
    } while (button != nullptr && !(::GetWindowLongW(button, GWL_STYLE) & WS_GROUP));
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& value)
{
    // -1 stands for no selection in both directions.
    const HWND combo = pDX->Control(id);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0));
    else
        ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

void DDX_Check(CDataExchange* pDX, int id, int& value)
{
    const HWND button = pDX->Control(id);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageW(button, BM_GETCHECK, 0, 0));
    else
        ::SendMessageW(button, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}
