// Records the user messages an instance sends to the application's
// callback, copying what their records hold while the callback runs.
#ifndef ZEL_TEST_USER_MESSAGES_H
#define ZEL_TEST_USER_MESSAGES_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/support/engine_fixture.h"
#include "support/wait_until.h"
#include <zeltts/zeltts.h>

namespace zeltest {

struct UserMsg {
    unsigned long id = 0;
    ZELTTSMSGINFO info{};        // word, sentence, text begin
    unsigned long number = 0;    // marker; END: the output's result code
    std::string names;           // phoneme name, or a sentence's phonemes
    int32_t rate = 0;            // a phoneme's rate
    bool linked = false;         // a phoneme copy with links
    bool sameInstance = false;   // the third argument equals the first
    std::thread::id thread;
};

class UserMessages {
public:
    static long Callback(void* instance, unsigned long id, void* instance2, unsigned long lParam)
    {
        UserMessages* self = static_cast<UserMessages*>(instance);
        UserMsg m;
        m.id = id;
        m.sameInstance = instance == instance2;
        m.thread = std::this_thread::get_id();
        switch (id) {
        case ZELTTSMSG_WORD:
        case ZELTTSMSG_SENTENCE:
        case ZELTTSMSG_TEXTBEGIN:
            m.info = *reinterpret_cast<ZELTTSMSGINFO*>(lParam);
            break;
        case ZELTTSMSG_MARKER:
        case ZELTTSMSG_END:
            m.number = lParam;
            break;
        case ZELTTSMSG_PHONEME: {
            const tagTTSPhoneme* p = reinterpret_cast<const tagTTSPhoneme*>(lParam);
            m.names = p->lpName;
            m.rate = p->nRate;
            m.linked = p->lpNext || p->lpPrev;
            break;
        }
        case ZELTTSMSG_SENTENCEDATA:
            m.names = PhonemeNames(reinterpret_cast<const tagTTSSentence*>(lParam));
            break;
        default:
            break;
        }
        std::lock_guard<std::mutex> hold(self->m_lock);
        self->m_msgs.push_back(m);
        self->m_changed.notify_all();
        return 0;
    }

    // Callback after a pause: an application that takes its time, so that
    // the event thread lags behind the output.
    static long SlowCallback(void* instance, unsigned long id, void* instance2, unsigned long lParam)
    {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        return Callback(instance, id, instance2, lParam);
    }

    // Waits (with a generous watchdog, never a timing assertion) until
    // count messages of the id have come.
    bool WaitFor(unsigned long id, size_t count = 1)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        bool ok = zeltest::WaitOn(m_changed, hold, [&] { return CountLocked(id) >= count; });
        EXPECT_TRUE(ok) << "no message " << std::hex << id;
        return ok;
    }

    // Waits (with the same watchdog) until done(messages so far) holds.
    template <class Predicate> bool WaitUntil(Predicate done)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        bool ok = zeltest::WaitOn(m_changed, hold, [&] { return done(m_msgs); });
        EXPECT_TRUE(ok) << "messages never came";
        return ok;
    }

    // The ids so far, left in place.
    std::vector<unsigned long> Peek()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return Ids(m_msgs);
    }

    std::vector<UserMsg> Take()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<UserMsg> msgs;
        msgs.swap(m_msgs);
        return msgs;
    }

    static std::vector<unsigned long> Ids(const std::vector<UserMsg>& msgs)
    {
        std::vector<unsigned long> ids;
        for (const UserMsg& m : msgs)
            ids.push_back(m.id);
        return ids;
    }

    size_t Count(unsigned long id)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return CountLocked(id);
    }

private:
    size_t CountLocked(unsigned long id) const
    {
        size_t n = 0;
        for (const UserMsg& m : m_msgs)
            n += m.id == id;
        return n;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<UserMsg> m_msgs;
};

} // namespace zeltest

#endif
