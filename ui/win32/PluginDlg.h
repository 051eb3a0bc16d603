// The settings page: a modeless child dialog over a settings record that
// the host owns. Every change goes straight into the record and is
// announced to the parent window with a posted WM_COMMAND.
#pragma once

#include <windows.h>

#include <string>

#include "cadenz/cadenz.h"
#include "ui/win32/Controls.h"
#include "ui/win32/Dialog.h"

class CPluginDlg : public CDialog {
public:
    enum { IDD = 31800 };

    explicit CPluginDlg(HWND parent);

    // Binds the record (not null) and loads the members from it.
    void SetSettings(CadenzSettings* settings);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    bool OnHScroll(UINT code, UINT position, HWND scrollBar) override;
    void OnDetached() override;

private:
    void ExchangeSettings(bool bStore);
    void UpdateLabels();
    void NotifyHost() const;
    bool ValidateClickFile(std::wstring fileName);
    void ShowRefusal(UINT messageId) const;

    void OnBnClickedBrowse();
    void OnBnClickedExternal();
    void OnBnClickedInternal();
    void OnSettingChanged();

    CadenzSettings* m_pSettings = nullptr;
    CEdit m_editFile;
    CButton m_groupClick;
    CStatic m_staticVolumeCaption;
    CStatic m_staticQualityValue;
    CStatic m_staticVolumeValue;
    CButton m_btnBrowse;
    CStatic m_staticQualityCaption;
    CButton m_checkFreqModulation;
    CButton m_radioInternal;
    CButton m_radioExternal;
    CSliderCtrl m_sliderVolume;
    CSliderCtrl m_sliderQuality;
    int m_nQualityPos = 0;
    std::wstring m_strVolumeLabel;
    int m_nVolumePos = 0;
    int m_nClickSource = -1;
    std::wstring m_strClickFile;
    int m_nSoundIndex = -1;
    int m_nFreqModCheck = 0;
    std::wstring m_strQualityLabel;
};
