// A folder of this process's own for the files a target writes, in memory
// (/dev/shm) where there is one so that the writers' flushes cost nothing;
// removed with its contents at exit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class CScratchDir {
public:
    static const CScratchDir& Get()
    {
        static const CScratchDir dir;
        return dir;
    }
    ~CScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;

    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // The file's path, holding exactly the bytes given; empty when it
    // cannot be written.
    std::string Write(const std::string& name, const uint8_t* bytes, size_t size) const
    {
        const std::string path = File(name);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            return std::string();
        const bool written = std::fwrite(bytes, 1, size, file) == size;
        return std::fclose(file) == 0 && written ? path : std::string();
    }
    // Removes everything in the folder, the folder itself kept.
    void Clear() const
    {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(m_path, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }

private:
    CScratchDir()
    {
        std::error_code ec;
        const char* base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : nullptr;
        if (base == nullptr)
            base = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
        std::string pattern = std::string(base) + "/cadenz-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a scratch folder");
        m_path = pattern;
    }

    std::string m_path;
};
