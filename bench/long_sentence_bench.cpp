// One long text pulled on the demo voice, in a process of its own: how
// long its first audio takes and how much memory the process holds at its
// peak. A text without a full stop is one sentence to the language
// module, which the engine hands over in pieces (ZELTTS_SENTENCE_LIMIT);
// compare it with the same words with full stops, and with one word.
//
//   long_sentence_bench [--zel_library=PATH ...] KIND CHARACTERS
//
// KIND: "stops" (words of 1 to 7 letters, a full stop every 12 words),
// "nostops" (the same words without them) or "word" (one word). Prints
// one line: first_audio_ms (from ZelTTS_InsertText to the first read that
// gives samples), peak_kib (the process's peak resident memory, after
// reading 10 s of audio) and base_kib (its peak before the text).
// Figures, not a test: run it several times, each run a new process.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo_library.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Samples read after the first audio: 10 s, enough to pass the first
// pieces of a long sentence.
const unsigned kAfterFirst = 10 * 16000;
const unsigned kReadSamples = 4096;

long PeakKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string MakeText(const std::string& kind, size_t characters)
{
    std::string text;
    text.reserve(characters + 8);
    if (kind == "word") {
        for (size_t i = 0; i < characters; ++i)
            text += static_cast<char>('a' + i % 26);
        return text;
    }
    uint32_t seed = 12345;
    for (size_t word = 1; text.size() < characters; ++word) {
        seed = seed * 1103515245u + 12345u;
        const size_t length = 1 + (seed >> 16) % 7;
        for (size_t i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += static_cast<char>('a' + (seed >> 16) % 26);
        }
        if (kind == "stops" && word % 12 == 0)
            text += '.';
        text += ' ';
    }
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    const zelbench::DemoFiles files = zelbench::DemoFiles::FromArguments(argc, argv);
    if (argc != 3 || (strcmp(argv[1], "stops") && strcmp(argv[1], "nostops") && strcmp(argv[1], "word"))) {
        fprintf(stderr, "usage: long_sentence_bench [--zel_library=PATH ...] stops|nostops|word CHARACTERS\n");
        return 2;
    }
    try {
        const std::string text = MakeText(argv[1], std::strtoul(argv[2], nullptr, 10));
        zeltest::TempDir dir;
        zelbench::DemoLibrary lib(dir.Path(), files);
        const zelbench::ZelTtsApi& api = lib.Api();
        // The plug-in appends its reports of bad data in the working directory.
        std::filesystem::current_path(dir.Path());
        if (api.Init() != 1)
            throw std::runtime_error("ZelTTS_Init failed");
        CEngineContainer* h = api.Create();
        if (!h || api.Open(h, zelbench::DemoLibrary::kVoice, 0) != 0)
            throw std::runtime_error("cannot open the demo voice");
        const long base = PeakKib();

        std::vector<short> buffer(kReadSamples);
        const Clock::time_point t0 = Clock::now();
        if (api.InsertText(h, text.c_str(), 0) != 0)
            throw std::runtime_error("ZelTTS_InsertText failed");
        double firstMs = -1;
        unsigned long after = 0;
        for (;;) {
            unsigned long got = 0;
            const int rc = api.ReadBuffer(h, buffer.data(), kReadSamples, &got);
            if (got > 0 && firstMs < 0)
                firstMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (firstMs >= 0)
                after += got;
            if (rc != 0 || after >= kAfterFirst)
                break;
        }
        printf("kind=%s chars=%zu first_audio_ms=%.2f peak_kib=%ld base_kib=%ld\n", argv[1], text.size(), firstMs,
               PeakKib(), base);
        api.Close(h);
        api.Uninit();
    } catch (const std::exception& e) {
        fprintf(stderr, "long_sentence_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
