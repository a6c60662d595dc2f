// What the stress driver knows of one instance: the messages its callback
// has had, the requests the application made of it, the files it wrote,
// and the rules they must keep. Every rule that breaks is a violation,
// reported with the driver's seed.
#ifndef ZEL_STRESS_RECORD_H
#define ZEL_STRESS_RECORD_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <zeltts/zeltts.h>

namespace zelstress {

// Counts and reports broken rules.
class Violations {
public:
    explicit Violations(uint64_t seed) : m_seed(seed) {}
    // Prints the rule that broke (printf style) with the seed.
    void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int Count() const { return m_count.load(); }

private:
    uint64_t m_seed;
    std::atomic<int> m_count{0};
    std::mutex m_print;
};

// Whether a file written by ZelTTS_Write is a whole file of its format:
// the sizes in its header match its length. Empty when it is, else what
// is wrong.
std::string CheckAudioFile(const std::string& path, unsigned long format);

class Record {
public:
    Record(int index, Violations& violations) : m_index(index), m_violations(violations) {}

    // Event thread: one message. Checks that START and END alternate, that
    // nothing comes outside them, that positions never go back within an
    // output and that END's code is one the header names.
    void OnMessage(unsigned long id, unsigned long lParam);

    // The number of ENDs so far, taken before a request is made.
    uint64_t Ends() const;
    // Whether the last START has had no END yet.
    bool IsOpen() const;
    // A request answered E_ZELTTS_NOERROR: it must end with an END that
    // comes after endsBefore.
    void Accepted(uint64_t endsBefore);
    // A synchronous Write answered E_ZELTTS_NOERROR: its END has come.
    void CheckWriteReturned(uint64_t endsBefore, const char* how);
    // A synchronous Speak answered E_ZELTTS_NOERROR: its output has
    // started, or its END has come.
    void CheckSpeakReturned(uint64_t endsBefore, const char* how);
    // Close or Open returned (the driver holds the instance alone): every
    // request accepted so far has ended, and no output is open.
    void CheckStopped(const char* how);
    // A file the instance writes; checked once its request has ended for
    // sure (CheckFiles).
    void AddFile(const std::string& path, unsigned long format);
    // Checks (and removes) the files noted so far.
    void CheckFiles();

    uint64_t Messages() const { return m_nMessages.load(); }
    // ENDs whose code told a failure (E_ZELTTS_FAILED, E_ZELTTS_FILEERROR).
    uint64_t FailedEnds() const { return m_nFailedEnds.load(); }
    uint64_t Requests() const { return m_nRequests.load(); }
    uint64_t FilesChecked() const { return m_nFiles.load(); }

private:
    const int m_index;
    Violations& m_violations;
    mutable std::mutex m_lock;
    uint64_t m_nStarts = 0;
    uint64_t m_nEnds = 0;
    bool m_bOpen = false;
    uint32_t m_dwLastPosition = 0;
    uint64_t m_nEndsNeeded = 0;  // the ENDs that the accepted requests need
    std::vector<std::pair<std::string, unsigned long>> m_files;
    std::atomic<uint64_t> m_nMessages{0};
    std::atomic<uint64_t> m_nFailedEnds{0};
    std::atomic<uint64_t> m_nRequests{0};
    std::atomic<uint64_t> m_nFiles{0};
};

} // namespace zelstress

#endif
