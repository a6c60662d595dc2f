// The sentence queue shared by the engine thread (appending, synthesizing,
// sweeping, resetting) and the output's thread (marking sentences playing
// and done from events that hold references, keeping some of them a while
// as undelivered user messages would). Run under ThreadSanitizer and
// AddressSanitizer, a lost state bit, a race or a sentence deleted under a
// holder shows up as a report; here the end state is checked.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/text/module_sentence.h"
#include "text/listsentence.h"
#include "support/wait_until.h"

namespace {

struct Event {
    enum Kind { kSentence, kPhoneme, kStop, kEnd } kind;
    CSentence* sentence;
    tagTTSPhoneme* phoneme;
};

// Stand-in for the destination's event queue: bounded, so the engine
// thread cannot run far ahead of the output.
class EventQueue {
public:
    void Push(const Event& event)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        ASSERT_TRUE(zeltest::WaitOn(m_space, guard, [this] { return m_events.size() < 16; }));
        m_events.push_back(event);
        m_ready.notify_one();
    }
    Event Pop()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        if (!zeltest::WaitOn(m_ready, guard, [this] { return !m_events.empty(); })) {
            ADD_FAILURE() << "no event within the wait limit";
            return Event{Event::kEnd, nullptr, nullptr};
        }
        Event event = m_events.front();
        m_events.pop_front();
        m_space.notify_one();
        return event;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_ready, m_space;
    std::deque<Event> m_events;
};

void OutputThread(CListSentence& list, EventQueue& events, unsigned long& checksum)
{
    std::deque<CSentence*> messages;  // undelivered user messages
    for (;;) {
        Event event = events.Pop();
        if (event.kind == Event::kEnd)
            break;
        if (event.kind == Event::kStop) {
            list.SetPlaying(nullptr);
            continue;
        }
        CSentence* s = event.sentence;
        if (event.kind == Event::kSentence) {
            list.SetPlaying(s);
            checksum += s->GetByteOffset() + s->m_dwSerial;
            s->AddRef();  // hand-over to a sentence-data message
            messages.push_back(s);
        } else {
            checksum += strlen(event.phoneme->lpName) + CSentence::GetWordDuration(event.phoneme);
            if (CSentence* playing = list.AcquirePlaying()) {
                checksum += playing->GetByteOffset();
                playing->Release();
            }
        }
        s->Release();
        while (messages.size() > 3) {
            CSentence* old = messages.front();
            checksum += old->dwPhonemeCount;
            old->Release();
            messages.pop_front();
        }
    }
    for (CSentence* s : messages)
        s->Release();
}

}  // namespace

TEST(ListSentenceStress, EngineAndOutputThreads)
{
    using zeltest::ModulePhoneme;
    std::vector<ModulePhoneme> phonemes(4);
    phonemes[0].name = "_";
    phonemes[1].flags = TTSNLP_PHO_EVENT_WORD;
    phonemes[3].name = "_";
    zeltest::ModuleSentence module(phonemes);

    CListSentence list(5);
    EventQueue events;
    unsigned long checksum = 0;
    std::thread output(OutputThread, std::ref(list), std::ref(events), std::ref(checksum));

    std::vector<CZelCompletionPtr> signals;
    const int kSentences = 3000;
    for (int i = 0; i < kSentences; ++i) {
        CSentence* s = new CSentence(module.Record(), 30, SENTENCE_KEEP_SILENCE);
        s->dwByteOffset = static_cast<uint32_t>(i);
        if (i % 7 == 0) {
            signals.push_back(std::make_shared<CZelCompletion>());
            s->m_lpSignal = signals.back();
        }
        ASSERT_TRUE(list.AddTail(s));
        CSentence* current = list.GetCurrent();
        ASSERT_EQ(current, s);
        current->AddState(SENTENCE_SYNTHESIZING);
        current->AddRef();
        events.Push({Event::kSentence, current, nullptr});
        for (uint32_t p = 0; p < current->dwPhonemeCount; ++p) {
            current->AddRef();
            events.Push({Event::kPhoneme, current, current->GetPhoneme(static_cast<int>(p))});
        }
        current->FinishSynthesis();
        if (i % 50 == 49)
            events.Push({Event::kStop, nullptr, nullptr});
        if (i % 100 == 99) {
            list.RemoveAll();  // a reset while events are still queued
        } else if (i % 10 == 0) {
            list.SetPlaying(nullptr);  // as when the destination stops
            list.GetPlaying();
            list.Purge();
        }
    }
    events.Push({Event::kEnd, nullptr, nullptr});
    output.join();

    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetHeldCount(), 0);
    for (const CZelCompletionPtr& signal : signals)
        EXPECT_TRUE(signal->IsComplete());
    EXPECT_GT(checksum, 0u);
}
