// CNlp: the sentence protocol of one text chunk (see nlp.h).

#include <memory>

#include "voice/nlp.h"
#include "text/sentence.h"
#include "text/text.h"
#include "logging/zelfunctionlog.h"
#include <zeltts/zeltts.h>

namespace {

unsigned long Silence(uint32_t chunkValue)
{
    return chunkValue == CText::kNotSet ? SENTENCE_KEEP_SILENCE : chunkValue;
}

}  // namespace

int CNlp::Process(CSentence** sentence)
{
    CFunctionLog scope(m_lpLog.get(), 5, "Process");
    if (!sentence)
        return E_ZELTTS_FAILED;
    *sentence = nullptr;
    try {
        if (!m_lpText || !m_hText) {
            m_lpLog->Print(4, "W_ZELTTS_NOMOREDATA (1)");
            m_bTextPending = false;
            return W_ZELTTS_NOMOREDATA;
        }
        if (m_lpText->m_dwEncoding != CText::ENCODING_ANSI) {
            m_lpLog->Error(2, "Process: chunk %u is not 8-bit (%u)", m_lpText->m_dwSerial,
                           m_lpText->m_dwEncoding);
            FinishChunk();
            m_nLastError = E_ZELTTS_FAILED;
            return E_ZELTTS_FAILED;
        }
        return ProcessChunk(sentence);
    } catch (...) {
        m_lpLog->Exception(1, "Process");
        // The chunk is given up rather than left current for ever.
        try {
            FinishChunk();
        } catch (...) {
        }
        m_nLastError = E_ZELTTS_FAILED;
        return E_ZELTTS_FAILED;
    }
}

int CNlp::ProcessChunk(CSentence** sentence)
{
    int failures = 0;
    int emptyRounds = 0;
    for (;;) {
        if (!m_bContinuing) {
            int e = m_lpfnExtractNextSentence(m_hNlp, m_hText, m_hToken);
            if (e == TTSNLP_EXTRACT_NONE) {
                FinishChunk();
                return W_ZELTTS_NOMOREDATA;
            }
            m_nLastError = e;
            if (e != TTSNLP_EXTRACT_MORE && e != TTSNLP_EXTRACT_LAST) {
                // Asking again would most likely fail again: the chunk ends
                // here, and the module's code stays readable.
                m_lpLog->Error(2, "TTSNLP_extractNextSentence %d", e);
                FinishChunk();
                m_nLastError = e;
                return W_ZELTTS_NOMOREDATA;
            }
        }

        tagTTSSentence* p = nullptr;
        int r = m_lpfnPhonetizeTextToken(m_hNlp, m_hToken, &p);
        if (r < 0) {
            // That sentence is lost; the next one may still be spoken.
            m_bContinuing = false;
            m_lpLog->Error(2, "TTSNLP_phonetizeTextToken %d", r);
            if (++failures >= kMaxFailures || m_nLastError == TTSNLP_EXTRACT_LAST) {
                FinishChunk();
                return W_ZELTTS_NOMOREDATA;
            }
            continue;
        }
        failures = 0;

        std::unique_ptr<CSentence> made(p ? MakeSentence(p) : nullptr);
        m_bContinuing = r == TTSNLP_PHONETIZE_CONTINUE;
        m_lpLog->Print(10, "Phonetic");
        if (made)
            m_lpLog->Print(10, "%s", made->GetSentence());
        if (p)
            m_lpfnDestroyLPSentence(m_hNlp, p);

        bool last = !m_bContinuing && m_nLastError == TTSNLP_EXTRACT_LAST;
        if (made && last) {
            made->m_lpSignal = std::move(m_lpText->m_lpSignal);
            FinishChunk();
            *sentence = made.release();
            return W_ZELTTS_NOMOREDATA;
        }
        if (made) {
            *sentence = made.release();
            return 0;
        }
        if (last) {
            FinishChunk();
            return W_ZELTTS_NOMOREDATA;
        }
        if (++emptyRounds >= kMaxEmptyRounds) {
            m_lpLog->Error(2, "Process: no sentence in %d rounds, chunk given up", emptyRounds);
            FinishChunk();
            return W_ZELTTS_NOMOREDATA;
        }
    }
}

CSentence* CNlp::MakeSentence(const tagTTSSentence* p)
{
    std::unique_ptr<CSentence> s(
        new CSentence(p, Silence(m_lpText->m_dwLeadingSilence), Silence(m_lpText->m_dwTrailingSilence)));
    // Nothing to speak, and no phoneme to mark: the record is dropped.
    if (s->dwPhonemeCount == 0 || !s->lpPhonemes) {
        m_lpLog->Print(4, "Process: sentence without phonemes dropped");
        return nullptr;
    }
    s->m_lpText = m_lpText;
    s->m_lpVoice = m_lpText->m_lpVoice;
    // Only the text's own first and last phonemes keep the text marks.
    if (!(m_lpText->m_wChunkFlags & CText::CHUNK_FIRST))
        s->lpPhonemes[0].dwFlags &= ~TTSNLP_PHO_EVENT_TEXTBEGIN;
    if (!(m_lpText->m_wChunkFlags & CText::CHUNK_LAST))
        s->lpPhonemes[s->dwPhonemeCount - 1].dwFlags &= ~TTSNLP_PHO_EVENT_TEXTEND;
    PlaceInText(*s);
    s->dwByteOffset += m_lpText->m_dwOffset;
    return s.release();
}

void CNlp::PlaceInText(CSentence& s) const
{
    // The module counts bytes of the chunk's 8-bit form; the application
    // its own text, which for 16-bit text is another count.
    const CText& chunk = *m_lpText;
    if (chunk.GetDataEncoding() != CText::ENCODING_UNICODE)
        return;  // the header's offsets are the application's
    const uint32_t base = chunk.m_dwOffset;
    auto span = [&](uint32_t offset, uint32_t length) {
        const uint32_t start = chunk.TextOffsetOf(offset, false);
        const uint32_t end = chunk.TextOffsetOf(offset + length, true);
        return CSentence::TextSpan{base + start, end > start ? end - start : 0};
    };
    std::vector<std::pair<uint32_t, CSentence::TextSpan>> words;
    for (uint32_t i = 0; i < s.dwPhonemeCount; ++i) {
        const tagTTSPhoneme& p = s.lpPhonemes[i];
        if (p.dwFlags & TTSNLP_PHO_EVENT_WORD)
            words.emplace_back(i, span(s.dwByteOffset + p.wWordPos, p.wWordLen));
    }
    s.SetTextPlace(span(s.dwByteOffset, s.dwByteLength), std::move(words));
}

void CNlp::FinishChunk()
{
    if (m_hText) {
        m_lpfnDestroyText(m_hNlp, m_hText);
        m_hText = nullptr;
    }
    if (m_lpText) {
        m_lpText->m_dwState = CText::STATE_FINISHED;
        // No sentence carries the completion: it is fired now, so the
        // waiting caller and the later chunks never depend on this one.
        if (m_lpText->Complete(0))
            m_lpLog->Event(2, "CNlp::Process Signal Text");
        m_lpText = nullptr;
    }
    m_bTextPending = false;
    m_bContinuing = false;
    m_nLastError = W_ZELTTS_NOMOREDATA;
    m_lpLog->Print(4, "W_ZELTTS_NOMOREDATA(2)");
}
