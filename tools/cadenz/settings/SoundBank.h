// The 50 built-in click sounds as the tool shows and uses them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Display names in bank order, from the module's string table.
std::vector<std::string> BuiltInSoundNames();
// The sound's samples as the effect plays them (one per frame at 44.1 kHz).
std::vector<double> BuiltInSoundSamples(int index);
// --list-sounds: index, name and length of every sound.
void PrintSoundList(std::ostream& out);
