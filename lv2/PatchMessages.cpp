/*
 * Translates between LV2 patch messages and the click file parameter. Reading reduces a message to
 * a small request without copying its text; writing appends events to a sequence that the caller
 * has already opened in the forge.
 */
#include "lv2/PatchMessages.h"

#include <lv2/atom/util.h>

#include <cstring>

namespace cadenz::lv2 {

PatchRequest ReadPatchRequest(const CUris& uris, const LV2_Atom& message)
{
    PatchRequest request;
    if (message.type != uris.atomObject)
        return request;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&message);
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    // Properties that the message lacks leave their pointers null; the final 0 ends the list of
    // queries.
    lv2_atom_object_get(object, uris.patchProperty, &property, uris.patchValue, &value, 0);
    // A property that is not a URID gives 0, which LV2 reserves for no URID. A Get with such a
    // property is therefore ignored and not taken as a request for everything.
    const LV2_URID about = property != nullptr && property->type == uris.atomUrid
                               ? reinterpret_cast<const LV2_Atom_URID*>(property)->body
                               : 0;
    const bool aboutFile = about == uris.clickFile;
    if (object->body.otype == uris.patchGet) {
        // A Get without a property asks for every parameter; the file and
        // its problem are told together.
        if (property == nullptr || aboutFile || about == uris.clickProblem)
            request.kind = EPatchRequest::GetClickFile;
    } else if (object->body.otype == uris.patchSet && aboutFile && value != nullptr &&
               value->type == uris.atomPath) {
        const char* text = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
        // The body holds the text and its terminator, possibly padding.
        request.kind = EPatchRequest::SetClickFile;
        // Bounded by the atom's size, so a missing terminator cannot lead past the body: "a.wav"
        // with its terminator has size 6 and gives 5 characters.
        request.path = std::string_view(text, strnlen(text, value->size));
    }
    return request;
}

namespace {

bool WriteSet(LV2_Atom_Forge& forge, const CUris& uris, uint32_t frame, LV2_URID property,
              LV2_URID type, std::string_view text)
{
    LV2_Atom_Forge_Frame object;
    // An event in a sequence is a time stamp followed by its atom, so the order is fixed. Each
    // forge call returns 0 when the buffer is full.
    if (lv2_atom_forge_frame_time(&forge, frame) == 0 ||
        lv2_atom_forge_object(&forge, &object, 0, uris.patchSet) == 0)
        return false;
    const auto size = static_cast<uint32_t>(text.size());
    const bool written = lv2_atom_forge_key(&forge, uris.patchProperty) != 0 &&
                         lv2_atom_forge_urid(&forge, property) != 0 &&
                         lv2_atom_forge_key(&forge, uris.patchValue) != 0 &&
                         (type == uris.atomPath ? lv2_atom_forge_path(&forge, text.data(), size)
                                                : lv2_atom_forge_string(&forge, text.data(), size)) != 0;
    // Popped even after a failed write, as the forge would otherwise keep a pointer to this local
    // frame.
    lv2_atom_forge_pop(&forge, &object);
    return written;
}

}  // namespace

bool WriteClickFile(LV2_Atom_Forge& forge, const CUris& uris, uint32_t frame,
                    std::string_view path, std::string_view problem)
{
    // The problem is tried only if the path fitted, so false can still leave the first message
    // written.
    return WriteSet(forge, uris, frame, uris.clickFile, uris.atomPath, path) &&
           WriteSet(forge, uris, frame, uris.clickProblem, uris.atomString, problem);
}

}  // namespace cadenz::lv2
