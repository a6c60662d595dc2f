// zelini_encode: writes an ini file scrambled with the character
// substitution that CZelIni undoes for files read with flag bit 0, or
// (with -d) turns a scrambled file back into plain text.
//
//   zelini_encode [-d] input output
//
// Input and output may be "-" for standard input and output.

#include <cstdio>
#include <cstring>
#include <vector>

#include "config/zeliniscramble.h"

namespace {

#ifndef ZELTTS_VERSION_TEXT
// Used when the build defines no version text.
#define ZELTTS_VERSION_TEXT "unknown"
#endif

void PrintUsage(FILE* out)
{
    fprintf(out,
            "usage: zelini_encode [-d] input output\n"
            "       zelini_encode --help | --version\n"
            "\n"
            "Encodes a language or voice ini file the way the library reads it, or\n"
            "decodes one (-d). \"-\" names standard input or output.\n");
}

int Usage()
{
    PrintUsage(stderr);
    // Status 2 marks a usage error, apart from 1 for file failures.
    return 2;
}

bool ReadAll(FILE* in, std::vector<char>& bytes)
{
    char buffer[65536];
    size_t got;
    // Reads until fread returns 0. ferror then tells a read error from the end of the file.
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    return !ferror(in);
}

} // namespace

int main(int argc, char** argv)
{
    // Help and version are recognised only as the sole argument.
    if (argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0)) {
        PrintUsage(stdout);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("zelini_encode %s\n", ZELTTS_VERSION_TEXT);
        return 0;
    }
    bool decode = false;
    int first = 1;
    // -d counts only in first place.
    if (argc > 1 && strcmp(argv[1], "-d") == 0) {
        decode = true;
        first = 2;
    }
    // Exactly two operands must follow.
    if (argc - first != 2)
        return Usage();
    const char* inName = argv[first];
    const char* outName = argv[first + 1];

    // Standard input is used as it is and is never closed.
    FILE* in = strcmp(inName, "-") == 0 ? stdin : fopen(inName, "rb");
    if (!in) {
        fprintf(stderr, "zelini_encode: cannot open %s\n", inName);
        return 1;
    }
    std::vector<char> bytes;
    bool readOk = ReadAll(in, bytes);
    if (in != stdin)
        fclose(in);
    if (!readOk) {
        fprintf(stderr, "zelini_encode: cannot read %s\n", inName);
        return 1;
    }

    // The bytes are transformed in place, and all of bytes is written out.
    if (decode)
        zelIniDecode(bytes.data(), bytes.size());
    else
        zelIniEncode(bytes.data(), bytes.size());

    // The output is opened only after the input has been read and closed.
    FILE* out = strcmp(outName, "-") == 0 ? stdout : fopen(outName, "wb");
    if (!out) {
        fprintf(stderr, "zelini_encode: cannot create %s\n", outName);
        return 1;
    }
    bool writeOk = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Standard output is flushed rather than closed. For a file, a failed fclose counts, since
    // buffered bytes may be written only then.
    writeOk = (out == stdout ? fflush(out) == 0 : fclose(out) == 0) && writeOk;
    if (!writeOk) {
        fprintf(stderr, "zelini_encode: cannot write %s\n", outName);
        return 1;
    }
    return 0;
}
