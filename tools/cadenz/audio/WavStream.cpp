#include "tools/cadenz/audio/WavStream.h"

#include <sndfile.h>

#include <cstdint>

namespace {

// The data size sox writes for "until the stream ends", and reads back as
// such without a warning; libsndfile reads on to the end as well.
constexpr uint32_t kUnknownDataSize = 0x7FFFF000;

enum : uint16_t {
    kTagPcm = 1,
    kTagFloat = 3,
    kTagALaw = 6,
    kTagMuLaw = 7,
};

struct SampleForm {
    uint16_t tag;
    uint16_t bits;
};

SampleForm FormOf(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_U8: return {kTagPcm, 8};
    case SF_FORMAT_PCM_24: return {kTagPcm, 24};
    case SF_FORMAT_PCM_32: return {kTagPcm, 32};
    case SF_FORMAT_FLOAT: return {kTagFloat, 32};
    case SF_FORMAT_DOUBLE: return {kTagFloat, 64};
    case SF_FORMAT_ALAW: return {kTagALaw, 8};
    case SF_FORMAT_ULAW: return {kTagMuLaw, 8};
    default: return {kTagPcm, 16};
    }
}

void Put16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

int WavStreamSubtype(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_ULAW:
        return subtype;
    default:
        return SF_FORMAT_PCM_16;
    }
}

std::string WavStreamHeader(int subtype, int channels, int sampleRate)
{
    const SampleForm form = FormOf(subtype);
    const uint32_t blockAlign = static_cast<uint32_t>(channels) * form.bits / 8;
    // Formats other than PCM carry the (empty) extension size.
    const bool extended = form.tag != kTagPcm;
    const uint32_t fmtSize = extended ? 18 : 16;
    // RIFF's size counts everything after its own eight bytes.
    const uint32_t riffSize = 4 + (8 + fmtSize) + 8 + kUnknownDataSize;
    std::string header = "RIFF";
    Put32(header, riffSize);
    header += "WAVEfmt ";
    Put32(header, fmtSize);
    Put16(header, form.tag);
    Put16(header, static_cast<uint32_t>(channels));
    Put32(header, static_cast<uint32_t>(sampleRate));
    Put32(header, static_cast<uint32_t>(sampleRate) * blockAlign);
    Put16(header, blockAlign);
    Put16(header, form.bits);
    if (extended)
        Put16(header, 0);
    header += "data";
    Put32(header, kUnknownDataSize);
    return header;
}
