// Looks a host feature up by its URI.
#pragma once

#include <lv2/core/lv2.h>

#include <cstring>

namespace cadenz::lv2 {

// The feature's data, or null when the host does not offer it.
template <class T>
const T* Feature(const LV2_Feature* const* features, const char* uri)
{
    for (; features != nullptr && *features != nullptr; ++features)
        // Some hosts (lv2file) pass features without a URI: skip them.
        if ((*features)->URI != nullptr && std::strcmp((*features)->URI, uri) == 0)
            return static_cast<const T*>((*features)->data);
    return nullptr;
}

}  // namespace cadenz::lv2
