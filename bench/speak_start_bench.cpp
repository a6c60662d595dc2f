// What an asynchronous ZelTTS_Speak costs its caller when no other
// instance holds the sound card: the time until the call returns and
// until its START arrives, on the demo voice and ALSA's null device (a
// configuration of the benchmark's own).
//
//   speak_start_bench [--zel_library=PATH ...] [ROUNDS]
//
// "new_instance": each round creates and opens an instance, speaks a
// short text with ZELTTS_ASYNC, waits for its END and closes it, after an
// instance spoke and closed before the first round. "after_write": one
// instance writes a WAV file, then speaks, each round. "new_inst_write":
// as new_instance with an asynchronous Write instead, the cost of a new
// instance without the sound card. Prints the
// minimum, median and maximum of each figure in milliseconds, and the
// load average. Figures, not a test.

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo_library.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kText[] = "ab";
const int kDefaultRounds = 40;

// START's time and END's arrival, from the callback's thread.
struct Listener {
    std::mutex lock;
    std::condition_variable changed;
    Clock::time_point start;
    bool started = false;
    bool ended = false;

    static long Callback(void*, unsigned long id, void* instance, unsigned long)
    {
        Listener* self = static_cast<Listener*>(instance);
        std::lock_guard<std::mutex> hold(self->lock);
        if (id == ZELTTSMSG_START && !self->started) {
            self->start = Clock::now();
            self->started = true;
        } else if (id == ZELTTSMSG_END) {
            self->ended = true;
        }
        self->changed.notify_all();
        return 0;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> hold(lock);
        started = ended = false;
    }
    void WaitEnd()
    {
        std::unique_lock<std::mutex> hold(lock);
        if (!changed.wait_for(hold, std::chrono::seconds(20), [this] { return ended; }))
            throw std::runtime_error("no END");
    }
};

struct Figures {
    std::vector<double> ret, start;
};

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void Print(const char* name, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    printf("%-16s min %.3f  median %.3f  max %.3f ms  (%zu rounds)\n", name, values.front(),
           values[values.size() / 2], values.back(), values.size());
}

class Bench {
public:
    Bench(const zelbench::ZelTtsApi& api, void* library) : m_api(api)
    {
        m_speak = reinterpret_cast<decltype(&::ZelTTS_Speak)>(dlsym(library, "ZelTTS_Speak"));
        if (!m_speak)
            throw std::runtime_error("no ZelTTS_Speak");
    }

    CEngineContainer* OpenInstance()
    {
        CEngineContainer* h = m_api.Create();
        if (!h || m_api.Open(h, zelbench::DemoLibrary::kVoice, 0) != 0)
            throw std::runtime_error("cannot open the demo voice");
        if (m_api.SetCallback(h, reinterpret_cast<void*>(&Listener::Callback), ZELTTS_CB_FUNCTION) != 0 ||
            m_api.SetSettings(h, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<unsigned long>(&m_listener)) != 0 ||
            m_api.SetSettings(h, ZELTTS_PARAM_MSGMASK, ZELTTS_MSGMASK_TEXTEND) != 0)
            throw std::runtime_error("cannot set the callback");
        return h;
    }

    // One asynchronous Speak (or Write into file): its return and its
    // START, from the call.
    void SpeakOnce(CEngineContainer* h, Figures& figures, const char* file = nullptr)
    {
        m_listener.Reset();
        const Clock::time_point t0 = Clock::now();
        const int rc = file ? m_api.Write(h, kText, file, ZELTTS_FMT_WAV | ZELTTS_ASYNC) : m_speak(h, kText, ZELTTS_ASYNC);
        if (rc != 0)
            throw std::runtime_error(file ? "ZelTTS_Write failed" : "ZelTTS_Speak failed");
        const Clock::time_point t1 = Clock::now();
        m_listener.WaitEnd();
        figures.ret.push_back(Ms(t1 - t0));
        std::lock_guard<std::mutex> hold(m_listener.lock);
        if (!m_listener.started)
            throw std::runtime_error("no START");
        figures.start.push_back(Ms(m_listener.start - t0));
    }

    void Write(CEngineContainer* h, const std::string& file)
    {
        if (m_api.Write(h, kText, file.c_str(), ZELTTS_FMT_WAV) != 0)
            throw std::runtime_error("ZelTTS_Write failed");
    }

    void Close(CEngineContainer* h) { m_api.Close(h); }

private:
    const zelbench::ZelTtsApi& m_api;
    decltype(&::ZelTTS_Speak) m_speak = nullptr;
    Listener m_listener;
};

}  // namespace

int main(int argc, char** argv)
{
    const zelbench::DemoFiles files = zelbench::DemoFiles::FromArguments(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : kDefaultRounds;
    try {
        zeltest::TempDir dir;
        const std::string alsa = dir.Write("alsa.conf", "pcm.!default { type null }\n");
        setenv("ALSA_CONFIG_PATH", alsa.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        zelbench::DemoLibrary lib(dir.Path() + "/demo", files);
        const zelbench::ZelTtsApi& api = lib.Api();
        void* library = dlopen((dir.Path() + "/demo/libzeltts.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            throw std::runtime_error("the library's copy is not loaded");
        if (api.Init() != 1)
            throw std::runtime_error("ZelTTS_Init failed");
        Bench bench(api, library);

        Figures spare;
        CEngineContainer* first = bench.OpenInstance();
        bench.SpeakOnce(first, spare);
        bench.Close(first);

        Figures fresh;
        for (int i = 0; i < rounds; ++i) {
            CEngineContainer* h = bench.OpenInstance();
            bench.SpeakOnce(h, fresh);
            bench.Close(h);
        }

        // The same for a file: what a new instance costs without the card.
        const std::string wav = dir.File("out.wav");
        Figures freshWrite;
        for (int i = 0; i < rounds; ++i) {
            CEngineContainer* h = bench.OpenInstance();
            bench.SpeakOnce(h, freshWrite, wav.c_str());
            bench.Close(h);
        }

        Figures afterWrite;
        CEngineContainer* h = bench.OpenInstance();
        for (int i = 0; i < rounds; ++i) {
            bench.Write(h, wav);
            bench.SpeakOnce(h, afterWrite);
        }
        bench.Close(h);

        double load[3] = {0, 0, 0};
        getloadavg(load, 3);
        printf("library %s\nload average %.2f %.2f %.2f\n", files.library.c_str(), load[0], load[1], load[2]);
        Print("new_instance", fresh.ret);
        printf("  ^ call returns; START:\n");
        Print("new_instance", fresh.start);
        Print("new_inst_write", freshWrite.ret);
        printf("  ^ call returns; START:\n");
        Print("new_inst_write", freshWrite.start);
        Print("after_write", afterWrite.ret);
        printf("  ^ call returns; START:\n");
        Print("after_write", afterWrite.start);
        dlclose(library);
        api.Uninit();
    } catch (const std::exception& e) {
        fprintf(stderr, "speak_start_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
