// Resource ids of the settings page, shared by its dialog script and its
// code (plain macros, so that windres can read them too).
#pragma once

#define IDD_CADENZ_SETTINGS 31800
#define IDC_CLICK_FILE 31805
#define IDC_QUALITY_SLIDER 31806
#define IDC_VOLUME_SLIDER 31809
#define IDC_VOLUME_VALUE 31810
#define IDC_QUALITY_VALUE 31812
#define IDC_INTERNAL 31818
#define IDC_EXTERNAL 31819
#define IDC_SOUND_LIST 31820
#define IDC_BROWSE 31821
#define IDC_FREQ_MODULATION 31822
#define IDC_QUALITY_CAPTION 31823
#define IDC_VOLUME_CAPTION 31824
#define IDC_CLICK_GROUP 31825
#define IDI_BROWSE_FOLDER 31826
