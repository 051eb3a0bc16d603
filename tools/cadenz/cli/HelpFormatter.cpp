/*
 * Lays out the help text, replacing the parts of CLI11's formatter that show its own notation. The
 * base class walks the app and calls the overrides: make_option and make_subcommand build a name
 * and hand it with its description to Entry, which sets the two columns. make_help then tidies the
 * finished text.
 */
#include "tools/cadenz/cli/HelpFormatter.h"

#include <sstream>

namespace {

// Wide enough for "--save-preset FILE[:SECTION]" beside its text.
constexpr std::size_t kNameColumn = 32;
// Leaves 48 columns for the text beside the names.
constexpr std::size_t kLineWidth = 80;

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text; otherwise replacing "," by ", " would find its
    // own comma for ever. `from` must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

CHelpFormatter::CHelpFormatter(std::string usage) : m_usage(std::move(usage))
{
    column_width(kNameColumn);
    label("Positionals", "Arguments");
}

std::string CHelpFormatter::make_help(const CLI::App* app, std::string name,
                                      CLI::AppFormatMode mode) const
{
    // One blank line between the parts, where the parser leaves two.
    std::string text = CLI::Formatter::make_help(app, std::move(name), mode);
    // Searches from the start after each erased newline, so a run of four shrinks to two in two
    // rounds.
    for (std::size_t at; (at = text.find("\n\n\n")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

std::string CHelpFormatter::make_usage(const CLI::App*, std::string) const
{
    return "Usage: " + m_usage + "\n";
}

std::string CHelpFormatter::make_option(const CLI::Option* option, bool positional) const
{
    return Entry(make_option_name(option, positional) + make_option_opts(option),
                 make_option_desc(option));
}

std::string CHelpFormatter::make_option_name(const CLI::Option* option, bool positional) const
{
    // A positional shows its type name, "FILE..." rather than "FILE"; an option's names turn from
    // "-o,--output" into "-o, --output".
    return positional ? option->get_type_name() : Replaced(option->get_name(false, true), ",", ", ");
}

std::string CHelpFormatter::make_option_opts(const CLI::Option* option) const
{
    // A positional already shows its type name as its name, and a flag has no value to name.
    if (option->get_positional() || option->get_type_size() == 0 || option->get_type_name().empty())
        return std::string();
    return " " + option->get_type_name();
}

std::string CHelpFormatter::make_subcommand(const CLI::App* command) const
{
    std::string name = command->get_name();
    for (const CLI::Option* option : command->get_options())
        if (option->get_positional())
            name += " [" + option->get_type_name() + "]";
    return Entry(name, command->get_description());
}

std::string CHelpFormatter::Entry(const std::string& name, const std::string& text) const
{
    std::string out = "  " + name;
    std::string line;
    std::istringstream words(text);
    const auto flush = [&] {
        // A name that fills the column gets a line of its own. "  --save-preset FILE[:SECTION]" is
        // 30 characters, so it is padded to 32 and the text follows on the same line.
        if (out.size() >= kNameColumn && out.back() != '\n')
            out += "\n";
        if (out.back() == '\n')
            out += std::string(kNameColumn, ' ');
        else
            out.resize(kNameColumn, ' ');
        out += line + "\n";
        line.clear();
    };
    for (std::string word; words >> word;) {
        // A word too long for the column is not split: with the line empty it is added whole and
        // runs over.
        if (!line.empty() && kNameColumn + line.size() + 1 + word.size() > kLineWidth)
            flush();
        line += (line.empty() ? "" : " ") + word;
    }
    // The second test serves an empty description, whose entry still has to end its line.
    if (!line.empty() || out.back() != '\n')
        flush();
    return out;
}
