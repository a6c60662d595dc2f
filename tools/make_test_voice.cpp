// Generates the synthetic test voice: audio in every stored form, the
// text unit database, alphabet and coefficients, and the compiled database.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "test_voice.h"

namespace {

// The help text printed by -h and --help; it states the ranges, checked by
// check_test_voice_options, not by the parser below.
const char kUsage[] =
    "usage: make_test_voice [options]\n"
    "\n"
    "Synthesises a small labelled voice: every ordered pair of its phonemes is\n"
    "recorded once per repetition (vowels a triangle tone, voiced consonants a\n"
    "sawtooth, unvoiced ones noise, the pause \"_\" silence), and writes into\n"
    "the output directory, NAME being the base name:\n"
    "  NAME.wav        16-bit PCM RIFF, mono\n"
    "  NAME-alaw.wav   A-law RIFF\n"
    "  NAME-ulaw.wav   mu-law RIFF\n"
    "  NAME.ogg        Ogg Vorbis\n"
    "  NAME.vco        scrambled Ogg Vorbis, read as a file\n"
    "  NAME.vcm        scrambled Ogg Vorbis, read into memory (same bytes)\n"
    "  NAME.nuut       text unit database (NUUT1.0)\n"
    "  NAME.alphabet   phonetic alphabet text\n"
    "  NAME.coef       selection coefficients\n"
    "  NAME.nuul       the compiled unit database (NUUL0.2)\n"
    "Everything but the Ogg Vorbis forms is the same on every platform.\n"
    "\n"
    "options:\n"
    "  -o, --out DIR         output directory, created if missing (default .)\n"
    "  -n, --name NAME       base name of the files and of the database (default testvoice)\n"
    "  -p, --phonemes LIST   comma-separated phoneme names, at most 7 characters each;\n"
    "                        \"_\" (pause) is always code 0 (default _,a,e,i,o,u,m,n,s,t)\n"
    "                        names starting with a, e, i, o, u or y are vowels, with\n"
    "                        p, t, k, f, s, x, h or c unvoiced consonants\n"
    "  -r, --rate HZ         sampling rate, 8000 to 48000 (default 16000)\n"
    "      --repeat N        recordings of the pair sequence, 1 to 1000, each with\n"
    "                        its own tone and pitch (default 1), as long as the audio\n"
    "                        stays below 2^31 samples; written a recording at a time,\n"
    "                        so 80 (about 110,000 units with 37 phonemes) takes\n"
    "                        little memory\n"
    "      --cepstrum N      cepstral coefficients per unit, 0 to 10 (default 4)\n"
    "      --quality Q       Vorbis quality, -0.1 to 1.0 (default 0.3)\n"
    "      --no-nuclei       mark no syllable nucleus: vowels are labelled as onsets\n"
    "                        (syllable position 1, not 2)\n"
    "  --version             the version\n"
    "  -h, --help            this text\n"
    "\n"
    "Exit status 0 on success, 1 on failure, 2 on a usage error. A compile error\n"
    "is also appended to qx.log in the working directory.\n";

// Prints the message with a hint and returns 2, the usage-error exit status, so callers can return
// its result straight from main.
int usage_error(const std::string& message)
{
    std::fprintf(stderr, "make_test_voice: %s\n(make_test_voice --help shows the options)\n", message.c_str());
    return 2;
}

// errno is cleared first so an ERANGE from strtol is seen; an empty text, trailing characters such
// as "12x", or anything beyond ±1,000,000 is refused, which also keeps the cast to int in range.
bool parse_int(const char* text, int& value)
{
    char* end = nullptr;
    errno = 0;
    long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < -1000000 || parsed > 1000000)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Splits at every comma and keeps empty fields: "_,a" gives "_" and "a", "a," gives "a" and "",
// and "" gives one empty name, so checking the names falls to the options check.
std::vector<std::string> split_list(const std::string& list)
{
    std::vector<std::string> items;
    size_t from = 0;
    while (from <= list.size()) {
        size_t comma = list.find(',', from);
        if (comma == std::string::npos)
            comma = list.size();
        items.push_back(list.substr(from, comma - from));
        from = comma + 1;
    }
    return items;
}

// Creates each prefix that ends at a slash, then the whole path, like mkdir -p: for "out/a" it
// makes "out" then "out/a". An absolute path's empty first prefix is skipped, and an existing one
// is not an error.
bool make_directory(const std::string& path)
{
    if (path.empty())
        return false;
    std::string partial;
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos)
            slash = path.size();
        partial = path.substr(0, slash);
        if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        from = slash + 1;
    }
    struct stat info;
    // EEXIST is also reported for an existing file, so the final stat confirms that the path is a
    // directory.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

#ifndef ZELTTS_VERSION_TEXT
// Used when the build does not define the version.
#define ZELTTS_VERSION_TEXT "unknown"
#endif

} // namespace

// Arguments are read left to right; help and version end the run at once, and a repeated option
// keeps its last value.
int main(int argc, char** argv)
{
    TestVoiceOptions options;
    std::string directory = ".";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s %s\n", "make_test_voice", ZELTTS_VERSION_TEXT);
            return 0;
        }
        if (arg == "--no-nuclei") {
            options.nuclei = false;
            continue;
        }
        // Every option but --no-nuclei and the two that exit takes the next argument as its value.
        bool takesValue = arg == "-o" || arg == "--out" || arg == "-n" || arg == "--name" || arg == "-p" ||
                          arg == "--phonemes" || arg == "-r" || arg == "--rate" || arg == "--repeat" ||
                          arg == "--cepstrum" || arg == "--quality";
        if (!takesValue)
            return usage_error("unknown argument " + arg);
        if (i + 1 >= argc)
            return usage_error(arg + " needs a value");
        const char* value = argv[++i];
        if (arg == "-o" || arg == "--out") {
            directory = value;
        } else if (arg == "-n" || arg == "--name") {
            options.name = value;
        } else if (arg == "-p" || arg == "--phonemes") {
            options.phonemes = split_list(value);
        } else if (arg == "--quality") {
            // The quality is only checked for being a number here; its range is checked with the
            // other options below.
            char* end = nullptr;
            options.quality = std::strtof(value, &end);
            if (end == value || *end != '\0')
                return usage_error("bad quality " + std::string(value));
        } else {
            // Every other option with a value is an integer: the rate, the repeat count or the
            // cepstrum count.
            int number = 0;
            if (!parse_int(value, number))
                return usage_error("bad number " + std::string(value) + " for " + arg);
            if (arg == "-r" || arg == "--rate")
                options.rate = number;
            else if (arg == "--repeat")
                options.repeat = number;
            else
                options.nb_cep = number;
        }
    }
    // An empty string means the options passed.
    std::string problem = check_test_voice_options(options);
    if (!problem.empty())
        return usage_error(problem);
    if (!make_directory(directory)) {
        std::fprintf(stderr, "make_test_voice: cannot create directory %s: %s\n", directory.c_str(), std::strerror(errno));
        return 1;
    }
    std::string error;
    if (!write_test_voice(options, directory, error)) {
        // Trailing newlines are removed so the message ends in exactly one.
        while (!error.empty() && error.back() == '\n')
            error.pop_back();
        std::fprintf(stderr, "make_test_voice: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
