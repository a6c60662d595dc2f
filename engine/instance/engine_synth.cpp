// The production loop: the read step that makes sentences and reads their
// samples, the synthesis step that feeds the destination, pull reading,
// and the turning of queued texts into sentences.

#include <chrono>
#include <cstdio>
#include <cstring>

#include "instance/engine.h"
#include "instance/engine_threads.h"
#include "output/out_file.h"
#include "voice/nlp_abstract.h"
#include "voice/speech_font.h"
#include "catalogue/speech_font_info.h"
#include "text/text.h"
#include "text/text_tag.h"
#include "logging/zelfunctionlog.h"

namespace {

// Holds the engine's codec for a scope.
class CodecHold {
public:
    explicit CodecHold(CEngine& engine) : m_engine(engine), m_type(engine.HoldCodec()) {}
    ~CodecHold() { m_engine.ReleaseCodec(); }
    CodecHold(const CodecHold&) = delete;
    CodecHold& operator=(const CodecHold&) = delete;
    const CodecType& Type() const { return m_type; }

private:
    CEngine& m_engine;
    CodecType m_type;
};

}  // namespace

// ---- The read step

int CEngine::SubReadEx(void* buffer, unsigned int count, unsigned long* got, tagTTSPhoneme** phoneme,
                       tagTTSSentence** sentence)
{
    CFunctionLog scope(m_lpLog, 2, "ReadEx");
    try {
        m_dwReadBytes = 0;
        m_lpStepSentence = nullptr;
        if (!buffer || !got || count == 0) {
            m_lpLog->Error(1, "ReadEx:Arguments %p %p %u", buffer, static_cast<void*>(got), count);
            return E_ZELTTS_INVALIDARG;
        }
        tagTTSPhoneme* ignoredPhoneme = nullptr;
        tagTTSSentence* ignoredSentence = nullptr;
        if (!phoneme)
            phoneme = &ignoredPhoneme;
        if (!sentence)
            sentence = &ignoredSentence;
        *phoneme = nullptr;
        const bool outputOn = m_bOutputOn;
        *sentence = nullptr;
        *got = 0;
        unsigned long delivered = 0;

        // A reset emptied the queue: what was held back belongs to nothing.
        if (!m_heldEvents.IsEmpty() && m_sentences.GetCount() == 0)
            m_heldEvents.Clear();
        // A step that only held an event back goes on at once: each step
        // hands out samples, an event or the end.
        for (;;) {
            bool held = false;
            // An event whose samples are all read comes before more samples.
            if (TakeHeldEvent(phoneme, sentence, false))
                return 0;
            const unsigned int n = m_heldEvents.Limit(count > m_bufSize ? m_bufSize : count);

            CSentence* cur = m_sentences.GetCurrent();
            bool makeNext = true;
            if (cur && cur->m_lpVoice && cur->m_lpVoice->IsProducing()) {
                makeNext = false;
                unsigned long k = n;
                int rc = cur->m_lpVoice->Read(m_samples, n, k, phoneme);
                if (rc == W_ZELTTS_NOMOREDATA && !*phoneme) {
                    makeNext = true;
                } else {
                    if (*phoneme)
                        ParsePhoneme(*phoneme);
                    if (rc != 0 && rc != W_ZELTTS_NOMOREDATA) {
                        if (k != 0 || !*phoneme) {
                            m_lpLog->Error(1, "Read:%d", rc);
                            return rc;
                        }
                        m_lpLog->Print(5, "after speechfont read fire : %s",
                                       (*phoneme)->lpName ? (*phoneme)->lpName : "");
                        if (!PassOrHold(cur, phoneme, nullptr))
                            return 0;
                        held = true;
                        continue;
                    }
                    if (k > 0) {
                        // Settings may replace the codec meanwhile.
                        CZelLockGuard hold(m_codecLock);
                        if (!m_lpCodec || m_lpCodec->Process(m_samples, static_cast<unsigned>(k)) != 0) {
                            m_lpLog->Error(1, "Read:Codec %lu", k);
                            return E_ZELTTS_FAILED;
                        }
                        m_dwReadBytes = m_lpCodec->GetOutputBytes();
                        std::memcpy(buffer, m_lpCodec->GetOutputBuffer(), m_dwReadBytes);
                        delivered = k;
                    }
                    m_heldEvents.Advance(k);
                    if (*phoneme)
                        held = PassOrHold(cur, phoneme, nullptr);
                    else if (k > 0 && m_heldEvents.IsPhonemeDue())
                        TakeHeldEvent(phoneme, sentence, false);  // it begins where these samples end
                    if (rc == W_ZELTTS_NOMOREDATA) {
                        if (CSentence* current = m_sentences.GetCurrent())
                            current->FinishSynthesis();
                        m_bOutputOn = true;
                    }
                }
            }
            if (makeNext) {
                if (cur) {
                    m_lpLog->Print(19, "End processing %u-->%u", cur->m_dwSerial, cur->GetState());
                    cur->FinishSynthesis();
                }
                if (!PhonetizeOneSentenceEx()) {
                    // What is still held back comes at the texts' end at the
                    // latest: nothing of a text is lost.
                    if (TakeHeldEvent(phoneme, sentence, true))
                        return 0;
                    *got = 0;
                    m_lpLog->Print(10, "Nothing More");
                    m_bOutputOn = true;
                    return W_ZELTTS_NOMOREDATA;
                }
                CSentence* s = m_sentences.GetCurrent();
                s->AddState(SENTENCE_SYNTHESIZING);
                if (s->m_lpVoice)
                    s->m_lpVoice->Write(s);
                // The samples the voice carried over from sentences before come
                // first: this sentence is heard, and its events are due, after
                // them.
                m_dwEventDelay = s->m_lpVoice ? s->m_lpVoice->GetCarried() : 0;
                held = PassOrHold(s, nullptr, sentence);
            }
            if (delivered > 0 || *phoneme || *sentence || !held)
                break;
        }
        m_lpLog->Print(5, "Normal Exit");
        *got = outputOn ? delivered : 0;
        if (!outputOn)
            m_dwReadBytes = 0;
        return 0;
    } catch (...) {
        m_lpLog->Exception(1, "ReadEx");
        return E_ZELTTS_FAILED;
    }
}

bool CEngine::PassOrHold(CSentence* s, tagTTSPhoneme** phoneme, tagTTSSentence** sentence)
{
    tagTTSPhoneme* p = phoneme ? *phoneme : nullptr;
    if (m_dwEventDelay == 0 && m_heldEvents.IsEmpty()) {
        if (sentence)
            *sentence = s;
        m_lpStepSentence = s;
        return false;
    }
    m_heldEvents.Hold(s, p, m_dwEventDelay);
    if (phoneme)
        *phoneme = nullptr;
    return true;
}

bool CEngine::TakeHeldEvent(tagTTSPhoneme** phoneme, tagTTSSentence** sentence, bool whenever)
{
    CHeldEvents::Event event{};
    if (!m_heldEvents.Take(event, whenever))
        return false;
    if (event.phoneme)
        *phoneme = event.phoneme;
    else
        *sentence = event.sentence;
    m_lpStepSentence = event.sentence;
    return true;
}

int CEngine::ReadEx(void* buffer, unsigned int count, unsigned long* got, tagTTSPhoneme** phoneme,
                    tagTTSSentence** sentence)
{
    uint32_t bytes = 0;
    return PullStep(buffer, count, got, phoneme, sentence, bytes);
}

int CEngine::PullStep(void* buffer, unsigned int count, unsigned long* got, tagTTSPhoneme** phoneme,
                      tagTTSSentence** sentence, uint32_t& bytes, const CodecType* held)
{
    tagTTSSentence* made = nullptr;
    if (sentence)
        *sentence = nullptr;
    CTurnFromOutside turn(*this);
    if (IsPullRefused())
        return E_ZELTTS_BUSY;
    if (held) {
        // Only the engine thread's outputs replace a held codec, and not
        // while this turn lasts.
        CZelLockGuard hold(m_codecLock);
        if (m_lpCodec && m_lpCodec->GetType() != *held) {
            m_lpLog->Error(1, "Pull reading refused: an output has taken the codec");
            return E_ZELTTS_BUSY;
        }
    }
    int rc = SubReadEx(buffer, count, got, phoneme, &made);
    if (sentence)
        *sentence = made;
    if (made) {
        CSentence* s = static_cast<CSentence*>(made);
        m_sentences.SetPlaying(s);
        SetMainVoice(s->m_lpVoice);
    }
    if (rc == W_ZELTTS_NOMOREDATA) {
        // The last byte of the texts comes with the read that tells their end.
        FinishCodec(buffer);
        m_sentences.RemoveAll();
    }
    bytes = m_dwReadBytes;
    return rc;
}

int CEngine::Read(void* buffer, unsigned int count, unsigned long* got)
{
    CFunctionLog scope(m_lpLog, 2, "Read");
    if (!buffer || !got || count == 0) {
        m_lpLog->Error(1, "Read:Argument %u", count);
        return E_ZELTTS_INVALIDARG;
    }
    *got = 0;
    // The caller made room for count samples of the codec it began with.
    CodecHold codecHold(*this);
    // Each step's bytes follow those of the step before: counted as bytes,
    // not as samples, since a codec may hold a sample back for the next
    // step (an odd sample of ADPCM, whose byte then spans two steps).
    size_t offset = 0;
    while (count > 0) {
        const unsigned int n = count > m_bufSize ? m_bufSize : count;
        unsigned long k = 0;
        tagTTSPhoneme* phoneme = nullptr;
        tagTTSSentence* sentence = nullptr;
        uint32_t bytes = 0;
        int rc = PullStep(static_cast<char*>(buffer) + offset, n, &k, &phoneme, &sentence, bytes, &codecHold.Type());
        *got += k;
        offset += bytes;
        count -= static_cast<unsigned int>(k);
        if (rc != 0)
            return rc;
    }
    return 0;
}

bool CEngine::IsPullRefused()
{
    // Pull reading and the engine thread would share queues and voices,
    // and the codec from the moment an output has been set up (the
    // output's start and end are the engine thread's turns).
    CInstanceThread* thread = EngineThread();
    if (!thread)
        return false;
    if (m_requests.empty() && !m_bOutputHoldsCodec && thread->GetMsgCount() == 0)
        return false;
    m_lpLog->Error(1, "Pull reading refused: the instance is speaking (%u)", GetState());
    return true;
}

int CEngine::Insert(const char* text, unsigned long flags)
{
    CFunctionLog scope(m_lpLog, 2, "InsertText");
    if (!text) {
        m_lpLog->Error(1, "Insert:No text");
        return E_ZELTTS_INVALIDARG;
    }
    CTurnFromOutside turn(*this);
    if (IsPullRefused())
        return E_ZELTTS_BUSY;
    m_lpLog->Print(2, "Insert Text %lu", flags);
    CText* t = CreateText(text, flags);
    if (!t) {
        m_lpLog->Error(1, "Insert:Creating Text container");
        return E_ZELTTS_INVALIDARG;
    }
    t->m_wChunkFlags = CText::CHUNK_WHOLE;
    if (!m_texts.AddTail(t)) {
        m_lpLog->Error(1, "Insert:Add to queue");
        delete t;
        return -1;
    }
    return 0;
}

CText* CEngine::CreateText(const char* text, unsigned long flags)
{
    if (!text)
        return nullptr;
    // The main voice's settings as they are now: a setter on another
    // thread writes them under the voice's settings lock (a pull text is
    // inserted without the instance mutex).
    uint32_t mode = static_cast<uint32_t>(flags & ZELTTS_READ_MASK);
    uint32_t leading = 0;
    uint32_t trailing = 0;
    bool voiced = false;
    if (CSpeechFont* main = GetMainVoice()) {
        if (mode == 0)
            mode = main->GetReadingMode();
        leading = main->GetLeadingSilence();
        trailing = main->GetTrailingSilence();
        voiced = true;
    }
    CText* t = new CText(-1);
    if (!t->CreateText(text, flags, m_lpLog)) {
        // A file name is worth logging; the text itself may be long.
        if (flags & ZELTTS_TXT_FILE)
            m_lpLog->Error(2, "CreateText: text file %s not read (missing, empty, unreadable or not a regular file) %lu",
                           text, flags);
        else
            m_lpLog->Error(2, "CreateText %.64s %lu", text, flags);
        delete t;
        return nullptr;
    }
    if (mode == ZELTTS_READ_WORD)
        t->m_dwReadingMode = TTSNLP_TEXT_WORD;
    else if (mode == ZELTTS_READ_LETTER)
        t->m_dwReadingMode = TTSNLP_TEXT_LETTER;
    else
        t->m_dwReadingMode = 0;
    if (voiced) {
        t->m_dwLeadingSilence = leading;
        t->m_dwTrailingSilence = trailing;
    }
    return t;
}

// ---- From texts to sentences

bool CEngine::PreprocessText()
{
    CSpeechFont* main = GetMainVoice();
    return m_texts.PreProcessText(&m_prepros, main ? main->GetInfo() : nullptr, m_lpCatalogue);
}

void CEngine::ChooseVoice(CText* t)
{
    if (t->m_wChunkFlags & CText::CHUNK_FIRST)
        BeginText();
    CSpeechFont* main = GetMainVoice();
    if (t->m_dwSpeed == CText::kNotSet && main) {
        const uint32_t speed = m_dwTextSpeed ? m_dwTextSpeed : m_dwSpeed.load();
        if (speed == 0) {
            t->m_dwSpeed = main->TakeModuleOptions().dwSpeed;
        } else {
            t->m_dwSpeed = speed == 0xFFFFFFFFu ? 100 : speed;
        }
    }
    t->Dump(m_lpLog);

    CSpeechFont* voice = GetSpeechFont(t->m_lpInfo);
    if (!voice) {
        t->m_lpVoice = main;
        t->m_lpInfo = main ? main->GetInfo() : nullptr;
        return;
    }
    t->m_lpVoice = voice;
    if (t->m_dwSpeed != 0)
        voice->UseSpeed(t->m_dwSpeed);
}

bool CEngine::PhonetizeOneSentenceEx()
{
    CFunctionLog scope(m_lpLog, 10, "PhonetizeOneSentence");
    // Each round either makes a sentence or finishes a chunk, so the loop
    // ends with the queue.
    for (;;) {
        CText* t = m_texts.GetProcessedText();
        if (!t) {
            if (!PreprocessText())
                return false;
            t = m_texts.GetProcessedText();
            if (!t)
                return false;
        }

        if (t->m_dwState == CText::STATE_PREPROCESSED) {
            ChooseVoice(t);
            CNlpAbstract* nlp = t->m_lpVoice ? t->m_lpVoice->GetNlp() : nullptr;
            int rc = nlp ? nlp->InsertText(t) : E_ZELTTS_FAILED;
            if (rc != 0) {
                // The chunk is given up (its completion fires as it leaves
                // the queue); later chunks and texts are still spoken.
                m_lpLog->Error(1, "InsertText %d: chunk %u dropped", rc, t->m_dwSerial);
                m_nNlpError = rc;
                t->m_dwState = CText::STATE_FINISHED;
                continue;
            }
            t->m_dwState = CText::STATE_INSERTED;
        }

        if (t->m_dwState != CText::STATE_INSERTED)
            return false;

        // The completion stays with the engine while the module works: a
        // chunk that ends without a last sentence must not wake its caller
        // before the sentences queued before have been output.
        CZelCompletionPtr done = std::move(t->m_lpSignal);
        t->m_lpSignal.reset();
        CSentence* s = nullptr;
        CNlpAbstract* nlp = t->m_lpVoice ? t->m_lpVoice->GetNlp() : nullptr;
        int rc = nlp ? nlp->Process(&s) : E_ZELTTS_FAILED;
        if (rc >= 0 && s) {
            m_lpLog->Print(10, "Phonetizer : new sentence(1) %p", static_cast<void*>(s));
            s->m_lpVoice = t->m_lpVoice;
            if (rc == W_ZELTTS_NOMOREDATA) {
                t->m_dwState = CText::STATE_FINISHED;
                if (done && !s->m_lpSignal)
                    s->m_lpSignal = std::move(done);
            } else {
                t->m_lpSignal = std::move(done);
            }
            m_sentences.AddTail(s);
            if (done)
                done->Complete(0);
            return true;
        }
        // The chunk has ended without a further sentence (or failed, or was
        // forgotten by a reset of the binding): go on with the next one.
        m_lpLog->Error(10, "Error2 %d", rc);
        m_nNlpError = rc;
        t->m_dwState = CText::STATE_FINISHED;
        // In an output, the text is done when the output has played out,
        // and the request's end completes it then; in pull reading now.
        if (done && m_requests.empty())
            done->Complete(0);
    }
}

void CEngine::ParsePhoneme(tagTTSPhoneme* phoneme)
{
    if (!phoneme)
        return;
    // Within the text only: the next one starts at the instance's speed.
    // -1 is normal speed again.
    if (const int32_t rate = TTS_SpokenRate(phoneme->nRate))
        m_dwTextSpeed = static_cast<uint32_t>(rate) * 100u / TTS_RATE_NORMAL;
    for (const CTextTag& tag : CTextTag::Of(phoneme)) {
        int64_t number = 0;
        if (tag.IsValued("vol")) {
            // Within the text only, as rates; modulo 65536, and a negative
            // or missing number changes nothing.
            if (!tag.Number(number) || number < 0)
                continue;
            m_bTagVolume = true;
            CZelLockGuard hold(m_codecLock);
            if (m_lpCodec)
                m_lpCodec->SetVolume(static_cast<unsigned long>(number & 0xFFFF) * 100 / 65535);
        } else if (tag.IsValued("out")) {
            if (tag.Number(number))
                m_bOutputOn = number != 0;
        } else if (tag.Name().Find("rst") >= 0) {
            m_bOutputOn = true;
        }
    }
}

// ---- The synthesis step (engine thread)

void CEngine::QueueSynthesis()
{
    // One at a time: a queued step does what a second one would.
    if (m_bSynthQueued)
        return;
    CInstanceThread* thread = EngineThread();
    m_bSynthQueued = thread && thread->PostMsg(ENGMSG_SYNTHESIZE, 0, 0);
}

bool CEngine::IsOtherWorkWaiting() const
{
    // No step of the engine's own is queued while one runs: any message is
    // a reset, a pause, a request, a quit or news of the destination.
    CInstanceThread* thread = EngineThread();
    return (thread && thread->GetMsgCount() > 0) || m_nTurnWanted.load(std::memory_order_relaxed) > 0;
}

int CEngine::OnSynthesize()
{
    CFunctionLog scope(m_lpLog, 13, "OnSynthesize");
    // A block of steps, each the samples of at most one phoneme with its
    // events, in the order single steps would make them: the samples and
    // every event's position are the same however the steps are grouped.
    const auto until = std::chrono::steady_clock::now() + m_synthesisBlock;
    while (SynthesisStep()) {
        if (IsOtherWorkWaiting() || std::chrono::steady_clock::now() >= until) {
            QueueSynthesis();
            break;
        }
    }
    return 0;
}

bool CEngine::SynthesisStep()
{
    // A step left over from an output that has ended.
    if (!m_lpDest || m_requests.empty())
        return false;
    // A pause stops the loop here; Resume starts it again.
    if (IsPauseWanted()) {
        m_bSynthPaused = true;
        return false;
    }
    const int free = m_lpDest->GetFree();
    if (free < 2) {
        m_lpLog->Print(20, "Dest not free...");
        m_lpLog->Print(10, "Requestfor free");
        m_lpDest->RequestFreeSpace(0x2000);
        return false;
    }
    const unsigned int n = free > 0x2000 ? m_bufSize : static_cast<unsigned int>(free / 2);
    unsigned char local[0x2000];
    unsigned long k = 0;
    tagTTSPhoneme* p = nullptr;
    tagTTSSentence* s = nullptr;
    int rc = SubReadEx(local, n, &k, &p, &s);
    if (rc == W_ZELTTS_NOMOREDATA) {
        const uint32_t padBits = FinishCodec(local);
        if (m_dwReadBytes > 0) {
            unsigned long accepted = 0;
            if (m_lpDest->Write(local, m_dwReadBytes, &accepted) != 0) {
                FailOutput();
                return false;
            }
            if (padBits && m_dwDestKind == DEST_FILE)
                static_cast<COutFile*>(m_lpDest)->SetPadBits(padBits);
        }
        m_lpLog->Print(12, "SetEof");
        m_bEofSent = true;
        // A file's final header and close: the END that follows tells
        // whether the file is whole.
        if (m_lpDest->SetEof() != 0 && m_dwDestKind == DEST_FILE) {
            m_lpLog->Error(1, "The file could not be completed");
            m_nOutputError = E_ZELTTS_FILEERROR;
        }
        // A card that is not playing has nothing left to play out and so
        // reports no stop: the output ends here.
        CInstanceThread* thread = EngineThread();
        if (m_dwDestKind == DEST_SOUNDCARD && m_lpDest->GetState() != OUT_PLAYING && thread)
            thread->PostMsg(ENGMSG_DESTSTOPPED, 0, 0);
        return false;
    }
    m_lpLog->Print(16, "ok data %lu", k);
    if (rc != 0) {
        m_lpLog->Error(1, "Error While processing %d", rc);
        OnReset();
        return false;
    }
    if (k > 0 && m_dwReadBytes > 0) {
        unsigned long accepted = 0;
        if (m_lpDest->Write(local, m_dwReadBytes, &accepted) != 0) {
            FailOutput();
            return false;
        }
    }
    AddDestEvents(static_cast<CSentence*>(s), p);
    return true;
}

void CEngine::FailOutput()
{
    // What was not stored is lost: the output ends, and END says why.
    const bool file = m_dwDestKind == DEST_FILE;
    m_lpLog->Error(1, file ? "The file cannot be written: the output ends" : "The sound card does not play: the output ends");
    OnReset(file ? E_ZELTTS_FILEERROR : E_ZELTTS_FAILED);
}

uint32_t CEngine::FinishCodec(void* buffer)
{
    CZelLockGuard hold(m_codecLock);
    m_dwReadBytes = 0;
    const int samples = m_lpCodec ? m_lpCodec->Finish() : 0;
    if (samples <= 0 || !buffer)
        return 0;
    m_dwReadBytes = m_lpCodec->GetOutputBytes();
    std::memcpy(buffer, m_lpCodec->GetOutputBuffer(), m_dwReadBytes);
    const auto sampleBits = static_cast<uint32_t>(m_lpCodec->GetOutputBits() * static_cast<float>(samples));
    return m_dwReadBytes * 8 - sampleBits;
}
