// The tool's options as data: their names, the name of their value, their
// help and what each one sets. The command line registers them with the
// parser in this order (the order of --help) and applies them in the order
// they were given.
#pragma once

#include <span>
#include <string>

#include "tools/cadenz/cli/ToolOptions.h"

enum class EOptionGroup {
    General,
    Batch,     // a library on one machine or many
    Settings,  // each overrides the loaded preset
};

struct OptionRow {
    const char* names;      // as the parser takes them: "-o,--output"
    const char* valueName;  // nullptr: a flag, which takes no value
    const char* help;
    EOptionGroup group;
    // Sets what the option asks for; `value` is empty for a flag. Throws a
    // usage error for a bad value.
    void (*apply)(ToolOptions& options, const std::string& value);
};

std::span<const OptionRow> ToolOptionTable();
