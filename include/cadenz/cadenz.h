/*
 * Cadenz plug-in interface: the records that cross the boundary between a
 * host and the module, the stream callback and the thirteen exports.
 *
 * 32-bit Windows: the records have their fixed byte layouts (settings 568
 * bytes, buffer descriptor 28, plug-in information 24); UTF-16 text is
 * wchar_t. 64-bit Linux: same field order, pointers are 8 bytes with natural
 * alignment (settings 584, buffer descriptor 48, plug-in information 32);
 * UTF-16 text is char16_t. Every export uses C linkage and the C calling
 * convention.
 */
#ifndef CADENZ_CADENZ_H
#define CADENZ_CADENZ_H

#include <stdint.h>

#ifdef _WIN32
#include <wchar.h>
typedef wchar_t CadenzChar;
#define CADENZ_CALL __cdecl
#else
#ifdef __cplusplus
typedef char16_t CadenzChar;
#else
#include <uchar.h>
typedef char16_t CadenzChar;
#endif
#define CADENZ_CALL
#endif

#if defined(_WIN32)
#define CADENZ_EXPORT
#else
#define CADENZ_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handles. On Windows these are HKEY, HWND and the host's enXml. */
typedef struct CadenzKeyHandle_* CadenzKey;
typedef struct CadenzWindowHandle_* CadenzWindow;
typedef struct CadenzXmlNode_ CadenzXmlNode;

/* Growable array of channel pointers: first element, one past the last
 * element, one past the end of the storage. */
typedef struct CadenzChannelList {
    float** first;
    float** last;
    float** end;
} CadenzChannelList;

/* One block of non-interleaved 32-bit float channels. */
typedef struct CadenzBufferDescriptor {
    uint8_t m_bReserved;           /* host's; copies carry it */
    CadenzChannelList m_Channels;
    int32_t m_nFrames;
    int32_t m_nFramesDone;
    uint32_t m_nReserved;          /* host's; never read by the module */
} CadenzBufferDescriptor;

/* Returns the number of frames placed into the descriptor's arrays. */
typedef int32_t (CADENZ_CALL* CadenzStreamCallBack)(uintptr_t data,
                                                    CadenzBufferDescriptor* buffer);

/* Settings and stream state of one effect instance. Allocated only by the
 * module; released with Free. */
typedef struct CadenzSettings {
    CadenzChar ClickFileName[256];
    double ClickVolume;
    int32_t Mode;
    int32_t Preset;
    int32_t PresetUse;
    double Quality;
    int32_t FreqModulation;
    void* Effect;
    int32_t NotStereo;
    CadenzStreamCallBack StreamCallBack;
    uintptr_t StreamCallBackData;
} CadenzSettings;

/* The part of WAVEFORMATEX the module reads. */
typedef struct CadenzStreamInfo {
    uint16_t wFormatTag;           /* not read */
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
} CadenzStreamInfo;

typedef struct CadenzPlugInInfo {
    uint32_t cbSize;
    uint32_t dwReserved;
    const CadenzChar* pszName;
    const CadenzChar* pszVendor;
    uint32_t dwVersion;
    uint32_t dwKind;
} CadenzPlugInInfo;

#ifdef _WIN32
#define CADENZ_PLUGININFO_SIZE 24
#else
#define CADENZ_PLUGININFO_SIZE 32
#endif

CADENZ_EXPORT int32_t CADENZ_CALL PlugInInfo(CadenzPlugInInfo* info);
/* Initialize and LoadPreset return 1 with a new record holding the preset,
   or the defaults where the preset or any of its values is absent. On Linux
   they return 0 and store null when the registry store (CadenzRegistryOpen)
   cannot be read: busy beyond its five-second time-out, or damaged. Such a
   failure is never answered with the defaults, which a host would take for
   the preset and could save over it. */
CADENZ_EXPORT int32_t CADENZ_CALL Initialize(const CadenzChar* profilePath,
                                             const CadenzChar* section,
                                             CadenzKey rootKey,
                                             CadenzSettings** settings);
CADENZ_EXPORT int32_t CADENZ_CALL LoadPreset(const CadenzChar* profilePath,
                                             const CadenzChar* section,
                                             CadenzKey rootKey,
                                             CadenzSettings** settings);
CADENZ_EXPORT int32_t CADENZ_CALL InitializeXml(CadenzXmlNode* node,
                                                CadenzSettings** settings);
CADENZ_EXPORT int32_t CADENZ_CALL SavePreset(const CadenzChar* profilePath,
                                             const CadenzChar* section,
                                             CadenzKey rootKey,
                                             CadenzSettings* settings);
CADENZ_EXPORT int32_t CADENZ_CALL SavePresetXml(CadenzXmlNode* node,
                                                CadenzSettings* settings);
CADENZ_EXPORT int32_t CADENZ_CALL CopySettings(CadenzSettings** copy,
                                               const CadenzSettings* settings);
CADENZ_EXPORT void CADENZ_CALL Free(CadenzSettings* settings);
CADENZ_EXPORT CadenzWindow CADENZ_CALL CreateSettingsWindow(CadenzWindow parent,
                                                            CadenzSettings* settings);
CADENZ_EXPORT int32_t CADENZ_CALL SetStreamCallBack(CadenzStreamCallBack callBack,
                                                    uintptr_t data,
                                                    CadenzSettings* settings);
CADENZ_EXPORT int32_t CADENZ_CALL OpenStream(CadenzSettings* settings,
                                             const CadenzStreamInfo* format);
CADENZ_EXPORT int32_t CADENZ_CALL ProcessStream(CadenzBufferDescriptor* buffer,
                                                CadenzSettings* settings);
CADENZ_EXPORT int32_t CADENZ_CALL CloseStream(CadenzSettings* settings);

#ifdef __cplusplus
}
#endif

#endif
