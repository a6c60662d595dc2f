// Phoneme duration, mouth and viseme queries through the exported
// functions, against the tables of a language ini file; and the log
// records of the mouth query.

#include <gtest/gtest.h>

#include <string>

#include "instance/engine.h"
#include "engine/support/speech_font_fixture.h"
#include "engine/api/opened_instance.h"

namespace {

// Phoneme rows 3 and 7 share a name; "far" sits at 8 and 9, beyond the
// mouth table and, for its last row, beyond the viseme table.
const char kTables[] =
    "[PHONEME]\n"
    "p0 = _, 0x1\n"
    "p1 = h\n"
    "p2 = e\n"
    "p3 = a ; first a\n"
    "p4 = x\n"
    "p5 = y\n"
    "p6 = z\n"
    "p7 = a ; second a\n"
    "p8 = far\n"
    "p9 = far\n"
    "[MOUTH]\n"
    "m0 = 0, 0, 0, 0, 0, 0, 0, 0\n"
    "m1 = 11, 12, 13, 14, 15, 16, 17, 18\n"
    "m2 = 21, 22, 23, 24, 25, 26, 27, 28\n"
    "m3 = 31, 32, 33, 34, 35, 36, 37, 38\n"
    "m4 = 41\n"
    "m5 = 51\n"
    "m6 = 61\n"
    "m7 = 71, 72, 73, 74, 75, 76, 77, 78\n"
    "[VISEME]\n"
    "v0 = 100\n"
    "v1 = 101\n"
    "v2 = 102\n"
    "v3 = 103\n"
    "v4 = 104\n"
    "v5 = 105\n"
    "v6 = 106\n"
    "v7 = 107\n"
    "v8 = -108\n";

// Builds a phoneme record for the queries. The size defaults to the one they accept, and tests
// pass other sizes to see them refused. The const_cast only fits the record's field type; each
// record here is used while its name literal is alive.
tagTTSPhoneme Phoneme(const char* name, uint32_t duration = 80, uint32_t size = sizeof(tagTTSPhoneme))
{
    tagTTSPhoneme p{};
    p.dwSize = size;
    p.lpName = const_cast<char*>(name);
    p.dwDuration = duration;
    return p;
}

// Anna speaks kTables. Mute speaks NoMouth, which has phonemes and visemes but no mouth table.
// Bare speaks Plain, which has no tables at all.
class ZelTtsPhoneme : public zeltest::OpenedInstance {
protected:
    ZelTtsPhoneme() : OpenedInstance(kTables)
    {
        m_config.AddLanguage("NoMouth",
                             zeltest::ConfigFixture::LanguageIni("NoMouth", 9, 1, 1252, "[PHONEME]\np0 = a\n[VISEME]\nv0 = 5\n"),
                             ZELFAKE_NLP);
        m_config.AddLanguage("Plain", zeltest::ConfigFixture::LanguageIni("Plain", 9, 1, 1252), ZELFAKE_NLP);
        AddVoice("Anna");
        AddVoice("Mute", {}, PlainIni(), "NoMouth");
        AddVoice("Bare", {}, PlainIni(), "Plain");
    }

    // The mouth row of the phoneme named, as the first byte and the last.
    std::string Mouth(CEngineContainer* handle, const char* name)
    {
        tagTTSPhoneme p = Phoneme(name);
        ZELTTSMOUTH mouth;
        // The 0xEE fill shows whether a reply fills all eight bytes. Row m4 lists only 41, yet "x"
        // reads "41..0", so the values a row lacks come back as zero, not 238.
        memset(&mouth, 0xEE, sizeof mouth);
        int rc = Tts().ZelTTS_PhoGetMouth(handle, &p, &mouth);
        if (rc != 0)
            return Refused(rc);
        return std::to_string(mouth.byValues[0]) + ".." + std::to_string(mouth.byValues[7]);
    }

    std::string Viseme(CEngineContainer* handle, const char* name)
    {
        tagTTSPhoneme p = Phoneme(name);
        unsigned long viseme = 0xDEAD;
        int rc = Tts().ZelTTS_PhoGetViseme(handle, &p, &viseme);
        // A negative table value prints with its sign through the cast to long, rather than as a
        // large unsigned number.
        return rc != 0 ? Refused(rc) : std::to_string(static_cast<long>(viseme));
    }

    // What Mouth and Viseme answer for a call that fails with code.
    static std::string Refused(int code) { return "rc " + std::to_string(code); }
};

TEST_F(ZelTtsPhoneme, MouthTakesTheFirstRowOfANameVisemeTheLast)
{
    Start();
    CEngineContainer* handle = Open("Anna");
    ASSERT_NE(handle, nullptr);
    // "a" sits at rows 3 and 7: the mouth comes from row 3 (31..38) and the viseme from row 7
    // (107). "_" is found though its row goes on with ", 0x1", and "a" though its rows carry a ";
    // ..." remark.
    const struct {
        const char* name;
        std::string mouth;
        std::string viseme;
    } cases[] = {
        {"a", "31..38", "107"},
        {"_", "0..0", "100"},
        {"h", "11..18", "101"},
        {"x", "41..0", "104"},
        // rows 8 and 9 lie past the mouth table; 9 past the visemes
        {"far", Refused(E_ZELTTS_INVALIDARG), Refused(E_ZELTTS_INVALIDARG)},
        // names are compared with their case
        {"A", Refused(E_ZELTTS_INVALIDARG), Refused(E_ZELTTS_INVALIDARG)},
        {"q", Refused(E_ZELTTS_INVALIDARG), Refused(E_ZELTTS_INVALIDARG)},
        {"", Refused(E_ZELTTS_INVALIDARG), Refused(E_ZELTTS_INVALIDARG)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Mouth(handle, c.name), c.mouth);
        EXPECT_EQ(Viseme(handle, c.name), c.viseme);
    }
}

TEST_F(ZelTtsPhoneme, LanguagesWithoutTables)
{
    Start();
    CEngineContainer* mute = Open("Mute");
    CEngineContainer* bare = Open("Bare");
    ASSERT_TRUE(mute && bare);
    EXPECT_EQ(Mouth(mute, "a"), Refused(E_ZELTTS_NOTIMPLEMENTED));
    // Mute has a viseme table, so its viseme query answers 5 from v0 while its mouth query is not
    // implemented.
    EXPECT_EQ(Viseme(mute, "a"), "5");
    EXPECT_EQ(Mouth(bare, "a"), Refused(E_ZELTTS_NOTIMPLEMENTED));
    EXPECT_EQ(Viseme(bare, "a"), Refused(E_ZELTTS_NOTIMPLEMENTED));
}

TEST_F(ZelTtsPhoneme, RecordsOfAnotherSizeOrMissingPointersAreRefused)
{
    Start();
    CEngineContainer* handle = Open("Anna");
    ASSERT_NE(handle, nullptr);
    tagTTSPhoneme good = Phoneme("a", 123);
    unsigned long value = 0;
    ZELTTSMOUTH mouth;
    // The duration is the record's own dwDuration, returned as 123.
    EXPECT_EQ(Tts().ZelTTS_PhoGetDuration(handle, &good, &value), 0);
    EXPECT_EQ(value, 123u);
    EXPECT_EQ(Tts().ZelTTS_PhoGetDuration(handle, &good, nullptr), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(Tts().ZelTTS_PhoGetMouth(handle, &good, nullptr), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(Tts().ZelTTS_PhoGetViseme(handle, &good, nullptr), E_ZELTTS_INVALIDARG);

    // Sizes one below and one above the record's are refused like 0 and 28, so only the exact size
    // is accepted.
    const uint32_t sizes[] = {0, 28, sizeof(tagTTSPhoneme) - 1, sizeof(tagTTSPhoneme) + 1};
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        tagTTSPhoneme bad = Phoneme("a", 123, size);
        value = 7;
        EXPECT_EQ(Tts().ZelTTS_PhoGetDuration(handle, &bad, &value), E_ZELTTS_INVALIDARG);
        EXPECT_EQ(Tts().ZelTTS_PhoGetMouth(handle, &bad, &mouth), E_ZELTTS_INVALIDARG);
        EXPECT_EQ(Tts().ZelTTS_PhoGetViseme(handle, &bad, &value), E_ZELTTS_INVALIDARG);
        // value is still 7, so each refused call writes nothing to its output.
        EXPECT_EQ(value, 7u);
    }
    EXPECT_EQ(Tts().ZelTTS_PhoGetDuration(handle, nullptr, &value), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(Tts().ZelTTS_PhoGetMouth(handle, nullptr, &mouth), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(Tts().ZelTTS_PhoGetViseme(handle, nullptr, &value), E_ZELTTS_INVALIDARG);
    // A record without a name is found under no name.
    tagTTSPhoneme nameless = Phoneme(nullptr);
    EXPECT_EQ(Tts().ZelTTS_PhoGetMouth(handle, &nameless, &mouth), E_ZELTTS_INVALIDARG);
    EXPECT_EQ(Tts().ZelTTS_PhoGetViseme(handle, &nameless, &value), E_ZELTTS_INVALIDARG);
}

// Drives CEngine directly rather than through the library copy, so the log records of each query
// can be checked.
class EnginePhoneme : public zeltest::SpeechFontFixture {};

TEST_F(EnginePhoneme, MouthQueriesAreLogged)
{
    m_config.AddLanguage("Tables", zeltest::ConfigFixture::LanguageIni("Tables", 9, 1, 1252, kTables), ZELFAKE_NLP);
    AddVoice("Anna", "Fake", {}, DefaultIni(), "Tables");
    AddVoice("Bare");
    CEngine engine(nullptr, &Catalogue());
    engine.SetLog(m_log.get());
    ASSERT_EQ(engine.Init("Anna", 0), 0);
    ZELTTSMOUTH mouth;
    tagTTSPhoneme p = Phoneme("a");
    EXPECT_EQ(engine.GetMouthInfo(&p, &mouth), 0);
    // The log names the first row of "a", row 3.
    EXPECT_TRUE(Logged("Print", "a Found at 3"));
    p = Phoneme("far");
    EXPECT_EQ(engine.GetMouthInfo(&p, &mouth), E_ZELTTS_INVALIDARG);
    EXPECT_TRUE(Logged("Error", "far Not Found"));
    // A record sized 28 is logged as not valid before any lookup.
    p = Phoneme("a", 80, 28);
    EXPECT_EQ(engine.GetMouthInfo(&p, &mouth), E_ZELTTS_INVALIDARG);
    EXPECT_TRUE(Logged("Error", "Pho not valid"));

    CEngine bare(nullptr, &Catalogue());
    bare.SetLog(m_log.get());
    ASSERT_EQ(bare.Init("Bare", 0), 0);
    p = Phoneme("a");
    EXPECT_EQ(bare.GetMouthInfo(&p, &mouth), E_ZELTTS_NOTIMPLEMENTED);
    EXPECT_TRUE(Logged("Error", "No Mouth Information for this language"));

    // A voice whose record lost its language.
    CSpeechFontInfo* info = Info("Bare");
    // The catalogue record is detached from its language for two queries and then restored. EXPECT
    // failures do not return early, so the restore is always reached.
    CNlpInfo* language = info->m_lpNlpInfo;
    info->m_lpNlpInfo = nullptr;
    unsigned long viseme = 0;
    // Without a language record, the mouth query fails outright while the viseme query reports a
    // bad argument.
    EXPECT_EQ(bare.GetMouthInfo(&p, &mouth), E_ZELTTS_FAILED);
    EXPECT_EQ(bare.GetVisemeInfo(&p, &viseme), E_ZELTTS_INVALIDARG);
    info->m_lpNlpInfo = language;
}

} // namespace
