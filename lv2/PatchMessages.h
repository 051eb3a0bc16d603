// The patch messages of the click file parameter: a host sets it with
// patch:Set and asks for it with patch:Get; the plug-in answers with patch:Set
// of the file and of the read-only problem parameter.
#pragma once

#include <lv2/atom/forge.h>

#include <cstdint>
#include <string_view>

#include "lv2/Uris.h"

namespace cadenz::lv2 {

enum class EPatchRequest { None, SetClickFile, GetClickFile };

struct PatchRequest {
    EPatchRequest kind = EPatchRequest::None;
    std::string_view path;  // of SetClickFile; points into the message
};

PatchRequest ReadPatchRequest(const CUris& uris, const LV2_Atom& message);

// The click file's path and its problem (empty when it has its sound), as
// two patch:Set messages. False when the port has no room left.
bool WriteClickFile(LV2_Atom_Forge& forge, const CUris& uris, uint32_t frame,
                    std::string_view path, std::string_view problem);

}  // namespace cadenz::lv2
