#ifndef ZEL_TEST_AUDIO_OUT_FILE_FIXTURES_H
#define ZEL_TEST_AUDIO_OUT_FILE_FIXTURES_H

// What the tests of the audio-file destination share: data patterns, hex
// dumps, and a full disk played by the process's limit on file sizes (the
// fields of a written file: support/sample_bytes.h; wave formats:
// wave_format.h).

#include <csignal>
#include <cstdint>
#include <string>
#include <sys/resource.h>

#include "output/out_abstract.h"
#include "support/sample_bytes.h"
#include "wave_format.h"

namespace zeltest {

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// n bytes that differ from their neighbours.
inline std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

// Bytes offset to offset + n - 1 of a stream that does not repeat every
// 256 bytes, so that a piece out of place shows.
inline std::string StreamBytes(size_t offset, size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((offset + i) * 7 + 3 + (offset + i) / 251);
    return s;
}

// The file system is full once files reach bytes, until destruction:
// writes beyond fail short instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes) : m_oldHandler(signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limited = m_old;
        limited.rlim_cur = static_cast<rlim_t>(bytes);
        m_bSet = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool IsSet() const { return m_bSet; }

private:
    void (*m_oldHandler)(int);
    struct rlimit m_old;
    bool m_bSet = false;
};

} // namespace zeltest

#endif
