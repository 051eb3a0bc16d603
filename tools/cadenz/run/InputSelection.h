// Which inputs of a command line are processed: the tool's own outputs
// among them (NAME.cadenz.EXT, as a second `cadenz *.wav` gives them) are
// left alone unless -f asks for them.
#pragma once

#include <string>
#include <vector>

#include "tools/cadenz/cli/ToolOptions.h"

// The inputs to process, of --shard's share only when given; `notes` tells
// of the ones left alone. Whether a tool output is written anew by this
// run is judged on the whole list, so that shards agree.
std::vector<std::string> SelectInputs(const ToolOptions& options, std::vector<std::string>& notes);
// NAME.cadenz.EXT beside the input, with -t's extension when given.
std::string DefaultOutputFor(const std::string& input, int format, const std::string& type);
