// Moves values between a dialog's members and its controls: reading the
// controls when saving, showing the members otherwise.
#pragma once

#include <windows.h>

#include <string>

class CDialog;
class CWnd;

class CDataExchange {
public:
    CDataExchange(const CDialog& dialog, bool saveAndValidate)
        : m_dialog(dialog), m_bSaveAndValidate(saveAndValidate) {}

    HWND Control(int id) const;

    const CDialog& m_dialog;
    const bool m_bSaveAndValidate;
};

// Binds a wrapper to its control once.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
void DDX_Slider(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, std::wstring& value);
// Index of the checked button among the radio buttons of the group that
// starts at id; -1 when none is checked.
void DDX_Radio(CDataExchange* pDX, int id, int& value);
void DDX_CBIndex(CDataExchange* pDX, int id, int& value);
void DDX_Check(CDataExchange* pDX, int id, int& value);
