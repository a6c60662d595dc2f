#ifndef UNITSYNTH_TEST_SUPPORT_H
#define UNITSYNTH_TEST_SUPPORT_H

// Helpers of the synthesizer data tests: a working directory of the
// test's own (fatal errors append to "qx.log" there), byte input from
// memory, and a check that a call fails with a given fatal error.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "database/data_in_handler.h"
#include "base/error_function.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace zeltest {

// A temporary directory that is the working directory for its lifetime.
class WorkDir {
public:
    WorkDir()
    {
        if (!m_Cwd.Ok())
            throw std::runtime_error("chdir failed");
    }

    const TempDir& Dir() const { return m_Dir; }
    std::string File(const std::string& name) const { return m_Dir.File(name); }
    std::string Write(const std::string& name, const std::string& bytes) const { return m_Dir.Write(name, bytes); }
    std::string QxLog() const { return TempDir::Read(m_Dir.File("qx.log")); }

private:
    TempDir m_Dir;
    WorkingDirectory m_Cwd{m_Dir};
};

// Byte input over a string, with the stdio meanings of the three reads.
class MemoryDataIn : public DataInHandler {
public:
    explicit MemoryDataIn(std::string bytes) : m_strBytes(std::move(bytes)) {}

    char* fgets(char* buffer, int size) override
    {
        if (size <= 0 || m_nPos >= m_strBytes.size())
            return nullptr;
        int n = 0;
        while (n < size - 1 && m_nPos < m_strBytes.size()) {
            char c = m_strBytes[m_nPos++];
            buffer[n++] = c;
            if (c == '\n')
                break;
        }
        buffer[n] = '\0';
        return buffer;
    }
    int fgetc() override
    {
        return m_nPos < m_strBytes.size() ? static_cast<unsigned char>(m_strBytes[m_nPos++]) : EOF;
    }
    unsigned fread(void* buffer, unsigned size, unsigned count) override
    {
        if (size == 0)
            return 0;
        size_t items = (m_strBytes.size() - m_nPos) / size;
        if (items > count)
            items = count;
        std::memcpy(buffer, m_strBytes.data() + m_nPos, items * size);
        m_nPos += items * size;
        return static_cast<unsigned>(items);
    }
    size_t Position() const { return m_nPos; }

private:
    std::string m_strBytes;
    size_t m_nPos = 0;
};

// The message of the fatal error that call raises; fails the test when it
// raises none.
inline std::string FatalMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (const FatalDataError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no fatal data error was raised";
    return std::string();
}

// A FILE* over a string, closed by the holder.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& text) : m_strText(text)
    {
        m_lpFile = fmemopen(m_strText.empty() ? nullptr : &m_strText[0], m_strText.size(), "r");
        if (!m_lpFile && m_strText.empty())
            m_lpFile = std::fopen("/dev/null", "r");
    }
    ~MemoryFile()
    {
        if (m_lpFile)
            std::fclose(m_lpFile);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    FILE* Get() const { return m_lpFile; }

private:
    std::string m_strText;
    FILE* m_lpFile;
};

} // namespace zeltest

#endif
