// --help as a person would write it: options with the name of their value
// and nothing of the parser's own notation, the usage lines spelled out,
// the text wrapped to the terminal's customary 80 columns.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

class CHelpFormatter : public CLI::Formatter {
public:
    // `usage`: the usage lines of the command it formats, after "Usage: ".
    explicit CHelpFormatter(std::string usage);

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_option(const CLI::Option* option, bool positional) const override;
    std::string make_option_name(const CLI::Option* option, bool positional) const override;
    std::string make_option_opts(const CLI::Option* option) const override;
    std::string make_subcommand(const CLI::App* command) const override;

private:
    // The name column, then the text wrapped beside it.
    std::string Entry(const std::string& name, const std::string& text) const;

    std::string m_usage;
};
