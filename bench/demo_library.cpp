/*
 * Sets up a runnable demo installation in a directory and loads it. Either a demo voice is built
 * with the make-voice tool, or an existing one is checked for its .nuul and .wav files. Then the
 * language and voice ini files are written plain and encoded, and a ZelTts.conf is written
 * pointing at the given NLP and synthesizer components and the voice files. The library is copied
 * in beside them, the copy is loaded with dlopen, and its ZelTTS_ entry points are bound into
 * m_api. File paths come from command-line options or built-in defaults.
 */
#include "demo_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "options.h"
#include "support/run_program.h"

namespace zelbench {

const char DemoLibrary::kVoice[] = "Demo";
const unsigned DemoLibrary::kRate = 16000;

namespace {

// One phoneme per letter and digit, and the pause.
const char kPhonemes[] = "_,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z,0,1,2,3,4,5,6,7,8,9";

void Run(const std::vector<std::string>& args)
{
    // Any failed helper program aborts the install with an exception naming the program.
    if (!zeltest::RunProgram(args))
        throw std::runtime_error("failed: " + args[0]);
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush result catches both a file that could not be opened and a failed write.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

// Ini files are installed scrambled: written plain, then encoded.
void WriteIni(const std::string& dir, const std::string& name, const std::string& text)
{
    const std::string plain = dir + "/" + name + ".txt";
    WriteText(plain, text);
    // The encoder program turns the plain text file into the .ini; the plain copy is removed
    // afterwards.
    Run({ZEL_BENCH_INI_ENCODE, plain, dir + "/" + name + ".ini"});
    std::filesystem::remove(plain);
}

}  // namespace

DemoFiles DemoFiles::FromArguments(int& argc, char** argv)
{
    auto take = [&](const char* name, const char* built) {
        std::string path = TakeOption(argc, argv, name);
        // Uses the option's value when given, else the built-in path. Either way the path is made
        // absolute, as it is written into ZelTts.conf.
        return std::filesystem::absolute(path.empty() ? built : path).string();
    };
    DemoFiles files;
    files.library = take("--zel_library", ZEL_BENCH_LIBRARY);
    files.unitsynth = take("--zel_unitsynth", ZEL_BENCH_UNITSYNTH);
    files.nlp = take("--zel_nlp", ZEL_BENCH_NLP);
    return files;
}

DemoVoice DemoVoice::FromArguments(int& argc, char** argv)
{
    DemoVoice voice;
    const std::string repeat = TakeOption(argc, argv, "--zel_repeat");
    // The repeat count keeps its default unless the option is given; std::stoi throws on a value
    // that is not a number.
    if (!repeat.empty())
        voice.repeat = std::stoi(repeat);
    const std::string dir = TakeOption(argc, argv, "--zel_voice");
    if (!dir.empty())
        voice.dir = std::filesystem::absolute(dir).string();
    return voice;
}

std::string DemoVoice::AudioPath(const std::string& installed) const
{
    return (dir.empty() ? installed : dir) + "/demo.wav";
}

void DemoLibrary::Install(const std::string& dir, const DemoFiles& files, const DemoVoice& demoVoice)
{
    std::filesystem::create_directories(dir);
    // The voice's base path without an extension: a voice given with --zel_voice is used where it
    // lies, otherwise the voice is generated into dir.
    const std::string voice = (demoVoice.dir.empty() ? dir : demoVoice.dir) + "/demo";
    if (demoVoice.dir.empty()) {
        Run({ZEL_BENCH_MAKE_VOICE, "-o", dir, "-n", "demo", "-p", kPhonemes, "-r", std::to_string(kRate), "--repeat",
             std::to_string(demoVoice.repeat)});
    } else if (!std::filesystem::exists(voice + ".nuul") || !std::filesystem::exists(voice + ".wav")) {
        throw std::runtime_error("no demo voice (demo.nuul, demo.wav) in " + demoVoice.dir);
    }
    WriteIni(dir, "lang_demo", "[Info]\nLanguage=Demo\nLangID=9\nSubLangID=1\nCODEPAGE=1252\n");
    WriteIni(dir, "voice_demo",
             "[Info]\nLanguage=Demo\nSpeaker=Demo\nSYNTH=1\nSAMPLING_RATE=" + std::to_string(kRate / 1000) +
                 "\nAGE=30\nGENDER=1\n");
    WriteText(dir + "/ZelTts.conf",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZelTTS>\n"
              "  <Languages>\n    <Demo XMLDefault=\"" + files.nlp + "\" Info=\"" + dir + "/lang_demo.ini\"/>\n"
              "  </Languages>\n"
              "  <Synthesizers>\n    <Unit XMLDefault=\"" + files.unitsynth + "\"/>\n  </Synthesizers>\n"
              "  <SpeechFonts>\n    <Demo Info=\"" + dir + "/voice_demo.ini\" NlpEngine=\"Demo\" SynthEngine=\"Unit\""
              " Base=\"" + voice + ".nuul\" Coeff=\"" + voice + ".coef\" Database=\"" + voice + ".wav\" Freq=\"" +
                  std::to_string(kRate) + "\"/>\n  </SpeechFonts>\n</ZelTTS>\n");
    // Without a root ini beside it, the copy takes the ZelTts.conf there.
    std::filesystem::copy_file(files.library, dir + "/libzeltts.so", std::filesystem::copy_options::overwrite_existing);
}

DemoLibrary::DemoLibrary(const std::string& dir, const DemoFiles& files, const DemoVoice& voice) : m_handle(nullptr)
{
    Install(dir, files, voice);
    Load(dir);
}

DemoLibrary::DemoLibrary(const std::string& dir) : m_handle(nullptr)
{
    Load(dir);
}

void DemoLibrary::Load(const std::string& dir)
{
    const std::string copy = dir + "/libzeltts.so";
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here and not at a
    // later call. RTLD_LOCAL keeps the copy's symbols out of the global namespace.
    m_handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* error = dlerror();
        throw std::runtime_error("cannot load " + copy + ": " + (error ? error : "?"));
    }
    auto bind = [this, &copy](auto& pointer, const char* name) {
        // Each pointer is cast to its own declared type, so one lambda binds every member of
        // m_api.
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(dlsym(m_handle, name));
        if (!pointer)
            throw std::runtime_error(std::string(name) + " is not exported by " + copy);
    };
    // The handle is closed before rethrowing, because a throwing constructor never runs the
    // destructor.
    try {
        bind(m_api.Init, "ZelTTS_Init");
        bind(m_api.Uninit, "ZelTTS_Uninit");
        bind(m_api.Create, "ZelTTS_Create");
        bind(m_api.Open, "ZelTTS_Open");
        bind(m_api.Close, "ZelTTS_Close");
        bind(m_api.Write, "ZelTTS_Write");
        bind(m_api.InsertText, "ZelTTS_InsertText");
        bind(m_api.ReadBuffer, "ZelTTS_ReadBuffer");
        bind(m_api.SetSettings, "ZelTTS_SetSettings");
        bind(m_api.SetCallback, "ZelTTS_SetCallback");
    } catch (...) {
        dlclose(m_handle);
        throw;
    }
}

DemoLibrary::~DemoLibrary()
{
    // A handle is only closed if Load succeeded in opening it.
    if (m_handle)
        dlclose(m_handle);
}

}  // namespace zelbench
