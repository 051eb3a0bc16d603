/*
 * Turns built-in sounds and click files into sample arrays that an effect plays through a
 * ClickView without owning them. The bank is filled in its constructor and only read afterwards,
 * while each file request gets a CLoadedClick of its own. A file that fails still gives an object,
 * with a path and a message but no samples, so callers test Loaded() and not just for null.
 */
#include "lv2/Clicks.h"

#include <cstdio>

#include "clicks/ClickBank.h"
#include "clicks/DataProvider.h"
#include "clicks/FileReader.h"
#include "clicks/ClickFile.h"
#include "core/Utf16Text.h"
#include "platform/ModuleResources.h"

namespace cadenz::lv2 {

CBuiltInClicks::CBuiltInClicks() : m_pSilence(new double[kSilenceLength]())
{
    // The bank's loader, so that the plug-in plays what a stream plays.
    for (int32_t i = 0; i < CADENZ_SOUND_COUNT; ++i) {
        // A sound that fails to load leaves its slot null, which Sound() answers with the silent
        // click.
        ClickSamples click = LoadBuiltInClick(i);
        if (click.result != EClickLoad::Loaded)
            continue;
        // Measured before the move on the next line, which empties click.samples.
        m_nLeads[i] = LeadOf(click.samples.get(), click.count);
        m_pSounds[i] = std::move(click.samples);
        m_nLengths[i] = click.count;
    }
}

ClickView CBuiltInClicks::Sound(int32_t index) const
{
    if (index < 0 || index >= CADENZ_SOUND_COUNT || m_pSounds[index] == nullptr)
        return Silence();
    // The view borrows the bank's array, so it must not outlive the bank.
    return {m_pSounds[index].get(), m_nLengths[index], m_nLeads[index]};
}

int32_t LeadOf(const double* samples, int32_t length)
{
    int32_t lead = 0;
    // The length is tested first, so an all-zero array gives its full length without a read past
    // the end. Samples 0, 0, 0.3 give a lead of 2.
    while (lead < length && samples[lead] == 0.0)
        ++lead;
    return lead;
}

namespace {

std::string Bracketed(const std::string& message, const std::string& path)
{
    return path.empty() ? message : message + " (" + path + ")";
}

// The loader's "cannot open" also covers a file of kMaxClickSeconds or
// more: a file the data provider can describe was refused for its length.
std::string CannotOpenReason(const std::string& path)
{
    QvFileInfo info{};
    info.cbSize = sizeof info;
    // A duration of 0 falls through to the general message, as there is no length to blame.
    if (QvGetStreamInfo(Utf8ToUtf16(path).c_str(), &info, 0) != 0 && info.nDurationMs > 0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "The click file lasts %.2f s; a click must be shorter than %u s!",
                      info.nDurationMs / 1000.0, kMaxClickSeconds);
        return text;
    }
    return Utf16ToUtf8(LoadModuleString(CADENZ_IDS_CANNOT_OPEN));
}

}  // namespace

std::string PathTooLong(std::size_t bytes)
{
    return Utf16ToUtf8(LoadModuleString(CADENZ_IDS_PATH_TOO_LONG)) + " It has " +
           std::to_string(bytes) + " bytes; a click file's path may have " +
           std::to_string(CLoadedClick::kMaxPathBytes) + ".";
}

std::unique_ptr<CLoadedClick> CLoadedClick::Failed(std::string path, std::string problem)
{
    auto click = std::make_unique<CLoadedClick>();
    // Built before the next line moves the path away.
    click->m_problem = Bracketed(problem, path);
    click->m_path = std::move(path);
    return click;
}

std::unique_ptr<CLoadedClick> CLoadedClick::Read(const std::string& path, uint32_t rate)
{
    // Counts UTF-8 bytes, not characters: 1023 pass, 1024 are refused before the loader sees the
    // path.
    if (path.size() > kMaxPathBytes)
        return Failed(path, PathTooLong(path.size()));
    ClickSamples file = LoadClickFile(Utf8ToUtf16(path).c_str(), rate);
    if (file.result == EClickLoad::CannotOpen)
        return Failed(path, CannotOpenReason(path));
    if (file.result != EClickLoad::Loaded)
        return Failed(path, Utf16ToUtf8(LoadModuleString(ClickLoadMessage(file.result))));
    auto click = std::make_unique<CLoadedClick>();
    click->m_path = path;
    click->m_pSamples = std::move(file.samples);
    click->m_nLength = file.count;
    click->m_nLead = LeadOf(click->m_pSamples.get(), file.count);
    return click;
}

}  // namespace cadenz::lv2
