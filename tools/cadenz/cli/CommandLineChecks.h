// The checks of a command line as a whole, once every option is read:
// options that exclude each other, inputs that do not fit the outputs
// asked for. Each throws a usage error naming the problem.
#pragma once

#include <functional>
#include <string>

#include "tools/cadenz/cli/ToolOptions.h"

// `given`: whether the option of this name was on the command line.
void CheckCommandLine(const ToolOptions& options,
                      const std::function<bool(const std::string& name)>& given);

// `cadenz dmeo`: a word that names no file but nearly names the command.
void CheckCommandTypo(const ToolOptions& options);
