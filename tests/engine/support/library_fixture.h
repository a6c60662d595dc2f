#ifndef ZEL_TEST_LIBRARY_FIXTURE_H
#define ZEL_TEST_LIBRARY_FIXTURE_H

// LibraryFixture: a private copy of the built libzeltts.so in a test's
// temporary directory, loaded with dlopen, with typed pointers to every
// exported function.
//
// The library fixes its configuration root once per loaded copy, from the
// files beside itself; a copy per test keeps tests that run in parallel
// from sharing a root, and lets each test start from a library that was
// never started.
//
//   zeltest::TempDir dir;
//   zeltest::ConfigFixture config(dir);
//   ... config.AddVoice(...); config.Write();
//   zeltest::LibraryFixture lib(dir, config.RootKey());
//   const zeltest::ZelTtsApi& tts = lib.Api();
//   ASSERT_EQ(1, tts.ZelTTS_Init());
//
// With an empty root key no ini file is written: the copy then takes
// "ZelTts.conf" beside itself (ConfigFixture's default document) when it
// exists.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include <zeltts/zeltts.h>

namespace zeltest {

// Every function of the application interface.
#define ZELTEST_ZELTTS_FUNCTIONS(X)                                                                    \
    X(ZelTTS_Init) X(ZelTTS_Uninit) X(ZelTTS_GetNumVoices) X(ZelTTS_EnumVoices) X(ZelTTS_GetVoiceInfo) \
    X(ZelTTS_Dialog) X(ZelTTS_Create) X(ZelTTS_Open) X(ZelTTS_Close) X(ZelTTS_GetInstanceInfo)         \
    X(ZelTTS_Speak) X(ZelTTS_Write) X(ZelTTS_InsertText) X(ZelTTS_ReadBuffer) X(ZelTTS_Reset)          \
    X(ZelTTS_Pause) X(ZelTTS_Resume) X(ZelTTS_SetSettings) X(ZelTTS_GetSettings) X(ZelTTS_SetCallback) \
    X(ZelTTS_GetCallback) X(ZelTTS_SetFilterPreset) X(ZelTTS_GetFilterPreset) X(ZelTTS_PhoGetMouth)    \
    X(ZelTTS_PhoGetDuration) X(ZelTTS_PhoGetViseme) X(ZelTTS_DictLoad) X(ZelTTS_DictGetNumLoaded)      \
    X(ZelTTS_DictGetMax) X(ZelTTS_DictEnum) X(ZelTTS_DictIsModified) X(ZelTTS_DictUnload)              \
    X(ZelTTS_DictUnloadAll) X(ZelTTS_DictEnable) X(ZelTTS_DictDisable) X(ZelTTS_DictSave)              \
    X(ZelTTS_DictSaveAll) X(ZelTTS_DictAddWord) X(ZelTTS_DictRemoveWord) X(ZelTTS_DictGetWordTrans)    \
    X(ZelTTS_DictGetNumEntries) X(ZelTTS_DictGetEntry) X(ZelTTS_DictGetInfo)                           \
    X(ZelTTS_DictGetInfoFromFile) X(ZelTTS_DictSetInfo) X(ZelTTS_DictSetPassword)                      \
    X(ZelTTS_DictGetDefList) X(ZelTTS_DictSetDefList) X(PrivZelTTS_GetVoiceInfoEx)                     \
    X(PrivZelTTS_GetRegistry) X(PrivZelTTS_ReadData) X(PrivZelTTS_LogAttach) X(PrivZelTTS_ReadEx)      \
    X(PrivZelTtsGetPhoneme) X(PrivZelTtsGetMouth) X(PrivZelTtsGetViseme) X(PrivZelTtsGetTranscript)    \
    X(PrivZelTtsPhonetizeWordInExtSampaSet) X(PrivZelTtsIsTarselEnable)                                \
    X(PrivZelTtsPhonetizeWordInTarselSet) X(PrivZelTtsConvertSampaToTarsel)                            \
    X(PrivZelTtsConvertTarselToSampa)

// The exported functions of one loaded copy, typed as zeltts.h declares them.
struct ZelTtsApi {
#define ZELTEST_ZELTTS_POINTER(name) decltype(&::name) name = nullptr;
    ZELTEST_ZELTTS_FUNCTIONS(ZELTEST_ZELTTS_POINTER)
#undef ZELTEST_ZELTTS_POINTER
};

class LibraryFixture {
public:
    // The copy's file name, and the name of the root-override ini file
    // beside it.
    static const char kLibraryName[];
    static const char kRootIniName[];

    // Copies the built library into dir, writes the root ini naming
    // rootKey (unless it is empty) and loads the copy. Throws
    // std::runtime_error when the copy does not load or lacks a function.
    explicit LibraryFixture(const TempDir& dir, const std::string& rootKey = "");
    ~LibraryFixture();
    LibraryFixture(const LibraryFixture&) = delete;
    LibraryFixture& operator=(const LibraryFixture&) = delete;

    const ZelTtsApi& Api() const { return m_api; }
    // The path of the copy.
    const std::string& Path() const { return m_path; }
    // Unloads the copy; the typed pointers are cleared. Done by the
    // destructor otherwise.
    void Unload();

    // Text of the root-override ini file.
    static std::string RootIni(const std::string& rootKey);

private:
    std::string m_path;
    void* m_handle;
    ZelTtsApi m_api;
};

// Has the sound card of the process play into an ALSA null device of its
// own, configured in dir (not paced: nothing may depend on timing).
inline void UseNullSoundCard(const TempDir& dir)
{
    const std::string path = dir.Write("alsa.conf", "pcm.!default { type null }\n");
    ASSERT_EQ(setenv("ALSA_CONFIG_PATH", path.c_str(), 1), 0);
}

} // namespace zeltest

#endif
