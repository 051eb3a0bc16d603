/*
 * Chooses the sample type an output is written in and words that choice for messages. The table
 * kTypes drives it: ChooseSampleType narrows its rows to those libsndfile accepts for the
 * container, then to those that meet the request, while the describing and dither functions look
 * up single rows by subtype. Row order settles ties, so moving a row changes results.
 * DitherBitsFor and SampleTypeNote take whole libsndfile formats and mask out the sample type
 * themselves; the lookups beneath them expect a bare subtype.
 */
#include "tools/cadenz/audio/SampleType.h"

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace {

struct SampleTypeRow {
    int subtype;
    const char* encoding;  // sox's name for it
    // 0 for types without a fixed sample size: no -b value selects such a row, and
    // DescribeSampleType leaves the size out.
    int bits;              // as -b counts them
    int precision;         // as sox counts them
};

// In sox's order of encodings, each by rising size: the first that is
// precise enough is the nearest.
const SampleTypeRow kTypes[] = {
    {SF_FORMAT_PCM_S8, "signed-integer", 8, 8},
    {SF_FORMAT_PCM_16, "signed-integer", 16, 16},
    {SF_FORMAT_PCM_24, "signed-integer", 24, 24},
    {SF_FORMAT_PCM_32, "signed-integer", 32, 32},
    {SF_FORMAT_PCM_U8, "unsigned-integer", 8, 8},
    {SF_FORMAT_FLOAT, "floating-point", 32, 24},
    {SF_FORMAT_DOUBLE, "floating-point", 64, 53},
    {SF_FORMAT_ALAC_16, "alac", 16, 16},
    {SF_FORMAT_ALAC_20, "alac", 20, 20},
    {SF_FORMAT_ALAC_24, "alac", 24, 24},
    {SF_FORMAT_ALAC_32, "alac", 32, 32},
    {SF_FORMAT_ULAW, "mu-law", 8, 14},
    {SF_FORMAT_ALAW, "a-law", 8, 13},
    {SF_FORMAT_IMA_ADPCM, "ima-adpcm", 4, 16},
    {SF_FORMAT_MS_ADPCM, "ms-adpcm", 4, 16},
    {SF_FORMAT_GSM610, "gsm-full-rate", 0, 16},
    {SF_FORMAT_VORBIS, "vorbis", 0, 16},
    {SF_FORMAT_OPUS, "opus", 0, 16},
    {SF_FORMAT_MPEG_LAYER_III, "mp3", 0, 16},
};

// The names -e takes, with sox's other spelling of mu-law.
const char* const kEncodingNames[] = {"signed-integer", "unsigned-integer", "floating-point",
                                      "mu-law",         "a-law",            "ima-adpcm",
                                      "ms-adpcm",       "gsm-full-rate"};

// Returns a pointer into the static table, so it stays valid and two results can be compared by
// address, as ChooseSampleType does; null for a type without a row.
const SampleTypeRow* RowOf(int subtype)
{
    for (const SampleTypeRow& row : kTypes)
        if (row.subtype == subtype)
            return &row;
    return nullptr;
}

std::string CanonicalEncoding(const std::string& name)
{
    return name == "u-law" ? "mu-law" : name;
}

// Channels and rate are part of the question, since libsndfile may refuse a type for them alone.
bool Holds(int major, int subtype, int channels, int sampleRate)
{
    SF_INFO info{};
    info.format = major | subtype;
    info.channels = channels;
    info.samplerate = sampleRate;
    return sf_format_check(&info) != 0;
}

std::string ContainerName(int major)
{
    SF_FORMAT_INFO info{};
    info.format = major;
    // The query needs no open file, and 0 means success.
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.extension)
        return "this";
    return std::string(".") + info.extension;
}

// A part of the request that was not given matches every row, so an empty request accepts them
// all.
bool Meets(const SampleTypeRow& row, const SampleRequest& request)
{
    return (request.bits == 0 || row.bits == request.bits) &&
           (request.encoding.empty() || row.encoding == CanonicalEncoding(request.encoding));
}

std::string Listed(const std::vector<const SampleTypeRow*>& rows)
{
    std::string text;
    for (const SampleTypeRow* row : rows)
        text += (text.empty() ? "" : ", ") + DescribeSampleType(row->subtype);
    return text;
}

}  // namespace

SampleChoice ChooseSampleType(int major, int inputSubtype, int channels, int sampleRate,
                              const SampleRequest& request)
{
    std::vector<const SampleTypeRow*> held;
    for (const SampleTypeRow& row : kTypes)
        if (Holds(major, row.subtype, channels, sampleRate))
            held.push_back(&row);
    const std::string container = ContainerName(major);
    if (held.empty())
        return {0, "a " + container + " file cannot hold " + std::to_string(channels) +
                       " channels at " + std::to_string(sampleRate) + " Hz"};

    // The input's own type is tried before any ranking, so a type that can be kept is never traded
    // for an earlier row of equal precision.
    const SampleTypeRow* own = RowOf(inputSubtype);
    if (own != nullptr && Meets(*own, request) &&
        std::find(held.begin(), held.end(), own) != held.end())
        return {own->subtype, {}};

    std::vector<const SampleTypeRow*> fit;
    for (const SampleTypeRow* row : held)
        if (Meets(*row, request))
            fit.push_back(row);
    // Reached only when -b or -e was given, since an empty request leaves fit equal to held, which
    // is not empty here.
    if (fit.empty()) {
        std::string asked;
        if (request.bits != 0)
            asked = "-b " + std::to_string(request.bits);
        if (!request.encoding.empty())
            asked += (asked.empty() ? "-e " : " -e ") + request.encoding;
        return {0, asked + ": a " + container + " file holds " + Listed(held)};
    }
    // -b alone keeps the input's encoding where that size has it, else
    // takes the first encoding of that size (8 bits in WAV: unsigned).
    if (request.encoding.empty() && request.bits != 0) {
        // The names are compared as text through std::string; two char pointers would compare
        // addresses.
        for (const SampleTypeRow* row : fit)
            if (own != nullptr && row->encoding == std::string(own->encoding))
                return {row->subtype, {}};
        return {fit.front()->subtype, {}};
    }
    // From here -e was given, or nothing was. Float input to FLAC needs precision 24 and takes
    // 24-bit; double needs 53, which no FLAC type reaches, so the most precise one is used.
    const int precision = PrecisionOf(inputSubtype);
    for (const SampleTypeRow* row : fit)
        if (row->precision >= precision)
            return {row->subtype, {}};
    // fit is not empty, so the result can be dereferenced; among equals max_element gives the
    // earliest row.
    const auto best = std::max_element(fit.begin(), fit.end(), [](auto* a, auto* b) {
        return a->precision < b->precision;
    });
    return {(*best)->subtype, {}};
}

int PrecisionOf(int subtype)
{
    const SampleTypeRow* row = RowOf(subtype);
    return row != nullptr ? row->precision : 16;
}

// Goes by encoding, not by the bits column alone: mu-law and ADPCM rows have a size too, but give
// 0.
int IntegerBitsOf(int subtype)
{
    const SampleTypeRow* row = RowOf(subtype);
    if (row == nullptr)
        return 0;
    const std::string encoding = row->encoding;
    return encoding == "signed-integer" || encoding == "unsigned-integer" || encoding == "alac"
               ? row->bits
               : 0;
}

std::string DescribeSampleType(int subtype)
{
    const SampleTypeRow* row = RowOf(subtype);
    if (row == nullptr)
        return "its own sample type";
    if (row->bits == 0)
        return row->encoding;
    return std::to_string(row->bits) + "-bit " + row->encoding;
}

std::string EncodingNames()
{
    std::string text;
    for (const char* name : kEncodingNames)
        text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

// Takes u-law as well, but not alac, vorbis, opus or mp3, which have table rows and no -e name.
bool IsKnownEncoding(const std::string& name)
{
    const std::string canonical = CanonicalEncoding(name);
    return std::any_of(std::begin(kEncodingNames), std::end(kEncodingNames),
                       [&](const char* known) { return canonical == known; });
}

int DitherBitsFor(int inputFormat, int outputFormat)
{
    const int in = inputFormat & SF_FORMAT_SUBMASK;
    const int out = outputFormat & SF_FORMAT_SUBMASK;
    const int bits = IntegerBitsOf(out);
    // Strictly less: float (24) to 16-bit gives 16, while float to 24-bit gives 0.
    return bits > 0 && PrecisionOf(out) < PrecisionOf(in) ? bits : 0;
}

std::string SampleTypeNote(int inputFormat, int outputFormat, int ditherBits, bool requested)
{
    const int in = inputFormat & SF_FORMAT_SUBMASK;
    const int out = outputFormat & SF_FORMAT_SUBMASK;
    std::string note = "output " + DescribeSampleType(out);
    // The request is named first, even where the type it led to equals the input's.
    if (requested)
        note += ", as -b/-e asked";
    else if (in == out)
        note += ", as the input";
    else
        note += ", the nearest a " + ContainerName(outputFormat & SF_FORMAT_TYPEMASK) +
                " file holds to " + DescribeSampleType(in);
    if (ditherBits > 0)
        note += "; dither to " + std::to_string(ditherBits) + " bits";
    return note;
}
