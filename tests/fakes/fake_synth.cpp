// Stand-in synthesizer plug-in: the TTSSYN_* calling protocol with a
// recognisable sample pattern per phoneme (see zelfake_synth.h).

#include "fake_control.h"
#include "zelfake_synth.h"
#include "config/zelkeyxml.h"

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Per-handle synthesis state. Its address is the handle given to callers.
struct Driver {
    unsigned serial = 0;
    int lastError = 0;
    uint32_t rate = ZELFAKE_SYNTH_RATE;
    float ratio = 1.0f;                  // duration factor, larger is slower
    tagTTSSentence* sentence = nullptr;  // the caller's, until read to its end
    long index = -1;                     // current phoneme, -1 before the first read
    // Sample count of the current phoneme at the driver's rate; delivered counts how many
    // readBuffer has handed out so far.
    uint32_t samples = 0;                // of the current phoneme
    uint32_t delivered = 0;
};

struct State : zelfake::ControlState {
    std::map<void*, std::unique_ptr<Driver>> drivers;
    unsigned serials = 0;

    // Parses into a scratch table and replaces the failures only when every line is good, so a bad
    // script leaves the old one in force. Returns 0 or the first bad line.
    int SetScript(const std::string& text)
    {
        zelfake::FailTable table;
        int bad = zelfake::ParseScript(
            text, [&](const std::vector<std::string>& words) { return table.Parse(words); });
        if (!bad)
            fails = table;
        return bad;
    }
};

State& TheState()
{
    static State state;
    return state;
}

// Drivers are journaled as "y" plus their serial, e.g. "y1" for the first since the last reset.
std::string Name(const Driver& d)
{
    return "y" + std::to_string(d.serial);
}

// Runs one entry point under the lock (see zelfake::Guarded) with the
// caller's driver.
template <class Body> int Call(const char* name, TTSSYN_HANDLE h, Body body)
{
    State& s = TheState();
    return zelfake::Guarded(s, name, TTSSYN_E_EXCEPTION, [&](std::string& args) {
        // An unknown or already closed handle is journaled and refused before the body runs.
        // Otherwise the driver's name starts the journal arguments and the body appends to it.
        auto it = s.drivers.find(h);
        if (it == s.drivers.end()) {
            s.journal.add("%s bad handle %p", name, h);
            return TTSSYN_E_INVALIDARG;
        }
        args = Name(*it->second);
        return body(*it->second, args);
    });
}

// Takes the lock itself instead of going through Guarded because it returns a handle, not a code.
// The script file is reread on every create: an unreadable file gives -1 and a bad line gives its
// number, and both yield null. A scripted failure for this entry name uses up one scripted entry
// and also yields null.
TTSSYN_HANDLE Create(const char* name, long reserved1, const char* reserved2, const char* log)
{
    State& s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    try {
        const char* file = getenv("ZELFAKE_SYNTH_SCRIPT");
        if (file && *file) {
            std::ifstream in(file, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            int bad = in ? s.SetScript(text) : -1;
            if (bad) {
                s.journal.add("%s script %s unusable (%d) -> null", name, file, bad);
                return nullptr;
            }
        }
        int rc = 0;
        if (s.fails.Take(name, rc)) {
            s.journal.add("%s -> null (scripted)", name);
            return nullptr;
        }
        auto driver = std::make_unique<Driver>();
        driver->serial = ++s.serials;
        // The log marker is appended right after the reserved string: " log" or " nolog" from
        // createEx, nothing from create.
        s.journal.add("%s %ld %s%s -> %s", name, reserved1, zelfake::Show(reserved2), log,
                      Name(*driver).c_str());
        TTSSYN_HANDLE h = driver.get();
        s.drivers[h] = std::move(driver);
        return h;
    } catch (...) {
        s.journal.add("%s exception", name);
        return nullptr;
    }
}

// Duration is in milliseconds and the product is taken in 64 bits: 22050 Hz and 40 ms give 882
// samples. A nonzero spoken rate also sets the ratio, e.g. 90 gives 2.0.
void StartPhoneme(Driver& d, tagTTSPhoneme* phoneme)
{
    d.samples = static_cast<uint32_t>(static_cast<uint64_t>(d.rate) * phoneme->dwDuration / 1000);
    d.delivered = 0;
    if (const int32_t rate = TTS_SpokenRate(phoneme->nRate))
        d.ratio = 180.0f / static_cast<float>(rate);
}

// The whole chunk holds one value derived from the phoneme's index and name, so a test can tell
// which phoneme every sample came from.
void Fill(short* buffer, uint32_t count, long index, const char* name)
{
    short value = zelfake_synth_sample(static_cast<unsigned long>(index), name);
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = value;
}

} // namespace

FAKE_EXPORT TTSSYN_HANDLE TTSSYN_create(long reserved1, const char* reserved2)
{
    return Create("TTSSYN_create", reserved1, reserved2, "");
}

#if !defined(ZELFAKE_SYNTH_NO_CREATEEX)
FAKE_EXPORT TTSSYN_HANDLE TTSSYN_createEx(long reserved1, const char* reserved2, CLogQVTDyn* log)
{
    return Create("TTSSYN_createEx", reserved1, reserved2, log ? " log" : " nolog");
}
#endif

// The sampling rate comes from the voice key's Freq value when it is positive, else the default;
// every path that reaches the key records its result as the last error.
FAKE_EXPORT int TTSSYN_init(TTSSYN_HANDLE h, const char* voiceKey)
{
    return Call("TTSSYN_init", h, [&](Driver& d, std::string& args) {
        args += std::string(" ") + zelfake::Show(voiceKey);
        if (!voiceKey)
            return d.lastError = TTSSYN_E_INVALIDARG;
        CZelKeyXml key;
        if (!key.SetName(CZelString(voiceKey)) || !key.Open())
            return d.lastError = TTSSYN_E_VOICE;
        long freq = 0;
        d.rate = key.QueryValue("Freq", &freq) && freq > 0 ? static_cast<uint32_t>(freq)
                                                            : ZELFAKE_SYNTH_RATE;
        key.Close();
        args += " rate=" + std::to_string(d.rate);
        return d.lastError = TTSSYN_OK;
    });
}

#if !defined(ZELFAKE_SYNTH_NO_LASTERROR)
FAKE_EXPORT int TTSSYN_getLastError(TTSSYN_HANDLE h)
{
    return Call("TTSSYN_getLastError", h, [&](Driver& d, std::string&) { return d.lastError; });
}
#endif

// Drops the sentence and read position but keeps the rate and the ratio.
FAKE_EXPORT int TTSSYN_reset(TTSSYN_HANDLE h)
{
    return Call("TTSSYN_reset", h, [&](Driver& d, std::string&) {
        d.sentence = nullptr;
        d.index = -1;
        d.samples = d.delivered = 0;
        return TTSSYN_OK;
    });
}

FAKE_EXPORT int TTSSYN_close(TTSSYN_HANDLE h)
{
    return Call("TTSSYN_close", h, [&](Driver&, std::string&) {
        TheState().drivers.erase(h);
        return TTSSYN_OK;
    });
}

// Rewrites the caller's sentence in place: each nonzero nRate becomes its spoken rate, and a
// nonzero result sets the factor for that phoneme and those after it. Non-pause durations are
// multiplied by the factor and truncated. With ratio 1 and a phoneme whose rate gives 90, its 50
// ms becomes 100 ms. Pause phonemes keep their length but still count in the total.
FAKE_EXPORT int TTSSYN_writeSentence(TTSSYN_HANDLE h, tagTTSSentence* sentence)
{
    return Call("TTSSYN_writeSentence", h, [&](Driver& d, std::string& args) {
        if (!sentence)
            return TTSSYN_E_INVALIDARG;
        float r = d.ratio;
        uint32_t total = 0;
        for (uint32_t i = 0; i < sentence->dwPhonemeCount; ++i) {
            tagTTSPhoneme& p = sentence->lpPhonemes[i];
            if (p.nRate) {
                p.nRate = TTS_SpokenRate(p.nRate);
                if (p.nRate)
                    r = 180.0f / static_cast<float>(p.nRate);
            }
            if (!(p.dwFlags & TTSNLP_PHO_EVENT_PAUSE))
                p.dwDuration = static_cast<uint32_t>(static_cast<float>(p.dwDuration) * r);
            total += p.dwDuration;
        }
        sentence->dwDuration = total;
        // Ratios within about 1% of 1 are snapped to exactly 1.
        if (d.ratio > 0.99 && d.ratio < 1.01f)
            d.ratio = 1.0f;
        // Resets the read position so the next readBuffer starts with the first phoneme's event.
        d.sentence = sentence;
        d.index = -1;
        d.samples = d.delivered = 0;
        args += " phonemes=" + std::to_string(sentence->dwPhonemeCount) +
                " duration=" + std::to_string(total);
        return TTSSYN_OK;
    });
}

// Protocol: the first read after writeSentence returns no samples and the first phoneme as the
// event. Later reads give that phoneme's samples up to *count, and the read that finishes a
// phoneme returns only the rest with the next phoneme as its event. After the last phoneme, the
// next read ends the sentence. With 882 samples and 500 wanted, the reads return 500, then 382
// together with the next event.
FAKE_EXPORT int TTSSYN_readBuffer(TTSSYN_HANDLE h, short* buffer, unsigned long* count,
                                  tagTTSPhoneme** event)
{
    // These are checked before the handle lookup, and since Call is bypassed the lock is taken
    // here for the journal line.
    if (!count || !event) {
        std::lock_guard<std::mutex> hold(TheState().lock);
        TheState().journal.add("TTSSYN_readBuffer null argument -> %d", TTSSYN_E_INVALIDARG);
        return TTSSYN_E_INVALIDARG;
    }
    return Call("TTSSYN_readBuffer", h, [&](Driver& d, std::string& args) {
        args += " want=" + std::to_string(*count);
        if (!buffer)
            return TTSSYN_E_INVALIDARG;
        *event = nullptr;
        if (!d.sentence) {
            *count = 0;
            return TTSSYN_END_OF_DATA;
        }
        uint32_t n = d.sentence->dwPhonemeCount;
        // A sentence with no phonemes skips the event and ends at once below.
        if (d.index < 0 && n > 0) {
            d.index = 0;
            *event = &d.sentence->lpPhonemes[0];
            StartPhoneme(d, *event);
            *count = 0;
            args += " event=0";
            return TTSSYN_OK;
        }
        // Clearing the sentence makes every later read end until the next writeSentence.
        if (d.index < 0 || static_cast<uint32_t>(d.index) >= n) {
            *count = 0;
            d.sentence = nullptr;
            return TTSSYN_END_OF_DATA;
        }
        uint32_t rest = d.samples - d.delivered;
        const char* name = d.sentence->lpPhonemes[d.index].lpName;
        if (*count < rest) {
            Fill(buffer, static_cast<uint32_t>(*count), d.index, name);
            d.delivered += static_cast<uint32_t>(*count);
        } else {
            Fill(buffer, rest, d.index, name);
            *count = rest;
            // After the last phoneme the index equals the count and no event is given, so the next
            // read ends the sentence.
            if (static_cast<uint32_t>(++d.index) < n) {
                *event = &d.sentence->lpPhonemes[d.index];
                StartPhoneme(d, *event);
                args += " event=" + std::to_string(d.index);
            }
        }
        args += " got=" + std::to_string(*count);
        return TTSSYN_OK;
    });
}

FAKE_EXPORT int TTSSYN_getSamplingRate(TTSSYN_HANDLE h, int* rate)
{
    return Call("TTSSYN_getSamplingRate", h, [&](Driver& d, std::string&) {
        if (!rate)
            return TTSSYN_E_INVALIDARG;
        *rate = static_cast<int>(d.rate);
        return TTSSYN_OK;
    });
}

// Returns without the lock or a journal line.
FAKE_EXPORT int TTSSYN_attachLog(void)
{
    return TTSSYN_E_NOTIMPL;
}

#if !defined(ZELFAKE_SYNTH_NO_SPEED)
// Speed is in percent of normal: 200 gives ratio 0.5 and 50 gives 2.0. Zero and negative speeds
// are refused and leave the ratio as it was.
FAKE_EXPORT int TTSSYN_setSpeedRatio(TTSSYN_HANDLE h, int speed)
{
    return Call("TTSSYN_setSpeedRatio", h, [&](Driver& d, std::string& args) {
        args += " " + std::to_string(speed);
        if (speed <= 0)
            return TTSSYN_E_INVALIDARG;
        d.ratio = 100.0f / static_cast<float>(speed);
        if (d.ratio > 0.99 && d.ratio < 1.01f)
            d.ratio = 1.0f;
        return TTSSYN_OK;
    });
}
#endif

// --- Control functions ---------------------------------------------------

FAKE_EXPORT int zelfake_synth_script(const char* text)
{
    return zelfake::ScriptUnderLock(TheState(), text);
}

FAKE_EXPORT size_t zelfake_synth_journal(char* buffer, size_t size)
{
    return zelfake::JournalUnderLock(TheState(), buffer, size);
}

// Clears scripted failures, the journal and the serial counter but not the drivers, so open
// handles stay usable and still count as live.
FAKE_EXPORT void zelfake_synth_reset(void)
{
    State& s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    s.fails.clear();
    s.journal.clear();
    s.serials = 0;
}

// Drivers created and not yet closed.
FAKE_EXPORT int zelfake_synth_live(void)
{
    State& s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    return static_cast<int>(s.drivers.size());
}
