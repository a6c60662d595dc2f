/*
 * Loads an alphabet, NUUT unit text and an optional substitution file into a SelectorDatabase and
 * writes it out in binary form. The inputs are held in FilePtr, so every early return closes them.
 * A load failure arrives as FatalDataError and becomes the error text. The output goes to a ".tmp"
 * file that is renamed over the target only after the dump and fclose both succeed, and it is
 * removed otherwise.
 */
#include "unit_database_compiler.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/error_function.h"
#include "database/selector_database.h"

namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
typedef std::unique_ptr<FILE, FileCloser> FilePtr;

FilePtr open_input(const std::string& path, std::string& error)
{
    FilePtr file(std::fopen(path.c_str(), "r"));
    if (!file)
        error = "cannot open " + path + ": " + std::strerror(errno);
    return file;
}

} // namespace

bool compile_unit_database(const std::string& alphabetPath, const std::string& nuutPath,
                           const std::string& substitutionPath, const std::string& outputPath, std::string& error)
{
    FilePtr alphabet = open_input(alphabetPath, error);
    if (!alphabet)
        return false;
    FilePtr nuut = open_input(nuutPath, error);
    if (!nuut)
        return false;
    // Left null when no path is given, and passed to load_text that way.
    FilePtr substitutions;
    if (!substitutionPath.empty()) {
        substitutions = open_input(substitutionPath, error);
        if (!substitutions)
            return false;
    }

    SelectorDatabase database;
    try {
        database.load_text(nuut.get(), alphabet.get(), substitutions.get());
    } catch (const FatalDataError& e) {
        error = e.what();
        return false;
    }

    // Written beside the target and renamed over it once complete.
    std::string temporary = outputPath + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    bool written = database.dump_binary(out);
    bool closed = std::fclose(out) == 0;
    // Thanks to short-circuiting, the rename is tried only after a complete write and close.
    if (!written || !closed || std::rename(temporary.c_str(), outputPath.c_str()) != 0) {
        error = "cannot write " + outputPath + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
