/*
 * Tests of CListSentence, the sentence queue: how serial numbers are handed out, which sentence
 * GetCurrent and GetPlaying choose, and how marking a sentence playing marks the previous one done
 * and completes its signal. They also cover sweeping done sentences out of the queue while
 * references taken by AddRef or AcquirePlaying keep them alive in a held set until a later Purge
 * or GetCurrent frees them. RemoveAll and the destructor must complete every signal still
 * attached.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "text/listsentence.h"

namespace {

// A queue with n new sentences; the queue owns them.
struct Queue {
    // Sentence i gets byte offset 10*i, so a sentence can be told apart and read after its
    // removal, e.g. index 1 still shows 10 after RemoveAll.
    explicit Queue(int n)
    {
        for (int i = 0; i < n; ++i) {
            CSentence* s = new CSentence();
            s->dwByteOffset = static_cast<uint32_t>(10 * i);
            sentences.push_back(s);
            EXPECT_TRUE(list.AddTail(s));
        }
    }
    // The test keeps its own shared pointer, so it can check completion after the list has dropped
    // the sentence's.
    CZelCompletionPtr Signal(int i)
    {
        auto signal = std::make_shared<CZelCompletion>();
        sentences[i]->m_lpSignal = signal;
        return signal;
    }

    CListSentence list{5};
    std::vector<CSentence*> sentences;
};

}  // namespace

TEST(ListSentence, SerialsAreNeverReset)
{
    Queue q(3);
    EXPECT_EQ(q.sentences[0]->m_dwSerial, 0u);
    EXPECT_EQ(q.sentences[1]->m_dwSerial, 1u);
    EXPECT_EQ(q.sentences[2]->m_dwSerial, 2u);
    // Three serials (0, 1, 2) were handed out before this, so the next sentence gets 3 even though
    // the queue is now empty.
    q.list.RemoveAll();
    EXPECT_EQ(q.list.GetCount(), 0);
    CSentence* next = new CSentence();
    ASSERT_TRUE(q.list.AddTail(next));
    EXPECT_EQ(next->m_dwSerial, 3u);
    EXPECT_FALSE(q.list.AddTail(nullptr));
}

TEST(ListSentence, CurrentIsTheFirstNewOrSynthesizing)
{
    Queue q(3);
    EXPECT_EQ(q.list.GetCurrent(), q.sentences[0]);
    q.sentences[0]->AddState(SENTENCE_SYNTHESIZING);
    EXPECT_EQ(q.list.GetCurrent(), q.sentences[0]);
    q.sentences[0]->FinishSynthesis();
    EXPECT_EQ(q.list.GetCurrent(), q.sentences[1]);
    // A sentence that is also playing stays current as long as it is still synthesizing.
    q.sentences[1]->AddState(SENTENCE_SYNTHESIZING | SENTENCE_PLAYING);
    EXPECT_EQ(q.list.GetCurrent(), q.sentences[1]);
    q.sentences[1]->FinishSynthesis();
    q.sentences[2]->AddState(SENTENCE_SYNTHESIZED);
    EXPECT_EQ(q.list.GetCurrent(), q.sentences[2]) << "all synthesized: the last one";

    CListSentence empty(5);
    EXPECT_EQ(empty.GetCurrent(), nullptr);
    EXPECT_EQ(empty.GetPlaying(), nullptr);
}

TEST(ListSentence, PlayingMarksThePreviousDone)
{
    Queue q(3);
    CZelCompletionPtr first = q.Signal(0);
    for (CSentence* s : q.sentences)
        s->AddState(SENTENCE_SYNTHESIZED);
    // SetPlaying with a sentence returns 0 here; only a call with null that ends a playing
    // sentence returns 1, as the stop test shows.
    EXPECT_EQ(q.list.SetPlaying(q.sentences[0]), 0);
    EXPECT_EQ(q.sentences[0]->GetState(), SENTENCE_SYNTHESIZED | SENTENCE_PLAYING);
    EXPECT_EQ(q.list.GetPlaying(), q.sentences[0]);

    EXPECT_EQ(q.list.SetPlaying(q.sentences[1]), 0);
    // The previous sentence loses its other bits and becomes exactly SENTENCE_DONE; its signal is
    // completed and cleared.
    EXPECT_EQ(q.sentences[0]->GetState(), SENTENCE_DONE);
    EXPECT_TRUE(first->IsComplete());
    EXPECT_EQ(q.sentences[0]->m_lpSignal, nullptr);
    EXPECT_EQ(q.list.GetPlaying(), q.sentences[1]);
    EXPECT_EQ(q.list.GetCount(), 3) << "marking never deletes";

    // Marking alone leaves the count at 3; only this GetCurrent call sweeps the done sentence out,
    // so the count drops to 2.
    EXPECT_EQ(q.list.GetCurrent(), q.sentences[2]);
    EXPECT_EQ(q.list.GetCount(), 2) << "the engine thread sweeps the done one";
    EXPECT_EQ(q.list.GetHeldCount(), 0);
}

TEST(ListSentence, PlayingResultWithoutAPlayingSentence)
{
    Queue q(2);
    // With nothing marked playing, GetPlaying gives the last sentence in the queue, and null once
    // that sentence is done.
    EXPECT_EQ(q.list.GetPlaying(), q.sentences[1]) << "the last one passed over";
    q.sentences[1]->SetDone();
    EXPECT_EQ(q.list.GetPlaying(), nullptr) << "the last one is done";
    q.sentences[0]->SetDone();
    q.list.Purge();
    EXPECT_EQ(q.list.GetCount(), 0);
    EXPECT_EQ(q.list.GetPlaying(), nullptr);
}

TEST(ListSentence, OutputStopEndsThePlayingSentence)
{
    Queue q(2);
    CZelCompletionPtr last = q.Signal(1);
    EXPECT_EQ(q.list.SetPlaying(nullptr), 0) << "nothing plays";
    EXPECT_EQ(q.sentences[0]->GetState(), 0u);
    EXPECT_EQ(q.sentences[1]->GetState(), 0u);

    q.list.SetPlaying(q.sentences[1]);
    EXPECT_EQ(q.sentences[0]->GetState(), SENTENCE_DONE);
    EXPECT_FALSE(last->IsComplete());
    EXPECT_EQ(q.list.SetPlaying(nullptr), 1);
    EXPECT_EQ(q.sentences[1]->GetState(), SENTENCE_DONE);
    EXPECT_TRUE(last->IsComplete());
    EXPECT_EQ(q.list.SetPlaying(nullptr), 0) << "a done sentence no longer plays";
}

TEST(ListSentence, EventsForSentencesNotPlayableChangeNothing)
{
    Queue q(2);
    // The stranger is a stack sentence that was never added, so SetPlaying must neither find it
    // nor change its state.
    CSentence stranger;
    EXPECT_EQ(q.list.SetPlaying(&stranger), 0);
    EXPECT_EQ(stranger.GetState(), 0u);
    EXPECT_EQ(q.sentences[0]->GetState(), 0u);

    // A late event for a sentence already done.
    q.list.SetPlaying(q.sentences[1]);
    // A late event for a done sentence must not bring it back to playing, nor touch the one that
    // is playing.
    EXPECT_EQ(q.list.SetPlaying(q.sentences[0]), 0);
    EXPECT_EQ(q.sentences[0]->GetState(), SENTENCE_DONE);
    EXPECT_EQ(q.sentences[1]->GetState(), SENTENCE_PLAYING);
}

TEST(ListSentence, RemoveAllCompletesEveryHeldSignal)
{
    Queue q(3);
    CZelCompletionPtr a = q.Signal(0);
    CZelCompletionPtr c = q.Signal(2);
    q.list.RemoveAll();
    EXPECT_TRUE(a->IsComplete());
    EXPECT_TRUE(c->IsComplete());
    EXPECT_EQ(q.list.GetCount(), 0);
    EXPECT_EQ(q.list.GetHeldCount(), 0);
}

TEST(ListSentence, DestructorCompletesWhatIsLeft)
{
    CZelCompletionPtr signal;
    {
        Queue q(2);
        signal = q.Signal(1);
    }
    EXPECT_TRUE(signal->IsComplete());
}

TEST(ListSentence, ReferencedSentencesOutliveTheirRemoval)
{
    Queue q(3);
    CSentence* done = q.sentences[0];
    // After the sweep this reference keeps sentence 0 out of the count but in the held set, still
    // readable.
    done->AddRef();  // a queued output event
    q.list.SetPlaying(q.sentences[1]);
    q.list.GetCurrent();
    EXPECT_EQ(q.list.GetCount(), 2);
    EXPECT_EQ(q.list.GetHeldCount(), 1);
    EXPECT_EQ(done->dwByteOffset, 0u) << "still alive";
    EXPECT_EQ(q.list.SetPlaying(done), 0) << "a removed sentence is no longer found";
    // Release returns 0 without deleting; the sentence stays held until Purge frees it.
    EXPECT_EQ(done->Release(), 0);
    EXPECT_EQ(q.list.GetHeldCount(), 1) << "releasing never deletes";
    q.list.Purge();
    EXPECT_EQ(q.list.GetHeldCount(), 0);

    // A reset with a user message still holding the playing sentence.
    CSentence* playing = q.list.AcquirePlaying();
    ASSERT_EQ(playing, q.sentences[1]);
    EXPECT_EQ(playing->GetRefs(), 1);
    CZelCompletionPtr signal = q.Signal(1);
    q.list.RemoveAll();
    EXPECT_TRUE(signal->IsComplete());
    EXPECT_EQ(q.list.GetCount(), 0);
    EXPECT_EQ(q.list.GetHeldCount(), 1);
    EXPECT_TRUE(playing->IsDone());
    EXPECT_EQ(playing->dwByteOffset, 10u);
    playing->Release();
    q.list.GetCurrent();
    EXPECT_EQ(q.list.GetHeldCount(), 0);
}

TEST(ListSentence, RefreshMarkerIsDroppedWithItsNode)
{
    CListSentence list(0);
    CSentence* first = new CSentence();
    list.AddTail(first);
    list.Refresh();  // marks the head
    first->SetDone();
    list.GetCurrent();
    EXPECT_EQ(list.GetCount(), 0);
    // A new node may take the freed node's address; a stale marker would
    // then count it and drop sentences.
    for (int i = 0; i < 4; ++i)
        list.AddTail(new CSentence());
    // The second Refresh must still count all four sentences; a marker left on the freed node
    // could match a new node at the same address.
    list.Refresh();
    list.Refresh();
    EXPECT_EQ(list.GetCount(), 4);
}
