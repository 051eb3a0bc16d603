// "Did you mean ...?": the known name nearest to a mistyped one.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The candidate within a couple of edits (a transposition counts as one)
// of `word`, compared without regard to case; none when nothing is close.
std::optional<std::string> NearestName(const std::string& word,
                                       const std::vector<std::string>& candidates);
