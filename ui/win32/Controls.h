// Wrappers of the standard controls the settings page binds.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "ui/win32/Wnd.h"

class CStatic : public CWnd {};

class CEdit : public CWnd {};

class CButton : public CWnd {
public:
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) const { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    // The button does not take over the icon: its owner must keep it alive while it is shown and
    // destroy it afterwards.
    void SetIcon(HICON icon) const
    {
        SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    }
};

class CSliderCtrl : public CWnd {
public:
    void SetRange(int minimum, int maximum, bool redraw) const
    {
        // Two messages, since TBM_SETRANGE would squeeze both limits into 16 bits each. Only the
        // second may redraw.
        SendMessage(TBM_SETRANGEMIN, FALSE, minimum);
        SendMessage(TBM_SETRANGEMAX, redraw, maximum);
    }
    int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
    // The trackbar clamps the position into its current range, so set the range first.
    void SetPos(int position) const { SendMessage(TBM_SETPOS, TRUE, position); }
};

class CComboBox : public CWnd {
public:
    using CWnd::CWnd;
    // Returns the new entry's index, or a negative value on failure.
    int AddString(const std::wstring& text) const
    {
        return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
    }
    // -1 when nothing is selected; SetCurSel takes -1 to clear the selection.
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    void SetCurSel(int index) const { SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)); }
};
