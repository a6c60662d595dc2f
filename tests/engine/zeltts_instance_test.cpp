// The instance functions of libzeltts.so on handles without an opened
// engine: a null handle, a handle never opened, and handles whose
// ZelTTS_Open failed. Every function refuses them without touching its
// arguments.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "config_fixture.h"
#include "library_fixture.h"
#include "zellog.h"

namespace {

using zeltest::ConfigFixture;
using zeltest::LibraryFixture;
using zeltest::ZelTtsApi;

// Everything a call may write through, in one block that is compared
// byte for byte before and after the call.
struct Args {
    // The block is filled with 0x5A before each call, so the pointer fields dict, callback, event
    // and sentence hold non-null garbage. A function that refuses on the handle must return before
    // using them. Because memset, memcpy and memcmp all cover the whole struct, padding bytes are
    // compared too and cannot cause a false mismatch.
    char text[16];
    char out[64];
    unsigned long value;
    unsigned long count;
    void* dict;
    void* callback;
    tagTTSPhoneme phoneme;
    tagTTSPhoneme* event;
    tagTTSSentence* sentence;
    ZELTTSMOUTH mouth;
    ZELTTSINFO info;
    tagDictInfo dictInfo;
    ZelTtsWordType type;
};

using Call = std::function<int(const ZelTtsApi&, CEngineContainer*, Args&)>;

// The name is printed with a failed expectation; call runs one library function on the given
// handle with the shared argument block.
struct Case {
    const char* name;
    Call call;
};

// Only the address of this function reaches ZelTTS_SetCallback, which is expected to refuse before
// storing or calling it.
long Callback(void*, unsigned long, void*, unsigned long)
{
    return 0;
}

// Each call with arguments it would accept on an opened instance.
const Case kCases[] = {
    {"GetInstanceInfo", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_GetInstanceInfo(h, &a.info); }},
    {"Speak", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_Speak(h, a.text, ZELTTS_ASYNC); }},
    {"Write", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_Write(h, a.text, "/tmp/x.wav", ZELTTS_FMT_WAV); }},
    {"InsertText", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_InsertText(h, a.text, 0); }},
    {"ReadBuffer", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_ReadBuffer(h, a.out, 8, &a.count); }},
    {"ReadEx", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.PrivZelTTS_ReadEx(h, a.out, 8, &a.count, &a.event, &a.sentence); }},
    {"Reset", [](const ZelTtsApi& t, CEngineContainer* h, Args&) { return t.ZelTTS_Reset(h); }},
    {"Pause", [](const ZelTtsApi& t, CEngineContainer* h, Args&) { return t.ZelTTS_Pause(h); }},
    {"Resume", [](const ZelTtsApi& t, CEngineContainer* h, Args&) { return t.ZelTTS_Resume(h); }},
    {"SetSettings", [](const ZelTtsApi& t, CEngineContainer* h, Args&) { return t.ZelTTS_SetSettings(h, ZELTTS_PARAM_SPEED, 100); }},
    {"GetSettings", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_GetSettings(h, ZELTTS_PARAM_SPEED, &a.value); }},
    {"SetCallback", [](const ZelTtsApi& t, CEngineContainer* h, Args&) { return t.ZelTTS_SetCallback(h, reinterpret_cast<void*>(&Callback), ZELTTS_CB_FUNCTION); }},
    {"GetCallback", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_GetCallback(h, &a.callback, &a.value); }},
    {"SetFilterPreset none", [](const ZelTtsApi& t, CEngineContainer* h, Args&) { return t.ZelTTS_SetFilterPreset(h, "None"); }},
    {"SetFilterPreset", [](const ZelTtsApi& t, CEngineContainer* h, Args&) { return t.ZelTTS_SetFilterPreset(h, "Loud"); }},
    {"GetFilterPreset", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_GetFilterPreset(h, a.out); }},
    {"PhoGetMouth", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_PhoGetMouth(h, &a.phoneme, &a.mouth); }},
    {"PhoGetDuration", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_PhoGetDuration(h, &a.phoneme, &a.value); }},
    {"PhoGetViseme", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_PhoGetViseme(h, &a.phoneme, &a.value); }},
    {"DictLoad", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictLoad(h, &a.dict, "user.dic"); }},
    {"DictGetNumLoaded", [](const ZelTtsApi& t, CEngineContainer* h, Args&) { return t.ZelTTS_DictGetNumLoaded(h); }},
    {"DictGetMax", [](const ZelTtsApi& t, CEngineContainer* h, Args&) { return t.ZelTTS_DictGetMax(h); }},
    {"DictEnum", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictEnum(h, &a.dict, 0); }},
    {"DictIsModified", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictIsModified(h, a.dict); }},
    {"DictUnload", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictUnload(h, a.dict); }},
    {"DictUnloadAll", [](const ZelTtsApi& t, CEngineContainer* h, Args&) { return t.ZelTTS_DictUnloadAll(h); }},
    {"DictEnable", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictEnable(h, a.dict); }},
    {"DictDisable", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictDisable(h, a.dict); }},
    {"DictSave", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictSave(h, a.dict, "user.dic"); }},
    {"DictSaveAll", [](const ZelTtsApi& t, CEngineContainer* h, Args&) { return t.ZelTTS_DictSaveAll(h); }},
    {"DictAddWord", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictAddWord(h, a.dict, "word", "w3d", 1); }},
    {"DictRemoveWord", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictRemoveWord(h, a.dict, "word"); }},
    {"DictGetWordTrans", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictGetWordTrans(h, a.dict, "word", a.out, &a.count, &a.type); }},
    {"DictGetNumEntries", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictGetNumEntries(h, a.dict); }},
    {"DictGetEntry", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictGetEntry(h, a.dict, 0, a.out, &a.count); }},
    {"DictGetInfo", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictGetInfo(h, a.dict, &a.dictInfo); }},
    {"DictGetInfoFromFile", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictGetInfoFromFile(h, "user.dic", &a.dictInfo); }},
    {"DictSetInfo", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictSetInfo(h, a.dict, a.dictInfo); }},
    {"DictSetPassword", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictSetPassword(h, a.dict, "a", "b"); }},
    {"DictGetDefList", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.ZelTTS_DictGetDefList(h, a.out, &a.count); }},
    {"DictSetDefList", [](const ZelTtsApi& t, CEngineContainer* h, Args&) { return t.ZelTTS_DictSetDefList(h, "a.dic"); }},
    {"PhonetizeWordInExtSampaSet", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.PrivZelTtsPhonetizeWordInExtSampaSet(h, "word", a.out, &a.count, 0); }},
    {"IsTarselEnable", [](const ZelTtsApi& t, CEngineContainer* h, Args&) { return t.PrivZelTtsIsTarselEnable(h); }},
    {"PhonetizeWordInTarselSet", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.PrivZelTtsPhonetizeWordInTarselSet(h, "word", a.out, &a.count, 0); }},
    {"ConvertSampaToTarsel", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.PrivZelTtsConvertSampaToTarsel(h, "w3d", a.out, &a.count); }},
    {"ConvertTarselToSampa", [](const ZelTtsApi& t, CEngineContainer* h, Args& a) { return t.PrivZelTtsConvertTarselToSampa(h, "w3d", a.out, &a.count); }},
};

// How the handle of one run was made.
enum class HandleKind { Null, NeverOpened, UnknownVoice, NullVoice, VoiceNotLoadable };

// Appended to failure messages so that a failing case shows which kind of handle it ran on,
// besides the function name.
const char* KindName(HandleKind kind)
{
    switch (kind) {
    case HandleKind::Null: return "null handle";
    case HandleKind::NeverOpened: return "never opened";
    case HandleKind::UnknownVoice: return "open of an unknown voice failed";
    case HandleKind::NullVoice: return "open without a voice name failed";
    case HandleKind::VoiceNotLoadable: return "open of a voice whose modules do not load failed";
    }
    // Only reached for a value outside the five enumerators, since the switch returns for each of
    // them.
    return "?";
}

// Each of the five handle kinds runs both TEST_P tests, each time with a fresh temporary
// directory, configuration and library copy.
class Instance : public ::testing::TestWithParam<HandleKind> {
protected:
    // The configuration holds a single voice whose modules point at paths that do not exist, so no
    // Open in these tests can produce an opened engine. ASSERT_EQ on ZelTTS_Init stops the test
    // before its body when initialisation fails.
    void SetUp() override
    {
        // A voice whose language module and plug-in do not exist.
        m_config.AddLanguage("English", ConfigFixture::LanguageIni("American", 9, 1, 1252), "/nonexistent/english.so");
        m_config.AddSynthesizer("Unit", "/nonexistent/unitsynth.so");
        m_config.AddVoice("Anna", {"English", "Unit", {}, ConfigFixture::VoiceIni({{"SYNTH", "1"}})});
        m_config.Write();
        // The library is created only after Write, so the configuration is already on disk when it
        // is loaded and initialised.
        m_lib.reset(new LibraryFixture(m_dir, m_config.RootKey()));
        ASSERT_EQ(1, Tts().ZelTTS_Init());
    }

    // Closes whatever MakeHandle left in m_handle, then shuts the library down; Uninit is expected
    // to return 1, just as Init did.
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
        // For the null kind m_handle stays nullptr, so TearDown closes nothing.
        if (kind == HandleKind::Null)
            return nullptr;
        // Stored in m_handle before any Open, so TearDown closes the handle even when an
        // expectation below fails.
        m_handle = Tts().ZelTTS_Create();
        EXPECT_NE(nullptr, m_handle);
        switch (kind) {
        case HandleKind::UnknownVoice:
            // Nobody is not in the configuration, so the lookup itself fails.
            EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_Open(m_handle, "Nobody", 0));
            break;
        case HandleKind::NullVoice:
            EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_Open(m_handle, nullptr, 0));
            break;
        case HandleKind::VoiceNotLoadable:
            // The name differs from the configured Anna only in case, and a nonzero flag is
            // passed. The kind is named for the voice's modules, at paths that do not exist,
            // failing to load.
            EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_Open(m_handle, "anna", ZELTTS_OPEN_DEFDICT));
            break;
        // NeverOpened arrives here: the handle is created and never given to Open.
        default:
            break;
        }
        return m_handle;
    }

    zeltest::TempDir m_dir;
    ConfigFixture m_config{m_dir};
    std::unique_ptr<LibraryFixture> m_lib;
    CEngineContainer* m_handle = nullptr;
};

TEST_P(Instance, EveryFunctionRefusesTheHandle)
{
    // For Null this is nullptr; every other kind gives a created handle that has no opened engine.
    CEngineContainer* handle = MakeHandle(GetParam());
    for (const Case& c : kCases) {
        Args args;
        // Text gets a NUL-terminated "Hello." and count gets the size of out (64). Phoneme gets
        // its own dwSize, so a refusal cannot come from a wrong size in the arguments. Every other
        // byte keeps 0x5A.
        memset(&args, 0x5A, sizeof args);
        strcpy(args.text, "Hello.");
        args.count = sizeof args.out;
        args.phoneme.dwSize = sizeof(tagTTSPhoneme);
        Args before;
        memcpy(&before, &args, sizeof args);
        // Each function must answer E_ZELTTS_INVALIDARG. The memcmp then catches any byte written
        // through an argument, for example a count set to 0 or an out string cleared.
        EXPECT_EQ(E_ZELTTS_INVALIDARG, c.call(Tts(), handle, args)) << c.name << ", " << KindName(GetParam());
        EXPECT_EQ(0, memcmp(&before, &args, sizeof args)) << c.name << " wrote through its arguments";
    }
    // This function returns a pointer rather than a code, so it is checked apart from the table: a
    // null result is its refusal.
    EXPECT_EQ(nullptr, Tts().PrivZelTtsGetTranscript(handle, "word"));
}

TEST_P(Instance, CloseAndLogAttach)
{
    HandleKind kind = GetParam();
    CEngineContainer* handle = MakeHandle(kind);
    CLogQVTDyn master("Master");
    // A null handle gets E_ZELTTS_FAILED from LogAttach, both with and without a logger, but
    // E_ZELTTS_INVALIDARG from Close. The early return leaves m_handle null, so TearDown only
    // calls Uninit.
    if (kind == HandleKind::Null) {
        EXPECT_EQ(E_ZELTTS_FAILED, Tts().PrivZelTTS_LogAttach(nullptr, &master));
        EXPECT_EQ(E_ZELTTS_FAILED, Tts().PrivZelTTS_LogAttach(nullptr, nullptr));
        EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_Close(nullptr));
        return;
    }
    // A non-null handle accepts a logger, or none, even without an opened engine. master lives to
    // the end of the scope, after the Close below.
    EXPECT_EQ(E_ZELTTS_NOERROR, Tts().PrivZelTTS_LogAttach(handle, nullptr));
    EXPECT_EQ(E_ZELTTS_NOERROR, Tts().PrivZelTTS_LogAttach(handle, &master));
    // A handle keeps working after a refused call: open again, then close.
    EXPECT_EQ(E_ZELTTS_INVALIDARG, Tts().ZelTTS_Open(handle, "Nobody", 0));
    // Cleared before this test closes the handle itself, so TearDown does not close it a second
    // time.
    m_handle = nullptr;
    EXPECT_EQ(E_ZELTTS_NOERROR, Tts().ZelTTS_Close(handle));
}

// The generator gives each run a readable suffix, for example
// Handles/Instance.EveryFunctionRefusesTheHandle/NullVoice.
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
                             // Only for a value outside the listed enumerators; the lambda needs a
                             // return on every path.
                             return std::string("Unknown");
                         });

TEST(InstanceOpen, RefusesANullHandle)
{
    zeltest::TempDir dir;
    // No root key is given, so the library starts without this suite's voice configuration, yet
    // Init is still expected to return 1.
    LibraryFixture lib(dir);
    ASSERT_EQ(1, lib.Api().ZelTTS_Init());
    // A null handle is refused whatever the voice name, null included.
    EXPECT_EQ(E_ZELTTS_INVALIDARG, lib.Api().ZelTTS_Open(nullptr, "Anna", 0));
    EXPECT_EQ(E_ZELTTS_INVALIDARG, lib.Api().ZelTTS_Open(nullptr, nullptr, 0));
    // Without a catalogue (the library shut down) nothing opens.
    CEngineContainer* handle = lib.Api().ZelTTS_Create();
    ASSERT_NE(nullptr, handle);
    ASSERT_EQ(1, lib.Api().ZelTTS_Uninit());
    // After Uninit, a handle created earlier still exists but can neither open nor speak; Close
    // still succeeds on it and frees it.
    EXPECT_EQ(E_ZELTTS_INVALIDARG, lib.Api().ZelTTS_Open(handle, "Anna", 0));
    EXPECT_EQ(E_ZELTTS_INVALIDARG, lib.Api().ZelTTS_Speak(handle, "Hello.", 0));
    EXPECT_EQ(E_ZELTTS_NOERROR, lib.Api().ZelTTS_Close(handle));
}

} // namespace
