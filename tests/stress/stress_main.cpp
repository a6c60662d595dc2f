// zeltts_stress: a seeded program that drives the library as busy
// multi-threaded applications do. T worker threads make random calls of
// the whole application interface on N instances (speaking and writing,
// synchronous and not, reset, pause and resume, open and close, a new log
// while the instance speaks, settings and callback changes, pull reading,
// start-up and shut-down with handles kept across the last ZelTTS_Uninit),
// a thread of its own pauses and resumes them, and every instance's
// callback calls back into the library as zeltts.h section 6 allows. The
// sound card is ALSA's null device, or a paced one that plays in real time
// (--device paced), on which Pause, the end of an output and the calls
// made while it plays out are reached. It checks:
//   - no hang: a call that does not return, or a driver in which no call
//     returns, for the watchdog's limit prints the seed and every thread's
//     stack and aborts;
//   - START and END alternate, nothing comes outside them, positions never
//     go back within an output, END carries a code the header names;
//   - every accepted request ends: ZelTTS_Close and ZelTTS_Open return
//     after every END the requests made before need;
//   - a synchronous Write returns after its END, a synchronous Speak after
//     its output started;
//   - every file written is a whole file of its format;
//   - a handle kept across the last ZelTTS_Uninit works;
//   - and, in the sanitizer builds, no sanitizer report.
// The choices are seeded (the threads' interleaving is not): a seed that
// once failed is kept as a test (tests/stress/CMakeLists.txt).
//
//   zeltts_stress [--seconds S] [--seed N] [--instances N] [--threads T]
//                 [--hang-seconds S] [--device null|paced]
// Exits 0 when nothing broke, 1 on a violation (each printed with the
// seed), 2 on bad arguments; a hang aborts.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/support/config_fixture.h"
#include "engine/support/library_fixture.h"
#include "fakes/zelfake_nlp.h"
#include "fakes/zelfake_synth.h"
#include "logging/zellog.h"
#include "stress_record.h"
#include "stress_watchdog.h"
#include "support/sound_devices.h"

// The library copy, left loaded at the exit (Driver::Run).
zeltest::LibraryFixture* g_lpLoadedLibrary = nullptr;

namespace zelstress {
namespace {

struct Options {
    unsigned seconds = 60;
    uint64_t seed = 1;
    int instances = 4;
    int threads = 6;
    unsigned hangSeconds = 120;
    zeltest::SoundDevice device = zeltest::SoundDevice::NULL_DEVICE;
};

const char* const kVoices[] = {"Anna", "Bert"};
const char* const kWords[] = {"ab", "cd", "one", "two", "three", "x", "hello", "world", "42", "q"};
const unsigned long kFormats[] = {ZELTTS_FMT_WAV, ZELTTS_FMT_SND, ZELTTS_FMT_RAW, 0};
const unsigned long kCodecs[] = {ZELTTS_CODEC_PCM16, ZELTTS_CODEC_PCM8, ZELTTS_CODEC_ALAW, ZELTTS_CODEC_MULAW,
                                 ZELTTS_CODEC_ADPCM};

// A lock that the driver's own calls take shared and its stops (Close,
// Open, the library's shut-down) take alone, with the stops first in line.
// Callbacks only ever try it: a callback that blocked on it could wait for
// the thread that waits for the callback.
class StopLock {
public:
    void Shared()
    {
        { std::lock_guard<std::mutex> g(m_gate); }
        m_lock.lock_shared();
    }
    bool TryShared()
    {
        if (!m_gate.try_lock())
            return false;
        const bool taken = m_lock.try_lock_shared();
        m_gate.unlock();
        return taken;
    }
    void UnlockShared() { m_lock.unlock_shared(); }
    void Alone()
    {
        std::lock_guard<std::mutex> g(m_gate);
        m_lock.lock();
    }
    bool TryAlone()
    {
        if (!m_gate.try_lock())
            return false;
        const bool taken = m_lock.try_lock();
        m_gate.unlock();
        return taken;
    }
    void UnlockAlone() { m_lock.unlock(); }

private:
    std::mutex m_gate;
    std::shared_mutex m_lock;
};

class Driver;

struct Instance;

// The callback's instance value: two per instance, so that changing it
// changes what the callback is called with.
struct Context {
    Driver* driver;
    Instance* instance;
};

struct Instance {
    Instance(int i, Violations& v) : index(i), record(i, v) {}
    const int index;
    Record record;
    StopLock stop;
    std::atomic<CEngineContainer*> handle{nullptr};
    std::mutex pull;  // one pulling thread at a time
    Context contexts[2];
    std::atomic<uint64_t> files{0};
    CLogQVTDyn master{"Stress"};  // what PrivZelTTS_LogAttach attaches to
    // Pause and Resume pairs under way, and begun so far: a pair that had
    // the instance to itself must get its Resume (PausePair).
    std::atomic<int> pausing{0};
    std::atomic<uint64_t> pairs{0};
};

// The random numbers of a callback's thread, seeded on its first message.
thread_local std::mt19937_64 t_random;
thread_local bool t_bSeeded = false;

class Driver {
public:
    explicit Driver(const Options& options)
        : m_options(options), m_violations(options.seed), m_config(m_dir)
    {
    }

    int Run();
    static long CallbackA(void* instance, unsigned long id, void* instance2, unsigned long lParam);
    static long CallbackB(void* instance, unsigned long id, void* instance2, unsigned long lParam);

private:
    using Api = zeltest::ZelTtsApi;

    void Setup();
    void Work(size_t worker);
    void AppOp(size_t worker, std::mt19937_64& random);
    void CallbackOp(Instance& own, unsigned long id, unsigned long lParam, std::mt19937_64& random);
    void OnMessage(Context& context, unsigned long id, unsigned long lParam);

    // Calls on instance made by a thread that holds its stop lock shared.
    void Speak(Instance& in, std::mt19937_64& random, bool sync, bool fromCallback);
    void Write(Instance& in, std::mt19937_64& random, bool sync, bool fromCallback);
    void Settings(Instance& in, std::mt19937_64& random);
    void Pull(Instance& in, std::mt19937_64& random);
    // Pause, a while, then Resume: a pause that answered 0 is undone by
    // its Resume also when the paused output has ended meanwhile, unless
    // another pair came in between.
    void PausePair(Instance& in, std::mt19937_64& random, unsigned maxMicroseconds);
    // With the instance's stop lock alone: Open or Close and Create, the
    // checks that follow a stop and, unless told not to, the callback's
    // registration.
    void Reopen(Instance& in, std::mt19937_64& random, const char* how, bool andRegister = true);
    void StopDuringSyncWait(Instance& in, std::mt19937_64& random);
    void Register(Instance& in);
    void Restart(std::mt19937_64& random);
    // The thread that pauses and resumes instances, a pause at a time.
    void Pause();
    void Finish();

    std::string Text(std::mt19937_64& random, unsigned long& flags) const;
    template <class R> R Counted(R result)
    {
        ++m_nCalls;
        return result;
    }
    void Expect(bool ok, const Instance* in, const char* call, int rc)
    {
        if (!ok)
            m_violations.Report("instance %d: %s answered %d", in ? in->index : -1, call, rc);
    }

    Options m_options;
    Violations m_violations;
    zeltest::TempDir m_dir;
    zeltest::ConfigFixture m_config;
    std::unique_ptr<zeltest::SoundCard> m_card;
    std::unique_ptr<zeltest::LibraryFixture> m_lib;
    const Api* m_tts = nullptr;
    std::unique_ptr<Watchdog> m_watchdog;
    std::vector<std::unique_ptr<Instance>> m_instances;
    StopLock m_library;  // the library's start-up and shut-down
    std::atomic<bool> m_bStop{false};
    std::atomic<uint64_t> m_nCalls{0};
    std::atomic<uint64_t> m_nRestarts{0};
    std::atomic<uint64_t> m_nPauses{0};  // pauses answered 0
    std::atomic<uint64_t> m_nCallbackSeed{0};
};

std::string Driver::Text(std::mt19937_64& random, unsigned long& flags) const
{
    std::string text;
    // On a paced card a word plays for most of a second: short texts, so
    // that the calls waiting for them come back often.
    const int most = m_options.device == zeltest::SoundDevice::PACED ? 4 : 13;
    const int words = static_cast<int>(random() % most);
    for (int i = 0; i < words; ++i) {
        if (random() % 8 == 0) {
            text += "\\mrk=" + std::to_string(random() % 100) + "\\ ";
            flags |= ZELTTS_TXT_TAGS;
        }
        text += kWords[random() % (sizeof kWords / sizeof *kWords)];
        text += random() % 4 == 0 ? ". " : " ";
    }
    static const unsigned long kModes[] = {0, 0, 0, ZELTTS_READ_TEXT, ZELTTS_READ_WORD, ZELTTS_READ_LETTER};
    flags |= kModes[random() % (sizeof kModes / sizeof *kModes)];
    return text;
}

long Driver::CallbackA(void* instance, unsigned long id, void*, unsigned long lParam)
{
    Context* context = static_cast<Context*>(instance);
    context->driver->OnMessage(*context, id, lParam);
    return 0;
}

long Driver::CallbackB(void* instance, unsigned long id, void* instance2, unsigned long lParam)
{
    return CallbackA(instance, id, instance2, lParam);
}

void Driver::OnMessage(Context& context, unsigned long id, unsigned long lParam)
{
    Instance& in = *context.instance;
    in.record.OnMessage(id, lParam);
    if (!t_bSeeded) {
        t_random.seed(m_options.seed * 7919 + ++m_nCallbackSeed);
        t_bSeeded = true;
    }
    std::mt19937_64& random = t_random;
    // Not every message: the callback would hold the output up.
    const bool edge = id == ZELTTSMSG_START || id == ZELTTSMSG_END;
    if (random() % 100 < (edge ? 30u : 3u))
        CallbackOp(in, id, lParam, random);
}

void Driver::Register(Instance& in)
{
    CEngineContainer* h = in.handle;
    Expect(m_tts->ZelTTS_SetSettings(h, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<uintptr_t>(&in.contexts[0])) == 0,
           &in, "SetSettings(CBINSTANCE)", 0);
    Expect(m_tts->ZelTTS_SetSettings(h, ZELTTS_PARAM_MSGMASK, ZELTTS_MSGMASK_DEFAULT | ZELTTS_MSGMASK_PHONEME) == 0,
           &in, "SetSettings(MSGMASK)", 0);
    Expect(m_tts->ZelTTS_SetCallback(h, reinterpret_cast<void*>(&CallbackA), ZELTTS_CB_FUNCTION) == 0, &in,
           "SetCallback", 0);
    m_nCalls += 3;
}

void Driver::Setup()
{
    m_config.AddLanguage("Fake", zeltest::ConfigFixture::LanguageIni("Fake", 9, 1, 1252), ZELFAKE_NLP);
    m_config.AddSynthesizer("Fake", ZELFAKE_SYNTH);
    for (const char* voice : kVoices)
        m_config.AddVoice(voice, {"Fake", "Fake", {},
                                  zeltest::ConfigFixture::VoiceIni({{"SYNTH", "0"}, {"SAMPLING_RATE", "16"}})});
    m_config.Write();
    // The sound card plays into ALSA's null device, unpaced, or into the
    // paced one.
    m_card.reset(new zeltest::SoundCard(m_options.device, m_dir));
    m_lib.reset(new zeltest::LibraryFixture(m_dir, m_config.RootKey()));
    m_tts = &m_lib->Api();
    if (m_tts->ZelTTS_Init() != 1)
        throw std::runtime_error("ZelTTS_Init failed");
    for (int i = 0; i < m_options.instances; ++i) {
        m_instances.emplace_back(new Instance(i, m_violations));
        Instance& in = *m_instances.back();
        in.contexts[0] = {this, &in};
        in.contexts[1] = {this, &in};
        CEngineContainer* h = m_tts->ZelTTS_Create();
        if (!h || m_tts->ZelTTS_Open(h, kVoices[i % 2], 0) != 0)
            throw std::runtime_error("an instance does not open");
        in.handle = h;
        Register(in);
    }
}

void Driver::Speak(Instance& in, std::mt19937_64& random, bool sync, bool fromCallback)
{
    unsigned long flags = sync ? 0 : ZELTTS_ASYNC;
    const std::string text = Text(random, flags);
    const uint64_t before = in.record.Ends();
    const int rc = Counted(m_tts->ZelTTS_Speak(in.handle, text.c_str(), flags));
    if (rc == E_ZELTTS_NOERROR) {
        in.record.Accepted(before);
        if (sync && !fromCallback)
            in.record.CheckSpeakReturned(before, "Speak");
    } else {
        // Busy writing a file; a callback's handle may be stopping. A
        // synchronous one returns END's code: the card failed, or a reset
        // gave it up (on the paced card, which the instances share, a
        // play-out may take longer than a reset waits).
        Expect(rc == E_ZELTTS_BUSY || (fromCallback && rc == E_ZELTTS_INVALIDARG) || (sync && rc == E_ZELTTS_FAILED),
               &in, "Speak", rc);
    }
}

void Driver::Write(Instance& in, std::mt19937_64& random, bool sync, bool fromCallback)
{
    unsigned long flags = sync ? 0 : ZELTTS_ASYNC;
    const std::string text = Text(random, flags);
    const unsigned long format = kFormats[random() % (sizeof kFormats / sizeof *kFormats)];
    const int where = static_cast<int>(random() % 40);
    std::string file = m_dir.File("i" + std::to_string(in.index) + "_" + std::to_string(in.files++) + ".out");
    if (where == 0)
        file = "/dev/full";  // no room for its header
    else if (where == 1)
        file = m_dir.File("missing/x.wav");  // no such directory
    const uint64_t before = in.record.Ends();
    const int rc = Counted(m_tts->ZelTTS_Write(in.handle, text.c_str(), file.c_str(), flags | format));
    if (rc == E_ZELTTS_NOERROR && where > 1) {
        in.record.Accepted(before);
        if (sync && !fromCallback) {
            in.record.CheckWriteReturned(before, "Write");
            const std::string wrong = CheckAudioFile(file, format);
            if (!wrong.empty())
                m_violations.Report("instance %d: a synchronous Write returned with %s not whole: %s", in.index,
                                    file.c_str(), wrong.c_str());
            unlink(file.c_str());
        } else {
            in.record.AddFile(file, format);
        }
        return;
    }
    const bool refused = rc == E_ZELTTS_BUSY || (fromCallback && rc == E_ZELTTS_INVALIDARG);
    if (where == 0) {
        // A header that does not fit refuses the file at once; bare
        // samples fail as they are written (END tells, or the synchronous
        // call).
        const bool bare = (format & (ZELTTS_FMT_WAV | ZELTTS_FMT_SND)) == 0;
        if (rc == E_ZELTTS_NOERROR && bare) {
            // (A synchronous one whose text had nothing to say.)
            in.record.Accepted(before);
            return;
        }
        Expect(rc == E_ZELTTS_FILEERROR || refused || (rc == E_ZELTTS_INVALIDARG && access("/dev", W_OK) != 0), &in,
               "Write(/dev/full)", rc);
        if (rc == E_ZELTTS_FILEERROR && bare && sync && !fromCallback)
            in.record.CheckWriteReturned(before, "Write(/dev/full)");
    }
    else if (where == 1)
        Expect(rc == E_ZELTTS_INVALIDARG, &in, "Write(missing directory)", rc);
    else
        Expect(refused, &in, "Write", rc);
}

void Driver::Settings(Instance& in, std::mt19937_64& random)
{
    CEngineContainer* h = in.handle;
    unsigned long value = 0;
    switch (random() % 10) {
    case 0: {
        static const ZelTtsParam kParams[] = {ZELTTS_PARAM_SPEED, ZELTTS_PARAM_VOLUME, ZELTTS_PARAM_VOLUMERATIO,
                                              ZELTTS_PARAM_LEADINGSILENCE, ZELTTS_PARAM_TRAILINGSILENCE,
                                              ZELTTS_PARAM_WAVEOUTDEVICE, ZELTTS_PARAM_READINGMODE,
                                              ZELTTS_PARAM_PAUSECOMMA, ZELTTS_PARAM_EQUALIZER,
                                              ZELTTS_PARAM_FILTERVALUE2, ZELTTS_PARAM_VOCALTRACT, ZELTTS_PARAM_PITCH};
        const ZelTtsParam param = kParams[random() % (sizeof kParams / sizeof *kParams)];
        const unsigned long values[] = {0, 1, 5, 50, 100, 150, 300, 0x400000, 0xFFFFFFFFul};
        const int rc = Counted(m_tts->ZelTTS_SetSettings(h, param, values[random() % 9]));
        Expect(rc == 0 || rc == E_ZELTTS_INVALIDARG, &in, "SetSettings", rc);
        break;
    }
    case 1: {
        const int rc = Counted(m_tts->ZelTTS_SetSettings(h, ZELTTS_PARAM_CODEC, kCodecs[random() % 5]));
        Expect(rc == 0, &in, "SetSettings(CODEC)", rc);
        break;
    }
    case 2: {
        // START and END are always sent.
        static const uint32_t kMasks[] = {0, ZELTTS_MSGMASK_DEFAULT, ZELTTS_MSGMASK_PHONEME | ZELTTS_MSGMASK_WORD,
                                          0xFFFFFFFFu};
        const int rc = Counted(m_tts->ZelTTS_SetSettings(h, ZELTTS_PARAM_MSGMASK, kMasks[random() % 4]));
        Expect(rc == 0, &in, "SetSettings(MSGMASK)", rc);
        break;
    }
    case 3: {
        const int rc = Counted(m_tts->ZelTTS_SetSettings(h, ZELTTS_PARAM_CBINSTANCE,
                                                         reinterpret_cast<uintptr_t>(&in.contexts[random() % 2])));
        Expect(rc == 0, &in, "SetSettings(CBINSTANCE)", rc);
        break;
    }
    case 4: {
        void* callback = random() % 2 ? reinterpret_cast<void*>(&CallbackA) : reinterpret_cast<void*>(&CallbackB);
        const int rc = Counted(m_tts->ZelTTS_SetCallback(h, callback, ZELTTS_CB_FUNCTION));
        Expect(rc == 0, &in, "SetCallback", rc);
        break;
    }
    case 5: {
        static const char* const kPresets[] = {nullptr, "", "none", "10;20;-30;40", "bogus", "100;-100;50;0"};
        Counted(m_tts->ZelTTS_SetFilterPreset(h, kPresets[random() % 6]));
        char preset[256];
        const int rc = Counted(m_tts->ZelTTS_GetFilterPreset(h, preset));
        Expect(rc == 0, &in, "GetFilterPreset", rc);
        break;
    }
    case 6: {
        const int rc = Counted(m_tts->ZelTTS_GetSettings(h, static_cast<ZelTtsParam>(1 + random() % 29), &value));
        Expect(rc == 0 || rc == E_ZELTTS_INVALIDARG, &in, "GetSettings", rc);
        void* callback = nullptr;
        unsigned long type = 0;
        Expect(Counted(m_tts->ZelTTS_GetCallback(h, &callback, &type)) == 0, &in, "GetCallback", -1);
        break;
    }
    case 7: {
        ZELTTSINFO info{};
        const int rc = Counted(m_tts->ZelTTS_GetInstanceInfo(h, &info));
        Expect(rc == 0, &in, "GetInstanceInfo", rc);
        tagTTSPhoneme foreign{};
        Expect(Counted(m_tts->ZelTTS_PhoGetDuration(h, &foreign, &value)) == E_ZELTTS_INVALIDARG, &in,
               "PhoGetDuration", -1);
        break;
    }
    case 8:
        // A pause that lasted would hold synchronous callers for ever: it
        // is the application's to resume, which it does here.
        PausePair(in, random, random() % 2 ? 3000 : 0);
        break;
    default: {
        const char* transcript = Counted(m_tts->PrivZelTtsGetTranscript(h, "hello"));
        (void)transcript;
        break;
    }
    }
}

void Driver::PausePair(Instance& in, std::mt19937_64& random, unsigned maxMicroseconds)
{
    CEngineContainer* h = in.handle;
    const uint64_t pair = ++in.pairs;
    const bool alone = in.pausing++ == 0;
    const int paused = Counted(m_tts->ZelTTS_Pause(h));
    // A callback's handle may be stopping: E_ZELTTS_INVALIDARG.
    Expect(paused == 0 || paused == E_ZELTTS_FAILED || paused == E_ZELTTS_INVALIDARG, &in, "Pause", paused);
    if (paused == 0)
        ++m_nPauses;
    if (maxMicroseconds)
        std::this_thread::sleep_for(std::chrono::microseconds(random() % maxMicroseconds));
    const int resumed = Counted(m_tts->ZelTTS_Resume(h));
    const bool undisturbed = alone && in.pairs == pair;
    --in.pausing;
    Expect(resumed == 0 || resumed == E_ZELTTS_FAILED || resumed == E_ZELTTS_INVALIDARG, &in, "Resume", resumed);
    if (paused == 0 && undisturbed && resumed != 0)
        m_violations.Report("instance %d: the Resume of a pause answered %d", in.index, resumed);
}

void Driver::Pull(Instance& in, std::mt19937_64& random)
{
    std::unique_lock<std::mutex> one(in.pull, std::try_to_lock);
    if (!one)
        return;
    CEngineContainer* h = in.handle;
    unsigned long flags = 0;
    const std::string text = Text(random, flags);
    int rc = Counted(m_tts->ZelTTS_InsertText(h, text.c_str(), flags));
    Expect(rc == 0 || rc == E_ZELTTS_BUSY, &in, "InsertText", rc);
    std::vector<unsigned char> buffer;
    for (int step = 0; step < 20 && rc == 0; ++step) {
        const unsigned count = 1 + static_cast<unsigned>(random() % 5000);
        buffer.assign(count * 2 + 16, 0);
        unsigned long got = 0;
        if (random() % 4 == 0) {
            tagTTSPhoneme* phoneme = nullptr;
            tagTTSSentence* sentence = nullptr;
            rc = Counted(m_tts->PrivZelTTS_ReadEx(h, buffer.data(), count, &got, &phoneme, &sentence));
        } else {
            rc = Counted(m_tts->ZelTTS_ReadBuffer(h, buffer.data(), count, &got));
        }
        Expect(rc == 0 || rc == W_ZELTTS_NOMOREDATA || rc == E_ZELTTS_BUSY, &in, "ReadBuffer", rc);
        if (got > count)
            m_violations.Report("instance %d: ReadBuffer delivered %lu of %u samples", in.index, got, count);
    }
}

void Driver::Reopen(Instance& in, std::mt19937_64& random, const char* how, bool andRegister)
{
    const bool close = std::strcmp(how, "Close") == 0;
    CEngineContainer* h = in.handle;
    if (close) {
        Expect(Counted(m_tts->ZelTTS_Close(h)) == 0, &in, "Close", -1);
        in.record.CheckStopped("Close");
        h = Counted(m_tts->ZelTTS_Create());
        if (!h) {
            m_violations.Report("instance %d: ZelTTS_Create failed with the library started", in.index);
            std::abort();
        }
        in.handle = h;
    }
    const int rc = Counted(m_tts->ZelTTS_Open(h, kVoices[random() % 2], 0));
    Expect(rc == 0, &in, "Open", rc);
    if (!close)
        in.record.CheckStopped("Open");
    in.record.CheckFiles();
    if (andRegister)
        Register(in);
}

void Driver::StopDuringSyncWait(Instance& in, std::mt19937_64& random)
{
    const bool write = random() % 2;
    const bool close = random() % 2;
    // An open may also come while the call is still entering (the handle
    // stays valid): the call is then refused, or taken and ended, or it
    // reaches the handle after the Open and is the new instance's.
    const bool entering = !close && random() % 3 == 0;
    const std::string file = m_dir.File("w" + std::to_string(in.index) + "_" + std::to_string(in.files++) + ".wav");
    CEngineContainer* h = in.handle;
    // Whatever other callers left: its END comes, and every START after it
    // is the waiting call's (this thread holds the instance alone).
    Expect(Counted(m_tts->ZelTTS_Reset(h)) == 0, &in, "Reset", -1);
    const std::string drain = m_dir.File("d" + std::to_string(in.index) + ".raw");
    Expect(Counted(m_tts->ZelTTS_Write(h, "", drain.c_str(), ZELTTS_FMT_RAW)) == 0, &in, "Write(drain)", -1);
    const uint64_t before = in.record.Ends();
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "one two three. ";
    // The waiting call holds nothing of the driver's: this thread holds the
    // instance alone on its behalf.
    std::atomic<bool> calling{false};
    std::future<int> waiter = std::async(std::launch::async, [&] {
        calling = true;
        return Counted(write ? m_tts->ZelTTS_Write(h, text.c_str(), file.c_str(), ZELTTS_FMT_WAV)
                             : m_tts->ZelTTS_Speak(h, text.c_str(), 0));
    });
    // The call waits once its request has been taken, which its START
    // shows: only then may the instance be closed under it. One still
    // entering has at least reached the call (a new thread may take
    // longer to run than the whole Open).
    while (!entering && !in.record.IsOpen() && in.record.Ends() == before &&
           waiter.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    }
    while (entering && !calling)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (entering ? 300 : 2000)));
    Reopen(in, random, close ? "Close" : "Open", !entering);
    bool taken = true;  // by the instance the stop ended
    if (entering) {
        // Open delivered the old instance's END before it returned: the
        // END is there if that instance took the call. Else the call came
        // after the Open (the handle stays valid) and is the new
        // instance's, whose callback starts afresh with the open: until
        // Register it has none, and the call's messages are not made. So
        // the call is waited for before Register, or it would be seen by
        // halves; a reset keeps it from playing its whole text.
        taken = in.record.Ends() != before;
        const uint64_t messages = in.record.Messages();
        while (waiter.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            Expect(Counted(m_tts->ZelTTS_Reset(h)) == 0, &in, "Reset after Open", -1);
        if (in.record.Messages() != messages)
            m_violations.Report("instance %d: a message came after Open returned, with no callback registered",
                                in.index);
        Register(in);
    }
    const int rc = waiter.get();
    if (entering && rc == E_ZELTTS_INVALIDARG)
        return;  // caught before its request was queued: never taken
    // A card the stop gave up (a play-out slower than its wait) ends the
    // request with E_ZELTTS_FAILED, which the Speak returns.
    const bool givenUp = !write && rc == E_ZELTTS_FAILED;
    Expect(rc == 0 || givenUp, &in, write ? "Write ended by a stop" : "Speak ended by a stop", rc);
    if (taken && (rc == 0 || givenUp)) {
        in.record.Accepted(before);
        if (write)
            in.record.CheckWriteReturned(before, "ended by a stop");
        else
            in.record.CheckSpeakReturned(before, "ended by a stop");
    }
    in.record.CheckStopped(close ? "Close during a wait" : "Open during a wait");
    if (write) {
        const std::string wrong = CheckAudioFile(file, ZELTTS_FMT_WAV);
        if (!wrong.empty())
            m_violations.Report("instance %d: a Write stopped while it waited left %s not whole: %s", in.index,
                                file.c_str(), wrong.c_str());
        unlink(file.c_str());
    }
}

void Driver::Restart(std::mt19937_64& random)
{
    // The last ZelTTS_Uninit, with every handle kept.
    Expect(Counted(m_tts->ZelTTS_Uninit()) == 1, nullptr, "the last Uninit", -1);
    ++m_nRestarts;
    Instance& in = *m_instances[random() % m_instances.size()];
    in.stop.Shared();
    ZELTTSINFO info{};
    const int rc = Counted(m_tts->ZelTTS_GetInstanceInfo(in.handle, &info));
    Expect(rc == 0, &in, "GetInstanceInfo after the last Uninit", rc);
    Write(in, random, true, false);
    Speak(in, random, false, false);
    in.stop.UnlockShared();
    Expect(Counted(m_tts->ZelTTS_GetNumVoices()) == E_ZELTTS_FAILED, nullptr, "GetNumVoices after the last Uninit",
           -1);
    Expect(Counted(m_tts->ZelTTS_Init()) == 1, nullptr, "Init", -1);
}

void Driver::AppOp(size_t worker, std::mt19937_64& random)
{
    const unsigned op = static_cast<unsigned>(random() % 1000);
    Instance& in = *m_instances[random() % m_instances.size()];
    // The library's own shut-down, now and then.
    if (op < 2) {
        InCall call(*m_watchdog, worker, "the last Uninit and what follows");
        m_library.Alone();
        Restart(random);
        m_library.UnlockAlone();
        return;
    }
    m_library.Shared();
    if (op < 25 && op >= 20) {
        // A new log while the instance speaks (or not), on a thread of its
        // own: the instance's threads move to it.
        InCall call(*m_watchdog, worker, "LogAttach");
        in.stop.Shared();
        Expect(Counted(m_tts->PrivZelTTS_LogAttach(in.handle, &in.master)) == 0, &in, "LogAttach", -1);
        in.stop.UnlockShared();
    } else if (op < 40) {
        // Open or Close, maybe while a synchronous call waits.
        InCall call(*m_watchdog, worker, op < 15 ? "a stop during a wait" : "Open or Close");
        in.stop.Alone();
        if (op < 15)
            StopDuringSyncWait(in, random);
        else
            Reopen(in, random, op % 2 ? "Close" : "Open");
        in.stop.UnlockAlone();
    } else if (op < 60) {
        InCall call(*m_watchdog, worker, "Init and Uninit");
        Expect(Counted(m_tts->ZelTTS_Init()) == 1, nullptr, "Init", -1);
        char name[ZELTTS_VOICE_NAME_SIZE];
        Expect(Counted(m_tts->ZelTTS_GetNumVoices()) == 2, nullptr, "GetNumVoices", -1);
        Expect(Counted(m_tts->ZelTTS_EnumVoices(random() % 3, name)) != E_ZELTTS_FAILED, nullptr, "EnumVoices", -1);
        Expect(Counted(m_tts->ZelTTS_Uninit()) == 0, nullptr, "Uninit", -1);
    } else {
        in.stop.Shared();
        if (op < 300) {
            InCall call(*m_watchdog, worker, "Speak");
            Speak(in, random, op < 120, false);
        } else if (op < 520) {
            InCall call(*m_watchdog, worker, "Write");
            Write(in, random, op < 380, false);
        } else if (op < 600) {
            InCall call(*m_watchdog, worker, "Reset");
            Expect(Counted(m_tts->ZelTTS_Reset(in.handle)) == 0, &in, "Reset", -1);
        } else if (op < 900) {
            InCall call(*m_watchdog, worker, "settings");
            Settings(in, random);
        } else {
            InCall call(*m_watchdog, worker, "pull reading");
            Pull(in, random);
        }
        in.stop.UnlockShared();
    }
    m_library.UnlockShared();
}

void Driver::CallbackOp(Instance& own, unsigned long id, unsigned long lParam, std::mt19937_64& random)
{
    if (!m_library.TryShared())
        return;
    const unsigned op = static_cast<unsigned>(random() % 100);
    Instance& other = *m_instances[random() % m_instances.size()];
    Instance& target = op < 50 ? other : own;
    if (op < 4 && own.index % 2 == 0 && other.index % 2 == 1) {
        // Even instances' callbacks open and close odd ones, whose
        // callbacks open and close nothing: no two callbacks wait for
        // each other.
        if (other.stop.TryAlone()) {
            Reopen(other, random, op % 2 ? "Close" : "Open");
            other.stop.UnlockAlone();
        }
    } else if (op < 6) {
        Expect(Counted(m_tts->ZelTTS_Init()) == 1, nullptr, "Init from a callback", -1);
        Expect(Counted(m_tts->ZelTTS_Uninit()) == 0, nullptr, "Uninit from a callback", -1);
        if (op == 5) {
            // An instance of its own, opened and closed.
            CEngineContainer* mine = Counted(m_tts->ZelTTS_Create());
            Expect(mine && Counted(m_tts->ZelTTS_Open(mine, kVoices[random() % 2], 0)) == 0, nullptr,
                   "Open from a callback", -1);
            if (mine)
                Expect(Counted(m_tts->ZelTTS_Close(mine)) == 0, nullptr, "Close from a callback", -1);
        }
    } else if (target.stop.TryShared()) {
        CEngineContainer* h = target.handle;
        const unsigned kind = op % 10;
        if (kind == 0 && &target != &own) {
            Speak(target, random, false, true);
        } else if (kind == 1 && &target != &own) {
            Write(target, random, false, true);
        } else if (kind == 2 && &target == &own && random() % 8 == 0) {
            // A synchronous text on its own handle does not wait for the
            // messages, which come after this callback.
            Speak(target, random, true, true);
        } else if (kind == 3) {
            const int rc = Counted(m_tts->ZelTTS_Reset(h));
            Expect(rc == 0 || rc == E_ZELTTS_INVALIDARG, &target, "Reset from a callback", rc);
        } else if (kind == 4 && id == ZELTTSMSG_PHONEME && &target == &own) {
            tagTTSPhoneme* phoneme = reinterpret_cast<tagTTSPhoneme*>(lParam);
            unsigned long value = 0;
            ZELTTSMOUTH mouth;
            const int rc = Counted(m_tts->ZelTTS_PhoGetDuration(h, phoneme, &value));
            Expect(rc == 0 || rc == E_ZELTTS_INVALIDARG, &target, "PhoGetDuration", rc);
            Counted(m_tts->ZelTTS_PhoGetMouth(h, phoneme, &mouth));
            Counted(m_tts->ZelTTS_PhoGetViseme(h, phoneme, &value));
        } else if (kind == 5) {
            ZELTTSINFO info{};
            Counted(m_tts->ZelTTS_GetVoiceInfo(kVoices[random() % 2], &info));
            const int rc = Counted(m_tts->ZelTTS_GetInstanceInfo(h, &info));
            Expect(rc == 0 || rc == E_ZELTTS_INVALIDARG, &target, "GetInstanceInfo from a callback", rc);
        } else if (kind < 9) {
            Settings(target, random);
        }
        target.stop.UnlockShared();
    }
    m_library.UnlockShared();
}

void Driver::Pause()
{
    const size_t worker = static_cast<size_t>(m_options.threads);  // its watchdog slot
    std::mt19937_64 random(m_options.seed * 1000003 + worker);
    while (!m_bStop) {
        Instance& in = *m_instances[random() % m_instances.size()];
        if (m_library.TryShared()) {
            if (in.stop.TryShared()) {
                InCall call(*m_watchdog, worker, "Pause and Resume");
                PausePair(in, random, 20000);
                in.stop.UnlockShared();
            }
            m_library.UnlockShared();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    }
}

void Driver::Work(size_t worker)
{
    std::mt19937_64 random(m_options.seed * 1000003 + worker);
    while (!m_bStop)
        AppOp(worker, random);
}

void Driver::Finish()
{
    std::mt19937_64 random(m_options.seed);
    m_library.Alone();
    for (auto& in : m_instances) {
        in->stop.Alone();
        m_watchdog->Progress();
        Expect(Counted(m_tts->ZelTTS_Reset(in->handle)) == 0, in.get(), "Reset", -1);
        // Every pause had its Resume: none is owed any more.
        Expect(Counted(m_tts->ZelTTS_Resume(in->handle)) != 0, in.get(), "Resume after a reset", 0);
        Expect(Counted(m_tts->ZelTTS_Close(in->handle)) == 0, in.get(), "Close", -1);
        in->record.CheckStopped("the last Close");
        in->record.CheckFiles();
        in->handle = nullptr;
        in->stop.UnlockAlone();
    }
    Expect(Counted(m_tts->ZelTTS_Uninit()) == 1, nullptr, "the last Uninit", -1);
    m_library.UnlockAlone();
}

int Driver::Run()
{
    Setup();
    const size_t workers = static_cast<size_t>(m_options.threads);
    m_watchdog.reset(new Watchdog(m_options.seed, m_options.hangSeconds, workers + 1));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers; ++i)
        threads.emplace_back([this, i] { Work(i); });
    threads.emplace_back([this] { Pause(); });
    std::this_thread::sleep_for(std::chrono::seconds(m_options.seconds));
    m_bStop = true;
    for (std::thread& t : threads)
        t.join();
    Finish();
    m_watchdog.reset();
    uint64_t messages = 0, requests = 0, files = 0, failed = 0;
    for (auto& in : m_instances) {
        failed += in->record.FailedEnds();
        messages += in->record.Messages();
        requests += in->record.Requests();
        files += in->record.FilesChecked();
    }
    std::printf("stress: seed %llu, %s device, %d instances, %d threads, %u s: %llu calls, %llu requests, "
                "%llu messages checked (%llu ENDs telling a failure), %llu files checked, %llu pauses, "
                "%llu shut-downs with handles kept, %d violations\n",
                static_cast<unsigned long long>(m_options.seed), zeltest::SoundDeviceName(m_options.device),
                m_options.instances, m_options.threads, m_options.seconds,
                static_cast<unsigned long long>(m_nCalls.load()), static_cast<unsigned long long>(requests),
                static_cast<unsigned long long>(messages), static_cast<unsigned long long>(failed),
                static_cast<unsigned long long>(files),
                static_cast<unsigned long long>(m_nPauses.load()), static_cast<unsigned long long>(m_nRestarts.load()),
                m_violations.Count());
    // The library copy stays loaded, so that a leak check at the exit
    // names its functions.
    g_lpLoadedLibrary = m_lib.release();
    return m_violations.Count() == 0 ? 0 : 1;
}

bool ParseNumber(const char* text, uint64_t& out)
{
    char* end = nullptr;
    out = std::strtoull(text, &end, 10);
    return end && *end == '\0' && end != text;
}

} // namespace
} // namespace zelstress

// GCC's ThreadSanitizer runtime clears the dynamic TLS block each new
// thread asks for (the engine's threads keep a thread_local flag); once
// enough instances' threads have come and gone in one process it computes
// a block of hundreds of terabytes, fails to map its shadow and ends the
// run about a minute and a half in. The block needs no clearing for the
// races the driver looks for (as in fuzz/library_calls_fuzzer.cpp).
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options()
{
    return "intercept_tls_get_addr=0";
}

int main(int argc, char** argv)
{
    zelstress::Options options;
    options.seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000007u;
    for (int i = 1; i < argc; ++i) {
        uint64_t value = 0;
        const std::string arg = argv[i];
        if (arg == "--device" && i + 1 < argc) {
            const std::string device = argv[++i];
            if (device == "null" || device == "paced") {
                options.device = device == "paced" ? zeltest::SoundDevice::PACED : zeltest::SoundDevice::NULL_DEVICE;
                continue;
            }
            std::fprintf(stderr, "%s: --device null or paced\n", argv[0]);
            return 2;
        }
        if (i + 1 >= argc || !zelstress::ParseNumber(argv[i + 1], value)) {
            std::fprintf(stderr,
                         "usage: %s [--seconds S] [--seed N] [--instances N] [--threads T] [--hang-seconds S] "
                         "[--device null|paced]\n",
                         argv[0]);
            return 2;
        }
        ++i;
        if (arg == "--seconds")
            options.seconds = static_cast<unsigned>(value);
        else if (arg == "--seed")
            options.seed = value;
        else if (arg == "--instances" && value > 0)
            options.instances = static_cast<int>(value);
        else if (arg == "--threads" && value > 0)
            options.threads = static_cast<int>(value);
        else if (arg == "--hang-seconds" && value > 0)
            options.hangSeconds = static_cast<unsigned>(value);
        else {
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], arg.c_str());
            return 2;
        }
    }
    std::printf("stress: seed %llu\n", static_cast<unsigned long long>(options.seed));
    std::fflush(stdout);
    try {
        zelstress::Driver driver(options);
        return driver.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stress: %s (seed %llu)\n", e.what(), static_cast<unsigned long long>(options.seed));
        return 1;
    }
}
