#include "clicks/ClickBank.h"

#include "clicks/ClickData.h"
#include "platform/ModuleResources.h"
#include "resources/ResourceIds.h"

ClickSamples LoadBuiltInClick(int32_t index)
{
    ClickSamples click;
    if (index == -1)
        return click;
    // Unsigned, so that an index from a preset near INT32_MAX wraps instead
    // of overflowing; the low 16 bits are the same as before.
    const auto number =
        static_cast<uint16_t>(static_cast<uint32_t>(index) + CADENZ_ID_FIRST_SOUND);
    ModuleResourceBytes resource;
    if (!FindModuleResource(number, "VOICE", resource))
        return click;
    ClickData data;
    if (!LocateClickData(resource.data, resource.size, data))
        return click;

    click.samples = NewClickSamples(data.count);
    ConvertClickSamples(data, click.samples.get());
    click.count = static_cast<int32_t>(data.count);
    click.result = EClickLoad::Loaded;
    return click;
}
