#ifndef ZELTOOLS_TEST_VOICE_H
#define ZELTOOLS_TEST_VOICE_H

// A small synthetic voice for tests and demos: every ordered pair of its
// phonemes recorded once per repetition (a de Bruijn sequence starting and
// ending with the pause "_"), each phoneme a recognisable signal (vowels a
// triangle tone, voiced consonants a sawtooth, unvoiced ones noise, the
// pause silence), labelled as a "NUUT1.0" unit database.

#include <string>
#include <vector>

struct TestVoiceOptions {
    std::string name = "testvoice";
    std::vector<std::string> phonemes = {"_", "a", "e", "i", "o", "u", "m", "n", "s", "t"};
    int rate = 16000;
    int repeat = 1;
    int nb_cep = 4;
    float quality = 0.3f;
    bool nuclei = true; // vowels mark a syllable nucleus (sylpos 2); else they are onsets (1)
};

// One recorded phoneme.
struct TestVoicePhone {
    unsigned code;
    int start;  // first sample
    int length; // samples
    int f0;     // Hz, 0 when unvoiced
    int tone;
    int sylpos;
    int syltype;
    int wnature;
    int repetition;
};

struct TestVoice {
    std::vector<std::string> phonemes;                // code order, "_" first
    std::vector<std::vector<TestVoicePhone>> recordings;
    std::vector<short> samples;
};

// Checks the options; empty when usable, else the reason.
std::string check_test_voice_options(const TestVoiceOptions& options);

// The phonemes and their recordings, without the samples.
TestVoice label_test_voice(const TestVoiceOptions& options);
// The same with every sample (a voice small enough to hold whole).
TestVoice synthesize_test_voice(const TestVoiceOptions& options);

// The unit database text: its header, the lines of one recording (whose
// samples, from its first one, are given), or the whole of a synthesised
// voice.
std::string test_voice_nuut_header(const TestVoice& voice, const TestVoiceOptions& options);
std::string test_voice_nuut_recording(const TestVoice& voice, size_t index, const short* samples,
                                      const TestVoiceOptions& options);
std::string test_voice_nuut(const TestVoice& voice, const TestVoiceOptions& options);
std::string test_voice_alphabet(const TestVoice& voice);
std::string test_voice_coefficients();

// Writes every file of the voice into directory (which must exist) and
// compiles the database. Returns false and sets error on failure.
bool write_test_voice(const TestVoiceOptions& options, const std::string& directory, std::string& error);

#endif
