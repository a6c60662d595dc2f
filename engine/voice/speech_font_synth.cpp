// A voice's synthesis: sentences to the plug-in, samples back through the
// vocal-tract transform and the equalizer, and the voice's phoneme tags.

#include <climits>

#include "voice/nlp_abstract.h"
#include "text/sentence.h"
#include "text/text_tag.h"
#include "voice/speech_font.h"
#include "dsp/vocal_tract.h"
#include "catalogue/config_number.h"

namespace {

constexpr int kFailure = -7;
constexpr int kEndOfSentence = 3;

long AsLong(unsigned long n)
{
    return n > static_cast<unsigned long>(LONG_MAX) ? LONG_MAX : static_cast<long>(n);
}

} // namespace

void CSpeechFont::ReleaseSentence()
{
    if (m_lpSentence) {
        m_lpSentence->Release();
        m_lpSentence = nullptr;
    }
}

int CSpeechFont::Write(CSentence* sentence)
{
    if (!m_hSynth)
        return kFailure;
    m_bProducing = true;
    m_bSentenceDone = false;
    if (m_bSpeedPending.exchange(false, std::memory_order_acq_rel)) {
        const uint32_t speed = m_dwPendingSpeed.load(std::memory_order_acquire);
        m_lpfnSetSpeedRatio(m_hSynth, static_cast<int>(speed ? speed : kNormalSpeed));
    }
    // The plug-in keeps a phoneme's rate for the phonemes after it, beyond
    // the sentence: BeginText undoes it.
    for (uint32_t i = 0; sentence && sentence->lpPhonemes && i < sentence->dwPhonemeCount; ++i)
        m_bRateChanged = m_bRateChanged || TTS_SpokenRate(sentence->lpPhonemes[i].nRate) != 0;
    // The new sentence is held before the plug-in takes it, the old one let
    // go after the plug-in has dropped it.
    CSentence* previous = m_lpSentence;
    if (sentence)
        sentence->AddRef();
    m_lpSentence = sentence;
    int rc = m_lpfnWriteSentence(m_hSynth, sentence);
    if (previous)
        previous->Release();
    unsigned long carried = 0;
    if (!m_lpfnGetCarriedSamples || m_lpfnGetCarriedSamples(m_hSynth, &carried) != 0)
        carried = 0;
    m_dwCarried = carried;
    return rc;
}

void CSpeechFont::BeginText()
{
    // The speed last given, or the plug-in's own normal speed, again.
    if (m_bRateChanged && m_lpfnSetSpeedRatio)
        m_bSpeedPending.store(true, std::memory_order_release);
    m_bRateChanged = false;
}

unsigned long CSpeechFont::Transform(short* buffer, unsigned long n, unsigned long capacity)
{
    CZelLockGuard hold(m_settingsLock);
    long k = m_lpVocalTract ? m_lpVocalTract->Process(buffer, AsLong(n), AsLong(capacity)) : AsLong(n);
    if (k <= 0)
        return 0;
    if (static_cast<unsigned long>(k) > capacity)
        k = AsLong(capacity);
    m_equalizer.Process(buffer, k);
    return static_cast<unsigned long>(k);
}

int CSpeechFont::Read(short* buffer, unsigned long count, unsigned long& got, tagTTSPhoneme** event)
{
    try {
        tagTTSPhoneme* ignored = nullptr;
        if (!event)
            event = &ignored;
        *event = nullptr;
        got = 0;
        if (!m_hSynth)
            return kFailure;
        if (m_bSentenceDone) {
            // The plug-in has finished; what the transform still holds
            // comes first, within the caller's room.
            got = Transform(buffer, 0, count);
            if (got > 0)
                return 0;
            m_bProducing = false;
            m_bSentenceDone = false;
            ReleaseSentence();
            return kEndOfSentence;
        }

        unsigned long n = count;
        int rc = m_lpfnReadBuffer(m_hSynth, buffer, &n, event);
        if (n > count)
            n = count;
        if (*event)
            ParsePhoneme(*event);
        if (rc < 0) {
            got = n;
            return rc;
        }
        m_bSentenceDone = rc == kEndOfSentence;
        // No samples handed to the transform end its sentence: only the
        // plug-in's end may do that, not an event without samples.
        got = n > 0 || m_bSentenceDone ? Transform(buffer, n, count) : 0;
        // The transform may have kept all of the last samples.
        if (got == 0 && m_bSentenceDone && n > 0)
            got = Transform(buffer, 0, count);
        if (got == 0 && m_bSentenceDone) {
            m_bProducing = false;
            m_bSentenceDone = false;
            ReleaseSentence();
            return kEndOfSentence;
        }
        return 0;
    } catch (...) {
        m_lpLog->Exception(1, "Read");
        return kFailure;
    }
}

int CSpeechFont::Reset()
{
    m_bProducing = false;
    m_bSentenceDone = false;
    if (m_lpNlp)
        m_lpNlp->Reset();
    if (m_lpVocalTract) {
        CZelLockGuard hold(m_settingsLock);
        m_lpVocalTract->Init(m_lpVocalTract->GetRate(), m_lpVocalTract->GetRatio());
    }
    if (!m_hSynth)
        return kFailure;
    int rc = m_lpfnReset(m_hSynth);
    ReleaseSentence();
    return rc;
}

void CSpeechFont::ApplyTag(const CTextTag& tag)
{
    if (tag.Value().IsEmpty())
        return;
    CZelLockGuard hold(m_settingsLock);
    if (tag.IsValued("vct")) {
        if (m_lpVocalTract)
            m_lpVocalTract->SetRatio(static_cast<short>(zelConfigDecimal(tag.Value())));
    } else if (tag.IsValued("equ")) {
        if (tag.Value() == "on")
            m_equalizer.SetUseFilter(true);
        else if (tag.Value() == "off")
            m_equalizer.SetUseFilter(false);
        else
            m_equalizer.Init(CZelString("1;") + tag.Value());
    }
}

void CSpeechFont::ParsePhoneme(tagTTSPhoneme* phoneme)
{
    try {
        for (const CTextTag& tag : CTextTag::Of(phoneme))
            ApplyTag(tag);
    } catch (...) {
        m_lpLog->Exception(1, "ParsePhoneme");
    }
}
