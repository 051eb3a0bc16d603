// Reads an extended dialog template (DLGTEMPLATEEX) as stored in a module.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct DialogItem {
    uint32_t id;
    std::wstring className;  // predefined classes by name: "Button", "Edit", ...
    std::wstring text;
    uint32_t style;
    int16_t x, y, cx, cy;
};

struct DialogTemplate {
    uint32_t style;
    int16_t x, y, cx, cy;
    uint16_t pointSize;
    std::wstring typeface;
    std::vector<DialogItem> items;
};

// False when the bytes are not an extended template.
bool ParseDialogTemplate(const uint8_t* data, size_t size, DialogTemplate& out);
