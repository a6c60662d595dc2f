#ifndef ZEL_BENCH_DEMO_LIBRARY_H
#define ZEL_BENCH_DEMO_LIBRARY_H

// DemoLibrary: the demo voice (the unit-selection plug-in with a voice made
// by make_test_voice, and the example language module letters.so)
// installed into a directory, with a private copy of libzeltts.so beside
// its configuration, loaded with dlopen.
//
// The copy takes the configuration document beside it as its root, so the
// directory is self-contained: an application linked with the library
// speaks with the demo voice when the copy is preloaded in place of the
// library it names (the two share their soname), e.g.
//   LD_PRELOAD=DIR/libzeltts.so zeltts_say Demo "Hello." out.wav

#include <string>

#include <zeltts/zeltts.h>

namespace zelbench {

// The functions the benchmarks call, typed as zeltts.h declares them.
struct ZelTtsApi {
    decltype(&::ZelTTS_Init) Init = nullptr;
    decltype(&::ZelTTS_Uninit) Uninit = nullptr;
    decltype(&::ZelTTS_Create) Create = nullptr;
    decltype(&::ZelTTS_Open) Open = nullptr;
    decltype(&::ZelTTS_Close) Close = nullptr;
    decltype(&::ZelTTS_Write) Write = nullptr;
    decltype(&::ZelTTS_InsertText) InsertText = nullptr;
    decltype(&::ZelTTS_ReadBuffer) ReadBuffer = nullptr;
    decltype(&::ZelTTS_SetSettings) SetSettings = nullptr;
    decltype(&::ZelTTS_SetCallback) SetCallback = nullptr;
};

// The built files the demo is made of; the build's own unless another
// build's are named (to compare two builds in one sitting).
struct DemoFiles {
    std::string library;    // libzeltts.so, copied into the directory
    std::string unitsynth;  // the plug-in
    std::string nlp;        // the language module

    // The build's files, each replaced by the "--zel_library=",
    // "--zel_unitsynth=" or "--zel_nlp=" argument given, which are taken
    // out of the arguments.
    static DemoFiles FromArguments(int& argc, char** argv);
};

// The demo voice's own files: made by make_test_voice with repeat
// recordings of its phonemes, or taken from a directory where they were
// made before (a voice of real size takes a while to make).
struct DemoVoice {
    int repeat = 1;
    std::string dir;  // empty: made where the demo is installed

    // "--zel_repeat=" (1 to 1000; 80 gives about 110,000 units) and
    // "--zel_voice=DIR" (the files NAME.* of an earlier --zel_setup or of
    // make_test_voice -n demo), taken out of the arguments.
    static DemoVoice FromArguments(int& argc, char** argv);
    // The voice's RIFF audio file once installed into dir.
    std::string AudioPath(const std::string& dir) const;
};

class DemoLibrary {
public:
    static const char kVoice[];      // the voice's name
    static const unsigned kRate;     // its sampling rate, Hz

    // Writes the voice (unless it is taken from elsewhere), its
    // configuration and a copy of the library into dir (created when
    // missing). Throws std::runtime_error when a tool fails.
    static void Install(const std::string& dir, const DemoFiles& files, const DemoVoice& voice = DemoVoice());

    // Installs into dir and loads the copy. Throws std::runtime_error
    // when it does not load or lacks a function.
    DemoLibrary(const std::string& dir, const DemoFiles& files, const DemoVoice& voice = DemoVoice());
    // Loads the copy installed into dir before.
    explicit DemoLibrary(const std::string& dir);
    ~DemoLibrary();
    DemoLibrary(const DemoLibrary&) = delete;
    DemoLibrary& operator=(const DemoLibrary&) = delete;

    const ZelTtsApi& Api() const { return m_api; }

private:
    void Load(const std::string& dir);

    void* m_handle;
    ZelTtsApi m_api;
};

}  // namespace zelbench

#endif
