// --clicks-from: beat times from a list made elsewhere, in any of the
// tool's own beat forms but MIDI (text, Audacity labels, Sonic Visualiser
// CSV, JSON) or one time in seconds per line, as aubio writes them.
#pragma once

#include <string>
#include <vector>

// The times in seconds, sorted; a file error naming the file and the line
// that is not a time.
std::vector<double> ReadBeatTimes(const std::string& path);
