// The samples the library makes with the unit-selection plug-in, pinned:
// the demo voice and the generated test voices (every stored audio form)
// speak a set of texts (with and without full stops, long ones, in-text
// tags, 16-bit text, a text file) into files of every codec and in pull
// mode, and the digest of every output must equal the recorded one. Speed
// work on selection and on the text and sentence records must not change a
// single sample.
//
// The recorded digests are tests/engine/api/data/speech_output.digests. After
// a change that is meant to change the output, record them again with
//   ZEL_RECORD=1 build/x86_64/tests/engine/engine_api_tests --gtest_filter='*SpeechOutput*'
// (and the same with build/i386 where its lines differ), and say why in
// the commit.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/support/unit_voice.h"
#include "engine/api/zeltts_fixture.h"
#include "support/run_program.h"

namespace {

using zeltest::ConfigFixture;

#if defined(__i386__)
const char kArch[] = "i386";
#else
const char kArch[] = "x86_64";
#endif

const char kDigests[] = ZEL_TEST_SOURCE_DIR "/tests/engine/api/data/speech_output.digests";
const char kHarbour[] = ZEL_TEST_SOURCE_DIR "/bench/texts/harbour.txt";
// Characters from which a text is written into a file in 16-bit PCM only
// (and read in pull mode in every codec).
const size_t kLongText = 2000;

// FNV-1a, 64 bits: any changed byte changes it.
uint64_t Digest(const std::string& bytes)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Fixed pseudo-random words over a voice's letters, a full stop after
// every stopEvery words (never, for 0).
std::string Words(const std::string& letters, size_t count, size_t stopEvery, uint32_t seed)
{
    std::string text;
    for (size_t w = 0; w < count; ++w) {
        seed = seed * 1103515245u + 12345u;
        size_t length = 1 + (seed >> 16) % 7;
        if (!text.empty())
            text += ' ';
        for (size_t i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += letters[(seed >> 16) % letters.size()];
        }
        if (stopEvery && (w + 1) % stopEvery == 0)
            text += '.';
    }
    return text;
}

// text without its full stops.
std::string WithoutStops(std::string text)
{
    for (char& c : text) {
        if (c == '.')
            c = ' ';
    }
    return text;
}

struct Codec {
    const char* name;
    unsigned long value;
};

const Codec kCodecs[] = {{"pcm8", ZELTTS_CODEC_PCM8},
                         {"pcm16", ZELTTS_CODEC_PCM16},
                         {"alaw", ZELTTS_CODEC_ALAW},
                         {"mulaw", ZELTTS_CODEC_MULAW},
                         {"adpcm", ZELTTS_CODEC_ADPCM}};

struct Text {
    std::string name;
    std::string text;       // the characters, or a file's path with ZELTTS_TXT_FILE
    unsigned long flags;    // ZELTTS_TXT_*
    unsigned long speed;    // ZELTTS_PARAM_SPEED, percent
};

class SpeechOutput : public zeltest::ZelTtsFixture {
protected:
    // A voice of the generator named name, read from its audio in the
    // stored form audio (".wav", "-alaw.wav", ".ogg", ...).
    void MakeVoice(const std::string& name, const std::string& phonemes, const std::string& repeat)
    {
        ASSERT_TRUE(zeltest::RunProgram(
            {ZEL_MAKE_TEST_VOICE, "-o", m_dir.Path(), "-n", name, "-p", phonemes, "-r", "16000", "--repeat", repeat}));
    }

    void AddAudioForm(const std::string& voice, const std::string& base, const std::string& audio)
    {
        AddVoice(voice, "Unit",
                 {{"Base", m_dir.File(base + ".nuul")},
                  {"Coeff", m_dir.File(base + ".coef")},
                  {"Database", m_dir.File(base + audio)},
                  {"Freq", "16000"}});
    }

    // Speaks every text with every codec, into WAV files and in pull mode,
    // on each of the voices, and records the digest of each output.
    void Speak(const std::vector<std::string>& voices, const std::vector<Text>& texts)
    {
        m_config.Write();
        m_lib.reset(new zeltest::LibraryFixture(m_dir, m_config.RootKey()));
        const zeltest::ZelTtsApi& tts = m_lib->Api();
        ASSERT_EQ(tts.ZelTTS_Init(), 1);
        for (const std::string& voice : voices) {
            CEngineContainer* handle = tts.ZelTTS_Create();
            ASSERT_NE(handle, nullptr);
            ASSERT_EQ(tts.ZelTTS_Open(handle, voice.c_str(), 0), 0) << voice;
            for (const Text& t : texts) {
                ASSERT_EQ(tts.ZelTTS_SetSettings(handle, ZELTTS_PARAM_SPEED, t.speed), 0);
                for (const Codec& codec : kCodecs) {
                    ASSERT_EQ(tts.ZelTTS_SetSettings(handle, ZELTTS_PARAM_CODEC, codec.value), 0);
                    // Long texts are written in one codec: the file path
                    // yields to other threads after every step, which a
                    // loaded machine makes slow.
                    const bool longText = (t.flags & ZELTTS_TXT_FILE) || t.text.size() >= kLongText;
                    if (!longText || codec.value == ZELTTS_CODEC_PCM16) {
                        const std::string out = m_dir.File("out.wav");
                        std::remove(out.c_str());
                        ASSERT_EQ(tts.ZelTTS_Write(handle, t.text.c_str(), out.c_str(), t.flags | ZELTTS_FMT_WAV), 0)
                            << voice << " " << t.name << " " << codec.name;
                        Record(voice + " " + t.name + " " + codec.name + " wav", ReadAll(out));
                    }
                    Record(voice + " " + t.name + " " + codec.name + " pull", Pull(handle, t));
                }
            }
            tts.ZelTTS_Close(handle);
        }
    }

    // The encoded samples of the text read in pull mode, in reads of an
    // odd size.
    std::string Pull(CEngineContainer* handle, const Text& t)
    {
        const zeltest::ZelTtsApi& tts = m_lib->Api();
        std::string bytes;
        EXPECT_EQ(tts.ZelTTS_InsertText(handle, t.text.c_str(), t.flags), 0) << t.name;
        const unsigned kCount = 1001;
        std::vector<char> buffer(kCount * 2);
        for (int rc = 0; rc == 0;) {
            unsigned long got = 0;
            rc = tts.ZelTTS_ReadBuffer(handle, buffer.data(), kCount, &got);
            EXPECT_TRUE(rc == 0 || rc == W_ZELTTS_NOMOREDATA) << rc;
            unsigned long codec = 0;
            tts.ZelTTS_GetSettings(handle, ZELTTS_PARAM_CODEC, &codec);
            size_t size = codec == ZELTTS_CODEC_PCM16 ? got * 2 : codec == ZELTTS_CODEC_ADPCM ? (got + 1) / 2 : got;
            bytes.append(buffer.data(), size);
        }
        return bytes;
    }

    void Record(const std::string& key, const std::string& bytes)
    {
        EXPECT_GT(bytes.size(), 44u) << key;
        char line[64];
        std::snprintf(line, sizeof line, "%zu %016llx", bytes.size(), static_cast<unsigned long long>(Digest(bytes)));
        m_made[std::string(kArch) + " " + key] = line;
    }

    // Compares what was made with the recorded digests, or records it with
    // ZEL_RECORD=1 (lines of other cases and of the other architecture are
    // kept).
    void Check()
    {
        std::map<std::string, std::string> recorded;
        std::ifstream in(kDigests);
        std::vector<std::string> header;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') {
                header.push_back(line);
                continue;
            }
            size_t value = line.rfind(' ', line.rfind(' ') - 1);
            recorded[line.substr(0, value)] = line.substr(value + 1);
        }
        const char* record = std::getenv("ZEL_RECORD");
        if (record && std::string(record) == "1") {
            for (const auto& made : m_made)
                recorded[made.first] = made.second;
            std::ofstream out(kDigests, std::ios::trunc);
            for (const std::string& line : header)
                out << line << "\n";
            for (const auto& r : recorded)
                out << r.first << " " << r.second << "\n";
            ASSERT_TRUE(out.flush()) << "cannot write " << kDigests;
            return;
        }
        for (const auto& made : m_made) {
            auto at = recorded.find(made.first);
            ASSERT_NE(at, recorded.end()) << "no recorded digest for " << made.first;
            EXPECT_EQ(made.second, at->second) << made.first << " (bytes, digest)";
        }
    }

    zeltest::WorkingDirectory m_cwd{m_dir};
    std::map<std::string, std::string> m_made;
};

// The demo voice: one phoneme per letter and digit.
TEST_F(SpeechOutput, DemoVoiceIsUnchanged)
{
    MakeVoice("demo", "_,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z,0,1,2,3,4,5,6,7,8,9", "1");
    AddAudioForm("Demo", "demo", ".wav");
    const std::string harbour = ReadAll(kHarbour);
    ASSERT_GT(harbour.size(), 4000u);
    const std::string file = m_dir.Write("harbour.txt", harbour);
    const std::string stops = "The boats come home as the light fails. Each engine has its own note. "
                              "The whole town knows 42 of them, and 7 more by 1999.";
    const std::u16string wide = u"Wide text reads the same. Twice 2 is 4.";
    std::string wideBytes(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * 2);
    Speak({"Demo"}, {{"stops", stops, 0, 100},
                     {"nostops", WithoutStops(stops), 0, 100},
                     {"fast", stops, 0, 170},
                     {"slow", stops, 0, 60},
                     {"tags",
                      "Plain words \\spd=250\\ then fast \\mrk=3\\ marked. \\rspd=50\\ Slower \\rst\\ and back "
                      "\\out=0\\ off \\out=1\\ on. \\vol=50\\ Done \\mrk=9\\.",
                      ZELTTS_TXT_TAGS, 100},
                     {"tagsoff", "Backslashes \\spd=250\\ are read. As text.", 0, 100},
                     {"wide", wideBytes, ZELTTS_TXT_UNICODE, 100},
                     {"harbour", harbour, 0, 100},
                     {"harbournostops", WithoutStops(harbour), 0, 100},
                     {"file", file, ZELTTS_TXT_FILE, 100}});
    Check();
}

// The test voice with eight recordings of every diphone and a selection
// that keeps only three candidates per target, so that the preselection
// chooses (the generated coefficients keep ten, more than any run holds),
// with three phonemes of context on each side and a small tone weight, so
// that units of other tones compete.
TEST_F(SpeechOutput, PreselectingTestVoiceIsUnchanged)
{
    MakeVoice("eight", "_,a,e,i,o,u,m,n,s,t", "8");
    m_dir.Write("three.coef", "nbpresel = 3\nphonetic_context_size = 3\nphonet_presel = 1.0\nf0_presel = 1.0\n"
                              "duration_presel = 1.0\ntone_presel = 0.1\ndelta_tone_presel = 0.5\n"
                              "syl_pos_presel = 0.5\nsyl_type_presel = 0.5\nword_type_presel = 0.2\n"
                              "spectrum_concat = 1.0\nener_concat = 1.0\nf0_concat = 1.0\n"
                              "delta_f0_concat = 0.5\nduration_concat = 0.5\n");
    AddVoice("Three", "Unit",
             {{"Base", m_dir.File("eight.nuul")},
              {"Coeff", m_dir.File("three.coef")},
              {"Database", m_dir.File("eight.wav")},
              {"Freq", "16000"}});
    const std::string letters = "aeioumnst";
    Speak({"Three"}, {{"stops", Words(letters, 80, 7, 5), 0, 100},
                      {"nostops", Words(letters, 80, 0, 5), 0, 100},
                      {"long", Words(letters, 500, 9, 6), 0, 100}});
    Check();
}

// The generated test voice, two recordings of every diphone, read from
// each stored form of its audio.
class SpeechOutputForm : public SpeechOutput, public ::testing::WithParamInterface<const char*> {};

TEST_P(SpeechOutputForm, TestVoiceIsUnchanged)
{
    MakeVoice("testvoice", "_,a,e,i,o,u,m,n,s,t", "2");
    const std::string voice = std::string("Test") + GetParam();
    AddAudioForm(voice, "testvoice", GetParam());
    const std::string letters = "aeioumnst";
    Speak({voice}, {{"stops", Words(letters, 60, 7, 1), 0, 100},
                    {"nostops", Words(letters, 60, 0, 1), 0, 100},
                    {"fast", Words(letters, 40, 5, 2), 0, 200},
                    {"tags", "mia \\spd=250\\ sat \\mrk=1\\ on a mat. \\rspd=40\\ tim sees \\rst\\ a nest.",
                     ZELTTS_TXT_TAGS, 100},
                    {"long", Words(letters, 600, 11, 3), 0, 100},
                    {"longnostops", Words(letters, 400, 0, 4), 0, 100}});
    Check();
}

INSTANTIATE_TEST_SUITE_P(AudioForms, SpeechOutputForm,
                         ::testing::Values(".wav", "-alaw.wav", "-ulaw.wav", ".ogg", ".vco", ".vcm"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             }
                             return name;
                         });

} // namespace
