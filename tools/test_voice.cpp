/*
 * Builds a synthetic voice: its labels, its integer-synthesised samples, and the text and audio
 * files a unit database is compiled from. label_test_voice lays out repeat recordings of the
 * all-pairs phoneme sequence, with sample positions running on across recordings.
 * synthesize_recording fills one recording and carries the noise seed from one recording to the
 * next, so synthesising recording by recording gives the same samples as synthesize_test_voice.
 * write_test_voice first checks the options, whose limits keep the 32-bit positions and sizes from
 * overflowing. It then streams each recording into three RIFF files, an Ogg stream and two
 * scrambled copies of it, and the NUUT text, and finally compiles the binary database.
 */
#include "test_voice.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "sources/audio_riff.h"
#include "ogg_writer.h"
#include "unit_database_compiler.h"
#include "sources/vorbis_scramble.h"

namespace {

enum PhoneKind { PAUSE, VOWEL, VOICED, UNVOICED };

// Only the first character matters: exactly "_" is the pause, a first letter from "aeiouy" makes a
// vowel, one from "ptkfsxhc" an unvoiced consonant, and anything else a voiced one.
PhoneKind kind_of(const std::string& name)
{
    if (name == "_")
        return PAUSE;
    if (std::strchr("aeiouy", name[0]))
        return VOWEL;
    if (std::strchr("ptkfsxhc", name[0]))
        return UNVOICED;
    return VOICED;
}

int duration_ms(PhoneKind kind)
{
    switch (kind) {
    case PAUSE:
        return 120;
    case VOWEL:
        return 100;
    case VOICED:
        return 70;
    case UNVOICED:
        return 80;
    }
    // Reached only for a value outside the enumeration.
    return 100;
}

// The linear de Bruijn sequence of order 2 over n symbols: every ordered
// pair once, starting and ending with symbol 0.
std::vector<unsigned> all_pairs_sequence(unsigned n)
{
    std::vector<unsigned> sequence;
    // The vector is 1-based. a[0] stays 0 and is read as a[t - p] whenever p equals t.
    std::vector<unsigned> a(2 * n + 1, 0);
    // Lyndon words of length dividing 2, in lexicographic order (FKM).
    struct Generator {
        unsigned n;
        std::vector<unsigned>& a;
        std::vector<unsigned>& out;
        void run(unsigned t, unsigned p)
        {
            if (t > 2) {
                // Only Lyndon words whose length divides 2 are emitted. Concatenated in order,
                // they form the cyclic sequence.
                if (2 % p == 0)
                    out.insert(out.end(), a.begin() + 1, a.begin() + 1 + p);
                return;
            }
            a[t] = a[t - p];
            run(t + 1, p);
            for (unsigned j = a[t - p] + 1; j < n; ++j) {
                a[t] = j;
                run(t + 1, t);
            }
        }
    } generator{n, a, sequence};
    generator.run(1, 1);
    // Appending symbol 0 opens the cycle into a line, so the pair that wraps from the end back to
    // the start appears too. Example with n = 2: the words 0, 01 and 1 give 0011, and with the
    // added 0 this becomes 00110, which holds 00, 01, 11 and 10. The length is always n² + 1.
    sequence.push_back(0);
    return sequence;
}

const uint32_t kFirstSeed = 12345;
// Recordings of the pair sequence at most, and samples of audio at most:
// the PCM file's sizes and the units' positions take 32 bits.
const int kMaxRepeat = 1000;
// Halved because each PCM sample takes two bytes. The result is also below INT_MAX, so the int
// sample positions cannot overflow.
const uint64_t kMaxSamples = (0xFFFFFFFFull - 44) / 2;

// Each repetition has a pitch of its own: 8 Hz apart over eight
// repetitions, each further eight 2 Hz above the last, wrapping so that
// the pitch stays within the 9 bits of a unit record.
int repetition_pitch(int r)
{
    // Example: r = 9 gives 8·1 + 2·1 = 10 Hz. The largest value is 8·7 + 2·63 = 182, so the
    // highest f0 label is 100 + 12·15 + 182 = 462, which fits in 9 bits.
    return 8 * (r % 8) + 2 * (r / 8 % 64);
}

int phone_length(PhoneKind kind, int rate)
{
    // Example: a vowel at 16000 Hz takes 16000·100/1000 = 1600 samples. The product stays far
    // below the int limit for rates up to 48000.
    return rate * duration_ms(kind) / 1000;
}

// The pause first, then the phonemes given.
std::vector<std::string> phonemes_in_code_order(const TestVoiceOptions& options)
{
    // The pause is always code 0, even when it is not listed. A listed "_" is dropped so that it
    // does not appear twice.
    std::vector<std::string> names(1, "_");
    for (const std::string& name : options.phonemes) {
        if (name != "_")
            names.push_back(name);
    }
    return names;
}

// Integer synthesis, so the samples are the same on every platform.
void synthesize_phone(const TestVoicePhone& phone, PhoneKind kind, int rate, uint32_t seed, short* out)
{
    // The phase step per sample, in 32-bit fixed point. For example, 100 Hz at 16000 Hz gives
    // 2³²/160, so the phase wraps about once every 160 samples.
    uint64_t increment = (static_cast<uint64_t>(phone.f0) << 32) / static_cast<uint64_t>(rate);
    uint32_t phase = 0;
    uint32_t noise = seed;
    // The ramp is 80 samples at 16000 Hz and at least 40 at the lowest allowed rate.
    int ramp = rate / 200; // 5 ms fades at both ends
    // Vowel loudness depends on code % 8, from 6000 to 8800, so different vowels can be told apart
    // by level.
    int amplitude = kind == VOWEL ? 6000 + 400 * static_cast<int>(phone.code % 8) : (kind == VOICED ? 3000 : 2000);
    for (int i = 0; i < phone.length; ++i) {
        // p is the top 16 bits of the phase, from 0 to 65535.
        int64_t p = phase >> 16;
        int64_t value = 0;
        switch (kind) {
        case PAUSE:
            value = 0;
            break;
        case VOWEL:
            // A triangle wave: -32768 at p = 0, rising to 32767 at p = 32768, then falling back.
            value = p < 32768 ? 2 * p - 32768 : 98303 - 2 * p;
            break;
        case VOICED:
            value = p - 32768;
            break;
        case UNVOICED:
            // Each phone starts the linear congruential generator from its own seed, so its noise
            // is the same on every run.
            noise = noise * 1664525u + 1013904223u;
            value = static_cast<int64_t>(noise >> 16) - 32768;
            break;
        }
        value = value * amplitude / 32768;
        // edge is the distance to the nearer end of the phone. Values within ramp samples of
        // either end are scaled down linearly, so the first and last samples are 0.
        int edge = i < phone.length - 1 - i ? i : phone.length - 1 - i;
        if (edge < ramp)
            value = value * edge / ramp;
        out[i] = static_cast<short>(value);
        phase += static_cast<uint32_t>(increment);
    }
}

// The samples of one recording, from its first one; seed runs on over
// the recordings.
void synthesize_recording(const TestVoice& voice, const std::vector<TestVoicePhone>& recording, int rate,
                          uint32_t& seed, short* out)
{
    // Phones within a recording are contiguous, so offsets from the first start fill out without
    // gaps.
    const int first = recording.front().start;
    for (const TestVoicePhone& phone : recording)
        synthesize_phone(phone, kind_of(voice.phonemes[phone.code]), rate, seed++, out + (phone.start - first));
}

uint64_t voice_length(const TestVoice& voice)
{
    if (voice.recordings.empty())
        return 0;
    // Positions run on across recordings, so the last phone of the last recording ends the voice.
    const TestVoicePhone& last = voice.recordings.back().back();
    return static_cast<uint64_t>(last.start) + static_cast<uint64_t>(last.length);
}

// The mean magnitude around centre, within the recording whose samples,
// from its first one, are given.
float energy_at(const short* recording, int centre, int first, int last, int rate)
{
    // The window is ±10 ms, 160 samples at 16000 Hz, clipped to the recording. The result is the
    // mean magnitude scaled to 0 to 1.
    int half = rate / 100;
    int from = centre - half < first ? first : centre - half;
    int to = centre + half > last ? last : centre + half;
    if (to <= from)
        return 0.0f;
    int64_t sum = 0;
    // Indices are taken relative to first because recording points at the recording's first
    // sample.
    for (int i = from - first; i < to - first; ++i)
        sum += recording[i] < 0 ? -recording[i] : recording[i];
    return static_cast<float>(static_cast<double>(sum) / (static_cast<double>(to - from) * 32768.0));
}

bool write_bytes(const std::string& path, const void* bytes, size_t length, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    // A failed fclose also counts, since buffered bytes may be written only then.
    bool ok = file && std::fwrite(bytes, 1, length, file) == length;
    if (file && std::fclose(file) != 0)
        ok = false;
    if (!ok)
        error = "cannot write " + path + ": " + std::strerror(errno);
    return ok;
}

// A file written piece by piece; the first failure is kept and reported
// when it is closed.
class OutputFile {
public:
    // errno is saved at once, because later calls could overwrite it.
    explicit OutputFile(const std::string& path)
        : m_strPath(path), m_lpFile(std::fopen(path.c_str(), "wb")), m_nError(m_lpFile ? 0 : errno)
    {
    }
    ~OutputFile()
    {
        if (m_lpFile)
            std::fclose(m_lpFile);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    FILE* Get() const { return m_lpFile; }
    void Write(const void* bytes, size_t length)
    {
        // After the first failure, writes are skipped, so only its errno is kept.
        if (m_lpFile && m_nError == 0 && std::fwrite(bytes, 1, length, m_lpFile) != length)
            Fail();
    }
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    void Fail()
    {
        if (m_nError == 0)
            m_nError = errno != 0 ? errno : EIO;
    }
    // False, and error set unless it holds an earlier one, when anything failed.
    bool Close(std::string& error)
    {
        // The file is closed even after a failure, and the handle is cleared so that the
        // destructor does not close it again.
        if (m_lpFile && std::fclose(m_lpFile) != 0)
            Fail();
        m_lpFile = nullptr;
        if (m_nError == 0)
            return true;
        // An error already set is kept, so write_test_voice reports the first failure among its
        // files.
        if (error.empty())
            error = "cannot write " + m_strPath + ": " + std::strerror(m_nError);
        return false;
    }

private:
    std::string m_strPath;
    FILE* m_lpFile;
    int m_nError;
};

std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut off.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

} // namespace

std::string check_test_voice_options(const TestVoiceOptions& options)
{
    // The name becomes part of file paths, so '/' and blanks are refused.
    if (options.name.empty() || options.name.size() > 150 || options.name.find_first_of(" \t\n/") != std::string::npos)
        return "the name must be 1 to 150 characters without blanks or '/'";
    if (options.rate < 8000 || options.rate > 48000)
        return "the rate must be 8000 to 48000 Hz";
    if (options.repeat < 1 || options.repeat > kMaxRepeat)
        return format("the repeat count must be 1 to %d", kMaxRepeat);
    if (options.nb_cep < 0 || options.nb_cep > 10)
        return "the cepstrum size must be 0 to 10";
    // The negated form also refuses NaN, for which both comparisons are false.
    if (!(options.quality >= -0.1f && options.quality <= 1.0f))
        return "the quality must be -0.1 to 1.0";
    if (options.phonemes.empty() || options.phonemes.size() > 40)
        return "give 1 to 40 phonemes";
    for (size_t i = 0; i < options.phonemes.size(); ++i) {
        const std::string& name = options.phonemes[i];
        if (name.empty() || name.size() > 7 || name.find_first_of(" \t\n") != std::string::npos)
            return "phoneme names are 1 to 7 characters without blanks: \"" + name + "\"";
        for (size_t j = 0; j < i; ++j) {
            if (options.phonemes[j] == name)
                return "phoneme \"" + name + "\" is given twice";
        }
    }
    const std::vector<std::string> names = phonemes_in_code_order(options);
    uint64_t recording = 0;
    // The sequence has n² + 1 phones: at most 1682 for 40 phonemes plus the pause.
    for (unsigned code : all_pairs_sequence(static_cast<unsigned>(names.size())))
        recording += static_cast<uint64_t>(phone_length(kind_of(names[code]), options.rate));
    // Computed in 64 bits: at most 1682 phones of at most 5760 samples, times 1000 repetitions,
    // still fits.
    if (recording * static_cast<unsigned>(options.repeat) > kMaxSamples)
        return format("%d repetitions of %llu samples are more than the %llu samples a voice's files hold", options.repeat,
                      static_cast<unsigned long long>(recording), static_cast<unsigned long long>(kMaxSamples));
    return std::string();
}

TestVoice label_test_voice(const TestVoiceOptions& options)
{
    TestVoice voice;
    voice.phonemes = phonemes_in_code_order(options);
    std::vector<unsigned> sequence = all_pairs_sequence(static_cast<unsigned>(voice.phonemes.size()));

    // position runs on across recordings, so start is an index into the whole voice's samples.
    int position = 0;
    for (int r = 0; r < options.repeat; ++r) {
        std::vector<TestVoicePhone> recording;
        for (size_t i = 0; i < sequence.size(); ++i) {
            unsigned code = sequence[i];
            PhoneKind kind = kind_of(voice.phonemes[code]);
            TestVoicePhone phone{};
            phone.code = code;
            phone.repetition = r;
            phone.start = position;
            phone.length = phone_length(kind, options.rate);
            // Example: code 1 in repetition 0 gives 100 + 12 = 112 Hz.
            phone.f0 = (kind == VOWEL || kind == VOICED) ? 100 + 12 * static_cast<int>(code % 16) + repetition_pitch(r) : 0;
            phone.tone = kind == VOWEL ? r % 4 : 0;
            bool beforeVowel = i + 1 < sequence.size() && kind_of(voice.phonemes[sequence[i + 1]]) == VOWEL;
            // A consonant right before a vowel is marked 1, and any other consonant 3.
            phone.sylpos = kind == PAUSE ? 0 : (kind == VOWEL ? (options.nuclei ? 2 : 1) : (beforeVowel ? 1 : 3));
            phone.syltype = kind == PAUSE ? 5 : (kind == VOWEL ? 2 : 1);
            // Non-pause phones cycle through 1, 2 and 3 over the repetitions.
            phone.wnature = kind == PAUSE ? 0 : 1 + r % 3;
            position += phone.length;
            recording.push_back(phone);
        }
        voice.recordings.push_back(recording);
    }
    return voice;
}

TestVoice synthesize_test_voice(const TestVoiceOptions& options)
{
    TestVoice voice = label_test_voice(options);
    // One zero-filled buffer holds every recording end to end.
    voice.samples.assign(static_cast<size_t>(voice_length(voice)), 0);
    uint32_t seed = kFirstSeed;
    for (const std::vector<TestVoicePhone>& recording : voice.recordings)
        synthesize_recording(voice, recording, options.rate, seed, voice.samples.data() + recording.front().start);
    return voice;
}

std::string test_voice_nuut_header(const TestVoice& voice, const TestVoiceOptions& options)
{
    size_t entries = 0;
    for (const std::vector<TestVoicePhone>& recording : voice.recordings)
        entries += recording.size();
    std::string text = "NUUT1.0 synthetic test voice\n";
    text += format("%zu %d %d %s\n", entries, options.nb_cep, options.rate, options.name.c_str());
    return text;
}

std::string test_voice_nuut_recording(const TestVoice& voice, size_t index, const short* samples,
                                      const TestVoiceOptions& options)
{
    std::string text;
    const std::vector<TestVoicePhone>& recording = voice.recordings.at(index);
    int first = recording.front().start;
    int last = recording.back().start + recording.back().length;
    for (size_t i = 0; i < recording.size(); ++i) {
        const TestVoicePhone& phone = recording[i];
        // A unit runs from the middle of its phoneme to the middle of
        // the next; the last phoneme of a recording is a boundary.
        int middle = phone.start + phone.length / 2;
        int left = 0, right = 0;
        if (i + 1 < recording.size()) {
            // Example: a 1600-sample phone has its middle 800 samples in, so left is 800, and
            // right is half the next phone. The last phone of a recording gets 0 for both.
            left = phone.start + phone.length - middle;
            right = recording[i + 1].length / 2;
        }
        text += format("%s %d %d %d %d %d %d %d 0 %d %.6f", voice.phonemes[phone.code].c_str(), middle, left, right,
                       phone.syltype, phone.sylpos, phone.tone, phone.wnature, phone.f0,
                       static_cast<double>(energy_at(samples, middle, first, last, options.rate)));
        for (int k = 0; k < options.nb_cep; ++k) {
            // Values are derived from code, k and repetition alone, so they repeat exactly between
            // runs. step is 0 to 40, giving -1.0 to 1.0. For example, code 1 with k 0 in
            // repetition 0 gives 37, which is 0.8500.
            int step = static_cast<int>(phone.code * 37 + static_cast<unsigned>(k) * 11 + static_cast<unsigned>(phone.repetition) * 3) % 41;
            text += format(" %.4f", (step - 20) / 20.0);
        }
        text += "\n";
    }
    return text;
}

std::string test_voice_nuut(const TestVoice& voice, const TestVoiceOptions& options)
{
    std::string text = test_voice_nuut_header(voice, options);
    for (size_t r = 0; r < voice.recordings.size(); ++r)
        text += test_voice_nuut_recording(voice, r, voice.samples.data() + voice.recordings[r].front().start, options);
    return text;
}

std::string test_voice_alphabet(const TestVoice& voice)
{
    std::string text = "synthetic test voice alphabet\n";
    text += format("%zu\n", voice.phonemes.size());
    for (const std::string& name : voice.phonemes) {
        PhoneKind kind = kind_of(name);
        // class1 separates pause, vowel and consonant. class2 also splits voiced from unvoiced
        // consonants.
        int class1 = kind == PAUSE ? 0 : (kind == VOWEL ? 1 : 2);
        int class2 = kind == PAUSE ? 0 : (kind == VOWEL ? 1 : (kind == VOICED ? 2 : 3));
        // Per group: weight, upper bound, lower bound.
        text += format("%s %d %d 1.0 0.5 0.05 1.0 0.5 0.05 1.0 1.0 0.1 1.0 0.5 0.05 1.0 1.0 0.1 0.5 0 0 0.5 0 0\n",
                       name.c_str(), class1, class2);
    }
    text += "END\n";
    return text;
}

std::string test_voice_coefficients()
{
    return "nbpresel = 10\n"
           "phonetic_context_size = 2\n"
           "phonet_presel = 1.0\n"
           "f0_presel = 1.0\n"
           "duration_presel = 1.0\n"
           "tone_presel = 1.0\n"
           "delta_tone_presel = 0.5\n"
           "syl_pos_presel = 0.5\n"
           "syl_type_presel = 0.5\n"
           "word_type_presel = 0.2\n"
           "spectrum_concat = 1.0\n"
           "ener_concat = 1.0\n"
           "f0_concat = 1.0\n"
           "delta_f0_concat = 0.5\n"
           "duration_concat = 0.5\n";
}

bool write_test_voice(const TestVoiceOptions& options, const std::string& directory, std::string& error)
{
    error = check_test_voice_options(options);
    if (!error.empty())
        return false;
    // The labels whole, the audio one recording at a time: a voice of real
    // size has hundreds of MB of it.
    const TestVoice voice = label_test_voice(options);
    // The total sample count must be known before any audio, because the RIFF headers are written
    // first.
    const long length = static_cast<long>(voice_length(voice));
    const std::string base = directory + "/" + options.name;

    struct RiffForm {
        const char* suffix;
        RiffType encoding;
    };
    const RiffForm riffForms[] = {{".wav", RIFF_PCM16}, {"-alaw.wav", RIFF_ALAW}, {"-ulaw.wav", RIFF_ULAW}};
    std::vector<std::unique_ptr<OutputFile>> riff;
    for (const RiffForm& form : riffForms) {
        riff.emplace_back(new OutputFile(base + form.suffix));
        // A file that failed to open, or whose header failed, is marked failed, and its later
        // writes are skipped.
        if (!riff.back()->Get() || !write_riff_header(riff.back()->Get(), form.encoding, 1, options.rate, length))
            riff.back()->Fail();
    }
    OutputFile ogg(base + ".ogg"), vco(base + ".vco"), vcm(base + ".vcm"), nuut(base + ".nuut");
    uint64_t oggLength = 0;
    std::vector<unsigned char> pages;
    // The scrambled forms hold the same stream, each byte XORed with its offset.
    auto writePages = [&]() {
        ogg.Write(pages.data(), pages.size());
        // The plain stream is written first, because scrambling changes pages in place. oggLength
        // is the offset of the first byte, so scrambling piece by piece matches scrambling the
        // whole stream.
        vorbis_scramble(pages.data(), pages.size(), oggLength);
        vco.Write(pages.data(), pages.size());
        vcm.Write(pages.data(), pages.size());
        oggLength += pages.size();
        pages.clear();
    };
    OggVorbisEncoder encoder;
    // Returning here leaves the files already created in place. Their destructors close them.
    if (!encoder.Open(1, options.rate, options.quality, pages, error))
        return false;
    writePages();
    nuut.Write(test_voice_nuut_header(voice, options));

    uint32_t seed = kFirstSeed;
    std::vector<short> samples, stored;
    for (size_t r = 0; r < voice.recordings.size(); ++r) {
        const std::vector<TestVoicePhone>& recording = voice.recordings[r];
        const TestVoicePhone& last = recording.back();
        // The buffer holds only this recording, from its first sample.
        samples.assign(static_cast<size_t>(last.start + last.length - recording.front().start), 0);
        synthesize_recording(voice, recording, options.rate, seed, samples.data());
        for (size_t f = 0; f < riff.size(); ++f) {
            // Each form's conversion works on a fresh copy of the linear samples.
            stored = samples;
            convert_linear16_to_buffer(stored.data(), static_cast<int>(stored.size()), riffForms[f].encoding);
            riff[f]->Write(stored.data(), stored.size() * static_cast<size_t>(get_riff_byte_per_sample(riffForms[f].encoding)));
        }
        // The voice is mono, so the sample count equals the frame count.
        encoder.Write(samples.data(), samples.size(), pages);
        writePages();
        // The NUUT lines need this recording's samples for their energy values.
        nuut.Write(test_voice_nuut_recording(voice, r, samples.data(), options));
    }
    encoder.Close(pages);
    writePages();

    bool written = true;
    for (std::unique_ptr<OutputFile>& file : riff)
        written = file->Close(error) && written;
    for (OutputFile* file : {&ogg, &vco, &vcm, &nuut})
        written = file->Close(error) && written;
    if (!written)
        return false;

    // The small text files are written only once all the audio has succeeded.
    std::string alphabet = test_voice_alphabet(voice);
    std::string coefficients = test_voice_coefficients();
    if (!write_bytes(base + ".alphabet", alphabet.data(), alphabet.size(), error) ||
        !write_bytes(base + ".coef", coefficients.data(), coefficients.size(), error))
        return false;

    // The compiler reads back the alphabet and NUUT files just written, with no substitutions.
    return compile_unit_database(base + ".alphabet", base + ".nuut", std::string(), base + ".nuul", error);
}
