// Writes small 16-bit PCM WAVE files for the page's file checks.
#pragma once

#include <cstdint>
#include <string>

// frames of silence at `rate` with `channels` channels; false on failure.
bool WriteWaveFile(const std::wstring& path, uint16_t channels, uint32_t rate, uint32_t frames);
bool WriteTextFile(const std::wstring& path, const char* text);
