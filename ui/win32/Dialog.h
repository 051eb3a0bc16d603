// A modeless dialog created from a template in the module's resources,
// with its messages routed to virtual handlers.
#pragma once

#include <windows.h>

#include "ui/win32/DataExchange.h"
#include "ui/win32/Wnd.h"

class CDialog : public CWnd {
public:
    CDialog(UINT templateId, HWND parent) : m_templateId(templateId), m_parent(parent) {}

    // Creates the window as a child of the parent; null when that fails,
    // also when the window is destroyed before this returns. WM_INITDIALOG
    // reaches OnInitDialog before this returns. The caller owns the object
    // until this returns a window.
    HWND Create(UINT templateId, HWND parent);

    // saveAndValidate: read the controls into the members; otherwise show
    // the members in the controls.
    bool UpdateData(bool saveAndValidate);

protected:
    // Binds the controls and shows the members; returns TRUE to let the
    // system place the focus.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX) = 0;

    // Each returns true when it handled the message; false leaves it to the
    // default dialog processing.
    virtual bool OnCommand(WORD id, WORD code, HWND control);
    virtual bool OnHScroll(UINT code, UINT position, HWND scrollBar);
    // The window is being destroyed; nothing reaches the object after this.
    virtual void OnDestroy() {}
    // Follows OnDestroy, except inside Create, whose caller still owns the
    // object: a page that owns itself deletes itself here.
    virtual void OnDetached() {}

    UINT m_templateId;
    HWND m_parent;

private:
    bool m_bCreating = false;

    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
};
