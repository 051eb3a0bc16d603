// Shows the settings page in a host window for a screenshot: prints
// "ready X Y WIDTH HEIGHT" (the host window on the screen) once the page
// is drawn, then keeps it on screen until the file named by its argument
// appears.
#include <windows.h>

#include <cstdio>
#include <string>

#include "PageHost.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings_page_screenshot DONE_FILE\n");
        return 2;
    }
    try {
        PageHost host;
        CadenzSettings record = DefaultRecord();
        record.ClickVolume = 0.75;
        record.Quality = 1.5;
        record.Preset = record.PresetUse = 10;
        const std::wstring file = L"C:\\Clicks\\wood block.wav";
        file.copy(record.ClickFileName, file.size());
        if (!host.Open(record)) {
            std::fprintf(stderr, "cannot open the settings page\n");
            return 1;
        }
        RECT page{};
        GetWindowRect(host.Page(), &page);
        RECT frame{page.left, page.top, page.right + 16, page.bottom + 16};
        AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
        SetWindowPos(host.Window(), nullptr, 0, 0, frame.right - frame.left,
                     frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
        SetWindowPos(host.Page(), nullptr, 8, 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        RedrawWindow(host.Window(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        host.Pump();
        GdiFlush();

        RECT window{};
        GetWindowRect(host.Window(), &window);
        std::printf("ready %ld %ld %ld %ld\n", window.left, window.top,
                    window.right - window.left, window.bottom - window.top);
        std::fflush(stdout);

        // Keep the window drawn while the screen is read (the script gives
        // up after five minutes); give up after ten so that a lost reader
        // cannot hang the run.
        for (int i = 0; i < 12000 && GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES; ++i) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            host.Pump();
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
