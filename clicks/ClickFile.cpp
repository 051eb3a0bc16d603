// An external click file into the click sample buffer.
#include <algorithm>
#include <cstdint>

#include "clicks/ClickBuffer.h"
#include "clicks/FileReader.h"
#include "dsp/CadenzEffect.h"
#include "platform/MessageBox.h"
#include "platform/ModuleResources.h"
#include "resources/ResourceIds.h"

namespace {

void ShowModuleMessage(uint32_t id)
{
    ShowMessage(LoadModuleString(id).c_str());
}

}  // namespace

void CCadenzEffect::LoadClickFile(const CadenzSettings& settings)
{
    // The record's name need not be terminated; read at most 255 units.
    constexpr std::size_t kNameUnits = sizeof settings.ClickFileName / sizeof(CadenzChar);
    CadenzChar name[kNameUnits];
    std::copy(settings.ClickFileName, settings.ClickFileName + kNameUnits - 1, name);
    name[kNameUnits - 1] = 0;

    CFileReader reader;
    if (!reader.Open(name, m_nSampleRate, 1)) {
        ShowModuleMessage(CADENZ_IDS_CANNOT_OPEN);
        return;
    }
    const uint32_t length = reader.GetLength();
    if (length == 0) {
        ShowModuleMessage(CADENZ_IDS_FILE_EMPTY);
        return;
    }
    double* samples = NewClickSamples(length);
    reader.Read(static_cast<int32_t>(length), samples, nullptr);
    delete[] m_pClick;
    m_pClick = samples;
    m_nClickLength = static_cast<int32_t>(length);
}
