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
    const auto number = static_cast<uint16_t>(index + CADENZ_ID_FIRST_SOUND);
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
