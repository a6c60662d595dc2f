/*
 * Turns the selected units of a sentence into one stream of samples. LoadNextUnit takes the record
 * after m_lpCurUnit, reads its samples from the source into m_Buffer with pause halves resized to
 * the stretched pause length, fades the saved tail into its start and saves the samples after its
 * end as the next tail. ReadUnits hands the buffer out in two halves split at m_nMiddle, stepping
 * m_nPhoneme at the middle and loading the next unit at m_nUnitSize. When the records run out the
 * sentence is dropped, so SetSentence must come before each sentence's reads.
 */
#include "join/unitconcat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/error_function.h"
#include "join/crossfade.h"
#include "logging/zellog.h"

namespace {

const char kSource[] = "../src/unitconcat";

// A unit lengthened by pauses may exceed the recorded maximum, but not
// without bound: a pause that would need more samples than this is refused.
const uint64_t kMaxStretchedUnit = 1u << 23;

} // namespace

CUnitConcatenation::CUnitConcatenation(AudioInHandler* source, int overlapMs)
    : m_lpLog(new CLogQVTDyn()),
      m_nOverlap(0),
      m_nPhoneme(0),
      m_Buffer(UNITCONCAT_BUFFER_SIZE, 0),
      m_dwCapacity(UNITCONCAT_BUFFER_SIZE),
      m_nMiddle(0),
      m_nReadPos(0),
      m_nUnitSize(0),
      m_lpSentence(nullptr),
      m_target_units(nullptr),
      m_lpCurUnit(nullptr),
      m_lpSource(source),
      m_fSpeedRatio(1.0f)
{
    // Without a source or a positive rate the rate is 0, so the overlap and every pause come out
    // as 0 samples.
    m_nSamplingRate = source && source->get_sampling_rate() > 0 ? source->get_sampling_rate() : 0;
    if (overlapMs > 0)
        m_nOverlap = static_cast<int>(static_cast<int64_t>(overlapMs) * m_nSamplingRate / 1000);
    // A zeroed tail makes the first unit fade in from silence.
    m_Tail.assign(static_cast<size_t>(m_nOverlap), 0);
}

CUnitConcatenation::~CUnitConcatenation()
{
    delete m_lpLog;
}

void CUnitConcatenation::SetLog(CLogQVTDyn* log)
{
    if (!log)
        return;
    m_lpLog->SetMaster(*log);
    m_lpLog->SetUserData("UnitConcat");
}

void CUnitConcatenation::SetSentence(tagTTSSentence* sentence, const UnitPhonological* targets)
{
    // Dropping first means a null argument leaves no sentence, and the null current unit makes the
    // next read start at record 1.
    DropSentence();
    if (!sentence || !targets)
        return;
    m_lpSentence = sentence;
    m_target_units = targets;
    m_nPhoneme = 0;
    m_nMiddle = 0;
    m_nReadPos = 0;
    m_nUnitSize = 0;
}

void CUnitConcatenation::DropSentence()
{
    m_lpSentence = nullptr;
    m_target_units = nullptr;
    m_lpCurUnit = nullptr;
}

void CUnitConcatenation::Reset()
{
    DropSentence();
    std::fill(m_Tail.begin(), m_Tail.end(), 0);
    m_nPhoneme = 0;
    m_nUnitSize = 0;
    m_nReadPos = 0;
    m_nMiddle = 0;
    // Swapping in a fresh vector releases a buffer grown by a long unit.
    if (m_dwCapacity > UNITCONCAT_BUFFER_SIZE) {
        std::vector<short>(UNITCONCAT_BUFFER_SIZE, 0).swap(m_Buffer);
        m_dwCapacity = UNITCONCAT_BUFFER_SIZE;
    }
}

bool CUnitConcatenation::IsPause(unsigned phoneme) const
{
    return (m_lpSentence->lpPhonemes[phoneme].dwFlags & TTSNLP_PHO_EVENT_PAUSE) != 0;
}

unsigned CUnitConcatenation::get_samples_linear16(short* buffer, unsigned, unsigned count)
{
    if (!m_target_units || !buffer)
        return 0;
    const unsigned got = ReadUnits(buffer, count);
    // What the sentence did not fill is silence.
    std::memset(buffer + got, 0, static_cast<size_t>(count - got) * sizeof(short));
    return got;
}

unsigned CUnitConcatenation::ReadUnits(short* buffer, unsigned count)
{
    // First read of a sentence: starts at phoneme 0 and loads record 1; a sentence of fewer than
    // two phonemes yields nothing.
    if (!m_lpCurUnit) {
        m_nPhoneme = 0;
        if (!LoadNextUnit())
            return 0;
    }

    unsigned total = 0;
    while (count > 0) {
        // Left half; reading exactly up to the middle counts as crossing it and moves to the next
        // phoneme.
        if (m_nReadPos < m_nMiddle) {
            unsigned avail = static_cast<unsigned>(m_nMiddle - m_nReadPos);
            if (count < avail) {
                std::memcpy(buffer + total, &m_Buffer[static_cast<size_t>(m_nReadPos)], count * sizeof(short));
                m_nReadPos += static_cast<int>(count);
                return total + count;
            }
            std::memcpy(buffer + total, &m_Buffer[static_cast<size_t>(m_nReadPos)], avail * sizeof(short));
            total += avail;
            count -= avail;
            ++m_nPhoneme;
            m_nReadPos = m_nMiddle;
        } else {
            // Right half; once it is used up the next unit is loaded, and an empty right half
            // loads it at once.
            unsigned avail = static_cast<unsigned>(m_nUnitSize - m_nReadPos);
            if (count < avail) {
                std::memcpy(buffer + total, &m_Buffer[static_cast<size_t>(m_nReadPos)], count * sizeof(short));
                m_nReadPos += static_cast<int>(count);
                return total + count;
            }
            if (avail > 0)
                std::memcpy(buffer + total, &m_Buffer[static_cast<size_t>(m_nReadPos)], avail * sizeof(short));
            total += avail;
            count -= avail;
            m_nReadPos = m_nUnitSize;
            if (!LoadNextUnit())
                return total;
        }
    }
    return total;
}

bool CUnitConcatenation::LoadNextUnit()
{
    m_lpLog->Print(1, "LoadNextUnit %d", m_nPhoneme);
    if (!m_target_units) {
        m_lpLog->Error(1, "NULL==m_target_units");
        return false;
    }

    // Records 1 to n-1 are the selected units; the record number, not the
    // running phoneme index, names the unit's two phonemes, so a unit with
    // an empty left half cannot shift the phonemes of the next ones.
    const UnitPhonological* unit = m_lpCurUnit ? m_lpCurUnit + 1 : m_target_units + 1;
    const unsigned record = static_cast<unsigned>(unit - m_target_units);
    const unsigned n = m_lpSentence->dwPhonemeCount;
    // record is at least 1, so n of 3 plays records 1 and 2 and stops at 3, dropping the sentence
    // so that HasSentence turns false.
    if (record + 1 > n) {
        DropSentence();
        m_lpLog->Info(4, "NULL==m_lpCurUnit");
        return false;
    }
    m_lpCurUnit = unit;
    m_nReadPos = 0;

    const unsigned lenleft = unit->lenleft;
    const unsigned lenright = unit->lenright;
    // Reported through error_function as a data error.
    if (lenleft + lenright > UNITCONCAT_BUFFER_SIZE)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "CHUNK TOO BIG %i", static_cast<int>(lenleft + lenright));

    const unsigned p = record - 1;
    const tagTTSPhoneme& left = m_lpSentence->lpPhonemes[p];
    const tagTTSPhoneme& right = m_lpSentence->lpPhonemes[p + 1];
    const uint64_t rate = static_cast<uint64_t>(m_nSamplingRate);
    m_lpLog->Print(1, "Old Size %d Middle %d", static_cast<int>(lenleft + lenright), static_cast<int>(lenleft));

    uint64_t leftDuration = lenleft, leftLoad = lenleft;
    uint64_t rightDuration = lenright, rightLoad = lenright;
    uint64_t offset = 0;
    int64_t readStart = unit->start;

    // Pause lengths in samples, shortened by the speed ratio that the
    // time-scaling stage undoes.
    auto stretch = [this](uint64_t samples) -> uint64_t {
        float value = static_cast<float>(samples) / m_fSpeedRatio;
        // A negative or NaN quotient gives no pause.
        if (!(value >= 0.0f))
            return 0;
        if (value >= static_cast<float>(kMaxStretchedUnit))
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "CHUNK TOO BIG %i", static_cast<int>(kMaxStretchedUnit));
        return static_cast<uint64_t>(value);
    };

    if (IsPause(p)) {
        m_lpLog->Print(1, "Left TTSNLP_PHO_EVENT_PAUSE %d %s %d", static_cast<int>(p), left.lpName ? left.lpName : "",
                       static_cast<int>(left.dwDuration));
        // The whole first pause belongs to the first unit, half of an inner one.
        uint64_t pause = stretch(left.dwDuration * rate / (p == 0 ? 1000 : 2000));
        // A pause longer than the left half is padded with silence in front; a shorter one skips
        // the start of the half, so its last pause samples, nearest the middle, are read.
        if (pause > lenleft) {
            offset = pause - lenleft;
        } else {
            readStart += static_cast<int64_t>(lenleft - pause);
            leftLoad = pause;
        }
        leftDuration = pause;
    }
    const bool rightPause = IsPause(p + 1);
    if (rightPause) {
        m_lpLog->Print(1, "Right TTSNLP_PHO_EVENT_PAUSE %d %s %d", static_cast<int>(p),
                       right.lpName ? right.lpName : "", static_cast<int>(right.dwDuration));
        uint64_t pause = stretch(right.dwDuration * rate / (p + 1 == n - 1 ? 1000 : 2000));
        rightDuration = pause;
        // At most the recorded right half is read, cut to the pause length.
        rightLoad = std::min<uint64_t>(pause, lenright);
    }

    const uint64_t size = leftDuration + rightDuration;
    if (size > kMaxStretchedUnit)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "CHUNK TOO BIG %i", static_cast<int>(kMaxStretchedUnit));
    const uint64_t overlap = static_cast<uint64_t>(m_nOverlap);
    m_lpLog->Print(1, "New Size %d Middle %d ", static_cast<int>(size), static_cast<int>(leftDuration));
    // Grows to 1.5 times the need, e.g. 100000 samples to 150000; the old contents are not kept,
    // since the unit is read afresh.
    if (size + overlap > m_dwCapacity) {
        unsigned capacity = static_cast<unsigned>(static_cast<double>(size + overlap) * 1.5);
        std::vector<short>(capacity, 0).swap(m_Buffer);
        m_dwCapacity = capacity;
    }
    m_nUnitSize = static_cast<int>(size);
    m_nMiddle = static_cast<int>(leftDuration);
    // A unit with no left half starts in its right phoneme.
    m_nPhoneme = static_cast<int>(m_nMiddle == 0 ? p + 1 : p);
    m_lpLog->Print(1, "Left %s  Dur %d ", left.lpName ? left.lpName : "", static_cast<int>(leftDuration));
    m_lpLog->Print(1, "Left Load %d ", static_cast<int>(leftLoad));
    m_lpLog->Print(1, "Offset %d ", static_cast<int>(offset));
    m_lpLog->Print(1, "Right %s Dur %d ", right.lpName ? right.lpName : "", static_cast<int>(rightDuration));
    m_lpLog->Print(1, "right Load %d ", static_cast<int>(rightLoad));
    m_lpLog->Print(1, "realstartpos %d startpos %d", static_cast<int>(readStart), static_cast<int>(unit->start));

    short* samples = m_Buffer.data();
    // offset + leftLoad equals leftDuration and rightLoad never exceeds rightDuration, so offset +
    // wanted fits within size + overlap and the second memset below never gets a negative length.
    const uint64_t wanted = leftLoad + rightLoad + overlap;
    m_lpLog->Info(4, "sizes : tot : %d real : %d its_size %d", static_cast<int>(wanted + offset),
                  static_cast<int>(size), static_cast<int>(overlap));
    uint64_t got = 0;
    // No source, or a start outside 0 to UINT32_MAX, leaves got at 0 and the unit silent; clamping
    // got keeps the memset length from wrapping when a source reports more than asked.
    if (m_lpSource && readStart >= 0 && readStart <= UINT32_MAX && wanted > 0) {
        got = m_lpSource->get_samples_linear16(samples + offset, static_cast<unsigned>(readStart),
                                               static_cast<unsigned>(wanted));
        got = std::min(got, wanted);
    }
    // Silence in front of the unit and wherever the source delivered nothing,
    // whatever it left there.
    std::memset(samples, 0, static_cast<size_t>(offset) * sizeof(short));
    std::memset(samples + offset + got, 0, static_cast<size_t>(size + overlap - offset - got) * sizeof(short));

    CrossFade(samples);
    // The overlap samples after the unit become the next unit's tail, unless a pause follows,
    // after which the next unit fades in from silence.
    if (rightPause)
        std::fill(m_Tail.begin(), m_Tail.end(), 0);
    else
        std::memcpy(m_Tail.data(), samples + size, static_cast<size_t>(m_nOverlap) * sizeof(short));
    return true;
}

void CUnitConcatenation::CrossFade(short* samples) const
{
    // With an overlap of 0 nothing is faded.
    crossfade_linear16(m_Tail.data(), samples, m_nOverlap);
}
