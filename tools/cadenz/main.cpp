// cadenz: lays a click track on the beats of audio files.
#include <iostream>
#include <new>
#include <sstream>

#include "tools/cadenz/cli/CommandLine.h"
#include "tools/cadenz/demo/DemoCommand.h"
#include "tools/cadenz/run/FileBatch.h"
#include "tools/cadenz/run/InterruptWatch.h"
#include "tools/cadenz/settings/PresetView.h"
#include "tools/cadenz/settings/SoundBank.h"
#include "tools/cadenz/output/TempFiles.h"
#include "tools/cadenz/cli/ToolError.h"
#include "tools/cadenz/settings/ToolSettings.h"

namespace {

// The run as a whole: the unfinished files, and the watch that removes
// them when a signal ends the run.
class CToolApp {
public:
    CToolApp() : m_watch(m_temps) {}

    // The listing, the preset view and the demo each end the run before settings are loaded; when
    // several are asked for, the first tested here wins.
    int Run(const ToolOptions& options)
    {
        if (options.listSounds) {
            PrintSoundList(std::cout);
            return static_cast<int>(EExit::Done);
        }
        if (options.showPreset) {
            PrintPreset(*options.showPreset, std::cout);
            return static_cast<int>(EExit::Done);
        }
        if (options.demo)
            return RunDemo(options, m_temps, std::cout);

        SettingsRecordPtr settings = LoadToolSettings(options.preset, options.settings);
        // Applied before the save below, so that the preset written and the files processed use
        // the same settings.
        ApplyOverrides(*settings, options.settings);
        if (options.savePreset) {
            SaveToolPreset(*options.savePreset, *settings);
            // Goes to standard error because standard output may be carrying the audio (-o -).
            if (!options.quiet)
                std::cerr << "cadenz: settings saved to " << options.savePreset->file << " ["
                          << options.savePreset->section << "]\n";
        }
        // A run that only saves a preset ends here.
        if (options.inputs.empty())
            return static_cast<int>(EExit::Done);
        return ProcessFiles(options, *settings, m_temps);
    }

private:
    // Must stay declared before m_watch, which is built from it: members are built in this order
    // and destroyed in reverse.
    CTempFiles m_temps;
    CInterruptWatch m_watch;
};

// A message may hold several lines; each gets the prefix.
void PrintError(const CToolError& e)
{
    std::istringstream lines(e.what());
    for (std::string line; std::getline(lines, line);)
        std::cerr << "cadenz: " << line << "\n";
}

}  // namespace

int main(int argc, char** argv)
{
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv, std::cout, std::cerr);
    if (parsed.exitCode)
        return *parsed.exitCode;
    try {
        // Lives inside the try block, so the watch and the list of unfinished files are destroyed
        // before a handler below prints.
        CToolApp app;
        return app.Run(parsed.options);
    } catch (const CToolError& e) {
        PrintError(e);
        return static_cast<int>(e.Code());
    } catch (const std::bad_alloc&) {
        // This handler has to precede the one for std::exception, the base class, which would
        // otherwise catch it.
        std::cerr << "cadenz: out of memory\n";
        return static_cast<int>(EExit::File);
    } catch (const std::exception& e) {
        std::cerr << "cadenz: " << e.what() << "\n";
        return static_cast<int>(EExit::File);
    }
}
