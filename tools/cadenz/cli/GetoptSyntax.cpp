#include "tools/cadenz/cli/GetoptSyntax.h"

#include "tools/cadenz/cli/ToolError.h"

namespace {

bool IsFlag(const CLI::Option& option)
{
    return option.get_items_expected_max() == 0;
}

CToolError TakesNoValue(const std::string& name)
{
    return UsageError(name + " takes no value (see --help)");
}

// "--name" or "--name=value": whether the next argument is its value.
bool ReadLong(const CLI::App& app, const std::string& arg, std::vector<std::string>& args)
{
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const CLI::Option* option = app.get_option_no_throw(name);
    if (option == nullptr) {
        args.push_back(arg);  // the parser names it, with the nearest known one
        return false;
    }
    if (equals == std::string::npos) {
        args.push_back(arg);
        return !IsFlag(*option);
    }
    if (IsFlag(*option))
        throw TakesNoValue(name);
    // The parser would read "--name=" as "--name" and take the next argument.
    args.push_back(name);
    args.push_back(arg.substr(equals + 1));
    return false;
}

// "-qn", "-j4" or "-qj 4": whether the next argument is a value.
bool ReadShort(const CLI::App& app, const std::string& arg, std::vector<std::string>& args)
{
    args.push_back(arg);
    for (std::size_t at = 1; at < arg.size(); ++at) {
        const std::string name = {'-', arg[at]};
        const CLI::Option* option = app.get_option_no_throw(name);
        if (option == nullptr)
            return false;  // the parser names it
        if (!IsFlag(*option))
            return at + 1 == arg.size();  // else the rest is its value
        if (at + 1 < arg.size() && arg[at + 1] == '=')
            throw TakesNoValue(name);
    }
    return false;
}

}  // namespace

GetoptArguments ReadGetoptArguments(const CLI::App& app, int argc, const char* const* argv)
{
    GetoptArguments read;
    bool inputSeen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            read.inputsAfterDoubleDash = !inputSeen;
            read.args.insert(read.args.end(), argv + i, argv + argc);
            break;
        }
        bool valueFollows = false;
        if (arg.rfind("--", 0) == 0)
            valueFollows = ReadLong(app, arg, read.args);
        else if (arg.size() > 1 && arg[0] == '-')
            valueFollows = ReadShort(app, arg, read.args);
        else {
            read.args.push_back(arg);
            inputSeen = inputSeen || arg != "demo";
        }
        if (valueFollows && i + 1 < argc)
            read.args.push_back(argv[++i]);
    }
    return read;
}
