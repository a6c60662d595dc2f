/*
 * Keeps the queue of texts and chunks to speak, each given a serial by AddTail. PreProcessText
 * takes the next untouched text and runs each preprocessor, then m_pieces, over its chunks, which
 * may be replaced and multiplied in place. It then picks each chunk's voice and makes its module
 * form. GetProcessedText serves the head once it is ready, dropping finished texts. GetNext walks
 * the list through m_posCurrent and deletes each node it leaves.
 */
#include "text/text_list.h"

#include "catalogue/enumerator.h"
#include "catalogue/field_text.h"
#include "catalogue/speech_font_info.h"
#include "text/text.h"
#include "text/text_prepro.h"

namespace {

// The rate of the current voice outweighs every weight a tag can give, so
// a switch stays within voices of the same rate.
constexpr uint32_t kRateWeight = 1000000;

}  // namespace

CListText::CListText() : m_posCurrent(nullptr), m_dwCounter(0), m_lpLog(new CLogQVTDyn())
{
}

CListText::~CListText()
{
    RemoveAll();
    m_lpLog->Print(10, "~CListText");
}

void CListText::AttachLog(CLogQVTDyn* master)
{
    if (!master)
        return;
    // A null master keeps the current log.
    m_lpLog.reset(new CLogQVTDyn(*master));
    m_lpLog->SetUserData("CListText");
}

bool CListText::AddTail(CText* t)
{
    if (!t)
        return false;
    // Serials count up from 0 and restart after RemoveAll.
    t->m_dwSerial = m_dwCounter++;
    return CZelListPointer::AddTail(t) != 0;
}

void CListText::DeleteAt(list_item* position)
{
    // The next GetNext then starts from the head instead of a freed node.
    if (position == m_posCurrent)
        m_posCurrent = nullptr;
    CText* t = static_cast<CText*>(CZelListPointer::RemoveAt(position));
    delete t;
}

void CListText::RemoveAll()
{
    while (list_item* head = GetHeadPosition()) {
        CText* t = static_cast<CText*>(GetAt(head));
        if (t && t->m_lpSignal) {
            m_lpLog->Event(2, "CListText::RemoveAll Signal Text");
            t->Complete(0);
        }
        DeleteAt(head);
    }
    m_posCurrent = nullptr;
    m_dwCounter = 0;
}

bool CListText::PreProcessText(CZelListPointer* prepros, CSpeechFontInfo* voice, CEnumerator* catalogue)
{
    list_item* first = GetHeadPosition();
    for (; first; first = first->next) {
        const CText* t = static_cast<const CText*>(first->data);
        // The next untouched text begins at a chunk marked first and still new.
        if ((t->m_wChunkFlags & CText::CHUNK_FIRST) && t->m_dwState == CText::STATE_NEW)
            break;
    }
    if (!first)
        return false;

    if (prepros) {
        for (list_item* p = prepros->GetHeadPosition(); p; p = p->next) {
            if (p->data)
                RunPrepro(static_cast<CTextPrepro*>(p->data), first);
        }
    }
    RunPrepro(&m_pieces, first);
    ChooseVoices(first, voice, catalogue);
    return true;
}

void CListText::RunPrepro(CTextPrepro* prepro, list_item* first)
{
    // The first chunk's node stays in place: a replacement goes into it.
    list_item* position = first;
    while (position) {
        CText* chunk = static_cast<CText*>(position->data);
        // This is read before Process because the chunk may be deleted; the walk stops after the
        // pieces of the text's last chunk.
        bool last = (chunk->m_wChunkFlags & CText::CHUNK_LAST) != 0;
        CText* result = prepro->Process(chunk);
        if (result && result != chunk) {
            SetAt(position, result);
            // The chunks took what they need, the completion included.
            delete chunk;
        }
        list_item* previous = position;
        // The walk resumes after the last inserted chunk, so new chunks are not passed to the same
        // preprocessor again.
        while (CText* more = prepro->Process(nullptr))
            previous = InsertAfter(previous, more);
        if (last)
            break;
        position = previous->next;
    }
}

void CListText::ChooseVoices(list_item* first, CSpeechFontInfo* voice, CEnumerator* catalogue)
{
    for (list_item* position = first; position; position = position->next) {
        CText* chunk = static_cast<CText*>(position->data);
        // A chunk that asks for nothing keeps the voice chosen before it.
        if (CText::TestVceRank(chunk->m_rank)) {
            if (voice) {
                chunk->m_info.dwSamplingRate = voice->GetRecord().dwSamplingRate;
                // The current voice's rate outweighs any tag, so a switch keeps the sampling rate.
                chunk->m_rank.nRateWeight = kRateWeight;
                // A request that names no voice slightly prefers the
                // current one.
                if (chunk->m_rank.nNameWeight == 0) {
                    chunk->m_rank.nNameWeight = 1;
                    zelCopyField(chunk->m_info.szName, voice->m_strFontName.c_str());
                }
            }
            CSpeechFontInfo* found = catalogue ? catalogue->FindSpeechFont(&chunk->m_info, &chunk->m_rank) : nullptr;
            // The found voice also serves the following chunks until another is found.
            if (found)
                voice = found;
        }
        chunk->m_lpInfo = voice;
        // The text was checked when it was made: only memory, or a locale
        // changed since, can fail here, and then nothing of the chunk is
        // spoken rather than a part of it.
        if (!chunk->FinalConvert())
            m_lpLog->Error(1, "PreProcessText: chunk %u not converted whole (no memory, or the LC_CTYPE locale "
                              "changed since the text was taken); nothing of it is spoken", chunk->m_dwSerial);
        // A chunk that failed to convert still moves on, with an empty form.
        chunk->m_dwState = CText::STATE_PREPROCESSED;
        if (chunk->m_wChunkFlags & CText::CHUNK_LAST)
            break;
    }
}

CText* CListText::GetProcessedText()
{
    while (list_item* head = GetHeadPosition()) {
        CText* t = static_cast<CText*>(head->data);
        // Only the head is examined, so a new text there stops the walk even if later ones are
        // ready.
        if (t->m_dwState == CText::STATE_FINISHED) {
            t->Complete(0);
            DeleteAt(head);
            continue;
        }
        if (t->m_dwState == CText::STATE_PREPROCESSED || t->m_dwState == CText::STATE_INSERTED)
            return t;
        return nullptr;
    }
    return nullptr;
}

bool CListText::GetNext(CText*& t)
{
    if (IsEmpty()) {
        t = nullptr;
        m_posCurrent = nullptr;
        return false;
    }
    // The first call deletes nothing; each later call deletes the node it leaves.
    if (!m_posCurrent) {
        m_posCurrent = GetHeadPosition();
        t = static_cast<CText*>(m_posCurrent->data);
        return true;
    }
    list_item* left = m_posCurrent;
    m_posCurrent = left->next;
    DeleteAt(left);
    // Once m_posCurrent is null, the next call starts over at the head.
    t = m_posCurrent ? static_cast<CText*>(m_posCurrent->data) : nullptr;
    return t != nullptr;
}

bool CListText::GetCurrent(CText*& t)
{
    if (!m_posCurrent) {
        t = nullptr;
        return false;
    }
    t = static_cast<CText*>(m_posCurrent->data);
    return true;
}
