/*
 * Gives fuzz targets a private working directory that the first WorkDir call creates and enters,
 * helpers that write bytes to files there or expose them as read-only streams, and a cursor over
 * an input that yields 0 or empty text past its end. SplitParts cuts one input into a fixed number
 * of file texts. LLVMFuzzerInitialize makes relative path arguments absolute before it calls
 * WorkDir, which changes the directory.
 */
#include "fuzz_support.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// The sanitizers' report, when a sanitizer runtime is there.
extern "C" void __sanitizer_report_error_summary(const char* summary) __attribute__((weak));

namespace zelfuzz {

// A part ends with the newline before this separator. The separator's remaining three bytes are
// skipped.
const char kPartSeparator[] = "\n%%\n";

namespace {

// Returns a bool so that a function-local static can run it exactly once. Aborts if the directory
// cannot be entered.
bool Enter(const zeltest::TempDir& dir)
{
    if (chdir(dir.Path().c_str()) != 0) {
        std::perror(dir.Path().c_str());
        std::abort();
    }
    return true;
}

} // namespace

const zeltest::TempDir& WorkDir()
{
    // Made before the statics of a target that use it, so removed after them.
    static const zeltest::TempDir dir;
    // The static initializer runs only on the first call, so chdir happens once per process.
    static const bool entered = Enter(dir);
    (void)entered;
    return dir;
}

void Fail(const char* what)
{
    std::string line = std::string(program_invocation_short_name) + ": " + what;
    std::fprintf(stderr, "%s\n", line.c_str());
    // The symbol is weak, so it is null when no sanitizer runtime is linked, and the call is
    // skipped.
    if (__sanitizer_report_error_summary)
        __sanitizer_report_error_summary(line.c_str());
    std::abort();
}

void BeginInput()
{
    WorkDir();
    // Removing a file that is absent just fails, which is harmless at the start of an input.
    std::remove("qx.log");
    std::remove("notfound.log");
}

std::string WriteFile(const std::string& name, const void* bytes, size_t size)
{
    std::string path = WorkDir().File(name);
    FILE* file = std::fopen(path.c_str(), "wb");
    // When size is 0, fwrite is skipped and an empty file is left behind.
    if (!file || (size > 0 && std::fwrite(bytes, 1, size, file) != size) || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

FILE* MemoryFile(const std::string& bytes)
{
    // fmemopen refuses an empty buffer.
    FILE* file = bytes.empty() ? std::fopen("/dev/null", "r") : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    if (!file) {
        std::perror("fmemopen");
        std::abort();
    }
    return file;
}

uint8_t Input::Byte()
{
    // Past the end it returns 0 and the position stays where it is.
    return AtEnd() ? 0 : m_lpData[m_dwPos++];
}

uint32_t Input::Word()
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(Byte()) << (8 * i);
    return value;
}

std::string Input::Text(size_t maxLength)
{
    std::string text;
    while (!AtEnd() && text.size() < maxLength) {
        char c = static_cast<char>(m_lpData[m_dwPos++]);
        // The NUL is consumed but not kept. Stopping at maxLength consumes nothing more.
        if (c == '\0')
            break;
        text += c;
    }
    return text;
}

std::string Input::Rest(size_t maxLength)
{
    size_t n = Left() < maxLength ? Left() : maxLength;
    std::string text(reinterpret_cast<const char*>(m_lpData + m_dwPos), n);
    m_dwPos += n;
    return text;
}

std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t maxParts)
{
    std::string all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t from = 0;
    const size_t separatorLength = std::strlen(kPartSeparator);
    // The loop stops with one slot left, so the last part takes the rest of the input, separators
    // included.
    while (parts.size() + 1 < maxParts) {
        size_t at = all.find(kPartSeparator, from);
        if (at == std::string::npos)
            break;
        // Each part keeps its last line's end.
        parts.push_back(all.substr(from, at + 1 - from));
        from = at + separatorLength;
    }
    parts.push_back(all.substr(from));
    // Pads with empty strings up to maxParts.
    parts.resize(maxParts);
    return parts;
}

} // namespace zelfuzz

// Runs before libFuzzer (or the replay) reads its arguments: paths given
// relative to where the program was started are made absolute, because
// the working directory becomes the target's own.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // These are static because argv keeps pointing into them after the function returns.
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    const char* const pathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-merge_control_file=",
                                     "-features_dir="};
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        std::string prefix;
        if (!arg.empty() && arg[0] == '-') {
            for (const char* flag : pathFlags) {
                if (arg.rfind(flag, 0) == 0)
                    prefix = flag;
            }
            // An argument that is not a path flag, or a path flag with no value, is kept
            // unchanged.
            if (prefix.empty() || arg.size() == prefix.size()) {
                arguments.push_back(arg);
                continue;
            }
        }
        std::string path = arg.substr(prefix.size());
        // Arguments without a flag (corpus paths) have an empty prefix. Index 0, the program
        // itself, is never rewritten.
        if (i > 0 && !path.empty() && path[0] != '/') {
            // A prefix may end in a directory separator that must stay.
            std::string absolute = std::filesystem::absolute(path).string();
            if (path.back() == '/' && absolute.back() != '/')
                absolute += '/';
            path = absolute;
        }
        arguments.push_back(prefix + path);
    }
    for (std::string& arg : arguments)
        pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);
    *argv = pointers.data();
    // The working directory is entered only after every relative path has been resolved against
    // the starting directory.
    zelfuzz::WorkDir();
    return 0;
}
