// The instance functions of libzeltts.so on handles without an opened
// engine: a null handle, a handle never opened, and handles whose
// ZelTTS_Open failed. Every function refuses them without touching its
// arguments.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine/support/config_fixture.h"
#include "engine/support/library_fixture.h"
#include "logging/zellog.h"

namespace {

using zeltest::ConfigFixture;
using zeltest::LibraryFixture;
using zeltest::ZelTtsApi;

// Everything a call may write through, in one block that is compared
// byte for byte before and after the call.
struct Args {
    // Holds "Hello." and its terminator; the other nine bytes keep the 0x5A fill. It is the text
    // given to Speak, Write and InsertText.
    char text[16];
    // Receives output strings. Its size, 64, is also put in count, so calls that take a buffer and
    // a length are given a length that matches.
    char out[64];
    unsigned long value;
    unsigned long count;
    // Left at the repeated fill byte, so dictionary calls get a non-null pointer that no
    // dictionary call ever handed out.
    void* dict;
    void* callback;
    // Only dwSize is set before the calls. The other bytes keep the fill.
    tagTTSPhoneme phoneme;
    // Out-parameters of PrivZelTTS_ReadEx. They stay at the fill only if the call writes nothing.
    tagTTSPhoneme* event;
    tagTTSSentence* sentence;
    ZELTTSMOUTH mouth;
    ZELTTSINFO info;
    tagDictInfo dictInfo;
    ZelTtsWordType type;
};

using Call = std::function<int(const ZelTtsApi&, CEngineContainer*, Args&)>;

// One refused call. The name labels its failures and the call runs on a fresh Args.
struct Case {
    const char* name;
    Call call;
};

// Does nothing. Only its address matters, passed to ZelTTS_SetCallback, which must refuse the
// handle.
long Callback(void*, unsigned long, void*, unsigned long)
{
    return 0;
}

// Each call with arguments it would accept on an opened instance.
#define ZELTEST_CASE(name, call) \
    { name, [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return (void)a, (call); } }
// Every instance function that returns a status. Each one must answer E_ZELTTS_INVALIDARG and
// leave Args byte for byte as it was. In the macro, "(void)a," keeps cases that ignore a, such as
// Reset, free of an unused-parameter warning.
const Case kCases[] = {
    ZELTEST_CASE("GetInstanceInfo", t.ZelTTS_GetInstanceInfo(h, &a.info)),
    ZELTEST_CASE("Speak", t.ZelTTS_Speak(h, a.text, ZELTTS_ASYNC)),
    ZELTEST_CASE("Write", t.ZelTTS_Write(h, a.text, "/tmp/x.wav", ZELTTS_FMT_WAV)),
    ZELTEST_CASE("InsertText", t.ZelTTS_InsertText(h, a.text, 0)),
    ZELTEST_CASE("ReadBuffer", t.ZelTTS_ReadBuffer(h, a.out, 8, &a.count)),
    ZELTEST_CASE("ReadEx", t.PrivZelTTS_ReadEx(h, a.out, 8, &a.count, &a.event, &a.sentence)),
    ZELTEST_CASE("Reset", t.ZelTTS_Reset(h)),
    ZELTEST_CASE("Pause", t.ZelTTS_Pause(h)),
    ZELTEST_CASE("Resume", t.ZelTTS_Resume(h)),
    ZELTEST_CASE("SetSettings", t.ZelTTS_SetSettings(h, ZELTTS_PARAM_SPEED, 100)),
    ZELTEST_CASE("GetSettings", t.ZelTTS_GetSettings(h, ZELTTS_PARAM_SPEED, &a.value)),
    ZELTEST_CASE("SetCallback", t.ZelTTS_SetCallback(h, reinterpret_cast<void*>(&Callback), ZELTTS_CB_FUNCTION)),
    ZELTEST_CASE("GetCallback", t.ZelTTS_GetCallback(h, &a.callback, &a.value)),
    ZELTEST_CASE("SetFilterPreset none", t.ZelTTS_SetFilterPreset(h, "None")),
    ZELTEST_CASE("SetFilterPreset", t.ZelTTS_SetFilterPreset(h, "Loud")),
    ZELTEST_CASE("GetFilterPreset", t.ZelTTS_GetFilterPreset(h, a.out)),
    ZELTEST_CASE("PhoGetMouth", t.ZelTTS_PhoGetMouth(h, &a.phoneme, &a.mouth)),
    ZELTEST_CASE("PhoGetDuration", t.ZelTTS_PhoGetDuration(h, &a.phoneme, &a.value)),
    ZELTEST_CASE("PhoGetViseme", t.ZelTTS_PhoGetViseme(h, &a.phoneme, &a.value)),
    ZELTEST_CASE("DictLoad", t.ZelTTS_DictLoad(h, &a.dict, "user.dic")),
    ZELTEST_CASE("DictGetNumLoaded", t.ZelTTS_DictGetNumLoaded(h)),
    ZELTEST_CASE("DictGetMax", t.ZelTTS_DictGetMax(h)),
    ZELTEST_CASE("DictEnum", t.ZelTTS_DictEnum(h, &a.dict, 0)),
    ZELTEST_CASE("DictIsModified", t.ZelTTS_DictIsModified(h, a.dict)),
    ZELTEST_CASE("DictUnload", t.ZelTTS_DictUnload(h, a.dict)),
    ZELTEST_CASE("DictUnloadAll", t.ZelTTS_DictUnloadAll(h)),
    ZELTEST_CASE("DictEnable", t.ZelTTS_DictEnable(h, a.dict)),
    ZELTEST_CASE("DictDisable", t.ZelTTS_DictDisable(h, a.dict)),
    ZELTEST_CASE("DictSave", t.ZelTTS_DictSave(h, a.dict, "user.dic")),
    ZELTEST_CASE("DictSaveAll", t.ZelTTS_DictSaveAll(h)),
    ZELTEST_CASE("DictAddWord", t.ZelTTS_DictAddWord(h, a.dict, "word", "w3d", 1)),
    ZELTEST_CASE("DictRemoveWord", t.ZelTTS_DictRemoveWord(h, a.dict, "word")),
    ZELTEST_CASE("DictGetWordTrans", t.ZelTTS_DictGetWordTrans(h, a.dict, "word", a.out, &a.count, &a.type)),
    ZELTEST_CASE("DictGetNumEntries", t.ZelTTS_DictGetNumEntries(h, a.dict)),
    ZELTEST_CASE("DictGetEntry", t.ZelTTS_DictGetEntry(h, a.dict, 0, a.out, &a.count)),
    ZELTEST_CASE("DictGetInfo", t.ZelTTS_DictGetInfo(h, a.dict, &a.dictInfo)),
    ZELTEST_CASE("DictGetInfoFromFile", t.ZelTTS_DictGetInfoFromFile(h, "user.dic", &a.dictInfo)),
    ZELTEST_CASE("DictSetInfo", t.ZelTTS_DictSetInfo(h, a.dict, a.dictInfo)),
    ZELTEST_CASE("DictSetPassword", t.ZelTTS_DictSetPassword(h, a.dict, "a", "b")),
    ZELTEST_CASE("DictGetDefList", t.ZelTTS_DictGetDefList(h, a.out, &a.count)),
    ZELTEST_CASE("DictSetDefList", t.ZelTTS_DictSetDefList(h, "a.dic")),
    ZELTEST_CASE("PhonetizeWordInExtSampaSet",
                 t.PrivZelTtsPhonetizeWordInExtSampaSet(h, "word", a.out, &a.count, 0)),
    ZELTEST_CASE("IsTarselEnable", t.PrivZelTtsIsTarselEnable(h)),
    ZELTEST_CASE("PhonetizeWordInTarselSet", t.PrivZelTtsPhonetizeWordInTarselSet(h, "word", a.out, &a.count, 0)),
    ZELTEST_CASE("ConvertSampaToTarsel", t.PrivZelTtsConvertSampaToTarsel(h, "w3d", a.out, &a.count)),
    ZELTEST_CASE("ConvertTarselToSampa", t.PrivZelTtsConvertTarselToSampa(h, "w3d", a.out, &a.count)),
};
#undef ZELTEST_CASE

// How the handle of one run was made.
enum class HandleKind { Null, NeverOpened, UnknownVoice, NullVoice, VoiceNotLoadable };

// Runs each test once per HandleKind, each time on a fresh library copy and configuration in its
// own temporary directory.
class Instance : public ::testing::TestWithParam<HandleKind> {
protected:
    // Anna is in the catalogue, so lookups by name find her, but both module paths are missing.
    // This lets the VoiceNotLoadable kind reach the loading step and fail there.
    void SetUp() override
    {
        // A voice whose language module and plug-in do not exist.
        m_config.AddLanguage("English", ConfigFixture::LanguageIni("American", 9, 1, 1252), "/nonexistent/english.so");
        m_config.AddSynthesizer("Unit", "/nonexistent/unitsynth.so");
        m_config.AddVoice("Anna", {"English", "Unit", {}, ConfigFixture::VoiceIni({{"SYNTH", "1"}})});
        m_config.Write();
        m_lib.reset(new LibraryFixture(m_dir, m_config.RootKey()));
        // 1 is what the first start-up answers. A failure here ends the test before any handle is
        // made.
        ASSERT_EQ(1, Tts().ZelTTS_Init());
    }

    // Closes only a handle still held in m_handle. The single Uninit matches the Init in SetUp, so
    // it must answer 1, the last shut-down.
    void TearDown() override
    {
        if (m_handle) {
            EXPECT_EQ(E_ZELTTS_NOERROR, Tts().ZelTTS_Close(m_handle));
        }
        EXPECT_EQ(1, Tts().ZelTTS_Uninit());
    }

    const ZelTtsApi& Tts() const { return m_lib->Api(); }

    // A handle of the kind asked for (null for HandleKind::Null).
    CEngineContainer* MakeHandle(HandleKind kind)
    {
        // Returns before any Create, so m_handle stays null and TearDown closes nothing.
        if (kind == HandleKind::Null)
            return nullptr;
        // Kept in m_handle so TearDown closes it even when an assertion stops the test early.
        m_handle = Tts().ZelTTS_Create();
        EXPECT_NE(nullptr, m_handle);
        // NeverOpened reaches default and is left as Create gave it.
        switch (kind) {
        case HandleKind::UnknownVoice:
            EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_Open(m_handle, "Nobody", 0));
            break;
        case HandleKind::NullVoice:
            EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_Open(m_handle, nullptr, 0));
            break;
        case HandleKind::VoiceNotLoadable:
            // Lower-case "anna" still names the voice, since lookups ignore case. The open fails
            // on the missing language module and plug-in, and the failure still reads
            // E_ZELTTS_INVALIDARG.
            EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_Open(m_handle, "anna", ZELTTS_OPEN_DEFDICT));
            break;
        default:
            break;
        }
        return m_handle;
    }

    // Declared before m_config, which takes it in its initializer, so it is built first.
    zeltest::TempDir m_dir;
    ConfigFixture m_config{m_dir};
    std::unique_ptr<LibraryFixture> m_lib;
    CEngineContainer* m_handle = nullptr;
};

TEST_P(Instance, EveryFunctionRefusesTheHandle)
{
    CEngineContainer* handle = MakeHandle(GetParam());
    for (const Case& c : kCases) {
        Args args;
        // Fills every byte, padding included, so the memcmp below sees a known value in each byte.
        memset(&args, 0x5A, sizeof args);
        strcpy(args.text, "Hello.");
        // 64, the size of out. Calls that read or write the count must leave it so.
        args.count = sizeof args.out;
        args.phoneme.dwSize = sizeof(tagTTSPhoneme);
        Args before;
        // Byte copy, so padding also compares equal before the call.
        memcpy(&before, &args, sizeof args);
        EXPECT_EQ(E_ZELTTS_INVALIDARG, c.call(Tts(), handle, args)) << c.name;
        // Compares the whole block. A single stored byte, even in padding or a field the call was
        // not given, fails the case.
        EXPECT_EQ(0, memcmp(&before, &args, sizeof args)) << c.name << " wrote through its arguments";
    }
    // Returns a pointer, not a status, so it sits outside kCases. Every kind of handle must give
    // null.
    EXPECT_EQ(nullptr, Tts().PrivZelTtsGetTranscript(handle, "word"));
}

TEST_P(Instance, CloseAndLogAttach)
{
    HandleKind kind = GetParam();
    CEngineContainer* handle = MakeHandle(kind);
    CLogQVTDyn master("Master");
    // A null handle makes PrivZelTTS_LogAttach answer E_ZELTTS_FAILED, with or without a log.
    // ZelTTS_Close answers E_ZELTTS_INVALIDARG, so the two codes differ on purpose.
    if (kind == HandleKind::Null) {
        EXPECT_EQ(E_ZELTTS_FAILED, Tts().PrivZelTTS_LogAttach(nullptr, &master));
        EXPECT_EQ(E_ZELTTS_FAILED, Tts().PrivZelTTS_LogAttach(nullptr, nullptr));
        EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_Close(nullptr));
        return;
    }
    // On a real handle with no opened engine, attaching no log and attaching a log both succeed.
    EXPECT_EQ(E_ZELTTS_NOERROR, Tts().PrivZelTTS_LogAttach(handle, nullptr));
    EXPECT_EQ(E_ZELTTS_NOERROR, Tts().PrivZelTTS_LogAttach(handle, &master));
    // A handle keeps working after a refused call: open again, then close.
    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_Open(handle, "Nobody", 0));
    // Cleared before Close, so TearDown does not close the freed handle a second time.
    m_handle = nullptr;
    EXPECT_EQ(E_ZELTTS_NOERROR, Tts().ZelTTS_Close(handle));
}

// The lambda gives each run a readable suffix such as
// "Handles/Instance.EveryFunctionRefusesTheHandle/NullVoice".
INSTANTIATE_TEST_SUITE_P(Handles, Instance,
                         ::testing::Values(HandleKind::Null, HandleKind::NeverOpened, HandleKind::UnknownVoice,
                                           HandleKind::NullVoice, HandleKind::VoiceNotLoadable),
                         [](const ::testing::TestParamInfo<HandleKind>& info) {
                             switch (info.param) {
                             case HandleKind::Null: return std::string("Null");
                             case HandleKind::NeverOpened: return std::string("NeverOpened");
                             case HandleKind::UnknownVoice: return std::string("UnknownVoice");
                             case HandleKind::NullVoice: return std::string("NullVoice");
                             case HandleKind::VoiceNotLoadable: return std::string("VoiceNotLoadable");
                             }
                             // Reached only by a value outside the five listed, so every path
                             // still returns a name.
                             return std::string("Unknown");
                         });

TEST(InstanceOpen, RefusesANullHandle)
{
    zeltest::TempDir dir;
    // No configuration is written into dir, yet Init below still answers 1.
    LibraryFixture lib(dir);
    ASSERT_EQ(1, lib.Api().ZelTTS_Init());
    EXPECT_EQ(E_ZELTTS_INVALIDARG, lib.Api().ZelTTS_Open(nullptr, "Anna", 0));
    EXPECT_EQ(E_ZELTTS_INVALIDARG, lib.Api().ZelTTS_Open(nullptr, nullptr, 0));
    // Without a catalogue (the library shut down) nothing opens.
    CEngineContainer* handle = lib.Api().ZelTTS_Create();
    ASSERT_NE(nullptr, handle);
    ASSERT_EQ(1, lib.Api().ZelTTS_Uninit());
    EXPECT_EQ(E_ZELTTS_INVALIDARG, lib.Api().ZelTTS_Open(handle, "Anna", 0));
    EXPECT_EQ(E_ZELTTS_INVALIDARG, lib.Api().ZelTTS_Speak(handle, "Hello.", 0));
    // Close still frees a handle that Open and Speak refused after the shut-down.
    EXPECT_EQ(E_ZELTTS_NOERROR, lib.Api().ZelTTS_Close(handle));
}

} // namespace
