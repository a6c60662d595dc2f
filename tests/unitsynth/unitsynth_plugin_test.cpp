// The plug-in as the engine sees it: loaded with dlopen and driven only
// through its exported TTSSYN_* functions.

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cmath>
#include <string>
#include <vector>

#include "ogg_bytes.h"
#include "riff_bytes.h"
#include "synth_reader.h"
#include "synth_test_support.h"
#include "sources/vorbis_scramble.h"
#include <zeltts/ttssyn.h>
#include "logging/zellog.h"

namespace {

using zeltest::SentenceReading;
using zeltest::TestSentence;

// Holds the plug-in library opened with dlopen and one pointer per exported TTSSYN_* function;
// copying is deleted because the destructor calls dlclose on the single library handle, which a
// copy would close a second time.
class Plugin {
public:
    // RTLD_NOW resolves every undefined symbol while the library opens, so a missing dependency
    // fails dlopen here rather than at a later call; RTLD_LOCAL keeps the library's symbols out of
    // the global namespace.
    Plugin() : m_hLib(dlopen(ZEL_UNITSYNTH_PLUGIN, RTLD_NOW | RTLD_LOCAL))
    {
        // When dlopen fails, every function pointer keeps its nullptr default, so loaded() returns
        // false and SetUp prints dlerror().
        if (!m_hLib)
            return;
        // A name that dlsym cannot find binds as nullptr; loaded() checks each pointer, so one
        // absent export fails the test before any call through it.
        create = bind<PFN_TTSSYN_create>("TTSSYN_create");
        createEx = bind<PFN_TTSSYN_createEx>("TTSSYN_createEx");
        init = bind<PFN_TTSSYN_init>("TTSSYN_init");
        getLastError = bind<PFN_TTSSYN_getLastError>("TTSSYN_getLastError");
        reset = bind<PFN_TTSSYN_reset>("TTSSYN_reset");
        close = bind<PFN_TTSSYN_close>("TTSSYN_close");
        writeSentence = bind<PFN_TTSSYN_writeSentence>("TTSSYN_writeSentence");
        readBuffer = bind<PFN_TTSSYN_readBuffer>("TTSSYN_readBuffer");
        getSamplingRate = bind<PFN_TTSSYN_getSamplingRate>("TTSSYN_getSamplingRate");
        attachLog = bind<PFN_TTSSYN_attachLog>("TTSSYN_attachLog");
        setSpeedRatio = bind<PFN_TTSSYN_setSpeedRatio>("TTSSYN_setSpeedRatio");
    }
    ~Plugin()
    {
        if (m_hLib)
            dlclose(m_hLib);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // True only when the library opened and all eleven entry points resolved.
    bool loaded() const
    {
        return m_hLib && create && createEx && init && getLastError && reset && close && writeSentence &&
               readBuffer && getSamplingRate && attachLog && setSpeedRatio;
    }

    // The lambda captures copies of the readBuffer pointer and the handle, not this Plugin, so it
    // can be passed to ReadSentence on its own; it works only while the library stays open and h
    // is not closed.
    zeltest::ReadFunction reader(TTSSYN_HANDLE h) const
    {
        PFN_TTSSYN_readBuffer read = readBuffer;
        return [read, h](short* buffer, unsigned long* count, tagTTSPhoneme** event) {
            return read(h, buffer, count, event);
        };
    }

    PFN_TTSSYN_create create = nullptr;
    PFN_TTSSYN_createEx createEx = nullptr;
    PFN_TTSSYN_init init = nullptr;
    PFN_TTSSYN_getLastError getLastError = nullptr;
    PFN_TTSSYN_reset reset = nullptr;
    PFN_TTSSYN_close close = nullptr;
    PFN_TTSSYN_writeSentence writeSentence = nullptr;
    PFN_TTSSYN_readBuffer readBuffer = nullptr;
    PFN_TTSSYN_getSamplingRate getSamplingRate = nullptr;
    PFN_TTSSYN_attachLog attachLog = nullptr;
    PFN_TTSSYN_setSpeedRatio setSpeedRatio = nullptr;

private:
    // dlsym returns void*, which is cast to the function-pointer type F the caller names; the cast
    // does not check F against the export's real signature.
    template <class F>
    F bind(const char* name)
    {
        return reinterpret_cast<F>(dlsym(m_hLib, name));
    }
    void* m_hLib;
};

// Members are built in declaration order, so m_Work exists before m_Files writes the generated
// voice's files into its directory; each test gets its own work directory, voice files, in-memory
// voice samples and loaded plug-in.
class UnitsynthPlugin : public ::testing::Test {
protected:
    UnitsynthPlugin() : m_Files(m_Work.Dir(), TestVoiceOptions()), m_Voice(synthesize_test_voice(TestVoiceOptions()))
    {
    }
    // Stops each test before it calls through a null pointer when the library or any export is
    // missing.
    void SetUp() override { ASSERT_TRUE(m_Plugin.loaded()) << dlerror(); }

    // Writes a configuration naming "testvoice" with the values for the given audio form, then
    // returns the key that init uses to find that voice in it.
    std::string key(const std::string& audio, const std::string& file)
    {
        std::string conf = zeltest::WriteConfiguration(m_Work.Dir(), file, {{"testvoice", m_Files.Values(audio)}});
        return zeltest::VoiceKey(conf, "testvoice");
    }

    zeltest::WorkDir m_Work;
    zeltest::VoiceFiles m_Files;
    TestVoice m_Voice;
    Plugin m_Plugin;
};

// Normalised correlation over [from, from + count): sum of ab over the square root of sum aa times
// sum bb, 1.0 when b is a positive multiple of a. It returns 0 when either range is all zero
// instead of dividing by zero. Both arrays use the same index, so the caller offsets b's pointer
// to align it with a.
double correlation(const std::vector<short>& a, const short* b, size_t from, size_t count)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = from; i < from + count; ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// The generated voice spoken in each of its audio forms: the read
// protocol, the rewritten durations and the recording's samples (exact in
// 16-bit PCM, close in the lossy forms).
TEST_F(UnitsynthPlugin, SpeaksTheTestVoiceInEveryAudioForm)
{
    // Each audio form, the least correlation its output must reach against the recording, and
    // whether its handle is made with createEx and a host log or with plain create.
    const struct {
        const char* suffix;
        double similarity;
        bool withLog;
    } cases[] = {
        {".wav", 0.99999, true}, {"-alaw.wav", 0.999, false}, {"-ulaw.wav", 0.999, true},
        {".ogg", 0.98, false},   {".vco", 0.98, true},        {".vcm", 0.98, false},
    };
    std::vector<TestVoicePhone> phones = zeltest::ContiguousPhones(m_Voice, 8);
    // The recording is compared from the middle of the first phone, where the output begins.
    const size_t first = static_cast<size_t>(phones[0].start + phones[0].length / 2);
    CLogQVTDyn hostLog("unitsynth-test");
    int file = 0;
    for (const auto& c : cases) {
        TTSSYN_HANDLE h = c.withLog ? m_Plugin.createEx(0, nullptr, &hostLog) : m_Plugin.create(0, nullptr);
        ASSERT_NE(h, nullptr);
        // Each case writes its own file, conf0.xml onward, so no init reads a configuration left
        // by an earlier case.
        ASSERT_EQ(m_Plugin.init(h, key(c.suffix, "conf" + std::to_string(file++) + ".xml").c_str()), 0) << c.suffix;
        EXPECT_EQ(m_Plugin.getLastError(h), 0);
        int rate = 0;
        EXPECT_EQ(m_Plugin.getSamplingRate(h, &rate), 0);
        EXPECT_EQ(rate, 16000);
        EXPECT_EQ(m_Plugin.setSpeedRatio(h, 100), 0);

        TestSentence sentence(zeltest::SpecsOf(m_Voice, phones));
        ASSERT_EQ(m_Plugin.writeSentence(h, sentence.Get()), 0) << c.suffix;
        SentenceReading reading = zeltest::ReadSentence(m_Plugin.reader(h), sentence, 1024);
        ASSERT_GE(reading.steps.size(), 3u);
        // The first read gives event 0 and no samples; the last two reads both return 3, so once
        // the sentence is finished a further read keeps returning 3.
        EXPECT_EQ(reading.steps[0].event, 0);
        EXPECT_EQ(reading.steps[0].count, 0u);
        EXPECT_EQ(reading.steps[reading.steps.size() - 2].result, 3);
        EXPECT_EQ(reading.steps.back().result, 3);
        for (size_t i = 0; i < sentence.Size(); ++i)
            EXPECT_EQ(reading.phonemeSamples[i], sentence[i].dwDuration * 16ul) << c.suffix << " " << i;
        ASSERT_GT(reading.samples.size(), 1000u);
        // The first 160 samples, 10 ms at 16000 Hz, are left out because there the first unit
        // fades in from silence.
        double similarity = correlation(reading.samples, m_Voice.samples.data() + first, 160, reading.samples.size() - 160);
        EXPECT_GE(similarity, c.similarity) << c.suffix;

        EXPECT_EQ(m_Plugin.reset(h), 0);
        EXPECT_EQ(m_Plugin.close(h), 0);
    }
}

// Null handles and pointers are refused with -10 and nothing written; a
// handle that is not initialised refuses the rest with -7.
TEST_F(UnitsynthPlugin, RefusesBadArgumentsAndUninitialisedHandles)
{
    // Buffer, count and rate start at known values so the test can see that refused calls leave
    // them untouched.
    short buffer[8] = {};
    unsigned long count = 8;
    tagTTSPhoneme* event = nullptr;
    tagTTSSentence sentence = {};
    sentence.dwSize = sizeof sentence;
    int rate = 7;
    EXPECT_EQ(m_Plugin.init(nullptr, "x"), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(m_Plugin.getLastError(nullptr), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(m_Plugin.reset(nullptr), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(m_Plugin.close(nullptr), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(m_Plugin.writeSentence(nullptr, &sentence), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(m_Plugin.readBuffer(nullptr, buffer, &count, &event), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(m_Plugin.getSamplingRate(nullptr, &rate), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(m_Plugin.setSpeedRatio(nullptr, 100), TTSSYN_E_INVALIDARG);
    // attachLog takes no arguments and gives TTSSYN_E_NOTIMPL here and again after the failed
    // inits below.
    EXPECT_EQ(m_Plugin.attachLog(), TTSSYN_E_NOTIMPL);

    TTSSYN_HANDLE h = m_Plugin.create(0, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(m_Plugin.getLastError(h), 0);
    // Null pointers on a real but uninitialised handle still get TTSSYN_E_INVALIDARG, not
    // TTSSYN_E_EXCEPTION, so arguments are checked before initialisation.
    EXPECT_EQ(m_Plugin.writeSentence(h, nullptr), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(m_Plugin.readBuffer(h, buffer, &count, nullptr), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(m_Plugin.readBuffer(h, buffer, nullptr, &event), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(m_Plugin.getSamplingRate(h, nullptr), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(count, 8u);

    // A well-formed empty sentence on an uninitialised handle gets TTSSYN_E_EXCEPTION, the -7
    // named above.
    EXPECT_EQ(m_Plugin.writeSentence(h, &sentence), TTSSYN_E_EXCEPTION);
    EXPECT_EQ(m_Plugin.readBuffer(h, buffer, &count, &event), TTSSYN_E_EXCEPTION);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(m_Plugin.reset(h), TTSSYN_E_EXCEPTION);
    EXPECT_EQ(m_Plugin.getSamplingRate(h, &rate), TTSSYN_E_EXCEPTION);
    EXPECT_EQ(rate, 7);
    EXPECT_EQ(m_Plugin.setSpeedRatio(h, 100), TTSSYN_E_EXCEPTION);

    // getLastError follows each failed init: TTSSYN_E_VOICE for a configuration file that does not
    // exist, then TTSSYN_E_INVALIDARG for a null key.
    EXPECT_EQ(m_Plugin.init(h, zeltest::VoiceKey(m_Work.File("absent.xml"), "testvoice").c_str()), TTSSYN_E_VOICE);
    EXPECT_EQ(m_Plugin.getLastError(h), TTSSYN_E_VOICE);
    EXPECT_EQ(m_Plugin.init(h, nullptr), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(m_Plugin.getLastError(h), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(m_Plugin.attachLog(), TTSSYN_E_NOTIMPL);

    // A handle whose earlier inits failed can still be initialised with a valid key.
    ASSERT_EQ(m_Plugin.init(h, key(".wav", "ok.xml").c_str()), 0);
    EXPECT_EQ(m_Plugin.setSpeedRatio(h, 0), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(m_Plugin.setSpeedRatio(h, -100), TTSSYN_E_INVALIDARG);
    EXPECT_EQ(m_Plugin.setSpeedRatio(h, 150), 0);
    EXPECT_EQ(m_Plugin.readBuffer(h, nullptr, &count, &event), TTSSYN_E_INVALIDARG);
    // With no sentence written, a read returns 3 and sets count to 0, the same result that ends a
    // sentence.
    EXPECT_EQ(m_Plugin.readBuffer(h, buffer, &count, &event), 3);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(m_Plugin.close(h), 0);
}

// Voice audio the voice's key cannot use fails the init with the
// plug-in's data-error code and a report in "qx.log".
TEST_F(UnitsynthPlugin, UnusableVoiceAudioIsADataError)
{
    using zeltest::Chunk;
    using zeltest::FmtChunk;
    using zeltest::Riff;
    std::string vco = zeltest::TempDir::Read(m_Files.File(".vco"));
    // The voice's stream with a codebook that parses but builds no decoder.
    std::string undecodable = zeltest::TempDir::Read(m_Files.File(".ogg"));
    // If no codebook could be broken, the undecodable cases would test nothing, so the test stops
    // here.
    ASSERT_TRUE(zeltest::BreakFirstCodebook(undecodable));
    std::string undecodableScrambled = undecodable;
    // Scrambled copies of the broken stream give the .vco and .vcm cases the same undecodable
    // codebook.
    vorbis_scramble(reinterpret_cast<unsigned char*>(&undecodableScrambled[0]), undecodableScrambled.size(), 0);
    const struct {
        std::string file;
        std::string bytes; // empty: the voice's own file
        const char* freq;
        const char* report;
    } cases[] = {
        {"extensible.wav", Riff(FmtChunk(0xFFFE, 1, 16000, 2) + Chunk("data", "")), "16000", "UNKNOWN RIFF TYPE 65534"},
        {"mpeg.wav", Riff(FmtChunk(0x55, 1, 16000, 2) + Chunk("data", "")), "16000", "UNKNOWN RIFF TYPE 85"},
        {m_Files.File(".wav"), "", "8000", "the voice's \"Freq\" is 8000 Hz"},
        {"half.vco", vco.substr(0, vco.size() / 2), "16000", "half.vco"},
        {"undecodable.ogg", undecodable, "16000", "undecodable.ogg does not decode"},
        {"undecodable.vco", undecodableScrambled, "16000", "undecodable.vco does not decode"},
        {"undecodable.vcm", undecodableScrambled, "16000", "undecodable.vcm does not decode"},
    };
    // Twelve bytes of RIFF header, a 24-byte fmt chunk and an 8-byte empty data chunk make 44, so
    // the first two files differ from a minimal valid one only in their format tag.
    ASSERT_EQ(cases[0].bytes.size(), 44u);
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        zeltest::KeyValues values = m_Files.Values();
        // With empty bytes the case keeps the voice's own .wav and changes only Freq, to 8000,
        // which disagrees with the 16000 Hz recording.
        values["Database"] = c.bytes.empty() ? c.file : m_Work.Write(c.file, c.bytes);
        values["Freq"] = c.freq;
        std::string conf = zeltest::WriteConfiguration(m_Work.Dir(), "bad" + std::to_string(file++) + ".xml",
                                                          {{"testvoice", values}});
        TTSSYN_HANDLE h = m_Plugin.create(0, nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(m_Plugin.init(h, zeltest::VoiceKey(conf, "testvoice").c_str()), TTSSYN_E_VOICE);
        EXPECT_EQ(m_Plugin.getLastError(h), TTSSYN_E_VOICE);
        EXPECT_EQ(m_Plugin.close(h), 0);
        EXPECT_NE(m_Work.QxLog().find(c.report), std::string::npos) << m_Work.QxLog();
    }
}

// A fatal data error in a sentence is reported in "qx.log" and as -7.
TEST_F(UnitsynthPlugin, FatalErrorInASentenceReturnsMinusSeven)
{
    TTSSYN_HANDLE h = m_Plugin.create(0, nullptr);
    ASSERT_EQ(m_Plugin.init(h, key(".vcm", "vcm.xml").c_str()), 0);
    // The phoneme "nope" is what makes this sentence fail when it is written.
    TestSentence sentence({{"a", 80, false, 0}, {"nope", 80, false, 0}});
    EXPECT_EQ(m_Plugin.writeSentence(h, sentence.Get()), TTSSYN_E_EXCEPTION);
    EXPECT_NE(m_Work.QxLog().find("FATAL ERROR IN FILE:"), std::string::npos);
    EXPECT_EQ(m_Plugin.close(h), 0);
}

} // namespace
