// CreateSettingsWindow: the settings page over a record that the host keeps
// alive while the page exists. Builds without windows have no page.
#include "cadenz/cadenz.h"
#include "plugin/GuardedExport.h"

#ifdef _WIN32
#include <memory>

#include "ui/win32/PluginDlg.h"
#endif

extern "C" CADENZ_EXPORT CadenzWindow CADENZ_CALL CreateSettingsWindow(CadenzWindow parent,
                                                                       CadenzSettings* settings)
{
    return GuardedExport(CadenzWindow{nullptr}, [&]() -> CadenzWindow {
#ifdef _WIN32
        const HWND parentWindow = reinterpret_cast<HWND>(parent);
        auto page = std::make_unique<CPluginDlg>(parentWindow);
        page->SetSettings(settings);
        const HWND window = page->Create(CPluginDlg::IDD, parentWindow);
        if (window == nullptr)
            return nullptr;  // also a page destroyed inside Create: still ours
        // From here the page deletes itself when its window is destroyed.
        page.release();
        return reinterpret_cast<CadenzWindow>(window);
#else
        (void)parent;
        (void)settings;
        return nullptr;
#endif
    });
}
