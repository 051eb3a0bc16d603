// An external click file into the click sample buffer.
#include "clicks/ClickFile.h"

#include <algorithm>
#include <cstdint>

#include "clicks/ClickBuffer.h"
#include "clicks/FileReader.h"
#include "dsp/CadenzEffect.h"
#include "platform/MessageBox.h"
#include "platform/ModuleResources.h"
#include "resources/ResourceIds.h"

ClickFileSamples ReadClickFile(const CadenzChar* name, uint32_t rate)
{
    ClickFileSamples file;
    CFileReader reader;
    if (!reader.Open(name, rate, 1)) {
        file.messageId = CADENZ_IDS_CANNOT_OPEN;
        return file;
    }
    const uint32_t length = reader.GetLength();
    if (length == 0) {
        file.messageId = CADENZ_IDS_FILE_EMPTY;
        return file;
    }
    file.samples.reset(NewClickSamples(length));
    reader.Read(static_cast<int32_t>(length), file.samples.get(), nullptr);
    file.length = length;
    return file;
}

void CCadenzEffect::LoadClickFile(const CadenzSettings& settings)
{
    // The record's name need not be terminated; read at most 255 units.
    constexpr std::size_t kNameUnits = sizeof settings.ClickFileName / sizeof(CadenzChar);
    CadenzChar name[kNameUnits];
    std::copy(settings.ClickFileName, settings.ClickFileName + kNameUnits - 1, name);
    name[kNameUnits - 1] = 0;

    ClickFileSamples file = ReadClickFile(name, m_nSampleRate);
    if (file.messageId != 0) {
        ShowMessage(LoadModuleString(file.messageId).c_str());
        return;
    }
    delete[] m_pClick;
    m_pClick = file.samples.release();
    m_nClickLength = static_cast<int32_t>(file.length);
}
