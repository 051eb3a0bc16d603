/*
 * Splits a type string at its spaces and hands each word's type to the visitor, together with the
 * name and slot at the same index. TypeOfWord compares whole words, so "UINT" is never taken for
 * "INT".
 */
#include "presets/TypeWalk.h"

#include <array>

EValueType TypeOfWord(WideView word)
{
    struct Word {
        const CadenzChar* text;
        EValueType type;
    };
    static constexpr std::array<Word, 7> kWords{{
        {CADENZ_TEXT("UINT"), EValueType::Uint},
        {CADENZ_TEXT("DWORD"), EValueType::Dword},
        {CADENZ_TEXT("INT"), EValueType::Int},
        {CADENZ_TEXT("FLOAT"), EValueType::Float},
        {CADENZ_TEXT("DOUBLE"), EValueType::Double},
        {CADENZ_TEXT("STRING"), EValueType::String},
        {CADENZ_TEXT("LSS"), EValueType::Lss},
    }};
    for (const Word& w : kWords) {
        if (EqualNoCase(word, w.text))
            return w.type;
    }
    return EValueType::Unknown;
}

void WalkTypeString(const CadenzChar* typeString, std::span<const CadenzChar* const> names,
                    std::span<const CPresetSlot> slots, const EntryVisitor& visit)
{
    if (typeString == nullptr)
        return;
    WideView text(typeString);
    // A word that crosses the cut is visited in its shortened form.
    if (text.size() > kTypeStringCapacity - 1)
        text = text.substr(0, kTypeStringCapacity - 1);

    size_t start = 0;
    size_t index = 0;
    // An empty entry ends the walk: a leading space, two spaces in a row.
    while (start < text.size() && text[start] != ' ') {
        if (index >= names.size() || index >= slots.size())
            return;
        const size_t space = text.find(' ', start);
        const size_t end = space == WideView::npos ? text.size() : space;
        // For "INT FLOAT" the first pass visits "INT" with index 0 and moves start to 4; the
        // second finds no further space, visits "FLOAT" with index 1 and returns.
        visit(TypeOfWord(text.substr(start, end - start)), TextOf(names[index]), slots[index]);
        ++index;
        if (space == WideView::npos)
            return;
        start = space + 1;
    }
}
