// What a new user meets first: the demo script asks only for the native
// build's packages, and `cmake --install` brings the tool with its manual
// page and its bash completion, both of which know every option.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "ToolFixture.h"

namespace {

namespace fs = std::filesystem;

// Scripts, the completion and the README are read from the source tree, while the manual page,
// cadenz.so and the install step use the build tree. These tests therefore need a finished build.
const std::string kSource = CADENZ_SOURCE_DIR;
const std::string kBuild = CADENZ_BINARY_DIR;

class QuickStartTest : public ToolTest {
protected:
    // A PATH on which nothing is installed and the user is not root, so that
    // the scripts only say what they would install.
    std::string NothingInstalledPath()
    {
        // The fake folder goes in front of the caller's PATH, so its two programs win while bash
        // and the rest are still found.
        const std::string bin = Path("fakebin");
        fs::create_directory(bin);
        // Failing every query makes each package look missing, whatever the machine has. The
        // unnamed stream closes at the end of the statement, so the script is complete before
        // anything runs it.
        std::ofstream(bin + "/dpkg-query") << "#!/bin/sh\nexit 1\n";
        // Only a first argument of -u is answered here. Other calls go on by absolute path, since
        // a plain id would find this script again and never end.
        std::ofstream(bin + "/id") << "#!/bin/sh\n[ \"$1\" = -u ] && { echo 1000; exit 0; }\n"
                                      "exec /usr/bin/id \"$@\"\n";
        // A stream creates its file without execute permission, and the shell's search would then
        // pass over it to the real program.
        for (const char* tool : {"/dpkg-query", "/id"})
            fs::permissions(bin + tool, fs::perms(0755));
        return "PATH=" + bin + ":" + std::getenv("PATH");
    }

    // The option names --help lists.
    std::set<std::string> HelpOptions()
    {
        const ToolRun help = Run({"--help"});
        std::set<std::string> names;
        // Group 1 is the short name, group 3 the long one. All parts are optional, so any line
        // indented by two spaces matches, even when it names no option. A long name ends at the
        // first character that is neither a small letter nor a hyphen, which leaves out its value.
        const std::regex option(R"(^  (-[a-zA-Z0-9])?(, )?(--[a-z-]+)?)");
        std::istringstream lines(help.out);
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, option))
                continue;
            // Group 2 is only the comma between the names. A group that took no part must be
            // skipped, or an empty name would enter the set.
            for (int group : {1, 3})
                if (m[group].matched)
                    names.insert(m[group]);
        }
        return names;
    }
};

TEST_F(QuickStartTest, DemoScriptAsksOnlyForTheNativePackages)
{
    const std::string path = NothingInstalledPath();
    const ToolRun demo = RunProgram({"env", path, "bash", kSource + "/scripts/demo.sh"}, m_dir);
    // With packages missing and no root, the script has to stop with an error that shows the
    // install command.
    EXPECT_EQ(demo.code, 1) << demo.err;
    EXPECT_NE(demo.err.find("apt-get install -y"), std::string::npos) << demo.err;
    for (const char* wanted : {"cmake", "libsndfile1-dev", "libcli11-dev", "libcairo2-dev"})
        EXPECT_NE(demo.err.find(wanted), std::string::npos) << wanted << "\n" << demo.err;
    // Short fragments are enough because this is a substring search: "mingw" also catches
    // g++-mingw-w64-i686, and "i386" catches wine32:i386.
    for (const char* unwanted : {"wine", "mingw", "xvfb", "i386", "jalv", "lv2-dev"})
        EXPECT_EQ(demo.err.find(unwanted), std::string::npos) << unwanted << "\n" << demo.err;

    // The test command's build asks for both lists.
    const ToolRun all = RunProgram(
        {"env", path, "bash", "-c", ". " + kSource + "/scripts/deps.sh && cadenz_install_deps"},
        m_dir);
    // The same fake PATH brings out the Windows and LV2 packages here, so their absence above is
    // the demo's own choice and not an effect of the fakes.
    EXPECT_EQ(all.code, 1) << all.err;
    for (const char* wanted : {"libsndfile1-dev", "g++-mingw-w64-i686", "wine32:i386", "xvfb",
                               "lv2-dev", "jalv", "dpkg --add-architecture i386"})
        EXPECT_NE(all.err.find(wanted), std::string::npos) << wanted << "\n" << all.err;
}

TEST_F(QuickStartTest, InstallBringsTheToolItsManualPageAndItsCompletion)
{
    const std::string prefix = Path("prefix");
    // Installing under the test's own folder needs no root and leaves the system's copy alone.
    const ToolRun install = RunProgram({"cmake", "--install", kBuild, "--prefix", prefix}, m_dir);
    ASSERT_EQ(install.code, 0) << install.out << install.err;
    for (const char* file : {"bin/cadenz", "share/man/man1/cadenz.1",
                             "share/bash-completion/completions/cadenz"})
        EXPECT_TRUE(fs::is_regular_file(prefix + "/" + file)) << file;
    // A file can be in place and still not start, for instance when a library is not found from
    // there, so the installed copy is run as well.
    const ToolRun installed = RunProgram({prefix + "/bin/cadenz", "--list-sounds"}, m_dir);
    EXPECT_EQ(installed.code, 0) << installed.err;
    EXPECT_NE(installed.out.find("Rim Shot"), std::string::npos);

    // groff reads the page without a warning.
    const ToolRun page = RunProgram(
        {"groff", "-man", "-Tutf8", "-ww", "-z", prefix + "/share/man/man1/cadenz.1"}, m_dir);
    EXPECT_EQ(page.code, 0);
    // Warnings alone need not change groff's exit code, so the empty error stream is the real
    // check. The -z option drops the formatted page.
    EXPECT_EQ(page.err, "");
}

TEST_F(QuickStartTest, ManualPageDescribesEveryOptionOfTheHelpAndTheVersion)
{
    const std::string page = FileBytes(kBuild + "/tools/cadenz/cadenz.1");
    ASSERT_FALSE(page.empty());
    const std::set<std::string> options = HelpOptions();
    // If the help's layout changed and the pattern found nothing, the loop below would pass
    // without checking anything.
    ASSERT_GT(options.size(), 20u);
    for (const std::string& option : options) {
        // troff spells a hyphen \-.
        const std::string spelled = std::regex_replace(option, std::regex("-"), "\\-");
        // Only $ is special in the replacement text, so the backslash goes in as it stands:
        // --volume is looked for as \-\-volume.
        EXPECT_NE(page.find(spelled), std::string::npos) << option;
    }
    const std::string version = Run({"--version"}).out;
    const std::string first = version.substr(0, version.find('\n'));
    // The quotes are part of the search, so a page made for 1.20 does not pass for 1.2.
    EXPECT_NE(page.find("\"" + first + "\""), std::string::npos) << first;
}

TEST_F(QuickStartTest, CompletionOffersEveryOptionTheSoundNamesAndTheTypes)
{
    // Completes the words after the tool as bash would, one reply a line.
    const auto complete = [&](const std::string& words) {
        // The words are pasted in unquoted, so bash splits them and strips their quotes: --sound
        // '' becomes an option and an empty word. The last word is the one being completed, hence
        // the index of count minus one.
        const std::string script =
            "source " + kSource + "/tools/cadenz/cli/completion/cadenz.bash\n"
            "COMP_WORDS=(" CADENZ_TOOL_PATH " " + words + ")\n"
            "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
            "_cadenz\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
        const ToolRun run = RunProgram({"bash", "-c", script}, m_dir);
        EXPECT_EQ(run.code, 0) << run.err;
        std::set<std::string> replies;
        std::istringstream lines(run.out);
        // With no replies printf still prints one blank line, which is dropped here. The set also
        // makes the order of replies irrelevant.
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                replies.insert(line);
        return replies;
    };
    EXPECT_EQ(complete("-"), HelpOptions());
    EXPECT_EQ(complete("--vol"), std::set<std::string>{"--volume"});
    // Lower-case letters find the capitalised name, and the reply carries a backslash before the
    // space so that it stays one word on the command line.
    EXPECT_EQ(complete("--sound rim"), std::set<std::string>{"Rim\\ Shot"});
    EXPECT_EQ(complete("--sound 'acid'").size(), 2u);  // "Acid bass drum", "Acid Bell"
    // An empty word offers the whole list, so this count changes whenever a sound is added or
    // removed.
    EXPECT_EQ(complete("--sound ''").size(), 50u);
    EXPECT_EQ(complete("-t fl"), std::set<std::string>{"flac"});
    EXPECT_EQ(complete("--beats-format a"), std::set<std::string>{"audacity"});
    EXPECT_EQ(complete("--beats-format ''").size(), 5u);
    EXPECT_EQ(complete("-e f"), std::set<std::string>{"floating-point"});
    EXPECT_EQ(complete("--bits 2"), std::set<std::string>{"24"});
    EXPECT_EQ(complete("de"), std::set<std::string>{"demo"});
}

TEST_F(QuickStartTest, ReadmeNamesWhatCadenzSoExports)
{
    // The README's sentence, and the C names in back quotes it lists.
    const std::string readme = FileBytes(kSource + "/README.md");
    const std::size_t start = readme.find("`cadenz.so` exports the thirteen");
    ASSERT_NE(start, std::string::npos);
    // The sentence ends at the first closing bracket with a full stop. Without one, the count is
    // cut down to what is left and the rest of the README is taken.
    const std::string sentence = readme.substr(start, readme.find(").", start) - start);
    std::set<std::string> listed;
    // Letters only, so `cadenz.so` itself, with its dot, is not taken for an export.
    const std::regex name("`([A-Za-z]+)`");
    for (auto it = std::sregex_iterator(sentence.begin(), sentence.end(), name);
         it != std::sregex_iterator(); ++it)
        listed.insert((*it)[1]);

    const ToolRun nm = RunProgram({"nm", "-D", "--defined-only", kBuild + "/bin/cadenz.so"}, m_dir);
    ASSERT_EQ(nm.code, 0) << nm.err;
    std::set<std::string> exported;
    std::istringstream lines(nm.out);
    for (std::string line; std::getline(lines, line);) {
        // nm puts the name last on the line. Without a space, rfind gives npos, and adding one
        // wraps to 0, which keeps the whole line.
        const std::string symbol = line.substr(line.rfind(' ') + 1);
        // C++ template instances that the toolchain exports on its own are no interface.
        if (symbol.rfind("_Z", 0) != 0)
            exported.insert(symbol);
    }
    EXPECT_EQ(exported.size(), 16u);
    // Comparing whole sets fails both for an export the README leaves out and for a listed name
    // the library lacks.
    EXPECT_EQ(listed, exported);
}

}  // namespace
