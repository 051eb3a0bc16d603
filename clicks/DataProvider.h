// The host's data-provider library: lists the file types it decodes and
// decodes audio files to 16-bit PCM in a format the caller asks for.
// win32: imported from QvDataPr.dll by name. posix: libsndfile and
// libsamplerate.
#pragma once

#include <cstdint>

#include "cadenz/cadenz.h"

// The library that provides the functions defines QV_API before including this.
#ifndef QV_API
#ifdef _WIN32
#define QV_API extern "C" __declspec(dllimport)
#else
#define QV_API extern "C"
#endif
#endif
#ifdef _WIN32
#define QV_CALL __cdecl
#else
#define QV_CALL
#endif

// File information record, 2088 bytes.
struct QvFileInfo {
    uint32_t cbSize;         // 2088, set by the caller
    uint32_t nDurationMs;    // 0 for an empty file
    uint32_t nChannels;
    uint8_t reserved[2076];
};
static_assert(sizeof(QvFileInfo) == 2088);

#pragma pack(push, 1)
// WAVEFORMATEXTENSIBLE, laid out as on Windows.
struct QvWaveFormat {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
    uint16_t wValidBitsPerSample;
    uint32_t dwChannelMask;
    uint8_t SubFormat[16];
};
#pragma pack(pop)
static_assert(sizeof(QvWaveFormat) == 40);

using QvHandle = void*;

QV_API int32_t QV_CALL QvGetSupportedFileExtensions(CadenzChar* buffer, int32_t capacity);
QV_API int32_t QV_CALL QvGetStreamInfo(const CadenzChar* fileName, QvFileInfo* info,
                                       int32_t reserved);
QV_API QvHandle QV_CALL QvOpenFile(const CadenzChar* fileName, const QvWaveFormat* format,
                                   uint32_t* length, int32_t reserved);
QV_API int32_t QV_CALL QvGetFileData(QvHandle file, uint32_t firstFrame, uint32_t frames,
                                     int16_t* buffer, uint32_t bufferBytes);
QV_API int32_t QV_CALL QvCloseFile(QvHandle file);
