// Pull reading end to end: ZelTTS_InsertText, ZelTTS_ReadBuffer and
// PrivZelTTS_ReadEx through a copy of the library.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/speech_font_info.h"

#include "engine/support/engine_fixture.h"
#include "engine/support/unit_voice.h"
#include "engine/api/zeltts_fixture.h"

namespace {

using zeltest::Expect;
using zeltest::PhonemeNames;
using zeltest::ZelTtsFixture;

class ZelTtsPull : public ZelTtsFixture {
protected:
    struct Steps {
        std::vector<std::string> sentences, phonemes;
        std::vector<short> samples;
    };
    // PrivZelTTS_ReadEx steps of count samples until the texts run out.
    Steps ReadExAll(const zeltest::ZelTtsApi& tts, unsigned int count)
    {
        Steps r;
        for (int step = 0; step < 10000; ++step) {
            std::vector<short> buffer(count);
            unsigned long got = 0;
            tagTTSPhoneme* phoneme = nullptr;
            // phoneme and sentence start null on each step, so a step that hands out neither adds
            // nothing to r.
            tagTTSSentence* sentence = nullptr;
            int rc = tts.PrivZelTTS_ReadEx(m_handle, buffer.data(), count, &got, &phoneme, &sentence);
            if (rc == W_ZELTTS_NOMOREDATA)
                return r;
            EXPECT_EQ(rc, 0);
            // A step delivers at most 4096 samples even when count asks for more, as the
            // 5000-sample reads do.
            EXPECT_LE(got, 4096u);
            r.samples.insert(r.samples.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
            if (sentence)
                r.sentences.push_back(PhonemeNames(sentence));
            if (phoneme)
                r.phonemes.push_back(phoneme->lpName);
        }
        ADD_FAILURE() << "no end of the texts";
        return r;
    }
};

TEST_F(ZelTtsPull, InsertAndReadTheStandInsSamples)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    // Two texts are queued before any read. The expected samples treat "Hello. 42" as the
    // sentences "hello" and "42", followed by "ok".
    ASSERT_EQ(tts.ZelTTS_InsertText(m_handle, "Hello. 42", 0), 0);
    ASSERT_EQ(tts.ZelTTS_InsertText(m_handle, "ok", 0), 0);
    std::vector<short> all;
    int rc = 0;
    do {
        std::vector<short> buffer(3000);
        unsigned long got = 0;
        rc = tts.ZelTTS_ReadBuffer(m_handle, buffer.data(), 3000, &got);
        ASSERT_TRUE(rc == 0 || rc == W_ZELTTS_NOMOREDATA) << rc;
        // The samples of the call that returns W_ZELTTS_NOMOREDATA are kept too, since they are
        // added before the loop tests rc.
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
    } while (rc == 0);
    EXPECT_EQ(all, Expect({"hello", "42", "ok"}).samples);

    short one[2];
    unsigned long got = 0;
    // Once the texts are used up, further reads keep returning W_ZELTTS_NOMOREDATA.
    EXPECT_EQ(tts.ZelTTS_ReadBuffer(m_handle, one, 2, &got), W_ZELTTS_NOMOREDATA);
    EXPECT_EQ(tts.ZelTTS_ReadBuffer(m_handle, nullptr, 2, &got), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(tts.ZelTTS_InsertText(m_handle, nullptr, 0), E_ZELTTS_INVALIDARG);
}

// Reads of any count, with a buffer of exactly the room the count needs in
// the codec (a fresh heap block each call, so a sanitizer build sees any
// byte written past it), deliver the whole text and stay in their room.
TEST_F(ZelTtsPull, ReadsOfEverySizeStayInTheRoomTheirCountNeeds)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    struct Codec {
        unsigned long type;
        unsigned bits;
    };
    const Codec codecs[] = {{ZELTTS_CODEC_PCM8, 8},
                            {ZELTTS_CODEC_PCM16, 16},
                            {ZELTTS_CODEC_ALAW, 8},
                            {ZELTTS_CODEC_MULAW, 8},
                            {ZELTTS_CODEC_ADPCM, 4}};
    const size_t samples = Expect({"ab", "c"}).samples.size();
    for (const Codec& codec : codecs) {
        ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CODEC, codec.type), 0);
        for (unsigned count : {1u, 2u, 3u, 5u, 64u, 333u, 4097u}) {
            SCOPED_TRACE("codec " + std::to_string(codec.type) + ", count " + std::to_string(count));
            ASSERT_EQ(tts.ZelTTS_InsertText(m_handle, "ab. c", 0), 0);
            // The bytes count samples take in the codec, rounded up. For example, ADPCM at 4 bits
            // with count 3 gives (12 + 7) / 8 = 2 bytes, and PCM16 with count 333 gives 666.
            const size_t room = (static_cast<size_t>(count) * codec.bits + 7) / 8;
            size_t total = 0;
            int rc = 0;
            for (int call = 0; call < 100000 && rc == 0; ++call) {
                std::unique_ptr<unsigned char[]> buffer(new unsigned char[room + 1]);
                // A guard byte just past the room; if it changes, the read wrote beyond what its
                // count allows.
                buffer[room] = 0xEE;
                unsigned long got = 0;
                rc = tts.ZelTTS_ReadBuffer(m_handle, buffer.get(), count, &got);
                ASSERT_TRUE(rc == 0 || rc == W_ZELTTS_NOMOREDATA) << rc;
                ASSERT_LE(got, count);
                ASSERT_EQ(buffer[room], 0xEE) << "written past the room of " << count << " samples";
                total += got;
            }
            EXPECT_EQ(rc, W_ZELTTS_NOMOREDATA);
            // got counts samples, not bytes, in every codec, so the totals equal the sample count
            // of the PCM text.
            EXPECT_EQ(total, samples);
        }
    }
}

TEST_F(ZelTtsPull, ReadExHandsOutSentencesAndPhonemes)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    ASSERT_EQ(tts.ZelTTS_InsertText(m_handle, "ab. c", 0), 0);
    Steps r = ReadExAll(tts, 5000);
    EXPECT_EQ(r.sentences, Expect({"ab", "c"}).sentences);
    // Each sentence's phonemes are framed by "_" silences, so two sentences give four of them.
    EXPECT_EQ(r.phonemes, (std::vector<std::string>{"_", "a", "b", "_", "_", "c", "_"}));
    EXPECT_EQ(r.samples, Expect({"ab", "c"}).samples);
}

TEST_F(ZelTtsPull, UnitSelectionVoice)
{
    zeltest::WorkingDirectory cwd(m_dir);
    zeltest::UnitVoice voice(m_dir);
    ASSERT_TRUE(voice.Made());
    AddVoice("Qx", "Unit", voice.KeyValues());
    const zeltest::ZelTtsApi& tts = Start("Qx");
    ASSERT_EQ(tts.ZelTTS_InsertText(m_handle, "mama. sam", 0), 0);
    Steps r = ReadExAll(tts, 4096);
    size_t loud = 0;
    for (short sample : r.samples)
        loud += sample != 0;
    EXPECT_EQ(r.sentences, (std::vector<std::string>{"_mama_", "_sam_"}));
    // About the sentences' durations at 16000 Hz, and not silence.
    EXPECT_GT(r.samples.size(), 16u * (50 + 4 * 80 + 40));
    // More than a quarter of the samples must be nonzero.
    EXPECT_GT(loud, r.samples.size() / 4);
}

// Every sample of a text read in pull mode on an opened instance.
std::vector<short> ReadText(const zeltest::ZelTtsApi& tts, CEngineContainer* handle, const std::string& text)
{
    // Text is inserted with ZELTTS_TXT_TAGS, so speed tags in it are read as tags. The buffer is
    // reused, and only the got samples of each call are kept, including those of the last call.
    std::vector<short> all;
    EXPECT_EQ(tts.ZelTTS_InsertText(handle, text.c_str(), ZELTTS_TXT_TAGS), 0) << text;
    std::vector<short> buffer(4096);
    for (int step = 0; step < 100000; ++step) {
        unsigned long got = 0;
        const int rc = tts.ZelTTS_ReadBuffer(handle, buffer.data(), 4096, &got);
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
        if (rc != 0) {
            EXPECT_EQ(rc, W_ZELTTS_NOMOREDATA) << text;
            return all;
        }
    }
    ADD_FAILURE() << "no end of " << text;
    return all;
}

// The same from a new instance of voice; empty when the voice does not
// open.
std::vector<short> ReadAllOf(const zeltest::ZelTtsApi& tts, const char* voice, const char* text)
{
    // The handle is closed even when the open failed, so no instance or handle is left behind
    // between reads.
    CEngineContainer* handle = tts.ZelTTS_Create();
    EXPECT_NE(handle, nullptr);
    const int opened = tts.ZelTTS_Open(handle, voice, 0);
    EXPECT_EQ(opened, 0) << voice;
    std::vector<short> all = opened == 0 ? ReadText(tts, handle, text) : std::vector<short>();
    tts.ZelTTS_Close(handle);
    return all;
}

TEST_F(ZelTtsPull, AliasesOfAliasesSpeakTheirVoice)
{
    zeltest::WorkingDirectory cwd(m_dir);
    zeltest::UnitVoice voice(m_dir);
    ASSERT_TRUE(voice.Made());
    AddVoice("Qx", "Unit", voice.KeyValues());
    m_config.AddAlias("QxAlias", "[Qx]");
    // The speaker set on the second alias is expected to hold for every alias chained below it.
    m_config.AddAlias("QxAliasAlias", "QxAlias", {{"Speaker", "Twice"}});
    // The longest chain the catalogue keeps ends in the last alias; one
    // more is dropped.
    std::string parent = "QxAliasAlias";
    // Depth starts at 3 because QxAlias and QxAliasAlias are depths 1 and 2. For example, with a
    // maximum of 5 the loop adds Chain3 to Chain6, and Chain5 is the deepest alias kept.
    for (int depth = 3; depth <= CSpeechFontInfo::kMaxAliasDepth + 1; ++depth) {
        const std::string name = "Chain" + std::to_string(depth);
        m_config.AddAlias(name, parent);
        parent = name;
    }
    const zeltest::ZelTtsApi& tts = Start("Qx");

    const char* text = "mama. sam";
    const std::vector<short> spoken = ReadAllOf(tts, "Qx", text);
    EXPECT_GT(spoken.size(), 16u * (50 + 4 * 80 + 40));
    const std::string deepest = "Chain" + std::to_string(CSpeechFontInfo::kMaxAliasDepth);
    for (const std::string& alias : {std::string("QxAlias"), std::string("QxAliasAlias"), deepest}) {
        SCOPED_TRACE(alias);
        // Each alias in the chain must produce exactly the samples of Qx itself.
        EXPECT_EQ(ReadAllOf(tts, alias.c_str(), text), spoken);
    }
    ZELTTSINFO info;
    ASSERT_EQ(tts.ZelTTS_GetVoiceInfo(deepest.c_str(), &info), 0);
    EXPECT_STREQ(info.szSpeaker, "Twice");

    const std::string tooDeep = "Chain" + std::to_string(CSpeechFontInfo::kMaxAliasDepth + 1);
    // One link past the maximum, the alias is unknown both to the info query and to an open.
    EXPECT_EQ(tts.ZelTTS_GetVoiceInfo(tooDeep.c_str(), &info), E_ZELTTS_INVALIDARG);
    CEngineContainer* handle = tts.ZelTTS_Create();
    EXPECT_EQ(tts.ZelTTS_Open(handle, tooDeep.c_str(), 0), E_ZELTTS_INVALIDARG);
    tts.ZelTTS_Close(handle);
}

// A speed tag in the text changes the speed for the rest of its text only,
// within the speeds an application may set (30 to 300 percent); a negative
// or unreadable one changes nothing.
TEST_F(ZelTtsPull, SpeedTagsAreHeldToTheSpeedRangeAndEndWithTheirText)
{
    zeltest::WorkingDirectory cwd(m_dir);
    zeltest::UnitVoice voice(m_dir);
    ASSERT_TRUE(voice.Made());
    AddVoice("Qx", "Unit", voice.KeyValues());
    const zeltest::ZelTtsApi& tts = Start("Qx");
    const std::string words = "mamasamsa";
    auto count = [&](const std::string& text) { return ReadText(tts, m_handle, text).size(); };
    const size_t normal = count(words);
    // A lower bound of 16 samples per millisecond times 9 letters times 40 ms, that is, 5760
    // samples.
    ASSERT_GT(normal, 16u * 9 * 40);

    const struct {
        const char* tag;
        double least, most;  // of the normal count
    } cases[] = {
        {"\\spd=1\\", 2.5, 3.4},     {"\\spd=54\\", 2.5, 3.4},   {"\\rspd=1\\", 2.5, 3.4},
        {"\\spd=100000\\", 0.3, 0.5}, {"\\spd=540\\", 0.3, 0.5},  {"\\spd=-5\\", 1.0, 1.0},
        {"\\rspd=-50\\", 1.0, 1.0},   {"\\spd=fast\\", 1.0, 1.0}, {"\\spd=180\\", 1.0, 1.0},
    };
    // Speeds below the range are expected to end near the 30 percent floor (2.5 to 3.4 times the
    // normal length), and speeds above it near 300 percent (0.3 to 0.5 times). Negative or
    // unreadable tags leave the length exactly normal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const size_t tagged = count(c.tag + words);
        // The bounds are truncated to whole samples; for example, with normal = 10000 a tag at the
        // floor must give from 25000 to 34000 samples.
        EXPECT_GE(tagged, static_cast<size_t>(c.least * static_cast<double>(normal)));
        EXPECT_LE(tagged, static_cast<size_t>(c.most * static_cast<double>(normal)));
        // The next text, without a tag, is spoken as the first was.
        EXPECT_EQ(count(words), normal);
    }

    // The instance's own speed is where a new text starts again.
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_SPEED, 200), 0);
    // At 200 percent the text must take fewer than 60 percent of the normal samples.
    const size_t fast = count(words);
    EXPECT_LT(fast, normal * 6 / 10);
    // The count of the tagged text is discarded; only the untagged text after it is checked.
    count("\\spd=60\\" + words);
    // The untagged text returns to the instance's speed of 200, not to the 60 of the tag before
    // it.
    EXPECT_EQ(count(words), fast);
}

} // namespace
