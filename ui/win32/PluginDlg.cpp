/*
 * Values travel in two hops: DoDataExchange moves them between controls and members,
 * ExchangeSettings between members and the host's record. A user action normally runs controls to
 * members to record, and the store ends by notifying the host. Loading runs the other way:
 * SetSettings fills the members and OnInitDialog shows them. The label texts are derived from the
 * slider positions, so UpdateLabels belongs between reading the controls and showing the members
 * again. The record must be bound before the user can reach a control.
 */
#include "ui/win32/PluginDlg.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <array>
#include <cwchar>

#include "clicks/DataProvider.h"
#include "core/SettingsSchema.h"
#include "platform/ModuleResources.h"
#include "resources/ResourceIds.h"
#include "ui/SettingsLabels.h"
#include "ui/win32/FileDialog.h"
#include "ui/win32/PluginDlgIds.h"
#include "ui/win32/ResourceModule.h"

namespace {
constexpr WORD kSettingsChanged = 0x400;
// Inclusive limit: 5100 ms is accepted, 5101 ms is refused.
constexpr uint32_t kLongestClickMs = 5100;
constexpr int kFilterCapacity = 1024;

// Widens unit by unit without decoding, so the text has to be ASCII.
std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}
}

CPluginDlg::CPluginDlg(HWND parent) : CDialog(IDD, parent) {}

// Changes only the members; the controls follow at the next UpdateData(false), which OnInitDialog
// runs when the record is bound before Create.
void CPluginDlg::SetSettings(CadenzSettings* settings)
{
    m_pSettings = settings;
    ExchangeSettings(false);
}

void CPluginDlg::DoDataExchange(CDataExchange* pDX)
{
    // Wrappers are bound ahead of the values, in both directions. The sound list has none and is
    // reached by its id.
    DDX_Control(pDX, IDC_CLICK_FILE, m_editFile);
    DDX_Control(pDX, IDC_CLICK_GROUP, m_groupClick);
    DDX_Control(pDX, IDC_VOLUME_CAPTION, m_staticVolumeCaption);
    DDX_Control(pDX, IDC_QUALITY_VALUE, m_staticQualityValue);
    DDX_Control(pDX, IDC_VOLUME_VALUE, m_staticVolumeValue);
    DDX_Control(pDX, IDC_BROWSE, m_btnBrowse);
    DDX_Control(pDX, IDC_QUALITY_CAPTION, m_staticQualityCaption);
    DDX_Control(pDX, IDC_FREQ_MODULATION, m_checkFreqModulation);
    DDX_Control(pDX, IDC_INTERNAL, m_radioInternal);
    DDX_Control(pDX, IDC_EXTERNAL, m_radioExternal);
    DDX_Control(pDX, IDC_VOLUME_SLIDER, m_sliderVolume);
    DDX_Control(pDX, IDC_QUALITY_SLIDER, m_sliderQuality);
    DDX_Slider(pDX, IDC_QUALITY_SLIDER, m_nQualityPos);
    DDX_Text(pDX, IDC_VOLUME_VALUE, m_strVolumeLabel);
    DDX_Slider(pDX, IDC_VOLUME_SLIDER, m_nVolumePos);
    // The group starts at the internal button, so 0 means internal and 1 external, the same
    // numbers Mode holds.
    DDX_Radio(pDX, IDC_INTERNAL, m_nClickSource);
    DDX_Text(pDX, IDC_CLICK_FILE, m_strClickFile);
    DDX_CBIndex(pDX, IDC_SOUND_LIST, m_nSoundIndex);
    DDX_Check(pDX, IDC_FREQ_MODULATION, m_nFreqModCheck);
    DDX_Text(pDX, IDC_QUALITY_VALUE, m_strQualityLabel);
}

BOOL CPluginDlg::OnInitDialog()
{
    // The base call runs the first exchange, which binds the wrappers; the sliders and the button
    // below can't be used before it.
    CDialog::OnInitDialog();

    // That first exchange met trackbars with their default range of 0 to 100, where a volume
    // position of 150 ends up at 100. Hence the range is widened first and the position set again.
    m_sliderVolume.SetRange(0, 200, true);
    m_sliderVolume.SetPos(m_nVolumePos);
    m_sliderQuality.SetRange(100, 200, true);
    m_sliderQuality.SetPos(m_nQualityPos);

    // LoadIcon returns a shared icon, so nothing here has to destroy it.
    m_btnBrowse.SetIcon(::LoadIconW(ResourceModule(), MAKEINTRESOURCEW(IDI_BROWSE_FOLDER)));

    m_nClickSource = 0;
    if (m_pSettings != nullptr) {
        m_nClickSource = m_pSettings->Mode;
        m_strClickFile = ClickFileNameOf(*m_pSettings);
    }
    if (m_pSettings != nullptr)
        m_nSoundIndex = m_pSettings->Preset;
    // The box opens checked whatever the record says; the next store
    // writes its state.
    m_nFreqModCheck = 1;

    // In bank order, so that a list position is a sound index.
    const CComboBox soundList(GetDlgItem(IDC_SOUND_LIST));
    for (int i = 0; i < CADENZ_SOUND_COUNT; ++i)
        soundList.AddString(LoadModuleString(CADENZ_ID_FIRST_SOUND + i));

    // The second exchange is needed because the sound list was still empty during the first and
    // could not take a selection. The labels come first, since the exchange also writes their
    // strings.
    UpdateLabels();
    UpdateData(false);
    return TRUE;
}

// Works on members and record only, never on controls: a caller that stores must have run
// UpdateData(true) before.
void CPluginDlg::ExchangeSettings(bool bStore)
{
    CadenzSettings& settings = *m_pSettings;
    if (bStore) {
        settings.ClickVolume = SliderValue(m_nVolumePos);
        settings.Quality = SliderValue(m_nQualityPos);
        settings.Mode = m_nClickSource;
        settings.Preset = m_nSoundIndex;
        settings.PresetUse = m_nSoundIndex;
        settings.FreqModulation = m_nFreqModCheck;
        SetClickFileName(settings, m_strClickFile);
        // Comes last, when the record is complete. Loading does not notify, so binding a record
        // causes no change message.
        NotifyHost();
    } else {
        m_nVolumePos = SliderPosition(settings.ClickVolume);
        m_nQualityPos = SliderPosition(settings.Quality);
        m_nClickSource = settings.Mode;
        m_nSoundIndex = settings.Preset;
        m_nFreqModCheck = settings.FreqModulation;
        m_strClickFile = ClickFileNameOf(settings);
    }
}

// Uses the members' slider positions, not the record, so the labels can follow a drag that has not
// been stored yet.
void CPluginDlg::UpdateLabels()
{
    m_strVolumeLabel = Widen(VolumeLabelText(m_nVolumePos));
    m_strQualityLabel = Widen(QualityLabelText(m_nQualityPos));
    m_staticVolumeValue.SetWindowText(m_strVolumeLabel);
    m_staticQualityValue.SetWindowText(m_strQualityLabel);
}

void CPluginDlg::NotifyHost() const
{
    // Posted, so the host reads the record after the handler has returned.
    ::PostMessageW(GetParent(), WM_COMMAND, MAKEWPARAM(0, kSettingsChanged),
                   reinterpret_cast<LPARAM>(m_hWnd));
}

// The first failing check picks the message: a file of 6000 ms with six channels is reported as
// too long, not for its channels.
bool CPluginDlg::ValidateClickFile(std::wstring fileName)
{
    QvFileInfo info{};
    info.cbSize = sizeof(QvFileInfo);
    UINT message = 0;
    if (QvGetStreamInfo(fileName.c_str(), &info, 0) == 0)
        message = CADENZ_IDS_CANNOT_OPEN_CHECK;
    else if (info.nDurationMs == 0)
        message = CADENZ_IDS_FILE_EMPTY;
    else if (info.nDurationMs > kLongestClickMs)
        message = CADENZ_IDS_FILE_TOO_LONG;
    else if (info.nChannels != 1 && info.nChannels != 2)
        message = CADENZ_IDS_NOT_MONO_OR_STEREO;
    else
        return true;

    ShowRefusal(message);
    // Setting a check from code does not clear the other button of the group as a click does, so
    // both are set.
    m_radioExternal.SetCheck(BST_UNCHECKED);
    m_radioInternal.SetCheck(BST_CHECKED);
    return false;
}

void CPluginDlg::ShowRefusal(UINT messageId) const
{
    MessageBox(LoadModuleString(messageId), WindowTextOf(GetParent()), MB_OK);
}

bool CPluginDlg::OnCommand(WORD id, WORD code, HWND)
{
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_BROWSE:
            OnBnClickedBrowse();
            return true;
        case IDC_EXTERNAL:
            OnBnClickedExternal();
            return true;
        case IDC_INTERNAL:
            OnBnClickedInternal();
            return true;
        case IDC_FREQ_MODULATION:
            OnSettingChanged();
            return true;
        default:
            return false;
        }
    }
    // Notification codes are only unique within a control class: CBN_SELCHANGE and BN_PAINT are
    // both 1. The id has to be tested too.
    if (code == CBN_SELCHANGE && id == IDC_SOUND_LIST) {
        OnSettingChanged();
        return true;
    }
    return false;
}

// Both sliders arrive here. The handler ignores which one moved and rereads all controls; the
// release after a drag comes with another code and so stores the final position.
bool CPluginDlg::OnHScroll(UINT code, UINT position, HWND scrollBar)
{
    CDialog::OnHScroll(code, position, scrollBar);
    UpdateData(true);
    // The read above also fetched the old label texts into the members; without this step the next
    // line would show them again.
    UpdateLabels();
    UpdateData(false);
    // While the thumb is dragged only the labels follow.
    if (code != SB_THUMBTRACK)
        ExchangeSettings(true);
    return true;
}

void CPluginDlg::OnSettingChanged()
{
    UpdateData(true);
    ExchangeSettings(true);
}

void CPluginDlg::OnBnClickedInternal()
{
    m_pSettings->Mode = 0;
    UpdateData(true);
    UpdateLabels();
    UpdateData(false);
    ExchangeSettings(true);
}

void CPluginDlg::OnBnClickedExternal()
{
    m_pSettings->Mode = 1;
    // Fetches the name now in the edit control, so that the check below is made on what the user
    // sees.
    UpdateData(true);
    if (!ValidateClickFile(m_strClickFile))
        return;
    UpdateLabels();
    UpdateData(false);
    ExchangeSettings(true);
}

void CPluginDlg::OnBnClickedBrowse()
{
    std::array<CadenzChar, kFilterCapacity> filter{};
    QvGetSupportedFileExtensions(filter.data(), kFilterCapacity);
    // The buffer is read as a C string next, so it must end in a null even when the call filled
    // it.
    filter.back() = L'\0';

    CFileDialog dialog(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.data(), *this);
    if (dialog.DoModal() != IDOK)
        return;
    const std::wstring path = dialog.GetPathName();
    // The record has room for no more; a cut path would name another file.
    if (path.size() > kFileNameUnits) {
        ShowRefusal(CADENZ_IDS_PATH_TOO_LONG);
        return;
    }
    m_strClickFile = path;
    UpdateData(false);

    // With the internal source selected the path is only shown and kept in the member; it reaches
    // the record with the next store.
    if (m_radioExternal.GetCheck() == BST_CHECKED && ValidateClickFile(m_strClickFile)) {
        SetClickFileName(*m_pSettings, m_strClickFile);
        ExchangeSettings(true);
    }
}

// The page must therefore be created with new. DialogProc touches no member after this call.
void CPluginDlg::OnDetached()
{
    delete this;
}
