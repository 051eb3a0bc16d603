// Failures the tool reports to the user, each with its exit code.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// The documented exit codes.
enum class EExit : int {
    Done = 0,
    Usage = 1,
    File = 2,
};

// A problem worth one line on standard error: "cadenz: " and the message.
class CToolError : public std::runtime_error {
public:
    CToolError(EExit code, const std::string& message)
        : std::runtime_error(message), m_eCode(code)
    {
    }
    EExit Code() const { return m_eCode; }

private:
    EExit m_eCode;
};

inline CToolError UsageError(const std::string& message)
{
    return CToolError(EExit::Usage, message);
}

// Several problems at once, one per line; each line is printed after "cadenz: ".
inline CToolError UsageErrors(const std::vector<std::string>& messages)
{
    std::string text;
    for (const std::string& message : messages)
        text += (text.empty() ? "" : "\n") + message;
    return UsageError(text);
}

// Names the file and the cause: "FILE: cause".
inline CToolError FileError(const std::string& file, const std::string& cause)
{
    return CToolError(EExit::File, file + ": " + cause);
}
