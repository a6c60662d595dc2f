// The whole pipeline through the application interface, on the demo voice
// (bench/demo_library.h): a text of about 900 words written to a WAV file
// (and to /dev/null, beside the file system's own cost of that file's
// bytes) and read in pull mode, texts of 1,000 and 16,000 words pulled with and
// without their full stops, the time from ZelTTS_Write to the first
// audio byte of a 20-word sentence, and that of ZelTTS_Open.
//
//   pipeline_bench [--zel_library=PATH] [--zel_unitsynth=PATH] [--zel_nlp=PATH]
//                  [--zel_repeat=N | --zel_voice=DIR] [--zel_setup=DIR]
//                  [benchmark options]
//
//   --zel_library=PATH    benchmarks that libzeltts.so instead of the build's
//   --zel_unitsynth=PATH  that plug-in, and
//   --zel_nlp=PATH        that language module (files kept from another
//                         build, to compare two builds in one sitting)
//   --zel_repeat=N        makes the demo voice with N recordings of its
//                         phonemes (make_test_voice --repeat; 80 gives a
//                         voice of real size, 109,600 units and 275 MB of
//                         audio)
//   --zel_voice=DIR       takes the demo voice's files from DIR, where an
//                         earlier --zel_setup (or make_test_voice -n demo)
//                         made them, instead of making them again
//   --zel_setup=DIR       installs the demo voice and a library copy into DIR
//                         and exits; bench/compare.sh speaks with it
//
// Counters: audio_s, seconds of audio made per iteration; rtf_wall and
// rtf_cpu, wall and process CPU time (every thread) per second of audio;
// allocs and allocs_per_read, heap allocations of the process per text and
// per ZelTTS_ReadBuffer.
// FirstAudio writes the 20-word sentence asynchronously, the file removed
// before each call (writing over it would add the file system's cost of
// truncating it). Its time is that of its first audio byte in the file
// (the file destination writes its first bytes out at once, so a reader of
// the file sees them then; the label says how the file was watched,
// FileWatch); call_ms is when ZelTTS_Write returned, first_ms the first
// audio byte, start_ms when the callback got ZELTTSMSG_START and done_ms
// ZELTTSMSG_END, all counted from the call; _min, _med and _max are the
// fastest, median and slowest.
// Memory runs a process of its own that loads the library, opens
// range(0) instances on the voice and pulls the 900-word text through
// each: rss_anon_mb is its private memory at the end (RssAnon), rss_file_mb
// its file pages (RssFile: the libraries, and the voice's audio where it is
// mapped), audio_mb the voice's RIFF audio resident in those file pages
// (pages of the page cache that every process mapping the file shares),
// peak_mb its largest resident memory (VmHWM), load_ms how long its first
// ZelTTS_Open (which loads the voice) took.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "demo_library.h"
#include "options.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kSentence[] =
    "The boats come home as the light fails, and each engine has its own note that the whole town knows.";

// Bytes of the RIFF/WAVE header that the file destination writes for PCM.
const off_t kWavHeader = 44;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return text.str();
}

// Seconds of 16-bit mono audio in a WAV file of the file destination.
double WavSeconds(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || st.st_size < kWavHeader)
        return 0.0;
    return static_cast<double>(st.st_size - kWavHeader) / 2.0 / zelbench::DemoLibrary::kRate;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// name_min, name_med and name_max of the values as counters.
void ReportSpread(benchmark::State& state, const std::string& name, const std::vector<double>& values)
{
    if (values.empty())
        return;
    state.counters[name + "_min"] = *std::min_element(values.begin(), values.end());
    state.counters[name + "_med"] = Median(values);
    state.counters[name + "_max"] = *std::max_element(values.begin(), values.end());
}

// A new instance open on the demo voice; null when it does not open.
CEngineContainer* OpenDemo(const zelbench::ZelTtsApi& api)
{
    CEngineContainer* h = api.Create();
    if (h && api.Open(h, zelbench::DemoLibrary::kVoice, 0) != 0) {
        api.Close(h);
        h = nullptr;
    }
    return h;
}

// Pulls a text whole in reads of the buffer's size; the result of the
// last call (W_ZELTTS_NOMOREDATA when all went well). samples and reads,
// when given, grow by what was read and by the reads made.
int PullWhole(const zelbench::ZelTtsApi& api, CEngineContainer* h, const std::string& text, std::vector<int16_t>& buffer,
              unsigned long* samples = nullptr, unsigned long long* reads = nullptr)
{
    int rc = api.InsertText(h, text.c_str(), 0);
    while (rc == 0) {
        unsigned long got = 0;
        rc = api.ReadBuffer(h, buffer.data(), static_cast<unsigned>(buffer.size()), &got);
        if (samples)
            *samples += got;
        if (reads)
            ++*reads;
    }
    return rc;
}

// The loaded library, its directory and an instance open on the demo voice
// for the whole run (so the voice's data stays loaded between benchmarks).
struct Session {
    Session(const std::string& directory, const zelbench::DemoFiles& files, const zelbench::DemoVoice& demoVoice)
        : dir(directory), voice(demoVoice), lib(directory, files, demoVoice), api(lib.Api())
    {
        if (api.Init() != 1)
            throw std::runtime_error("ZelTTS_Init failed");
        handle = Open();
        if (!handle)
            throw std::runtime_error("cannot open the demo voice");
        text = ReadFile(ZEL_BENCH_TEXTS "/harbour.txt");
    }
    ~Session()
    {
        api.Close(handle);
        api.Uninit();
    }

    CEngineContainer* Open() const { return OpenDemo(api); }

    std::string dir;
    zelbench::DemoVoice voice;
    zelbench::DemoLibrary lib;
    const zelbench::ZelTtsApi& api;
    CEngineContainer* handle = nullptr;
    std::string text;
};

Session* g_session = nullptr;  // set by main before any benchmark runs

// Audio made, and the wall and CPU time it took, over the iterations.
struct Totals {
    double audio = 0.0, wall = 0.0, cpu = 0.0;
    long iterations = 0;

    void Report(benchmark::State& state) const
    {
        if (iterations == 0 || audio <= 0.0)
            return;
        state.counters["audio_s"] = audio / static_cast<double>(iterations);
        state.counters["rtf_wall"] = wall / audio;
        state.counters["rtf_cpu"] = cpu / audio;
    }
};

void WriteWav(benchmark::State& state)
{
    Session& s = *g_session;
    const std::string out = s.dir + "/write.wav";
    Totals totals;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        double c0 = ProcessCpuSeconds();
        int rc = s.api.Write(s.handle, s.text.c_str(), out.c_str(), ZELTTS_FMT_WAV);
        totals.cpu += ProcessCpuSeconds() - c0;
        totals.wall += Seconds(Clock::now() - t0);
        if (rc != 0) {
            state.SkipWithError("ZelTTS_Write failed");
            break;
        }
        totals.audio += WavSeconds(out);
        ++totals.iterations;
    }
    totals.Report(state);
}

// The text written as bare samples into /dev/null, which stores nothing:
// what is left is the engine's own cost of writing, to set against pull
// reading. Its audio is that of the WAV file.
void WriteNull(benchmark::State& state)
{
    Session& s = *g_session;
    const std::string wav = s.dir + "/null.wav";
    if (s.api.Write(s.handle, s.text.c_str(), wav.c_str(), ZELTTS_FMT_WAV) != 0) {
        state.SkipWithError("ZelTTS_Write failed");
        return;
    }
    const double audio = WavSeconds(wav);
    Totals totals;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        double c0 = ProcessCpuSeconds();
        int rc = s.api.Write(s.handle, s.text.c_str(), "/dev/null", ZELTTS_FMT_RAW);
        totals.cpu += ProcessCpuSeconds() - c0;
        totals.wall += Seconds(Clock::now() - t0);
        if (rc != 0) {
            state.SkipWithError("ZelTTS_Write failed");
            break;
        }
        totals.audio += audio;
        ++totals.iterations;
    }
    totals.Report(state);
}

// What the file system alone costs for WriteWav's file: its bytes written
// again over the same name with stdio, in blocks of the file
// destination's buffer (32 KiB).
void StoreWav(benchmark::State& state)
{
    Session& s = *g_session;
    const std::string out = s.dir + "/store.wav";
    if (s.api.Write(s.handle, s.text.c_str(), out.c_str(), ZELTTS_FMT_WAV) != 0) {
        state.SkipWithError("ZelTTS_Write failed");
        return;
    }
    const std::string bytes = ReadFile(out);
    const size_t kBlock = 32768;
    Totals totals;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        double c0 = ProcessCpuSeconds();
        FILE* f = std::fopen(out.c_str(), "wb");
        for (size_t at = 0; f && at < bytes.size(); at += kBlock)
            std::fwrite(bytes.data() + at, 1, std::min(kBlock, bytes.size() - at), f);
        const bool stored = f && std::fclose(f) == 0;
        totals.cpu += ProcessCpuSeconds() - c0;
        totals.wall += Seconds(Clock::now() - t0);
        if (!stored) {
            state.SkipWithError("cannot write the file");
            break;
        }
        totals.audio += WavSeconds(out);
        ++totals.iterations;
    }
    totals.Report(state);
}

// Pulls the text whole, in reads of count samples, once per iteration,
// on an instance of its own (pull reading shares no queue with the writer).
void PullText(benchmark::State& state, const std::string& text, unsigned count)
{
    Session& s = *g_session;
    CEngineContainer* h = s.Open();
    if (!h) {
        state.SkipWithError("cannot open the demo voice");
        return;
    }
    std::vector<int16_t> buffer(count);
    Totals totals;
    unsigned long long reads = 0, allocations = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        double c0 = ProcessCpuSeconds();
        unsigned long long a0 = zelbench::AllocationCount();
        unsigned long samples = 0;
        int rc = PullWhole(s.api, h, text, buffer, &samples, &reads);
        allocations += zelbench::AllocationCount() - a0;
        totals.cpu += ProcessCpuSeconds() - c0;
        totals.wall += Seconds(Clock::now() - t0);
        if (rc != W_ZELTTS_NOMOREDATA) {
            state.SkipWithError("ZelTTS_InsertText or ZelTTS_ReadBuffer failed");
            break;
        }
        totals.audio += static_cast<double>(samples) / zelbench::DemoLibrary::kRate;
        ++totals.iterations;
    }
    s.api.Close(h);
    totals.Report(state);
    if (totals.iterations)
        state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(totals.iterations);
    if (reads)
        state.counters["allocs_per_read"] = static_cast<double>(allocations) / static_cast<double>(reads);
}

// The 900-word text in reads of range(0) samples.
void PullRead(benchmark::State& state)
{
    PullText(state, g_session->text, static_cast<unsigned>(state.range(0)));
}

// The words of the session's text, repeated up to count words; without
// stops every full stop is taken out, so that the whole text is one
// sentence for the letter-reading module.
std::string RepeatedWords(const std::string& text, size_t count, bool stops)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        if (!stops)
            w.erase(std::remove(w.begin(), w.end(), '.'), w.end());
        if (!w.empty())
            words.push_back(w);
    }
    std::string out;
    for (size_t i = 0; i < count && !words.empty(); ++i) {
        out += words[i % words.size()];
        out += ' ';
    }
    return out;
}

// A text of range(1) words, with its full stops (range(0) 1) or as one
// sentence (0): the time a text takes must not depend on how it is cut
// into sentences.
void PullWords(benchmark::State& state)
{
    PullText(state, RepeatedWords(g_session->text, static_cast<size_t>(state.range(1)), state.range(0) != 0), 4096);
}

// What the callback saw of one asynchronous write.
struct Listener {
    std::mutex lock;
    std::condition_variable changed;
    Clock::time_point started, ended;
    bool done = false;

    static long OnMessage(void* instance, unsigned long message, void*, unsigned long)
    {
        Listener* self = static_cast<Listener*>(instance);
        Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> hold(self->lock);
        if (message == ZELTTSMSG_START) {
            self->started = now;
        } else if (message == ZELTTSMSG_END) {
            self->ended = now;
            self->done = true;
            self->changed.notify_all();
        }
        return 0;
    }
};

// Watches a file grow. With a processor to spare beside the instance's
// three threads (caller, engine, events) it looks at the file's size
// without sleeping, for a while: a watcher that sleeps on inotify would
// be woken by the write it times, a wake-up that the writing thread pays
// inside its write (on a virtual machine whose idle processors halt, 15
// to 20 us) and the watcher's own wake-up after it. Where processors are
// few, or after that while, it sleeps on inotify so as not to take the
// processor from the threads it watches.
class FileWatch {
public:
    explicit FileWatch(const std::string& dir)
        : m_fd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), m_bSpin(UsableProcessors() >= kSpinProcessors)
    {
        if (m_fd < 0 || inotify_add_watch(m_fd, dir.c_str(), IN_MODIFY) < 0)
            throw std::runtime_error("cannot watch " + dir);
    }
    ~FileWatch() { close(m_fd); }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    bool Spins() const { return m_bSpin; }

    // Waits until the file holds more than the given bytes; false when it
    // does not by the deadline.
    bool WaitForSize(const std::string& path, off_t bytes, Clock::time_point deadline)
    {
        if (m_bSpin) {
            const Clock::time_point until = std::min(deadline, Clock::now() + kSpinFor);
            do {
                if (HoldsMore(path, bytes))
                    return true;
            } while (Clock::now() < until);
        }
        for (;;) {
            if (HoldsMore(path, bytes))
                return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{m_fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left) + 1) == 0)
                return false;
            char events[4096];
            while (read(m_fd, events, sizeof events) > 0) {
            }
        }
    }

private:
    static constexpr int kSpinProcessors = 4;
    static constexpr std::chrono::milliseconds kSpinFor{20};

    // The processors this process may run on (taskset narrows them).
    static int UsableProcessors()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    }

    static bool HoldsMore(const std::string& path, off_t bytes)
    {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && st.st_size > bytes;
    }

    int m_fd;
    bool m_bSpin;
};

// When one asynchronous write of the sentence returned, had its first audio
// byte in the file and got START and END, in seconds from the call.
struct WriteTimes {
    double call = 0, first = 0, start = 0, done = 0;
};

// One asynchronous write of the sentence into a new file: the first audio
// byte is seen when the file grows past its header, then the write's end
// is awaited. Null, or what went wrong.
const char* TimeFirstAudio(CEngineContainer* h, Listener& listener, FileWatch& watch, const std::string& out,
                           WriteTimes& times)
{
    const zelbench::ZelTtsApi& api = g_session->api;
    {
        std::lock_guard<std::mutex> hold(listener.lock);
        listener.done = false;
    }
    unlink(out.c_str());
    Clock::time_point t0 = Clock::now();
    if (api.Write(h, kSentence, out.c_str(), ZELTTS_FMT_WAV | ZELTTS_ASYNC) != 0)
        return "ZelTTS_Write failed";
    times.call = Seconds(Clock::now() - t0);
    // The call has created the file by the time it returns.
    Clock::time_point deadline = t0 + std::chrono::seconds(10);
    if (!watch.WaitForSize(out, kWavHeader, deadline))
        return "no audio came within 10 s";
    times.first = Seconds(Clock::now() - t0);
    std::unique_lock<std::mutex> hold(listener.lock);
    if (!listener.changed.wait_until(hold, deadline, [&] { return listener.done; }))
        return "ZELTTSMSG_END did not come within 10 s";
    times.start = Seconds(listener.started - t0);
    times.done = Seconds(listener.ended - t0);
    return nullptr;
}

// range(0): 0 writes on the session's instance, whose threads run already;
// 1 on a new instance each time, so the call starts its threads.
void FirstAudio(benchmark::State& state)
{
    Session& s = *g_session;
    const bool fresh = state.range(0) != 0;
    const std::string out = s.dir + "/first.wav";
    Listener listener;
    FileWatch watch(s.dir);
    std::vector<double> calls, firsts, starts, dones;
    for (auto _ : state) {
        CEngineContainer* h = fresh ? s.Open() : s.handle;
        if (!h) {
            state.SkipWithError("cannot open the demo voice");
            break;
        }
        s.api.SetSettings(h, ZELTTS_PARAM_CBINSTANCE, reinterpret_cast<unsigned long>(&listener));
        s.api.SetCallback(h, reinterpret_cast<void*>(&Listener::OnMessage), ZELTTS_CB_FUNCTION);
        WriteTimes times;
        const char* error = TimeFirstAudio(h, listener, watch, out, times);
        s.api.SetCallback(h, nullptr, ZELTTS_CB_NONE);
        if (fresh)
            s.api.Close(h);
        if (error) {
            state.SkipWithError(error);
            break;
        }
        state.SetIterationTime(times.first);
        calls.push_back(times.call * 1e3);
        firsts.push_back(times.first * 1e3);
        starts.push_back(times.start * 1e3);
        dones.push_back(times.done * 1e3);
    }
    state.SetLabel(watch.Spins() ? "watched spinning" : "watched by inotify");
    ReportSpread(state, "call_ms", calls);
    ReportSpread(state, "first_ms", firsts);
    ReportSpread(state, "start_ms", starts);
    if (!dones.empty())
        state.counters["done_ms_med"] = Median(dones);
}

// ZelTTS_Create and ZelTTS_Open of the demo voice (loaded already by the
// session's instance), each time on a new handle; its close is not timed.
void OpenVoice(benchmark::State& state)
{
    Session& s = *g_session;
    std::vector<double> opens;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        CEngineContainer* h = s.Open();
        const double open = Seconds(Clock::now() - t0);
        if (!h) {
            state.SkipWithError("cannot open the demo voice");
            break;
        }
        s.api.Close(h);
        state.SetIterationTime(open);
        opens.push_back(open * 1e3);
    }
    if (!opens.empty())
        state.counters["open_ms_med"] = Median(opens);
}

// The same sentence in pull mode, on the calling thread: the time from
// ZelTTS_InsertText to the first ZelTTS_ReadBuffer that returns samples,
// which is what the synthesis itself costs before the first audio. range(0)
// as for FirstAudio; the session's instance is never used for pull reading
// by the other benchmarks, so a separate one stands in for it.
void FirstAudioPull(benchmark::State& state)
{
    Session& s = *g_session;
    const bool fresh = state.range(0) != 0;
    CEngineContainer* kept = fresh ? nullptr : s.Open();
    std::vector<int16_t> buffer(1024);
    std::vector<double> firsts;
    for (auto _ : state) {
        CEngineContainer* h = fresh ? s.Open() : kept;
        if (!h) {
            state.SkipWithError("cannot open the demo voice");
            break;
        }
        Clock::time_point t0 = Clock::now();
        int rc = s.api.InsertText(h, kSentence, 0);
        unsigned long got = 0;
        while (rc == 0 && got == 0)
            rc = s.api.ReadBuffer(h, buffer.data(), static_cast<unsigned>(buffer.size()), &got);
        double first = Seconds(Clock::now() - t0);
        while (rc == 0)
            rc = s.api.ReadBuffer(h, buffer.data(), static_cast<unsigned>(buffer.size()), &got);
        if (fresh)
            s.api.Close(h);
        if (rc != W_ZELTTS_NOMOREDATA) {
            state.SkipWithError("ZelTTS_InsertText or ZelTTS_ReadBuffer failed");
            break;
        }
        state.SetIterationTime(first);
        firsts.push_back(first * 1e3);
    }
    if (kept)
        s.api.Close(kept);
    if (!firsts.empty()) {
        state.counters["first_ms_min"] = *std::min_element(firsts.begin(), firsts.end());
        state.counters["first_ms_med"] = Median(firsts);
    }
}

// What the memory of a process holds, in MiB.
struct MemoryUse {
    double anon = 0.0, file = 0.0, audio = 0.0, peak = 0.0;
};

// A field of /proc/self/status, given in kB.
double StatusMiB(const std::string& status, const std::string& field)
{
    const size_t at = status.find("\n" + field + ":");
    return at == std::string::npos ? 0.0 : std::strtod(status.c_str() + at + field.size() + 2, nullptr) / 1024.0;
}

// The resident pages of every mapping of path (from /proc/self/smaps).
double MappedMiB(const std::string& path)
{
    std::ifstream smaps("/proc/self/smaps");
    double kb = 0.0;
    bool mapsPath = false;
    for (std::string line; std::getline(smaps, line);) {
        const std::string first = line.substr(0, line.find(' '));
        if (!first.empty() && first.back() != ':')  // a mapping: "start-end perms offset dev inode path"
            mapsPath = line.size() > path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0 &&
                       line[line.size() - path.size() - 1] == ' ';
        else if (mapsPath && first == "Rss:")
            kb += std::strtod(line.c_str() + first.size(), nullptr);
    }
    return kb / 1024.0;
}

MemoryUse MemoryOfThisProcess(const std::string& audio)
{
    const std::string status = "\n" + ReadFile("/proc/self/status");
    MemoryUse use;
    use.anon = StatusMiB(status, "RssAnon");
    use.file = StatusMiB(status, "RssFile");
    use.peak = StatusMiB(status, "VmHWM");
    use.audio = MappedMiB(audio);
    return use;
}

std::string g_self;  // this program, which Memory runs again; set by main

// The process that Memory runs: loads the copy installed in dir, opens
// instances on the voice, pulls the text through each and prints its
// memory ("anon file audio peak load_ms").
int MeasureMemory(const std::string& dir, int instances, const std::string& audio)
{
    zelbench::DemoLibrary lib(dir);
    const zelbench::ZelTtsApi& api = lib.Api();
    if (api.Init() != 1)
        return 1;
    const std::string text = ReadFile(ZEL_BENCH_TEXTS "/harbour.txt");
    std::vector<int16_t> buffer(4096);
    std::vector<CEngineContainer*> handles;
    double load = 0.0;
    int rc = 0;
    for (int i = 0; i < instances && rc == 0; ++i) {
        Clock::time_point t0 = Clock::now();
        CEngineContainer* h = OpenDemo(api);
        if (i == 0)
            load = Seconds(Clock::now() - t0);
        if (!h || PullWhole(api, h, text, buffer) != W_ZELTTS_NOMOREDATA)
            rc = 1;
        if (h)
            handles.push_back(h);
    }
    if (rc == 0) {
        const MemoryUse use = MemoryOfThisProcess(audio);
        printf("%.3f %.3f %.3f %.3f %.3f\n", use.anon, use.file, use.audio, use.peak, load * 1e3);
    }
    for (CEngineContainer* h : handles)
        api.Close(h);
    api.Uninit();
    return rc;
}

// range(0) instances in a process of its own (see the counters above).
void Memory(benchmark::State& state)
{
    Session& s = *g_session;
    const std::string command = "'" + g_self + "' --zel_installed='" + s.dir + "' --zel_memory=" +
                                std::to_string(state.range(0)) + " --zel_audio='" + s.voice.AudioPath(s.dir) + "'";
    MemoryUse use;
    double load = 0.0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        FILE* child = popen(command.c_str(), "r");
        const bool read = child && fscanf(child, "%lf %lf %lf %lf %lf", &use.anon, &use.file, &use.audio, &use.peak, &load) == 5;
        const bool ended = child && pclose(child) == 0;
        if (!read || !ended) {
            state.SkipWithError("the measuring process failed");
            return;
        }
        state.SetIterationTime(Seconds(Clock::now() - t0));
    }
    state.counters["rss_anon_mb"] = use.anon;
    state.counters["rss_file_mb"] = use.file;
    state.counters["audio_mb"] = use.audio;
    state.counters["peak_mb"] = use.peak;
    state.counters["load_ms"] = load;
}

}  // namespace

int main(int argc, char** argv)
{
    const zelbench::DemoFiles files = zelbench::DemoFiles::FromArguments(argc, argv);
    const zelbench::DemoVoice voice = zelbench::DemoVoice::FromArguments(argc, argv);
    const std::string setup = zelbench::TakeOption(argc, argv, "--zel_setup");
    // Memory's own process.
    const std::string installed = zelbench::TakeOption(argc, argv, "--zel_installed");
    const std::string instances = zelbench::TakeOption(argc, argv, "--zel_memory");
    const std::string audio = zelbench::TakeOption(argc, argv, "--zel_audio");
    try {
        if (!setup.empty()) {
            zelbench::DemoLibrary::Install(std::filesystem::absolute(setup).string(), files, voice);
            return 0;
        }
        if (!installed.empty())
            return MeasureMemory(installed, std::stoi(instances), audio);
        g_self = std::filesystem::read_symlink("/proc/self/exe").string();
    } catch (const std::exception& e) {
        fprintf(stderr, "pipeline_bench: %s\n", e.what());
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    int rc = 0;
    try {
        zeltest::TempDir dir;
        Session session(dir.Path(), files, voice);
        g_session = &session;
        // The plug-in appends its reports of bad data in the working directory.
        std::filesystem::current_path(dir.Path());
        benchmark::AddCustomContext("library", files.library);
        benchmark::AddCustomContext("unitsynth", files.unitsynth);
        benchmark::AddCustomContext("nlp", files.nlp);
        benchmark::RegisterBenchmark("WriteWav/900words", WriteWav)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark("WriteNull/900words", WriteNull)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark("StoreWav/900words", StoreWav)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark("PullRead/900words", PullRead)
            ->ArgName("samples")
            ->Arg(1024)
            ->Arg(4096)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark("PullWords", PullWords)
            ->ArgNames({"stops", "words"})
            ->ArgsProduct({{1, 0}, {1000, 16000}})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark("FirstAudio/20words", FirstAudio)
            ->ArgName("new_instance")
            ->Arg(0)
            ->Arg(1)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark("OpenVoice", OpenVoice)->Unit(benchmark::kMillisecond)->UseManualTime();
        benchmark::RegisterBenchmark("Memory", Memory)
            ->ArgName("instances")
            ->Arg(1)
            ->Arg(8)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark("FirstAudioPull/20words", FirstAudioPull)
            ->ArgName("new_instance")
            ->Arg(0)
            ->Arg(1)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        benchmark::RunSpecifiedBenchmarks();
        g_session = nullptr;
        std::filesystem::current_path("/");
    } catch (const std::exception& e) {
        fprintf(stderr, "pipeline_bench: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    return rc;
}
