#include "clicks/ClickFile.h"

#include <algorithm>

#include "clicks/FileReader.h"

ClickSamples LoadClickFile(const CadenzSettings& settings, uint32_t rate)
{
    // The record's name need not be terminated; read at most 255 units.
    constexpr std::size_t kNameUnits = sizeof settings.ClickFileName / sizeof(CadenzChar);
    CadenzChar name[kNameUnits];
    std::copy(settings.ClickFileName, settings.ClickFileName + kNameUnits - 1, name);
    name[kNameUnits - 1] = 0;

    ClickSamples click;
    CFileReader reader;
    if (!reader.Open(name, rate, 1)) {
        click.result = EClickLoad::CannotOpen;
        return click;
    }
    const uint32_t length = reader.GetLength();
    if (length == 0) {
        click.result = EClickLoad::FileEmpty;
        return click;
    }
    click.samples = NewClickSamples(length);
    reader.Read(static_cast<int32_t>(length), click.samples.get(), nullptr);
    click.count = static_cast<int32_t>(length);
    click.result = EClickLoad::Loaded;
    return click;
}
