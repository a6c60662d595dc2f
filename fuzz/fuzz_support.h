#ifndef ZEL_FUZZ_SUPPORT_H
#define ZEL_FUZZ_SUPPORT_H

// What the fuzz targets share: a private working directory, a reader that
// takes the target's choices from the front of an input, and the split of
// one input into the several files some parsers read together.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zelfuzz {

// The process's own temporary directory, made the working directory on the
// first call (the plug-in appends its reports of bad data there), removed
// with everything in it when the process ends. Nothing a target runs
// writes anywhere else.
const zeltest::TempDir& WorkDir();

// Called at the start of every input: enters the working directory and
// drops the reports of bad data that earlier inputs appended there, so
// they do not grow for the whole run.
void BeginInput();

// Ends the run on a fault the target itself found, telling what it was
// where the fuzzer's log shows it (the target's own standard error may be
// closed, -close_fd_mask).
[[noreturn]] void Fail(const char* what);
inline void Check(bool ok, const char* what)
{
    if (!ok)
        Fail(what);
}

// Writes bytes to a file of the working directory and returns its path.
std::string WriteFile(const std::string& name, const void* bytes, size_t size);
inline std::string WriteFile(const std::string& name, const std::string& bytes)
{
    return WriteFile(name, bytes.data(), bytes.size());
}

// A stdio stream reading bytes, which must outlive it.
FILE* MemoryFile(const std::string& bytes);

// What write put into a stdio stream held in memory; written is false when
// write or the stream failed.
template <class Write>
std::string MemoryOutput(Write write, bool& written)
{
    char* buffer = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&buffer, &length);
    written = out && write(out);
    if (out)
        written = std::fclose(out) == 0 && written;
    std::string bytes(buffer ? buffer : "", buffer ? length : 0);
    std::free(buffer);
    return bytes;
}

// Exactly size bytes on the heap (size may be 0), each set to fill: a
// caller's buffer of the size it states, so that AddressSanitizer sees a
// byte written or read past it.
class Room {
public:
    explicit Room(size_t size, char fill = '\x5A') : m_lpBytes(new char[size]), m_dwSize(size)
    {
        std::memset(m_lpBytes.get(), fill, size);
    }
    char* get() const { return m_lpBytes.get(); }
    size_t size() const { return m_dwSize; }
    // Whether the bytes hold a terminator.
    bool Terminated() const { return std::memchr(m_lpBytes.get(), 0, m_dwSize) != nullptr; }

private:
    std::unique_ptr<char[]> m_lpBytes;
    size_t m_dwSize;
};

// A text on the heap with its terminator and nothing after it.
class ExactText {
public:
    explicit ExactText(const std::string& text) : m_room(text.size() + 1)
    {
        std::memcpy(m_room.get(), text.c_str(), text.size() + 1);
    }
    char* get() const { return m_room.get(); }

private:
    Room m_room;
};

// Reads an input front to back. Past the end every value is 0 and every
// text empty, so a short input still drives a whole run.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_lpData(data), m_dwSize(size), m_dwPos(0) {}

    bool AtEnd() const { return m_dwPos >= m_dwSize; }
    size_t Left() const { return m_dwSize - m_dwPos; }

    uint8_t Byte();
    // Four bytes, little-endian.
    uint32_t Word();
    // A number below count (count > 0).
    uint32_t Pick(uint32_t count) { return Word() % count; }
    // Bytes up to the next NUL (dropped) or at most maxLength bytes.
    std::string Text(size_t maxLength);
    // The remaining bytes, at most maxLength of them.
    std::string Rest(size_t maxLength);

private:
    const uint8_t* m_lpData;
    size_t m_dwSize;
    size_t m_dwPos;
};

// The line that separates the files of one input.
extern const char kPartSeparator[];

// Splits an input at kPartSeparator into at most maxParts texts (the last
// one keeps any further separators); missing parts are empty.
std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t maxParts);

} // namespace zelfuzz

#endif
