/*
 * Reads the whole file into memory and picks a parser by its content, not its name. "MThd" at the
 * start is refused, '{' as the first character that is not blank means JSON, and the rest is read
 * line by line. Both parsers keep the order of the file; ReadBeatTimes sorts at the end and keeps
 * duplicates. An empty file gives an empty list.
 */
#include "tools/cadenz/results/BeatListReader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/cadenz/cli/ToolError.h"

namespace {

std::vector<double> FromJson(const std::string& path, const std::string& text)
{
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next test
    // catches.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("beats") ||
        !document["beats"].is_array())
        throw FileError(path, "is not a beat list: JSON without a \"beats\" array");
    std::vector<double> times;
    for (const nlohmann::json& beat : document["beats"]) {
        // Bare numbers are taken too: [0.5, {"time": 1.0}] gives 0.5 and 1.0. An object without
        // "time" stands for itself and fails the number test.
        const nlohmann::json& time = beat.is_object() && beat.contains("time") ? beat["time"] : beat;
        if (!time.is_number())
            throw FileError(path, "has a beat with no time in seconds");
        times.push_back(time.get<double>());
    }
    return times;
}

// The first field of each line that is not a comment: the tool's text list
// ("# time_s" header), Audacity's labels (start, end, label), Sonic
// Visualiser's CSV (time, label) and aubio's one time per line.
std::vector<double> FromLines(const std::string& path, const std::string& text)
{
    std::vector<double> times;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Blank lines and comments count as well, so the number matches what an editor shows.
        ++number;
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        const char* field = line.c_str() + start;
        char* end = nullptr;
        // strtod sets errno on overflow but does not clear it on success.
        errno = 0;
        const double time = std::strtod(field, &end);
        // The number must end at a separator: "12.5,0.9" gives 12.5, while "1:05" stops at the
        // colon and is refused.
        const bool ended = *end == '\0' || std::strchr(" \t,;\r", *end) != nullptr;
        if (end == field || !ended || errno != 0 || !std::isfinite(time) || time < 0.0)
            throw FileError(path, "line " + std::to_string(number) +
                                      " is not a time in seconds: " + line.substr(0, 60));
        times.push_back(time);
    }
    return times;
}

}  // namespace

std::vector<double> ReadBeatTimes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw FileError(path, std::string("cannot read: ") + std::strerror(errno));
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    if (text.compare(0, 4, "MThd") == 0)
        throw FileError(path, "is a MIDI file; give the beats as text, labels, CSV or JSON");
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    std::vector<double> times = first != std::string::npos && text[first] == '{'
                                    ? FromJson(path, text)
                                    : FromLines(path, text);
    std::sort(times.begin(), times.end());
    return times;
}
