// Answers the modal windows the page opens on this thread: message boxes
// are recorded and closed with OK; the file-open dialog is given the next
// queued path, or cancelled when none is queued.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

struct MessageBoxSeen {
    std::wstring caption;
    std::wstring text;
    HWND owner;
};

class ModalDriver {
public:
    ModalDriver();
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    void QueueFileChoice(const std::wstring& path) { m_paths.push_back(path); }

    std::vector<MessageBoxSeen> TakeMessageBoxes();
    int FileDialogsSeen() const { return m_fileDialogs; }
    // The first entry of the type list of the last file dialog.
    const std::wstring& FirstFileType() const { return m_firstFileType; }

private:
    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
    static VOID CALLBACK AnswerFileDialog(HWND dialog, UINT, UINT_PTR timer, DWORD);
    void OnActivate(HWND window);

    HHOOK m_hook = nullptr;
    std::deque<std::wstring> m_paths;
    std::vector<MessageBoxSeen> m_boxes;
    int m_fileDialogs = 0;
    std::wstring m_firstFileType;
};
