/*
 * Decodes a whole click file into one mono buffer through a local CFileReader, whose destructor
 * closes the file on each way out.
 */
#include "clicks/ClickFile.h"

#include "clicks/FileReader.h"

ClickSamples LoadClickFile(const CadenzChar* name, uint32_t rate)
{
    ClickSamples click;
    CFileReader reader;
    if (!reader.Open(name, rate, 1)) {
        click.result = EClickLoad::CannotOpen;
        return click;
    }
    const uint32_t length = reader.GetLength();
    // An empty file can pass Open, since 0 / rate is below the limit, so it is told apart here.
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
