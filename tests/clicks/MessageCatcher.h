// Catches the messages the module shows while it lives. win32: a CBT hook
// reads each message box's text and presses OK (needs a display, which
// scripts/wine-env.sh provides). posix: the lines on standard error.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace cadenz::test {

class MessageCatcher {
public:
    MessageCatcher()
    {
#ifdef _WIN32
        Current() = this;
        m_hook = SetWindowsHookExW(WH_CBT, &MessageCatcher::Hook, nullptr, GetCurrentThreadId());
#else
        testing::internal::CaptureStderr();
#endif
    }
    ~MessageCatcher()
    {
#ifdef _WIN32
        if (m_hook != nullptr)
            UnhookWindowsHookEx(m_hook);
        Current() = nullptr;
#else
        if (!m_done)
            testing::internal::GetCapturedStderr();
#endif
    }
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;

    // The texts shown so far; ends the catching on posix.
    std::vector<std::string> Messages()
    {
#ifndef _WIN32
        if (!m_done) {
            m_done = true;
            std::istringstream lines(testing::internal::GetCapturedStderr());
            for (std::string line; std::getline(lines, line);) {
                const std::string prefix = "cadenz: ";
                m_messages.push_back(line.compare(0, prefix.size(), prefix) == 0
                                         ? line.substr(prefix.size())
                                         : "(not a message line) " + line);
            }
        }
#endif
        return m_messages;
    }

private:
#ifdef _WIN32
    static MessageCatcher*& Current()
    {
        static thread_local MessageCatcher* current = nullptr;
        return current;
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        MessageCatcher* self = Current();
        if (code == HCBT_ACTIVATE && self != nullptr) {
            HWND box = reinterpret_cast<HWND>(wParam);
            wchar_t cls[16] = {};
            GetClassNameW(box, cls, 16);
            // A box is activated again whenever another window on the shared
            // display takes the focus and gives it back; count each box once.
            // Only message boxes carry the text control 0xFFFF.
            if (std::wstring(cls) == L"#32770" && GetDlgItem(box, 0xFFFF) != nullptr &&
                !self->Seen(box)) {
                wchar_t text[512] = {};
                GetDlgItemTextW(box, 0xFFFF, text, 512);
                std::string narrow;
                for (const wchar_t* p = text; *p; ++p)
                    narrow.push_back(*p < 128 ? static_cast<char>(*p) : '?');
                self->m_messages.push_back(narrow);
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    bool Seen(HWND box)
    {
        for (HWND seen : m_boxes)
            if (seen == box)
                return true;
        m_boxes.push_back(box);
        return false;
    }
    HHOOK m_hook = nullptr;
    std::vector<HWND> m_boxes;
#else
    bool m_done = false;
#endif
    std::vector<std::string> m_messages;
};

}  // namespace cadenz::test
