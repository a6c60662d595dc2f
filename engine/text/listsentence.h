#ifndef ZEL_LISTSENTENCE_H
#define ZEL_LISTSENTENCE_H

// CListSentence: an instance's queue of phonetized sentences, oldest first,
// from the one being played up to the one being synthesized.
//
// Threads. The engine thread (in pull reading: the application's thread
// that reads) appends, walks and empties the queue; it is the deleting
// thread. The thread that delivers output events marks sentences playing
// and done. Every operation takes the queue's own lock, a leaf lock: under
// it nothing is called but the logging library; completions are fired and
// sentences deleted after it is released.
//
// Lifetime rules.
// - From AddTail on the queue owns the sentence.
// - Only the deleting thread calls AddTail, GetCurrent, Purge, RemoveAll,
//   Refresh and the destructor; they are the operations that delete.
// - SetPlaying, GetPlaying and AcquirePlaying may be called on any thread;
//   they only mark sentences and never delete. The pointer GetPlaying
//   returns is only safe to use on the deleting thread; any other thread
//   uses AcquirePlaying, which returns the sentence with a reference that
//   the caller releases.
// - A sentence leaves the queue when it is done (swept by GetCurrent or
//   Purge) or when RemoveAll or Refresh drop it; it is deleted then if its
//   reference count is 0, else kept aside and deleted by the first
//   deleting operation that finds the count back at 0.
// - Whatever keeps a pointer to a sentence, or into its phonemes, beyond
//   the current operation of the deleting thread (a queued output event, a
//   user message, the voice it was written to) holds a reference: AddRef on
//   the deleting thread before handing the pointer on, or by a thread that
//   already holds one (hand-over: the new holder's AddRef comes before the
//   old holder's Release). Release when done with it, on any thread;
//   Release never deletes.
// - All references are released before the queue is destroyed.
// - A sentence that leaves the queue completes the completion it still
//   holds (result 0), exactly once.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "text/sentence.h"
#include "strings/zellist.h"
#include "logging/zellog.h"

class CListSentence {
public:
    explicit CListSentence(int keep);
    ~CListSentence();
    CListSentence(const CListSentence&) = delete;
    CListSentence& operator=(const CListSentence&) = delete;

    // Replaces the own log by a slave of master's (nothing for null).
    void AttachLog(CLogQVTDyn* master);

    // Gives the sentence the next serial number and appends it; false for
    // null (the caller keeps it).
    bool AddTail(CSentence* sentence);
    // The first sentence that is new or being synthesized, else the last
    // one not done; done ones are swept out on the way.
    CSentence* GetCurrent();
    // The first playing sentence, else the last sentence when it is not
    // done. Completes what done sentences still hold.
    CSentence* GetPlaying();
    // GetPlaying with a reference added to the result.
    CSentence* AcquirePlaying();
    // The sentence starts playing and the one before it is done; 0. Null:
    // the output has stopped, the playing sentence is done; 1 when there
    // was one, else 0.
    int SetPlaying(CSentence* sentence);
    // Sweeps done sentences out and deletes the unreferenced ones kept
    // aside.
    void Purge();
    void RemoveAll();
    // Drops the sentences that lie more than keep before the marker; the
    // first call only sets the marker at the head.
    void Refresh();

    int GetCount() const;
    // Removed sentences still waiting for their references.
    int GetHeldCount() const;

private:
    // What an operation leaves to be done once the lock is released.
    struct Leftovers {
        std::vector<CZelCompletionPtr> signals;
        std::vector<CSentence*> doomed;
    };

    // The lock is held for these.
    void TakeSignal(CSentence* sentence, const char* event, Leftovers& left);
    void Unlink(list_item* position, Leftovers& left);
    void SweepDone(Leftovers& left);
    void SweepHeld(Leftovers& left);
    // Without the lock: completes the signals, then deletes.
    static void Finish(Leftovers& left);
    // GetPlaying, with a reference added on request.
    CSentence* FindPlaying(bool addRef);

    mutable std::mutex m_lock;
    CZelListPointer m_list;
    CZelListPointer m_held;
    uint32_t m_dwCounter = 0;
    list_item* m_posRefresh = nullptr;
    int m_nKeep;
    std::unique_ptr<CLogQVTDyn> m_lpLog;
};

#endif
