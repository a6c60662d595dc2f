/*
 * Builds a sentence as a deep copy of a phoneme record, sets its edge silences, applies rate and
 * output tags in PostProcess, and joins the phoneme names into one blank-separated string. An
 * m_nEmpty of -1 marks a sentence whose phonemes were never copied, so neither Init nor the
 * destructor frees them. The synthesis state is kept in an atomic. Text places fall back to the
 * record's byte offsets until SetTextPlace is called. The read accessors check every index through
 * GetPhoneme and use a cursor of -1 to mark the end of a walk.
 */
#include "text/sentence.h"

#include "text/text_tag.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A phoneme without a name reads as empty, so strlen, memcpy and strcmp are never given null.
const char* NameOf(const tagTTSPhoneme& p) { return p.lpName ? p.lpName : ""; }

// The phoneme named "_" is a silence, and GetWordDuration stops a word at it.
bool IsSilence(const tagTTSPhoneme& p) { return strcmp(NameOf(p), "_") == 0; }

// A relative rate past this percentage is held to it before it is
// scaled, so the product cannot overflow.
constexpr int64_t kMaxPercent = 1000000;

// The rate a tag asks for, held to the speeds an application may ask for:
// text is untrusted, and a rate of 1 would stretch it 180 times.
int32_t TagRate(int64_t rate)
{
    // Example: a tag rate below TTS_RATE_MIN is raised to it, and one above TTS_RATE_MAX is cut to
    // it; the int32_t cast only ever sees a value in that range.
    return static_cast<int32_t>(rate < TTS_RATE_MIN ? TTS_RATE_MIN : rate > TTS_RATE_MAX ? TTS_RATE_MAX : rate);
}

}  // namespace

CSentence::CSentence() : tagTTSSentence()
{
    Init();
}

CSentence::CSentence(const tagTTSSentence* record, unsigned long leading, unsigned long trailing) : CSentence()
{
    // A null record, or one without phonemes, gives an empty sentence whose fields stay as Init
    // set them.
    if (!record || !record->lpPhonemes) {
        m_nEmpty = -1;
        return;
    }
    dwDuration = record->dwDuration;
    dwByteOffset = record->dwByteOffset;
    dwByteLength = record->dwByteLength;
    dwReserved = record->dwReserved;

    long count = static_cast<long>(record->dwPhonemeCount);
    tagTTSPhoneme* copy = AllocPhoneme(count);
    if (!copy || !CopyPhoneme(copy, record->lpPhonemes, count)) {
        // Nothing half-copied stays: the sentence is empty instead.
        DeletePhoneme(copy, count);
        m_nEmpty = -1;
        return;
    }
    lpPhonemes = copy;
    dwPhonemeCount = record->dwPhonemeCount;

    // SENTENCE_KEEP_SILENCE on both sides leaves the edge phonemes' durations as the record gave
    // them.
    if (leading != SENTENCE_KEEP_SILENCE || trailing != SENTENCE_KEEP_SILENCE)
        AdaptSilence(leading, trailing);
    PostProcess();
    // The names, each followed by a blank, written into one buffer.
    size_t length = 0;
    // Example: the names "h", "e" and "_" need 2 + 2 + 2 = 6 bytes, written as "h e _ ".
    for (uint32_t i = 0; i < dwPhonemeCount; ++i)
        length += strlen(NameOf(lpPhonemes[i])) + 1;
    // A total above INT_MAX leaves m_strPhonemes empty, while the phonemes stay copied.
    if (length > INT_MAX)
        return;
    char* names = m_strPhonemes.GetBufferSetLength(static_cast<int>(length));
    for (uint32_t i = 0; i < dwPhonemeCount; ++i) {
        const size_t n = strlen(NameOf(lpPhonemes[i]));
        memcpy(names, NameOf(lpPhonemes[i]), n);
        names[n] = ' ';
        names += n + 1;
    }
}

CSentence::~CSentence()
{
    // A completion still held is completed here, so a sentence freed without TakeSignal still
    // wakes its waiter.
    if (m_lpSignal)
        m_lpSignal->Complete(0);
    if (m_nEmpty != -1)
        DeletePhoneme(lpPhonemes, static_cast<long>(dwPhonemeCount));
}

void CSentence::Init()
{
    // Called on a sentence already in use, Init frees the current copy first. It does not reset
    // m_bTextPlaced or the word places.
    if (m_nEmpty != -1)
        DeletePhoneme(lpPhonemes, static_cast<long>(dwPhonemeCount));
    dwSize = sizeof(tagTTSSentence);
    dwDuration = 0;
    dwByteOffset = 0;
    dwReserved = 0;
    dwPhonemeCount = 0;
    lpPhonemes = nullptr;
    m_lpVoice = nullptr;
    m_lpText = nullptr;
    m_lpSignal.reset();
    m_strPhonemes.Empty();
    m_nEmpty = 0;
    m_dwSerial = 0;
    m_dwState.store(0, std::memory_order_relaxed);
}

void CSentence::AdaptSilence(unsigned long leading, unsigned long trailing)
{
    if (!lpPhonemes || dwPhonemeCount == 0)
        return;
    if (leading != SENTENCE_KEEP_SILENCE) {
        // The first phoneme's duration becomes leading and is flagged as a pause. With a single
        // phoneme both edits hit the same one, and trailing is written last, so it wins.
        lpPhonemes[0].dwDuration = static_cast<uint32_t>(leading);
        lpPhonemes[0].dwFlags |= TTSNLP_PHO_EVENT_PAUSE;
    }
    if (trailing != SENTENCE_KEEP_SILENCE) {
        tagTTSPhoneme& last = lpPhonemes[dwPhonemeCount - 1];
        last.dwDuration = static_cast<uint32_t>(trailing);
        last.dwFlags |= TTSNLP_PHO_EVENT_PAUSE;
    }
}

void CSentence::PostProcess()
{
    if (!lpPhonemes)
        return;
    for (uint32_t i = 0; i < dwPhonemeCount; ++i) {
        tagTTSPhoneme& p = lpPhonemes[i];
        for (const CTextTag& tag : CTextTag::Of(&p)) {
            int64_t number = 0;
            // A negative or missing number leaves the rate as it is.
            if (tag.IsValued("spd")) {
                if (tag.Number(number) && number >= 0)
                    p.nRate = TagRate(number);
            } else if (tag.IsValued("rspd")) {
                // A relative rate in percent of the normal 180.
                if (tag.Number(number) && number >= 0)
                    p.nRate = TagRate(number > kMaxPercent ? kMaxPercent * TTS_RATE_NORMAL / 100
                                                           : number * TTS_RATE_NORMAL / 100);
            } else if (tag.Name() == "rst") {
                p.nRate = TTS_RATE_RESET;
            } else if (tag.IsValued("out") && tag.Number(number)) {
                // Output switched off and on again starts and ends on a
                // silence.
                if (number == 1 && i > 0)
                    MakePause(lpPhonemes, static_cast<long>(i) - 1);
                else if (number == 0 && i + 1 < dwPhonemeCount)
                    MakePause(lpPhonemes, static_cast<long>(i) + 1);
            }
        }
    }
}

void CSentence::FinishSynthesis()
{
    uint32_t state = m_dwState.load(std::memory_order_relaxed);
    // The swap is retried until it succeeds, so flags that other threads set meanwhile, such as
    // playing or done, are kept.
    while (!m_dwState.compare_exchange_weak(state, (state & ~SENTENCE_SYNTHESIZING) | SENTENCE_SYNTHESIZED,
                                            std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
}

void CSentence::SetTextPlace(TextSpan sentence, std::vector<std::pair<uint32_t, TextSpan>> words)
{
    m_bTextPlaced = true;
    m_textPlace = sentence;
    m_textWords = std::move(words);
}

CSentence::TextSpan CSentence::GetTextPlace() const
{
    if (m_bTextPlaced)
        return m_textPlace;
    // Without SetTextPlace the span is the record's own byte range.
    return {dwByteOffset, dwByteLength};
}

CSentence::TextSpan CSentence::GetTextWord(const tagTTSPhoneme* p) const
{
    if (!p)
        return {};
    // Only a phoneme inside this sentence's array is looked up, and lower_bound needs m_textWords
    // sorted by phoneme index. Example: with entries at 0, 4 and 9, index 4 gets the second span,
    // while index 5 falls back to the phoneme's own word position.
    if (m_bTextPlaced && lpPhonemes && p >= lpPhonemes && p < lpPhonemes + dwPhonemeCount) {
        const uint32_t index = static_cast<uint32_t>(p - lpPhonemes);
        auto at = std::lower_bound(m_textWords.begin(), m_textWords.end(), index,
                                   [](const std::pair<uint32_t, TextSpan>& w, uint32_t i) { return w.first < i; });
        if (at != m_textWords.end() && at->first == index)
            return at->second;
    }
    return {dwByteOffset + p->wWordPos, p->wWordLen};
}

unsigned long CSentence::GetWordDuration(const tagTTSPhoneme* p)
{
    // Only a word's first phoneme, one with the word flag that is not a silence, has a duration;
    // any other gives 0.
    if (!p || !(p->dwFlags & TTSNLP_PHO_EVENT_WORD) || IsSilence(*p))
        return 0;
    unsigned long duration = p->dwDuration;
    // Sums along lpNext until the next word starts or a silence comes. Example: durations 80, 60
    // and 70, then a word start, give 210.
    for (const tagTTSPhoneme* q = p->lpNext; q; q = q->lpNext) {
        if ((q->dwFlags & TTSNLP_PHO_EVENT_WORD) || IsSilence(*q))
            break;
        duration += q->dwDuration;
    }
    return duration;
}

// ---- read accessors

tagTTSPhoneme* CSentence::GetPhoneme(int i) const
{
    // No phonemes, a negative index or one too large gives null, and each accessor below turns
    // that into its own empty result.
    if (!lpPhonemes || i < 0 || static_cast<uint32_t>(i) >= dwPhonemeCount)
        return nullptr;
    return &lpPhonemes[i];
}

int CSentence::GetFirstPho(int& cur, tagTTSPhoneme*& p) const
{
    cur = 0;
    return GetNextPho(cur, p);
}

int CSentence::GetNextPho(int& cur, tagTTSPhoneme*& p) const
{
    // A cursor of -1 means the walk has ended, and it stays ended until GetFirstPho resets it to
    // 0.
    if (cur == -1)
        return 0;
    tagTTSPhoneme* phoneme = GetPhoneme(cur);
    if (!phoneme) {
        cur = -1;
        p = nullptr;
        return 0;
    }
    p = phoneme;
    ++cur;
    return 1;
}

const char* CSentence::GetPhoName(int i) const
{
    const tagTTSPhoneme* p = GetPhoneme(i);
    return p ? p->lpName : nullptr;
}

unsigned long CSentence::GetPhoDuration(int i) const
{
    const tagTTSPhoneme* p = GetPhoneme(i);
    return p ? p->dwDuration : 0;
}

unsigned long CSentence::GetPhoOffset(int i) const
{
    const tagTTSPhoneme* p = GetPhoneme(i);
    return p ? p->dwOffset : 0;
}

unsigned long CSentence::GetNumPitch(int i) const
{
    const tagTTSPhoneme* p = GetPhoneme(i);
    return p ? p->dwPitchCount : 0;
}

int CSentence::GetPhoEvent(int i, unsigned long& flags) const
{
    const tagTTSPhoneme* p = GetPhoneme(i);
    if (!p)
        return 0;
    flags = p->dwFlags;
    // flags is written whenever the phoneme exists; the result only tells whether any flag is set.
    return flags != 0;
}

int CSentence::GetFirstPitch(int i, int& cur, tagTTSPitch*& p) const
{
    if (!GetPhoneme(i)) {
        cur = -1;
        return 0;
    }
    cur = 0;
    return GetNextPitch(i, cur, p);
}

int CSentence::GetNextPitch(int i, int& cur, tagTTSPitch*& p) const
{
    const tagTTSPhoneme* phoneme = GetPhoneme(i);
    if (!phoneme) {
        p = nullptr;
        return 0;
    }
    // A walk that has already ended returns 0 and leaves p as it was.
    if (cur == -1)
        return 0;
    if (phoneme->lpPitch && cur >= 0 && static_cast<uint32_t>(cur) < phoneme->dwPitchCount) {
        p = &phoneme->lpPitch[cur];
        ++cur;
        return 1;
    }
    p = nullptr;
    cur = -1;
    return 0;
}

int CSentence::GetWord(int i, unsigned long& pos, unsigned long& len) const
{
    const tagTTSPhoneme* p = GetPhoneme(i);
    if (!p || !(p->dwFlags & TTSNLP_PHO_EVENT_WORD))
        return 0;
    // The raw word position, without the dwByteOffset that GetTextWord adds.
    pos = p->wWordPos;
    len = p->wWordLen;
    return 1;
}
