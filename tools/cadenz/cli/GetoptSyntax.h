// The arguments as getopt reads them, put in the form the parser takes:
// a flag given a value ("--fm=0", "-q=1") is refused, and "--volume=" is
// an empty value rather than a call for the next argument. An option's
// value is the next argument whole, whatever it looks like ("--beats --").
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

struct GetoptArguments {
    std::vector<std::string> args;  // without the program's name, in order
    // "--" came before any input: the first input is a file's name, never
    // a mistyped command.
    bool inputsAfterDoubleDash = false;
};

// `app`: the parser with every option registered. Throws a usage error.
GetoptArguments ReadGetoptArguments(const CLI::App& app, int argc, const char* const* argv);
