/*
 * Implements the sentence queue so that each operation gathers, under m_lock, the completions to
 * fire and the sentences to delete into a Leftovers, and Finish handles them once the lock is
 * released. Sentences leave m_list only through Unlink. Unlink queues an unreferenced sentence for
 * deletion and parks a referenced one in m_held, and SweepHeld later frees those whose count has
 * fallen back to 0. m_posRefresh is the node that Refresh measures from, and Unlink clears it when
 * that node goes.
 */
#include "text/listsentence.h"

CListSentence::CListSentence(int keep) : m_nKeep(keep), m_lpLog(new CLogQVTDyn()) {}

CListSentence::~CListSentence()
{
    // RemoveAll moves every listed sentence out and completes its signal first, so only the
    // sentences parked in m_held remain to be freed here.
    RemoveAll();
    std::lock_guard<std::mutex> guard(m_lock);
    m_lpLog->Print(10, "~CListSentence");
    while (!m_held.IsEmpty()) {
        CSentence* sentence = static_cast<CSentence*>(m_held.RemoveHead());
        // A count other than 0 is logged as an error, and the sentence is deleted all the same.
        if (sentence->GetRefs() != 0)
            m_lpLog->Error(1, "~CListSentence: sentence %u still referenced", sentence->m_dwSerial);
        delete sentence;
    }
}

void CListSentence::AttachLog(CLogQVTDyn* master)
{
    if (!master)
        return;
    // The copy is made outside the lock. After the swap the old log sits in log, and it is
    // destroyed after the guard, so with the lock already released.
    std::unique_ptr<CLogQVTDyn> log(new CLogQVTDyn(*master));
    log->SetUserData("CListSentence");
    std::lock_guard<std::mutex> guard(m_lock);
    m_lpLog.swap(log);
}

bool CListSentence::AddTail(CSentence* sentence)
{
    if (!sentence)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // Serials start at 0 and rise by one per sentence added; the destructor's error message names
    // a sentence by its serial.
    sentence->m_dwSerial = m_dwCounter;
    m_list.AddTail(sentence);
    ++m_dwCounter;
    return true;
}

CSentence* CListSentence::GetCurrent()
{
    Leftovers left;
    CSentence* result = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        CSentence* last = nullptr;
        for (list_item* position = m_list.GetHeadPosition(); position;) {
            // node is kept apart because GetNext has already moved position on, so unlinking node
            // does not break the walk.
            list_item* node = position;
            CSentence* sentence = static_cast<CSentence*>(m_list.GetNext(position));
            uint32_t state = sentence->GetState();
            if (state & SENTENCE_DONE) {
                Unlink(node, left);
                continue;
            }
            // Example: states synthesized, playing, new gives the third sentence. With no new or
            // synthesizing one it gives the second, the last one not done.
            if (state == 0 || (state & SENTENCE_SYNTHESIZING)) {
                result = sentence;
                break;
            }
            last = sentence;
        }
        if (!result)
            result = last;
        // Parked sentences are checked on every GetCurrent, so each is freed soon after its last
        // reference is released.
        SweepHeld(left);
    }
    Finish(left);
    return result;
}

CSentence* CListSentence::GetPlaying()
{
    return FindPlaying(false);
}

CSentence* CListSentence::AcquirePlaying()
{
    return FindPlaying(true);
}

int CListSentence::SetPlaying(CSentence* sentence)
{
    Leftovers left;
    int rc = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (sentence) {
            list_item* node = m_list.Find(sentence);
            // A late event for a sentence already done changes nothing.
            if (node && !sentence->IsDone()) {
                sentence->AddState(SENTENCE_PLAYING);
                // A sentence that starts playing means the one before it has been heard. That one
                // is marked done and its signal taken, but it stays linked until a sweep removes
                // it.
                list_item* before = node->prev;
                if (before) {
                    CSentence* previous = static_cast<CSentence*>(m_list.GetAt(before));
                    previous->SetDone();
                    TakeSignal(previous, "CListSentence::SetPlaying Signal Text (1)", left);
                }
            }
        } else {
            // With null, only the first sentence that is playing and not yet done is ended.
            for (list_item* position = m_list.GetHeadPosition(); position;) {
                CSentence* playing = static_cast<CSentence*>(m_list.GetNext(position));
                uint32_t state = playing->GetState();
                if ((state & SENTENCE_PLAYING) && !(state & SENTENCE_DONE)) {
                    playing->SetDone();
                    TakeSignal(playing, "CListSentence::SetPlaying Signal Text (2)", left);
                    rc = 1;
                    break;
                }
            }
        }
    }
    Finish(left);
    return rc;
}

void CListSentence::Purge()
{
    Leftovers left;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // SweepDone first unlinks done sentences, deleting those with no references and parking
        // the rest. SweepHeld then frees any parked ones whose count is already 0.
        SweepDone(left);
        SweepHeld(left);
    }
    Finish(left);
}

void CListSentence::RemoveAll()
{
    Leftovers left;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Each sentence is marked done and its signal taken before it is unlinked, so every waiter
        // is completed exactly once.
        while (list_item* head = m_list.GetHeadPosition()) {
            CSentence* sentence = static_cast<CSentence*>(m_list.GetAt(head));
            sentence->SetDone();
            TakeSignal(sentence, "CListSentence::RemoveAll Signal Text", left);
            Unlink(head, left);
        }
        m_posRefresh = nullptr;
        SweepHeld(left);
    }
    Finish(left);
}

void CListSentence::Refresh()
{
    Leftovers left;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // On the first call only the marker is placed, and nothing is dropped.
        if (!m_posRefresh) {
            m_posRefresh = m_list.GetHeadPosition();
            return;
        }
        // Example: with the marker 5 nodes after the head and keep 2, drop is 3, so the three
        // oldest go. If the marker's own node is dropped, Unlink clears it, and the next call
        // starts over.
        int drop = m_list.ComputeDistance(m_list.GetHeadPosition(), m_posRefresh) - m_nKeep;
        for (list_item* head; drop > 0 && (head = m_list.GetHeadPosition()) != nullptr; --drop) {
            CSentence* sentence = static_cast<CSentence*>(m_list.GetAt(head));
            sentence->SetDone();
            TakeSignal(sentence, "CListSentence::Refresh Signal Text", left);
            Unlink(head, left);
        }
        SweepHeld(left);
    }
    Finish(left);
}

int CListSentence::GetCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_list.GetCount();
}

int CListSentence::GetHeldCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_held.GetCount();
}

// ---- with the lock held

void CListSentence::TakeSignal(CSentence* sentence, const char* event, Leftovers& left)
{
    // The completion is moved out and reset, so a second call for the same sentence finds nothing
    // to take.
    if (!sentence->m_lpSignal)
        return;
    m_lpLog->Event(2, "%s", event);
    left.signals.push_back(std::move(sentence->m_lpSignal));
    sentence->m_lpSignal.reset();
}

void CListSentence::Unlink(list_item* position, Leftovers& left)
{
    if (position == m_posRefresh)
        m_posRefresh = nullptr;
    CSentence* sentence = static_cast<CSentence*>(m_list.RemoveAt(position));
    // Nobody can add a reference any more but the deleting thread, which
    // is this one: a count of 0 here stays 0.
    if (sentence->GetRefs() == 0)
        left.doomed.push_back(sentence);
    else
        m_held.AddTail(sentence);
}

void CListSentence::SweepDone(Leftovers& left)
{
    for (list_item* position = m_list.GetHeadPosition(); position;) {
        list_item* node = position;
        CSentence* sentence = static_cast<CSentence*>(m_list.GetNext(position));
        if (sentence->IsDone())
            Unlink(node, left);
    }
}

void CListSentence::SweepHeld(Leftovers& left)
{
    for (list_item* position = m_held.GetHeadPosition(); position;) {
        list_item* node = position;
        CSentence* sentence = static_cast<CSentence*>(m_held.GetNext(position));
        // Only a count of 0 frees a parked sentence; Release never deletes, so this sweep is where
        // parked sentences end.
        if (sentence->GetRefs() == 0) {
            m_held.RemoveAt(node);
            left.doomed.push_back(sentence);
        }
    }
}

CSentence* CListSentence::FindPlaying(bool addRef)
{
    Leftovers left;
    CSentence* result = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (list_item* position = m_list.GetHeadPosition(); position;) {
            CSentence* sentence = static_cast<CSentence*>(m_list.GetNext(position));
            uint32_t state = sentence->GetState();
            if (state & SENTENCE_DONE) {
                // Counts as removed: it is swept out on the deleting thread.
                TakeSignal(sentence, "CListSentence::GetPlaying Signal Text", left);
                // The result is reset so that a done sentence never serves as the fallback, while
                // a later sentence that is not done still can.
                result = nullptr;
                continue;
            }
            result = sentence;
            // Without a playing sentence the walk runs to the tail, and the result is the last
            // sentence when it is not done.
            if (state & SENTENCE_PLAYING)
                break;
        }
        // The reference is added under the lock, before any deleting operation can unlink and free
        // the sentence.
        if (result && addRef)
            result->AddRef();
    }
    Finish(left);
    return result;
}

// ---- after the lock is released

void CListSentence::Finish(Leftovers& left)
{
    for (CZelCompletionPtr& signal : left.signals)
        signal->Complete(0);
    // A doomed sentence whose completion TakeSignal did not take, such as one swept as done by
    // GetCurrent, has it completed by its own destructor here.
    for (CSentence* sentence : left.doomed)
        delete sentence;
}
