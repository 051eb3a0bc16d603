// The built-in click bank: one of the 50 sounds into the click sample buffer.
#include "clicks/ClickBuffer.h"
#include "clicks/ClickData.h"
#include "dsp/CadenzEffect.h"
#include "platform/ModuleResources.h"
#include "resources/ResourceIds.h"

void CCadenzEffect::LoadBuiltInClick(int32_t index)
{
    if (index == -1)
        return;
    // Unsigned, so that an index from a preset near INT32_MAX wraps instead
    // of overflowing; the low 16 bits are the same as before.
    const auto number =
        static_cast<uint16_t>(static_cast<uint32_t>(index) + CADENZ_ID_FIRST_SOUND);
    ModuleResourceBytes resource;
    if (!FindModuleResource(number, "VOICE", resource))
        return;
    ClickData data;
    if (!LocateClickData(resource.data, resource.size, data))
        return;

    double* samples = NewClickSamples(data.count);
    ConvertClickSamples(data, samples);
    delete[] m_pClick;
    m_pClick = samples;
    m_nClickLength = static_cast<int32_t>(data.count);
}
