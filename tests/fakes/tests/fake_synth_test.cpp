// The stand-in synthesizer plug-in driven through its interface: the read
// protocol, the duration rewrite, the voice key, bad arguments, variants
// and scripting.

#include "fakes/zelfake_synth.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

#define ZEL_BIND(name) name(module.fn<PFN_##name>(#name))

// Each member is bound by ZEL_BIND to the export of the same name through Module::fn, which
// returns dlsym's result, so a member is null when the loaded variant does not export that
// function.
struct SynthApi {
    explicit SynthApi(const zelfake::Module& module)
        : ZEL_BIND(TTSSYN_create), ZEL_BIND(TTSSYN_createEx), ZEL_BIND(TTSSYN_init),
          ZEL_BIND(TTSSYN_getLastError), ZEL_BIND(TTSSYN_reset), ZEL_BIND(TTSSYN_close),
          ZEL_BIND(TTSSYN_writeSentence), ZEL_BIND(TTSSYN_readBuffer),
          ZEL_BIND(TTSSYN_getSamplingRate), ZEL_BIND(TTSSYN_attachLog),
          ZEL_BIND(TTSSYN_setSpeedRatio)
    {
    }
    PFN_TTSSYN_create TTSSYN_create;
    PFN_TTSSYN_createEx TTSSYN_createEx;
    PFN_TTSSYN_init TTSSYN_init;
    PFN_TTSSYN_getLastError TTSSYN_getLastError;
    PFN_TTSSYN_reset TTSSYN_reset;
    PFN_TTSSYN_close TTSSYN_close;
    PFN_TTSSYN_writeSentence TTSSYN_writeSentence;
    PFN_TTSSYN_readBuffer TTSSYN_readBuffer;
    PFN_TTSSYN_getSamplingRate TTSSYN_getSamplingRate;
    PFN_TTSSYN_attachLog TTSSYN_attachLog;
    PFN_TTSSYN_setSpeedRatio TTSSYN_setSpeedRatio;
};

#undef ZEL_BIND

// One phoneme as a test writes it: duration in milliseconds (at 8000 Hz, 40 ms is 320 samples),
// the rate the plug-in reads, and whether it carries the pause flag.
struct Pho {
    const char* name;
    uint32_t duration;
    int32_t rate;
    bool pause;
};

// A sentence as the engine hands it to the plug-in.
class Sentence {
public:
    // The vector is sized once here and never resized, so the lpPrev, lpNext and lpPhonemes
    // pointers into it stay valid for the Sentence's life.
    explicit Sentence(const std::vector<Pho>& phonemes) : m_phonemes(phonemes.size())
    {
        for (size_t i = 0; i < phonemes.size(); ++i) {
            tagTTSPhoneme& p = m_phonemes[i];
            p.dwSize = sizeof p;
            p.lpName = const_cast<char*>(phonemes[i].name);
            p.dwDuration = phonemes[i].duration;
            p.nRate = phonemes[i].rate;
            // Pauses keep their duration when writeSentence rewrites the others.
            p.dwFlags = phonemes[i].pause ? TTSNLP_PHO_EVENT_PAUSE : 0;
            p.lpPrev = i ? &m_phonemes[i - 1] : nullptr;
            p.lpNext = i + 1 < phonemes.size() ? &m_phonemes[i + 1] : nullptr;
        }
        // m_record was value-initialised, so dwDuration starts at 0 until writeSentence stores the
        // sum.
        m_record.dwSize = sizeof m_record;
        m_record.dwPhonemeCount = static_cast<uint32_t>(m_phonemes.size());
        m_record.lpPhonemes = m_phonemes.data();
    }
    // writeSentence rewrites these records in place, and read events point into m_phonemes, so
    // tests compare events by address through operator[].
    tagTTSSentence* get() { return &m_record; }
    tagTTSPhoneme& operator[](size_t i) { return m_phonemes[i]; }

private:
    std::vector<tagTTSPhoneme> m_phonemes;
    tagTTSSentence m_record{};
};

// What the reads of one written sentence gave.
struct Reading {
    std::vector<short> samples;
    std::vector<size_t> eventAt;   // sample position at which phoneme i came back
};

// Drains one written sentence in reads of at most chunk samples, checking the protocol on each
// read. The first read must bring 0 samples and phoneme 0, so eventAt starts with position 0.
Reading ReadAll(const SynthApi& api, TTSSYN_HANDLE h, Sentence& sentence, unsigned long chunk)
{
    Reading r;
    // One slot beyond chunk, filled with 0x5555, acts as a sentinel that shows whether a read
    // wrote past the count it reported.
    std::vector<short> buffer(chunk + 1, 0x5555);
    unsigned long count = chunk;
    tagTTSPhoneme* event = nullptr;
    EXPECT_EQ(api.TTSSYN_readBuffer(h, buffer.data(), &count, &event), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(event, &sentence[0]);
    r.eventAt.push_back(0);
    // The bound stops the test if the plug-in never reports end of data.
    for (int reads = 0; reads < 1000000; ++reads) {
        count = chunk;
        std::fill(buffer.begin(), buffer.end(), 0x5555);
        // Preset to an address no phoneme has, so a read that leaves the event untouched fails the
        // check below instead of passing as null.
        event = reinterpret_cast<tagTTSPhoneme*>(&r);
        int rc = api.TTSSYN_readBuffer(h, buffer.data(), &count, &event);
        if (rc == TTSSYN_END_OF_DATA) {
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(event, nullptr);
            break;
        }
        EXPECT_EQ(rc, 0);
        EXPECT_LE(count, chunk);
        EXPECT_EQ(buffer[count], 0x5555) << "written past the count";
        r.samples.insert(r.samples.end(), buffer.begin(), buffer.begin() + count);
        if (event) {
            // Events must arrive in phoneme order. Each is recorded at the total sample count once
            // this read's samples are added.
            EXPECT_EQ(event, &sentence[r.eventAt.size()]);
            r.eventAt.push_back(r.samples.size());
        }
    }
    return r;
}

class FakeSynth : public ::testing::Test {
protected:
    void SetUp() override
    {
        control.reset();
        // Anna has Freq 8000. Bob has no Freq and Carl a negative one, so both fall back to
        // ZELFAKE_SYNTH_RATE.
        config = dir.Write("ZelTts.conf",
                           "<?xml version=\"1.0\"?>\n<root><SpeechFonts>"
                           "<Anna Freq=\"8000\"/><Bob/><Carl Freq=\"-5\"/>"
                           "</SpeechFonts></root>\n");
    }
    void TearDown() override
    {
        for (TTSSYN_HANDLE h : handles)
            api.TTSSYN_close(h);
    }
    std::string Key(const char* voice) const { return "[" + config + "]SpeechFonts\\" + voice; }
    // The handle is recorded before init so TearDown closes it even when init fails.
    TTSSYN_HANDLE Open(const char* voice = "Anna")
    {
        TTSSYN_HANDLE h = api.TTSSYN_createEx(0, nullptr, nullptr);
        EXPECT_NE(h, nullptr);
        handles.push_back(h);
        EXPECT_EQ(api.TTSSYN_init(h, Key(voice).c_str()), 0);
        return h;
    }

    // control must be declared before api, since api binds from control.module() and members are
    // initialised in declaration order.
    zelfake::SynthControl control{ZELFAKE_SYNTH};
    SynthApi api{control.module()};
    zeltest::TempDir dir;
    std::string config;
    std::vector<TTSSYN_HANDLE> handles;
};

TEST_F(FakeSynth, EachPhonemeComesBackAsItsSamplesStart)
{
    TTSSYN_HANDLE h = Open("Anna");   // 8000 Hz
    // Chunks of 1 and 7 do not divide 320, so reads end inside phonemes; 4096 exceeds the whole
    // sentence.
    for (unsigned long chunk : {1ul, 7ul, 100ul, 320ul, 4096ul}) {
        SCOPED_TRACE(chunk);
        Sentence s({{"_", 40, 0, true}, {"a", 80, 0, false}, {"b", 30, 0, false}, {"_", 40, 0, true}});
        ASSERT_EQ(api.TTSSYN_writeSentence(h, s.get()), 0);
        Reading r = ReadAll(api, h, s, chunk);
        // At 8 samples per ms: 40 ms gives 320, 80 ms gives 640 and 30 ms gives 240, so the starts
        // are 0, 320, 960, 1200 and the total is 1520.
        const size_t starts[] = {0, 320, 960, 1200};
        ASSERT_EQ(r.eventAt.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(r.eventAt[i], starts[i]);
        ASSERT_EQ(r.samples.size(), 1520u);
        for (size_t i = 0; i < r.samples.size(); ++i) {
            size_t p = i < 320 ? 0 : i < 960 ? 1 : i < 1200 ? 2 : 3;
            ASSERT_EQ(r.samples[i], zelfake_synth_sample(p, s[p].lpName)) << i;
        }
        // The sentence is forgotten after its end.
        short buffer[8];
        unsigned long count = 8;
        tagTTSPhoneme* event = nullptr;
        EXPECT_EQ(api.TTSSYN_readBuffer(h, buffer, &count, &event), TTSSYN_END_OF_DATA);
        EXPECT_EQ(count, 0u);
    }
    // (2 % 30 + 1) * 1000 + 'a' (97) = 3097; index 31 wraps to 2 * 1000 + 97 = 2097; a silence "_"
    // is 0.
    EXPECT_EQ(zelfake_synth_sample(2, "a"), 3097);
    EXPECT_EQ(zelfake_synth_sample(31, "a"), 2097);
    EXPECT_EQ(zelfake_synth_sample(5, "_"), 0);
}

TEST_F(FakeSynth, DurationsAreRewrittenWithRatesAndSpeed)
{
    struct Case {
        const char* name;
        int speed;                        // 0: not set
        std::vector<Pho> phonemes;
        std::vector<uint32_t> durations;  // after the write
        std::vector<int32_t> rates;
    };
    // Rates: -1 becomes 180, so r = 1 and "a" stays 100. Rate 90 gives r = 2, so "b" and "c"
    // become 200 and the pauses keep 50. Speed 200 gives r = 0.5. 100/101 lies within 0.99..1.01
    // and is kept as 1.0. 100/99 does not, giving trunc(101.01) = 101. Speed 50 gives r = 2, then
    // rate 360 resets r to 0.5.
    const Case cases[] = {
        {"rates", 0,
         {{"_", 50, 0, true}, {"a", 100, -1, false}, {"b", 100, 90, false}, {"_", 50, 0, true},
          {"c", 100, 0, false}},
         {50, 100, 200, 50, 200},
         {0, 180, 90, 0, 0}},
        {"speed 200", 200, {{"a", 100, 0, false}, {"_", 30, 0, true}}, {50, 30}, {0, 0}},
        {"speed 101 is normal", 101, {{"a", 100, 0, false}}, {100}, {0}},
        {"speed 99", 99, {{"a", 100, 0, false}}, {101}, {0}},
        {"speed 50 then a rate", 50, {{"a", 100, 0, false}, {"b", 100, 360, false}}, {200, 50}, {0, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new handle per case, since the ratio stays with the handle and would carry into the
        // next case.
        TTSSYN_HANDLE h = Open("Bob");   // 16000 Hz
        if (c.speed) {
            ASSERT_EQ(api.TTSSYN_setSpeedRatio(h, c.speed), 0);
        }
        Sentence s(c.phonemes);
        ASSERT_EQ(api.TTSSYN_writeSentence(h, s.get()), 0);
        uint32_t total = 0;
        for (size_t i = 0; i < c.phonemes.size(); ++i) {
            EXPECT_EQ(s[i].dwDuration, c.durations[i]) << i;
            EXPECT_EQ(s[i].nRate, c.rates[i]) << i;
            total += c.durations[i];
        }
        EXPECT_EQ(s.get()->dwDuration, total);
        // The samples follow the new durations.
        Reading r = ReadAll(api, h, s, 4096);
        // Bob runs at 16000 Hz, 16 samples per millisecond.
        EXPECT_EQ(r.samples.size(), total * 16u);
    }
}

TEST_F(FakeSynth, ARateReadSetsTheRatioOfTheNextSentence)
{
    TTSSYN_HANDLE h = Open("Bob");
    Sentence first({{"a", 100, 90, false}});
    ASSERT_EQ(api.TTSSYN_writeSentence(h, first.get()), 0);
    ReadAll(api, h, first, 4096);
    Sentence second({{"b", 100, 0, false}});
    ASSERT_EQ(api.TTSSYN_writeSentence(h, second.get()), 0);
    // The first sentence's rate 90 left the ratio at 180 / 90 = 2, so 100 ms becomes 200 in a
    // sentence with no rate.
    EXPECT_EQ(second[0].dwDuration, 200u);
}

TEST_F(FakeSynth, InitTakesTheRateFromTheVoiceKey)
{
    TTSSYN_HANDLE fresh = api.TTSSYN_create(0, nullptr);
    handles.push_back(fresh);
    EXPECT_EQ(api.TTSSYN_getLastError(fresh), 0);

    const struct {
        std::string key;
        int rc;
        int rate;
    } cases[] = {
        {Key("Anna"), 0, 8000},
        {Key("Bob"), 0, ZELFAKE_SYNTH_RATE},
        {Key("Carl"), 0, ZELFAKE_SYNTH_RATE},
        {Key("Nobody"), TTSSYN_E_VOICE, ZELFAKE_SYNTH_RATE},
        {"[" + dir.File("missing.conf") + "]SpeechFonts\\Anna", TTSSYN_E_VOICE, ZELFAKE_SYNTH_RATE},
        {"not a key name", TTSSYN_E_VOICE, ZELFAKE_SYNTH_RATE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A new handle per case, so one case's last error does not show in the next. A failed init
        // leaves the rate at ZELFAKE_SYNTH_RATE.
        TTSSYN_HANDLE h = api.TTSSYN_create(0, nullptr);
        handles.push_back(h);
        EXPECT_EQ(api.TTSSYN_init(h, c.key.c_str()), c.rc);
        EXPECT_EQ(api.TTSSYN_getLastError(h), c.rc);
        int rate = 0;
        EXPECT_EQ(api.TTSSYN_getSamplingRate(h, &rate), 0);
        EXPECT_EQ(rate, c.rate);
    }
    EXPECT_EQ(api.TTSSYN_init(fresh, nullptr), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(api.TTSSYN_getLastError(fresh), TTSSYN_E_INVALIDARG);
}

TEST_F(FakeSynth, BadArgumentsAndStaleHandlesAreRefused)
{
    TTSSYN_HANDLE h = Open();
    Sentence s({{"a", 10, 0, false}});
    ASSERT_EQ(api.TTSSYN_writeSentence(h, s.get()), 0);
    short buffer[4] = {7, 7, 7, 7};
    unsigned long count = 4;
    tagTTSPhoneme* event = s.get()->lpPhonemes;
    // Each refused read must leave count, event and buffer as they were.
    EXPECT_EQ(api.TTSSYN_readBuffer(h, buffer, &count, nullptr), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(api.TTSSYN_readBuffer(h, buffer, nullptr, &event), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(api.TTSSYN_readBuffer(h, nullptr, &count, &event), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(event, s.get()->lpPhonemes);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(api.TTSSYN_writeSentence(h, nullptr), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(api.TTSSYN_getSamplingRate(h, nullptr), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(api.TTSSYN_setSpeedRatio(h, 0), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(api.TTSSYN_attachLog(), TTSSYN_E_NOTIMPL);

    int rate = 0;
    const std::function<int(TTSSYN_HANDLE)> calls[] = {
        [&](TTSSYN_HANDLE x) { return api.TTSSYN_init(x, "k"); },
        [&](TTSSYN_HANDLE x) { return api.TTSSYN_getLastError(x); },
        [&](TTSSYN_HANDLE x) { return api.TTSSYN_reset(x); },
        [&](TTSSYN_HANDLE x) { return api.TTSSYN_writeSentence(x, s.get()); },
        [&](TTSSYN_HANDLE x) { return api.TTSSYN_readBuffer(x, buffer, &count, &event); },
        [&](TTSSYN_HANDLE x) { return api.TTSSYN_getSamplingRate(x, &rate); },
        [&](TTSSYN_HANDLE x) { return api.TTSSYN_setSpeedRatio(x, 100); },
        [&](TTSSYN_HANDLE x) { return api.TTSSYN_close(x); },
    };
    // Closed here and not recorded, so TearDown does not close it again.
    TTSSYN_HANDLE closed = api.TTSSYN_create(0, nullptr);
    ASSERT_EQ(api.TTSSYN_close(closed), 0);
    for (const auto& call : calls) {
        EXPECT_EQ(call(nullptr), TTSSYN_E_INVALIDARG);
        EXPECT_EQ(call(closed), TTSSYN_E_INVALIDARG);
    }
    // Closing the already-closed handle is what journals the bad-handle line.
    EXPECT_NE(control.journal().find("TTSSYN_close bad handle"), std::string::npos);
    // Only h is still open: the refused calls made no handles.
    EXPECT_EQ(control.live(), 1);
}

TEST_F(FakeSynth, ResetDropsTheSentence)
{
    TTSSYN_HANDLE h = Open();
    Sentence s({{"a", 100, 0, false}, {"b", 100, 0, false}});
    ASSERT_EQ(api.TTSSYN_writeSentence(h, s.get()), 0);
    short buffer[16];
    unsigned long count = 16;
    tagTTSPhoneme* event = nullptr;
    // At 8000 Hz each 100 ms phoneme is 800 samples. The first read brings 0 samples and the
    // second 16.
    ASSERT_EQ(api.TTSSYN_readBuffer(h, buffer, &count, &event), 0);
    count = 16;
    ASSERT_EQ(api.TTSSYN_readBuffer(h, buffer, &count, &event), 0);
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(api.TTSSYN_reset(h), 0);
    count = 16;
    EXPECT_EQ(api.TTSSYN_readBuffer(h, buffer, &count, &event), TTSSYN_END_OF_DATA);
    EXPECT_EQ(count, 0u);
    // A sentence written after the reset starts from its first phoneme.
    ASSERT_EQ(api.TTSSYN_writeSentence(h, s.get()), 0);
    // 1600 samples is the whole sentence, so reading did not resume at the 16 samples already
    // read.
    EXPECT_EQ(ReadAll(api, h, s, 4096).samples.size(), 1600u);
}

TEST_F(FakeSynth, ScriptsMakeCallsFailAndTheJournalShowsThem)
{
    // init fails once with -22 and createEx once with null; after that both behave as usual.
    ASSERT_EQ(control.script("fail TTSSYN_init -22 1\nfail TTSSYN_createEx 0 1"), 0);
    EXPECT_EQ(api.TTSSYN_createEx(0, nullptr, nullptr), nullptr);
    // The address of h only serves as a non-null log, which the journal writes as "log".
    TTSSYN_HANDLE h = api.TTSSYN_createEx(0, nullptr, reinterpret_cast<CLogQVTDyn*>(&h));
    handles.push_back(h);
    EXPECT_EQ(api.TTSSYN_init(h, Key("Anna").c_str()), -22);
    EXPECT_EQ(api.TTSSYN_init(h, Key("Anna").c_str()), 0);
    EXPECT_EQ(control.journal(), "TTSSYN_createEx -> null (scripted)\n"
                                 "TTSSYN_createEx 0 (null) log -> y1\n"
                                 "TTSSYN_init -> -22 (scripted)\n"
                                 "TTSSYN_init y1 " + Key("Anna") + " rate=8000 -> 0\n");
    // A fail line without a code is malformed; the result is the number of the first bad line.
    EXPECT_EQ(control.script("fail TTSSYN_init"), 1);

    std::string good = dir.Write("synth.script", "fail TTSSYN_reset -7\n");
    // The file named by the variable is read by the next create.
    ASSERT_EQ(setenv("ZELFAKE_SYNTH_SCRIPT", good.c_str(), 1), 0);
    TTSSYN_HANDLE other = api.TTSSYN_create(0, nullptr);
    handles.push_back(other);
    EXPECT_EQ(api.TTSSYN_reset(other), -7);
    ASSERT_EQ(setenv("ZELFAKE_SYNTH_SCRIPT", dir.Write("bad.script", "reset").c_str(), 1), 0);
    EXPECT_EQ(api.TTSSYN_create(0, nullptr), nullptr);
    // Unset so later tests' creates do not read the bad script.
    ASSERT_EQ(unsetenv("ZELFAKE_SYNTH_SCRIPT"), 0);
}

TEST(FakeSynthVariants, EachVariantLacksExactlyItsEntryPoint)
{
    // The eleven TTSSYN entry points and the four control functions.
    const char* const all[] = {
        "TTSSYN_create", "TTSSYN_createEx", "TTSSYN_init", "TTSSYN_getLastError", "TTSSYN_reset",
        "TTSSYN_close", "TTSSYN_writeSentence", "TTSSYN_readBuffer", "TTSSYN_getSamplingRate",
        "TTSSYN_attachLog", "TTSSYN_setSpeedRatio", "zelfake_synth_script",
        "zelfake_synth_journal", "zelfake_synth_reset", "zelfake_synth_live",
    };
    const struct {
        const char* path;
        std::string missing;
    } variants[] = {
        {ZELFAKE_SYNTH, ""},
        {ZELFAKE_SYNTH_NOCREATEEX, "TTSSYN_createEx"},
        {ZELFAKE_SYNTH_NOSPEED, "TTSSYN_setSpeedRatio"},
        {ZELFAKE_SYNTH_NOLASTERROR, "TTSSYN_getLastError"},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.path);
        zelfake::SynthControl control(v.path);
        // MissingFunctions joins the absent names with blanks, so the full build must give an
        // empty string.
        EXPECT_EQ(zelfake::MissingFunctions(control.module(), all), v.missing);

        // Every variant follows the protocol.
        SynthApi api(control.module());
        TTSSYN_HANDLE h = api.TTSSYN_create(0, nullptr);
        ASSERT_NE(h, nullptr);
        Sentence s({{"a", 10, 0, false}});
        ASSERT_EQ(api.TTSSYN_writeSentence(h, s.get()), 0);
        // 10 ms at the default 16000 Hz gives 160 samples. Only create, write, read and close are
        // called, which each variant exports.
        EXPECT_EQ(ReadAll(api, h, s, 4096).samples.size(), 160u);
        EXPECT_EQ(api.TTSSYN_close(h), 0);
    }
}

} // namespace
