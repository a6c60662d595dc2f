/*
 * Drives one synthesis handle for a voice: it binds a shared voice entry, selects recorded units
 * for each sentence and streams their samples phoneme by phoneme. Init takes an entry from
 * g_QXList and builds the selector, audio source and concatenator on it. WriteSentence builds the
 * targets, runs unit selection, rewrites phoneme durations from the chosen units and arms the
 * concatenator. ReadBuffer then hands out each phoneme's exact sample count and reports phonemes
 * as events. Speed changes go through CPicola unless the ratio is 1.
 */
#include "voice/varnek.h"

#include <zeltts/ttssyn.h>

#include <cstring>
#include <limits>
#include <memory>

#include "sources/audio_in_handler.h"
#include "database/data_raw_in_file.h"
#include "base/error_function.h"
#include "join/out_picola.h"
#include "join/picola.h"
#include "voice/qxlist.h"
#include "database/selector_database.h"
#include "select/selector_engine.h"
#include "join/unitconcat.h"
#include "logging/zelfunctionlog.h"
#include "logging/zellog.h"

namespace {

const unsigned kInitialTargets = 500;
const int kOverlapMs = 10;
const int kDefaultF0 = 110;

// A ratio this close to 1 is played as 1: the stage would only smear.
float windowed(float ratio)
{
    // Example: SetSpeed(101) gives 100/101, about 0.9901, which is played as 1; SetSpeed(99) gives
    // about 1.0101, which is kept.
    return ratio > 0.99 && ratio < 1.01f ? 1.0f : ratio;
}

uint32_t to_u32(double value)
{
    // Written as !(value > 0) so that NaN, zero and negatives all give 0. Values at or above the
    // type's maximum saturate there instead of wrapping.
    if (!(value > 0.0))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

uint16_t to_u16(double value)
{
    // Same saturation as to_u32, at 65535.
    if (!(value > 0.0))
        return 0;
    if (value >= 65535.0)
        return 65535;
    return static_cast<uint16_t>(value);
}

// A rate other than 0 as a duration factor.
float rate_ratio(int32_t rate)
{
    // Example: a rate twice TTS_RATE_NORMAL gives 0.5, halving durations; half of it gives 2.
    return static_cast<float>(TTS_RATE_NORMAL) / static_cast<float>(rate);
}

} // namespace

CVarnek::CVarnek(CLogQVTDyn* hostLog)
    : m_nLastError(0),
      m_lpLog(nullptr),
      m_lpBase(nullptr),
      m_dwUnitRate(0),
      m_lpDatabase(nullptr),
      m_Selector(nullptr),
      m_lpAudio(nullptr),
      m_dwPhonemeCount(0),
      m_Concatenator(nullptr),
      m_lpCurSentence(nullptr),
      m_fSpeedRatio(1.0f),
      m_lpPicola(nullptr),
      m_lpOut(nullptr),
      m_nCurPhoneme(-1),
      m_nCurSize(0),
      m_dwDelivered(0),
      m_bInitialised(false),
      m_bStaged(false)
{
    // Each part is held by a unique_ptr until all three exist, so a failed allocation frees those
    // already made. The members are set only afterwards.
    std::unique_ptr<CPicola> picola(new CPicola);
    std::unique_ptr<COutPicola> out(new COutPicola);
    // The handle logs through its own object, a copy of the host's log when one is given, so the
    // destructor deletes it in either case.
    std::unique_ptr<CLogQVTDyn> log(hostLog ? new CLogQVTDyn(*hostLog) : new CLogQVTDyn("ondrivel"));
    log->SetUserData("Ondrivel");
    m_lpPicola = picola.release();
    m_lpOut = out.release();
    m_lpLog = log.release();
}

CVarnek::~CVarnek()
{
    m_lpLog->Print(5, "Destructor");
    try {
        m_lpLog->Print(15, "delete Selector");
        // The selector and concatenator go before the audio source they rest on. The log is
        // deleted after the try block because every step and the catch write to it.
        delete m_Selector;
        m_Selector = nullptr;
        m_lpLog->Print(15, "delete TargetUnit");
        std::vector<UnitPhonological>().swap(m_TargetUnit);
        m_lpLog->Print(15, "delete UnitConcat");
        delete m_Concatenator;
        m_Concatenator = nullptr;
        // The source may read the entry's audio image: it goes first.
        m_lpLog->Print(15, "delete Audio Handler");
        delete m_lpAudio;
        m_lpAudio = nullptr;
        if (m_lpBase) {
            m_lpLog->Print(15, "delete Base");
            // ReleaseBase deletes the entry, with its database and image, when this handle held
            // the last reference.
            g_QXList.ReleaseBase(m_lpBase);
            m_lpBase = nullptr;
        }
        m_lpLog->Print(15, "delete Output");
        delete m_lpOut;
        m_lpOut = nullptr;
        m_lpLog->Print(15, "delete Picola");
        delete m_lpPicola;
        m_lpPicola = nullptr;
        m_lpLog->Print(5, "End Destructor");
    } catch (...) {
        m_lpLog->Exception(1, "Destructor");
    }
    delete m_lpLog;
}

int CVarnek::Init(const char* keyName)
{
    CFunctionLog scope(m_lpLog, 4, "Init");
    m_lpLog->Print(4, "Init %s", keyName ? keyName : "(null)");
    try {
        if (!keyName) {
            m_nLastError = TTSSYN_E_INVALIDARG;
            return TTSSYN_E_INVALIDARG;
        }
        // A handle binds one voice for its life. m_lpBase stays set after Close and after a
        // failure below, so a second Init is refused; the reference is released only by the
        // destructor.
        if (m_bInitialised || m_lpBase) {
            m_lpLog->Error(1, "Init: the handle is bound to a voice already");
            return TTSSYN_E_EXCEPTION;
        }
        // The key is opened here as well, so an unopenable key is reported as TTSSYN_E_VOICE
        // before the registry is touched.
        m_Key.SetName(CZelString(keyName));
        if (!m_Key.Open()) {
            m_lpLog->Error(1, "key Filed (%d %u)", m_Key.GetError(), static_cast<unsigned>(m_Key.GetError()));
            m_lpLog->Error(1, "voice key %s does not open: %s", keyName, m_Key.GetProblem().c_str());
            m_nLastError = TTSSYN_E_VOICE;
            return TTSSYN_E_VOICE;
        }
        m_lpLog->Info(4, "Creating database %s", keyName);
        // CreateBase adds a reference whether the entry was loaded now or by another handle.
        m_lpBase = g_QXList.CreateBase(keyName, m_lpLog);
        if (!m_lpBase) {
            m_lpLog->Error(1, "Creating NULL database");
            m_nLastError = TTSSYN_E_VOICE;
            return TTSSYN_E_VOICE;
        }
        m_lpDatabase = m_lpBase->GetDatabase();

        // The reader always exists; only is_open tells whether the coefficient file opened. It is
        // not kept once the selector is built.
        std::unique_ptr<DataRawInFile> coefficients(m_lpBase->GetCoef());
        if (!coefficients->is_open()) {
            m_lpLog->Error(1, "coefficient file of %s does not open", keyName);
            m_nLastError = TTSSYN_E_VOICE;
            return TTSSYN_E_VOICE;
        }
        m_Selector = new SelectorEngine(m_lpDatabase, *coefficients);
        coefficients.reset();

        try {
            // For a streamed form GetAudio opens the file again, so a file replaced on disk shows
            // up here as a FatalDataError even though the entry loaded.
            m_lpAudio = m_lpBase->GetAudio();
        } catch (const FatalDataError& e) {
            // A streamed file changed on disk since the voice was loaded.
            m_lpLog->Error(1, "GetAudio: %s", e.what());
            m_nLastError = TTSSYN_E_VOICE;
            return TTSSYN_E_VOICE;
        }
        if (!m_lpAudio) {
            m_lpLog->Error(1, "GetAudio: audio %s gives no source", m_lpBase->GetAudioPath().c_str());
            m_nLastError = TTSSYN_E_NOAUDIO;
            return TTSSYN_E_NOAUDIO;
        }
        // The concatenator takes the current speed ratio. CPicola reads from the concatenator and
        // writes into m_lpOut, which points back to CPicola.
        m_Concatenator = new CUnitConcatenation(m_lpAudio, kOverlapMs);
        m_Concatenator->SetLog(m_lpLog);
        m_Concatenator->SetSpeedRatio(m_fSpeedRatio);
        m_lpPicola->IO_Def(m_Concatenator, m_lpOut);
        m_lpOut->SetPicola(m_lpPicola);
        // From here on, durations in ms become samples at the database's rate.
        m_dwUnitRate = m_lpDatabase->freq;
        // Target 0 is a boundary, so a sentence of n phonemes needs n + 1 targets; 500 covers up
        // to 499 phonemes without reallocating.
        m_TargetUnit.assign(kInitialTargets, UnitPhonological());
        m_bInitialised = true;
        m_nLastError = 0;
        return 0;
    } catch (const FatalDataError& e) {
        // Bad voice data (the coefficients, for one): the log says which.
        m_lpLog->Exception(1, "Init");
        m_lpLog->Error(1, "voice key %s: %s", keyName, e.what());
        return TTSSYN_E_EXCEPTION;
    } catch (...) {
        m_lpLog->Exception(1, "Init");
        return TTSSYN_E_EXCEPTION;
    }
}

void CVarnek::BuildTargets()
{
    // Phoneme i's duration is split in halves: the right half goes to target i and the left half
    // to target i + 1. Example: 80 ms at 16000 Hz gives 80 * 16000 / 1000 * 0.5 = 640 samples to
    // each. The last target's right length stays 0.
    const PhoneticAlphabet& alphabet = m_lpDatabase->alphabet;
    const tagTTSPhoneme* phonemes = m_lpCurSentence->lpPhonemes;
    for (uint32_t i = 0; i < m_dwPhonemeCount; ++i) {
        const tagTTSPhoneme& phoneme = phonemes[i];
        UnitPhonological& target = m_TargetUnit[i + 1];
        // A nameless phoneme is an unknown one.
        target.code = alphabet.get_phonemeCode(phoneme.lpName ? phoneme.lpName : "");
        const structTTSPhonemeInfo* info = phoneme.lpInfo;
        // A missing info record gives zeros; the fields are masked to 3, 2, 7 and 6 bits.
        target.syltype = info ? info->dwSyllableType & 0x7 : 0;
        target.sylpos = info ? info->wSyllablePos & 0x3 : 0;
        target.tone = info ? info->wTone & 0x7F : 0;
        target.wnature = info ? info->wWordNature & 0x3F : 0;
        // The pitch is kept to 9 bits, 0 to 511, and a 0 there becomes 150.
        int f0 = DetectPitch(i, 50) & 0x1FF;
        target.f0 = static_cast<uint16_t>(f0 == 0 ? 150 : f0);
        target.start = -1;
        uint16_t half = to_u16(static_cast<double>(phoneme.dwDuration) * m_dwUnitRate / 1000 * 0.5);
        target.lenleft = half;
        target.lenright = 0;
        m_TargetUnit[i].lenright = half;
    }
}

void CVarnek::RewriteDurations()
{
    // k turns ms into samples: at 16000 Hz, 16 samples per ms.
    const double k = m_dwUnitRate / 1000.0;
    const uint32_t n = m_dwPhonemeCount;
    tagTTSPhoneme* phonemes = m_lpCurSentence->lpPhonemes;
    // The speed ratio runs on through the sentence. A phoneme with its own rate changes it for
    // itself and for every later phoneme.
    float r = m_fSpeedRatio;
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; ++i) {
        tagTTSPhoneme& phoneme = phonemes[i];
        if (phoneme.nRate != 0) {
            // The record keeps the rate its phoneme is spoken at.
            phoneme.nRate = TTS_SpokenRate(phoneme.nRate);
            if (phoneme.nRate != 0)
                r = rate_ratio(phoneme.nRate);
        }
        // A single phoneme has no unit: it keeps its duration.
        if (!(phoneme.dwFlags & TTSNLP_PHO_EVENT_PAUSE) && n >= 2) {
            double samples;
            if (i == 0)
                samples = m_TargetUnit[1].lenleft;
            else if (i == n - 1)
                samples = m_TargetUnit[n - 1].lenright;
            else
                samples = static_cast<double>(m_TargetUnit[i + 1].lenleft) + m_TargetUnit[i].lenright;
            phoneme.dwDuration = to_u32(r * samples / k);
        }
        total += phoneme.dwDuration;
    }
    // The sentence duration is the sum of the rewritten durations, pauses included, saturated at
    // the 32-bit maximum.
    m_lpCurSentence->dwDuration = to_u32(static_cast<double>(total));
}

void CVarnek::TraceTargets()
{
    // Target k belongs to phoneme k - 1, with target 0 as the boundary, so the log runs from 1 to
    // n.
    for (uint32_t k = 1; k <= m_dwPhonemeCount; ++k) {
        const UnitPhonological& t = m_TargetUnit[k];
        const char* name = m_lpCurSentence->lpPhonemes[k - 1].lpName;
        m_lpLog->Print(10, "#%d %s(%d) %d-%d f0 : %d Syl %d %d,Start %d, tone %d, WordNature %d", static_cast<int>(k),
                       name ? name : "", t.code, t.lenleft, t.lenright, t.f0, t.syltype, t.sylpos, t.start, t.tone,
                       t.wnature);
    }
}

int CVarnek::WriteSentence(tagTTSSentence* sentence)
{
    CFunctionLog scope(m_lpLog, 5, "WriteSentence");
    if (!m_bInitialised) {
        m_lpLog->Error(1, "WriteSentence: no voice");
        return TTSSYN_E_EXCEPTION;
    }
    // A sentence with phonemes must carry their array; an empty one may have none.
    if (!sentence || (sentence->dwPhonemeCount > 0 && !sentence->lpPhonemes))
        return TTSSYN_E_INVALIDARG;
    try {
        // Whatever happens below, nothing of the previous sentence is read again.
        m_Concatenator->SetSentence(nullptr, nullptr);
        m_lpPicola->Reset();
        m_lpCurSentence = sentence;
        m_nCurPhoneme = -1;
        m_nCurSize = 0;
        m_dwDelivered = 0;
        m_dwPhonemeCount = 0;

        const uint32_t n = sentence->dwPhonemeCount;
        const size_t need = static_cast<size_t>(n) + 1;
        // need is 0 only when n + 1 wraps. The upper bound keeps the bytes of need * 3 elements
        // within a size_t. Both cases throw bad_alloc to the outer catch.
        if (need == 0 || need > std::numeric_limits<size_t>::max() / 3 / sizeof(UnitPhonological))
            throw std::bad_alloc();
        if (m_TargetUnit.size() < need) {
            m_lpLog->Print(2, "Reallocating m_TargetUnit %d", static_cast<int>(need));
            // Growing to 1.5 times the need spares a reallocation for each slightly longer
            // sentence. Old contents are dropped, since every target is rebuilt.
            std::vector<UnitPhonological>(need * 3 / 2, UnitPhonological()).swap(m_TargetUnit);
        }
        m_dwPhonemeCount = n;
        m_lpLog->Print(10, "size of sentence : %d", static_cast<int>(n));
        // Target 0 stands for the sentence start: no phoneme, zero lengths, start 0.
        UnitPhonological& boundary = m_TargetUnit[0];
        boundary.start = 0;
        boundary.lenleft = 0;
        boundary.lenright = 0;
        boundary.code = UNIT_NO_PHONEME;

        try {
            BuildTargets();
        } catch (...) {
            // Selecting on what the records held before would speak another sentence.
            m_lpLog->Exception(1, "lpsentence to target");
            return TTSSYN_E_EXCEPTION;
        }
        // Selection needs at least two phonemes: units 1 to n - 1 are chosen, each spanning two
        // neighbouring phonemes. With 0 or 1 phoneme the concatenator gets no sentence, and
        // ReadBuffer pads each phoneme with silence.
        if (n >= 2) {
            try {
                m_Selector->unit_selection(m_TargetUnit[1], static_cast<int>(n - 1), false, nullptr);
            } catch (...) {
                m_lpLog->Exception(1, "m_Selector->unit_selection");
                TraceTargets();
                return TTSSYN_E_EXCEPTION;
            }
        }
        RewriteDurations();
        if (n >= 2)
            m_Concatenator->SetSentence(sentence, m_TargetUnit.data());

        // The speed that SetSpeed left is applied to CPicola for this sentence; a phoneme's own
        // rate may change it later, in StartPhoneme.
        m_fSpeedRatio = windowed(m_fSpeedRatio);
        m_lpPicola->Reset();
        m_lpPicola->SetRatio(m_fSpeedRatio);
        m_nCurPhoneme = -1;
        m_nCurSize = 0;
        m_dwDelivered = 0;
        return 0;
    } catch (...) {
        m_lpLog->Exception(1, "WriteSentence");
        return TTSSYN_E_EXCEPTION;
    }
}

void CVarnek::ApplyRate(int32_t rate)
{
    // If TTS_SpokenRate turns the rate into 0, the current speed stays in place.
    rate = TTS_SpokenRate(rate);
    if (rate == 0)
        return;
    m_fSpeedRatio = rate_ratio(rate);
    // Only CPicola follows a phoneme's rate; the concatenator keeps the ratio SetSpeed gave it.
    m_lpPicola->SetRatio(m_fSpeedRatio);
}

void CVarnek::StartPhoneme(uint32_t index, tagTTSPhoneme** event)
{
    tagTTSPhoneme& phoneme = m_lpCurSentence->lpPhonemes[index];
    // The phoneme's length in samples, computed in 64 bits: 80 ms at 16000 Hz is 16000 * 80 / 1000
    // = 1280.
    m_nCurSize = to_u32(static_cast<double>(static_cast<uint64_t>(m_dwUnitRate) * phoneme.dwDuration / 1000));
    m_dwDelivered = 0;
    *event = &phoneme;
    ApplyRate(phoneme.nRate);
}

unsigned CVarnek::Pull(short* buffer, unsigned count)
{
    // At ratio 1 CPicola is bypassed: samples it still holds are flushed to m_lpOut and read
    // first, then the concatenator is read directly. m_bStaged marks that CPicola has been used
    // since the last bypass.
    if (m_fSpeedRatio == 1.0f) {
        if (m_bStaged) {
            // What the stage read but did not play comes next, after what it played.
            m_lpPicola->Flush();
            m_bStaged = false;
        }
        unsigned got = m_lpOut->read_held(buffer, count);
        if (got < count)
            got += m_Concatenator->get_samples_linear16(buffer + got, 0, count - got);
        return got;
    }
    m_bStaged = true;
    return m_lpOut->get_samples_linear16(buffer, 0, count);
}

// The first call after WriteSentence delivers no samples and reports phoneme 0. Each later call
// delivers at most the rest of the current phoneme, and the call that finishes one reports the
// next. After the last, a call returns TTSSYN_END_OF_DATA and drops the sentence.
int CVarnek::ReadBuffer(short* buffer, unsigned long* count, tagTTSPhoneme** event)
{
    CFunctionLog scope(m_lpLog, 2, "ReadBuffer");
    if (!count || !event || !buffer) {
        m_lpLog->Error(1, "%d==pdwNum || %d==lpBuffer", count ? 1 : 0, buffer ? 1 : 0);
        return TTSSYN_E_INVALIDARG;
    }
    if (!m_bInitialised) {
        m_lpLog->Error(1, "ReadBuffer: no voice");
        return TTSSYN_E_EXCEPTION;
    }
    m_lpLog->Print(2, "ReadBuffer wants %d", static_cast<int>(*count));
    try {
        *event = nullptr;
        if (!m_lpCurSentence) {
            m_lpLog->Print(2, "NULL==m_lpCurSentence");
            *count = 0;
            return TTSSYN_END_OF_DATA;
        }
        const uint32_t n = m_dwPhonemeCount;
        if (m_nCurPhoneme < 0 && n > 0) {
            m_nCurPhoneme = 0;
            StartPhoneme(0, event);
            *count = 0;
            return 0;
        }
        // A sentence of 0 phonemes ends on the first call.
        if (m_nCurPhoneme < 0 || static_cast<uint32_t>(m_nCurPhoneme) >= n) {
            *count = 0;
            m_lpCurSentence = nullptr;
            m_lpLog->Print(2, "returning with NOMOREDATA");
            return TTSSYN_END_OF_DATA;
        }

        // Example: with m_nCurSize 1280 and 1024 wanted, 1024 go out and 256 remain; the next call
        // for 1024 gets 256, and the next phoneme starts.
        const uint32_t rest = m_nCurSize - m_dwDelivered;
        const unsigned long want = *count;
        if (rest == 0)
            m_lpLog->Print(2, "rest is 0 (m_nCurSize=%d)", static_cast<int>(m_nCurSize));
        if (want < rest) {
            unsigned got = Pull(buffer, static_cast<unsigned>(want));
            // Zero samples from the source would stall the phoneme for good, so the whole request
            // is filled with silence and counted as delivered.
            if (got == 0) {
                m_lpLog->Print(2, "Picola workaround");
                std::memset(buffer, 0, static_cast<size_t>(want) * sizeof(short));
                got = static_cast<unsigned>(want);
            }
            *count = got;
            m_dwDelivered += got;
            return 0;
        }
        // The rest of the phoneme, silence where the audio ran out; never more.
        unsigned got = rest > 0 ? Pull(buffer, rest) : 0;
        // rest is at most what was asked for here, so the padding stays inside the caller's
        // buffer.
        if (got < rest) {
            std::memset(buffer + got, 0, static_cast<size_t>(rest - got) * sizeof(short));
            got = rest;
        }
        *count = got;
        m_dwDelivered += got;
        ++m_nCurPhoneme;
        if (static_cast<uint32_t>(m_nCurPhoneme) < n)
            StartPhoneme(static_cast<uint32_t>(m_nCurPhoneme), event);
        return 0;
    } catch (...) {
        m_lpLog->Exception(1, "ReadBuffer");
        return TTSSYN_E_EXCEPTION;
    }
}

// Returns the first pitch point at or after position, else the phoneme's last point. A phoneme
// without points borrows the last point of the nearest earlier phoneme, searching down to index 1.
// Failing that, it takes the first point of the nearest later phoneme, and then 110.
int CVarnek::DetectPitch(unsigned long phonemeIndex, long position)
{
    if (!m_lpCurSentence || phonemeIndex >= m_dwPhonemeCount)
        return kDefaultF0;
    const tagTTSPhoneme* phonemes = m_lpCurSentence->lpPhonemes;
    const unsigned long n = m_dwPhonemeCount;
    // A point count with a null array counts as no points.
    auto hasPoints = [phonemes](unsigned long j) { return phonemes[j].dwPitchCount > 0 && phonemes[j].lpPitch; };
    auto last = [phonemes](unsigned long j) { return phonemes[j].lpPitch[phonemes[j].dwPitchCount - 1].wFrequency; };

    const tagTTSPhoneme& phoneme = phonemes[phonemeIndex];
    if (hasPoints(phonemeIndex)) {
        for (uint32_t k = 0; k < phoneme.dwPitchCount; ++k) {
            if (phoneme.lpPitch[k].nPosition >= position)
                return phoneme.lpPitch[k].wFrequency;
        }
        return last(phonemeIndex);
    }
    if (phonemeIndex == 0)
        return kDefaultF0;
    for (unsigned long j = phonemeIndex - 1; j >= 1; --j) {
        if (hasPoints(j))
            return last(j);
    }
    for (unsigned long j = phonemeIndex + 1; j < n; ++j) {
        if (hasPoints(j))
            return phonemes[j].lpPitch[0].wFrequency;
    }
    return kDefaultF0;
}

int CVarnek::Reset()
{
    CFunctionLog scope(m_lpLog, 2, "Reset");
    if (!m_bInitialised)
        return TTSSYN_E_EXCEPTION;
    try {
        // Only the sentence state and the held output are cleared; the voice, selector and audio
        // stay bound for the next WriteSentence. An exception is logged, and Reset still returns
        // 0.
        m_dwPhonemeCount = 0;
        m_lpCurSentence = nullptr;
        m_nCurPhoneme = -1;
        m_nCurSize = 0;
        m_dwDelivered = 0;
        m_Concatenator->Reset();
        m_lpOut->Clear();
    } catch (...) {
        m_lpLog->Exception(1, "Reset");
    }
    return 0;
}

int CVarnek::Close()
{
    if (m_bInitialised)
        Reset();
    m_bInitialised = false;
    std::vector<UnitPhonological>().swap(m_TargetUnit);
    // The concatenator reads the audio source: neither outlives the other.
    delete m_Concatenator;
    m_Concatenator = nullptr;
    // CPicola is unhooked from the freed concatenator so it holds no pointer to it. m_lpBase is
    // kept, and its reference goes only in the destructor.
    m_lpPicola->IO_Def(nullptr, m_lpOut);
    delete m_lpAudio;
    m_lpAudio = nullptr;
    delete m_Selector;
    m_Selector = nullptr;
    return 0;
}

int CVarnek::SetSpeed(int speed)
{
    if (speed <= 0)
        return TTSSYN_E_INVALIDARG;
    if (!m_bInitialised)
        return TTSSYN_E_EXCEPTION;
    // Speed is a percentage: 200 gives a ratio of 0.5, 50 gives 2 and 100 gives 1. CPicola takes
    // the new ratio at the next WriteSentence.
    m_fSpeedRatio = windowed(100.0f / static_cast<float>(speed));
    m_Concatenator->SetSpeedRatio(m_fSpeedRatio);
    return 0;
}

unsigned long CVarnek::GetCarried() const
{
    // Samples held in the output and not yet handed out; 0 without a voice.
    return m_bInitialised && m_lpOut ? m_lpOut->GetHeld() : 0;
}

int CVarnek::GetSamplingRate(int* rate)
{
    if (!rate)
        return TTSSYN_E_INVALIDARG;
    if (!m_bInitialised)
        return TTSSYN_E_EXCEPTION;
    *rate = m_Concatenator->get_sampling_rate();
    return 0;
}
