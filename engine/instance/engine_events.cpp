// What the output destination reports, and the user messages made of it
// for the application's callback on the event thread.
//
// Sentence lifetime: a queued sentence or phoneme event holds a reference
// on its sentence (taken on the engine thread when it is queued), released
// once the event was delivered or dropped; a sentence-data message takes a
// reference of its own from the event's before that is released, and lets
// it go after the callback (listsentence.h).

#include <climits>
#include <cstdlib>
#include <cstring>

#include "instance/engine.h"
#include "instance/engine_threads.h"
#include "platform/zelcompat.h"
#include "text/text_tag.h"
#include "logging/zelfunctionlog.h"

namespace {

// Value of a queued phoneme event: the phoneme lies in the sentence's
// array, which the reference keeps alive.
struct DestPhoneme {
    CSentence* sentence;
    tagTTSPhoneme* phoneme;
};

void ReleaseDestValue(int event, unsigned long value)
{
    if (!value)
        return;
    if (event == MSG_DEST_SENTENCE) {
        reinterpret_cast<CSentence*>(value)->Release();
    } else if (event == MSG_DEST_PHONEME) {
        DestPhoneme* record = reinterpret_cast<DestPhoneme*>(value);
        record->sentence->Release();
        delete record;
    }
}

ZELTTSMSGINFO* NewInfo(uint32_t offset, uint32_t length, uint32_t position, uint32_t duration)
{
    ZELTTSMSGINFO* info = new ZELTTSMSGINFO;
    info->dwOffset = offset;
    info->dwLength = length;
    info->dwPosition = position;
    info->dwDuration = duration;
    return info;
}

unsigned long AsParam(const void* p)
{
    return reinterpret_cast<unsigned long>(p);
}

// The mask bit a user message needs; 0 for START and END, always sent.
uint32_t MaskBitOf(unsigned long id)
{
    switch (id) {
    case ZELTTSMSG_WORD:
        return ZELTTS_MSGMASK_WORD;
    case ZELTTSMSG_SENTENCE:
        return ZELTTS_MSGMASK_SENTENCE;
    case ZELTTSMSG_PHONEME:
        return ZELTTS_MSGMASK_PHONEME;
    case ZELTTSMSG_MARKER:
        return ZELTTS_MSGMASK_MARKER;
    case ZELTTSMSG_TEXTBEGIN:
        return ZELTTS_MSGMASK_TEXTBEGIN;
    case ZELTTSMSG_TEXTEND:
        return ZELTTS_MSGMASK_TEXTEND;
    case ZELTTSMSG_SENTENCEDATA:
        return ZELTTS_MSGMASK_SENTENCEDATA;
    default:
        return 0;
    }
}

}  // namespace

void FreeUserMsgParam(unsigned long id, unsigned long lParam)
{
    if (!lParam)
        return;
    switch (id) {
    case ZELTTSMSG_WORD:
    case ZELTTSMSG_SENTENCE:
    case ZELTTSMSG_TEXTBEGIN:
        delete reinterpret_cast<ZELTTSMSGINFO*>(lParam);
        break;
    case ZELTTSMSG_PHONEME:
        CSentence::DeletePhoneme(reinterpret_cast<tagTTSPhoneme*>(lParam), 1);
        break;
    case ZELTTSMSG_SENTENCEDATA:
        reinterpret_cast<CSentence*>(lParam)->Release();
        break;
    default:
        break;
    }
}

ZelTtsError DestCbk(void* user, int event, unsigned long position, unsigned long param)
{
    if (!user)
        return 0;
    CEngine* engine = static_cast<CEngine*>(user);
    // Whatever happens, the event's value is released once: the
    // destination must not deliver it again.
    unsigned long value = param;
    if (event == MSG_DEST_PHONEME && param)
        value = AsParam(reinterpret_cast<DestPhoneme*>(param)->phoneme);
    try {
        engine->OnDestEvent(event, position, value);
    } catch (...) {
        engine->GetLog()->Exception(1, "OnDestEvent %d", event);
    }
    ReleaseDestValue(event, param);
    return 0;
}

void DestDiscard(void*, int event, unsigned long value)
{
    ReleaseDestValue(event, value);
}

void CEngine::AddDestEvents(CSentence* sentence, tagTTSPhoneme* phoneme)
{
    if (!m_lpDest || (!sentence && !phoneme))
        return;
    // The sentence the step's events belong to: an event held back until
    // its samples are heard may be of the sentence before the current one.
    CSentence* cur = m_lpStepSentence;
    if (!cur)
        return;
    if (sentence) {
        cur->AddRef();
        if (m_lpDest->AddMsg(MSG_DEST_SENTENCE, AsParam(cur)) != 0)
            cur->Release();
    }
    if (!phoneme)
        return;
    const uint32_t flags = phoneme->dwFlags;
    if (flags & TTSNLP_PHO_EVENT_TEXTBEGIN) {
        m_lpLog->Print(10, "MSG_DEST_TEXT %s", phoneme->lpName ? phoneme->lpName : "");
        m_lpDest->AddMsg(MSG_DEST_TEXT, AsParam(cur->m_lpText));
    }
    const uint32_t mask = m_dwMsgMask;
    if (m_lpCallback.load() && ((mask & flags) != 0 || (mask & ZELTTS_MSGMASK_PHONEME))) {
        m_lpLog->Print(2, "ADDMESSAGE %x pos : %u", flags, m_lpDest->GetWritten());
        DestPhoneme* record = new DestPhoneme{cur, phoneme};
        cur->AddRef();
        if (m_lpDest->AddMsg(MSG_DEST_PHONEME, AsParam(record)) != 0)
            ReleaseDestValue(MSG_DEST_PHONEME, AsParam(record));
    }
    if (flags & TTSNLP_PHO_EVENT_TEXTEND) {
        m_lpLog->Print(10, "MSG_DEST_TEXTEND %s", phoneme->lpName ? phoneme->lpName : "");
        m_lpDest->AddMsg(MSG_DEST_TEXTEND, AsParam(cur->m_lpText));
    }
}

int CEngine::OnDestEvent(int event, unsigned long position, unsigned long param)
{
    CFunctionLog scope(m_lpLog, 5, "OnDestEvent");
    const uint32_t at = static_cast<uint32_t>(position);
    const bool callback = m_lpCallback.load() != nullptr;
    const uint32_t mask = m_dwMsgMask;
    switch (event) {
    case OUTMSG_OPEN:
        // The destination opens and starts on the engine thread's turn.
        m_turnLock.AssertHeld();
        m_lpLog->Event(3, "OUTMSG_OPEN");
        m_dwOutputReport = OUTPUT_OPEN;
        break;
    case OUTMSG_START:
        m_turnLock.AssertHeld();
        m_lpLog->Event(3, "OUTMSG_START");
        ReportStart();
        break;
    case OUTMSG_STOP:
        m_lpLog->Event(3, "OUTMSG_STOP");
        // wParam tells a failed output (it stopped without playing out).
        if (!m_bResetting) {
            if (CInstanceThread* thread = EngineThread())
                thread->PostMsg(ENGMSG_DESTSTOPPED, param, 0);
        }
        break;
    case OUTMSG_CLOSE:
        // The engine closed it, and ends the output itself (EndOutput).
        m_lpLog->Event(3, "OUTMSG_CLOSE");
        break;
    case OUTMSG_FREESPACE:
        m_lpLog->Event(3, "OUTMSG_FREESPACE");
        if (CInstanceThread* thread = EngineThread())
            thread->PostMsg(ENGMSG_FREESPACE, 0, 0);
        break;
    case MSG_DEST_TEXT:
        m_lpLog->Event(3, "MSG_DEST_TEXT");
        StartBeforeEvents();
        if (param) {
            m_lpLog->Print(3, "m_lpCurText=%lu", param);
            if (callback && (mask & ZELTTS_MSGMASK_TEXTBEGIN)) {
                m_lpLog->Event(3, "TextBegin");
                SendUserMsg(ZELTTSMSG_TEXTBEGIN, 0, AsParam(NewInfo(0, 0, at, 0)));
            }
        }
        break;
    case MSG_DEST_SENTENCE: {
        CSentence* s = reinterpret_cast<CSentence*>(param);
        m_lpLog->Event(3, "MSG_DEST_SENTENCE, %p", static_cast<void*>(s));
        if (!s)
            break;
        StartBeforeEvents();
        m_lpLog->Print(19, "SetPlaying %u", s->m_dwSerial);
        m_sentences.SetPlaying(s);
        SetMainVoice(s->m_lpVoice);
        m_lpLog->Event(1, "Sentence at %u (%d in queue)", at, m_sentences.GetCount());
        if (callback && (mask & ZELTTS_MSGMASK_SENTENCEDATA)) {
            // Hand-over: the message's reference comes before the
            // event's is released.
            s->AddRef();
            SendUserMsg(ZELTTSMSG_SENTENCEDATA, 0, AsParam(s));
        }
        if (callback && (mask & ZELTTS_MSGMASK_SENTENCE)) {
            m_lpLog->Event(3, "playing sent %u ", s->m_dwSerial);
            const CSentence::TextSpan place = s->GetTextPlace();
            SendUserMsg(ZELTTSMSG_SENTENCE, 0, AsParam(NewInfo(place.offset, place.length, at, s->dwDuration)));
        }
        break;
    }
    case MSG_DEST_PHONEME: {
        m_lpLog->Event(3, "MSG_DEST_PHONEME");
        tagTTSPhoneme* p = reinterpret_cast<tagTTSPhoneme*>(param);
        if (!p || p->dwSize != sizeof(tagTTSPhoneme) || m_bResetting || !callback)
            break;
        StartBeforeEvents();
        const uint32_t flags = p->dwFlags;
        if (mask & flags & ZELTTS_MSGMASK_MARKER) {
            for (const CTextTag& tag : CTextTag::Of(p)) {
                if (!tag.IsValued("mrk"))
                    continue;
                // 0 when no number follows; held to what a long holds.
                int64_t number = 0;
                tag.Number(number);
                const long marker =
                    number > LONG_MAX ? LONG_MAX : number < LONG_MIN ? LONG_MIN : static_cast<long>(number);
                m_lpLog->Event(3, "Mrk %ld %u", marker, at);
                SendUserMsg(ZELTTSMSG_MARKER, 0, static_cast<unsigned long>(marker));
            }
        }
        if (flags & mask & ZELTTS_MSGMASK_WORD) {
            m_lpLog->Event(1, "Word %u", at);
            CSentence::TextSpan word{p->wWordPos, p->wWordLen};
            // Not on the deleting thread: the playing sentence is held
            // while it is read.
            if (CSentence* playing = m_sentences.AcquirePlaying()) {
                word = playing->GetTextWord(p);
                playing->Release();
            }
            SendUserMsg(ZELTTSMSG_WORD, 0,
                        AsParam(NewInfo(word.offset, word.length, at,
                                        static_cast<uint32_t>(CSentence::GetWordDuration(p)))));
        }
        if (mask & ZELTTS_MSGMASK_PHONEME) {
            tagTTSPhoneme* copy = CSentence::AllocPhoneme(1);
            if (copy && CSentence::CopyPhoneme(copy, p, 1)) {
                copy->lpNext = nullptr;
                copy->lpPrev = nullptr;
                SendUserMsg(ZELTTSMSG_PHONEME, 0, AsParam(copy));
            } else if (copy) {
                CSentence::DeletePhoneme(copy, 1);
            }
        }
        break;
    }
    case MSG_DEST_TEXTEND:
        m_lpLog->Event(3, "MSG_DEST_TEXTEND");
        StartBeforeEvents();
        if (callback && (mask & ZELTTS_MSGMASK_TEXTEND))
            SendUserMsg(ZELTTSMSG_TEXTEND, 0, 0);
        break;
    default:
        break;
    }
    return 0;
}

void CEngine::StartBeforeEvents()
{
    // A file delivers the events of its first position on the engine
    // thread, also when its first bytes could not be stored and it did
    // not start: the application hears of the output first. On the card
    // the start comes before any event is due.
    if (!m_turnLock.IsHeld())
        return;
    m_turnLock.AssertHeld();
    if (m_dwOutputReport == OUTPUT_OPEN)
        ReportStart();
}

void CEngine::ReportStart()
{
    if (m_dwOutputReport == OUTPUT_STARTED) {
        m_lpLog->Print(3, "OUTMSG_START again in the same output: not reported");
        return;
    }
    m_dwOutputReport = OUTPUT_STARTED;
    SendUserMsg(ZELTTSMSG_START, 0, 0);
}

int CEngine::SendUserMsg(unsigned long id, unsigned long wParam, unsigned long lParam)
{
    // Dropped messages are freed by the event thread's discard hook.
    if (CInstanceThread* thread = m_lpThreadEvent.load())
        thread->PostMsg(id, wParam, lParam);
    else
        FreeUserMsgParam(id, lParam);
    return 0;
}

int CEngine::OnSendUserMsg(unsigned long id, unsigned long wParam, unsigned long lParam)
{
    (void)wParam;
    if (id < ZELTTSMSG_START || id > ZELTTSMSG_SENTENCEDATA)
        return 0;
    // The values as they are now: a change made meanwhile waits until this
    // call has returned, and the mask holds for messages queued before it.
    void* callback = nullptr;
    unsigned long instance = 0;
    bool call = false;
    {
        CZelLockGuard held(m_callbackGate.Lock());
        const uint32_t bit = MaskBitOf(id);
        // While the instance closes only its END (and a START before it)
        // is still worth the wait.
        if (bit == 0 || ((m_dwMsgMask & bit) != 0 && !m_bClosing))
            callback = m_lpCallback;
        instance = m_dwCbInstance;
        call = callback && m_dwCallbackType == ZELTTS_CB_FUNCTION;
        if (call)
            m_callbackGate.Enter();
    }
    if (callback)
        m_lpLog->Event(15, "Send to user %lu %lu %lu", id, instance, lParam);
    if (call) {
        try {
            reinterpret_cast<ZelTtsCallback>(callback)(reinterpret_cast<void*>(instance), id,
                                                       reinterpret_cast<void*>(instance), lParam);
        } catch (...) {
            m_lpLog->Exception(1, "SendMessage");
        }
        m_callbackGate.Leave();
    }
    // Also after a callback that failed: the record is the engine's.
    FreeUserMsgParam(id, lParam);
    return 0;
}
