// Compile-time checks of the boundary records' byte layouts on each build.
#pragma once

#include <cstddef>

#include "cadenz/cadenz.h"

#if defined(_WIN32) && !defined(_WIN64)
// The file name is stored in two-byte units, so this size also fixes how many fit in the 512 bytes
// before ClickVolume.
static_assert(sizeof(CadenzChar) == 2);
static_assert(offsetof(CadenzSettings, ClickFileName) == 0);
static_assert(offsetof(CadenzSettings, ClickVolume) == 512);
static_assert(offsetof(CadenzSettings, Mode) == 520);
static_assert(offsetof(CadenzSettings, Preset) == 524);
static_assert(offsetof(CadenzSettings, PresetUse) == 528);
static_assert(offsetof(CadenzSettings, Quality) == 536);
// Offsets up to this field are the same in both branches; those after it differ.
static_assert(offsetof(CadenzSettings, FreqModulation) == 544);
static_assert(offsetof(CadenzSettings, Effect) == 548);
static_assert(offsetof(CadenzSettings, NotStereo) == 552);
static_assert(offsetof(CadenzSettings, StreamCallBack) == 556);
static_assert(offsetof(CadenzSettings, StreamCallBackData) == 560);
// A multiple of 8, so records placed in an array keep the eight-byte alignment of the first.
static_assert(sizeof(CadenzSettings) == 568);

static_assert(offsetof(CadenzBufferDescriptor, m_bReserved) == 0);
// The flag is one byte; the three bytes after it are padding that brings the list to a four-byte
// boundary.
static_assert(offsetof(CadenzBufferDescriptor, m_Channels) == 4);
static_assert(offsetof(CadenzBufferDescriptor, m_Channels.first) == 4);
static_assert(offsetof(CadenzBufferDescriptor, m_Channels.last) == 8);
// Three four-byte pointers fill offsets 4 to 15, which puts m_nFrames at 16.
static_assert(offsetof(CadenzBufferDescriptor, m_Channels.end) == 12);
static_assert(offsetof(CadenzBufferDescriptor, m_nFrames) == 16);
static_assert(offsetof(CadenzBufferDescriptor, m_nFramesDone) == 20);
static_assert(offsetof(CadenzBufferDescriptor, m_nReserved) == 24);
static_assert(sizeof(CadenzBufferDescriptor) == 28);

static_assert(offsetof(CadenzPlugInInfo, cbSize) == 0);
// The two string pointers lie 4 bytes apart here and 8 apart in the 64-bit branch, though both
// start at 8.
static_assert(offsetof(CadenzPlugInInfo, pszName) == 8);
static_assert(offsetof(CadenzPlugInInfo, pszVendor) == 12);
static_assert(offsetof(CadenzPlugInInfo, dwVersion) == 16);
static_assert(offsetof(CadenzPlugInInfo, dwKind) == 20);
static_assert(sizeof(CadenzPlugInInfo) == 24);
#elif defined(__x86_64__) || defined(__aarch64__)
// Worth checking here because wchar_t has four bytes on Linux and macOS, so it could not serve as
// this type there.
static_assert(sizeof(CadenzChar) == 2);
static_assert(offsetof(CadenzSettings, ClickFileName) == 0);
static_assert(offsetof(CadenzSettings, ClickVolume) == 512);
static_assert(offsetof(CadenzSettings, Mode) == 520);
static_assert(offsetof(CadenzSettings, Preset) == 524);
static_assert(offsetof(CadenzSettings, PresetUse) == 528);
static_assert(offsetof(CadenzSettings, Quality) == 536);
static_assert(offsetof(CadenzSettings, FreqModulation) == 544);
// Four bytes later than on 32-bit Windows. The gap then widens: NotStereo moves by 8,
// StreamCallBack by 12 and StreamCallBackData by 16, so the two layouts cannot be exchanged as raw
// bytes.
static_assert(offsetof(CadenzSettings, Effect) == 552);
static_assert(offsetof(CadenzSettings, NotStereo) == 560);
static_assert(offsetof(CadenzSettings, StreamCallBack) == 568);
static_assert(offsetof(CadenzSettings, StreamCallBackData) == 576);
static_assert(sizeof(CadenzSettings) == 584);

static_assert(offsetof(CadenzBufferDescriptor, m_bReserved) == 0);
// Seven bytes of padding follow the flag, since the pointers need eight-byte alignment.
static_assert(offsetof(CadenzBufferDescriptor, m_Channels.first) == 8);
static_assert(offsetof(CadenzBufferDescriptor, m_Channels.last) == 16);
static_assert(offsetof(CadenzBufferDescriptor, m_Channels.end) == 24);
static_assert(offsetof(CadenzBufferDescriptor, m_nFrames) == 32);
static_assert(offsetof(CadenzBufferDescriptor, m_nFramesDone) == 36);
static_assert(offsetof(CadenzBufferDescriptor, m_nReserved) == 40);
// The last field ends at 44, and pointer alignment rounds the size up to 48.
static_assert(sizeof(CadenzBufferDescriptor) == 48);

static_assert(offsetof(CadenzPlugInInfo, cbSize) == 0);
static_assert(offsetof(CadenzPlugInInfo, pszName) == 8);
static_assert(offsetof(CadenzPlugInInfo, pszVendor) == 16);
static_assert(offsetof(CadenzPlugInInfo, dwVersion) == 24);
static_assert(offsetof(CadenzPlugInInfo, dwKind) == 28);
// Eight more than the 24 of 32-bit Windows, from the two wider pointers.
static_assert(sizeof(CadenzPlugInInfo) == 32);
#else
#error "unsupported target"
#endif

// Stands outside the branches, so the constant has to follow the target: 24 on 32-bit Windows, 32
// on the 64-bit ones.
static_assert(sizeof(CadenzPlugInInfo) == CADENZ_PLUGININFO_SIZE);
// The channel count and rate sit at the same offsets as in QvWaveFormat.
static_assert(offsetof(CadenzStreamInfo, nChannels) == 2);
static_assert(offsetof(CadenzStreamInfo, nSamplesPerSec) == 4);
