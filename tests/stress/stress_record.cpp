/*
 * Checks what the stress driver sees of one speech instance against the rules its messages,
 * requests and files must keep, and reports each broken rule through Violations with the run's
 * seed. Record's callback path (OnMessage) and the driver's request path (Accepted, the Check
 * functions, AddFile) share one mutex-guarded state: whether an output is open, the count of ENDs,
 * the ENDs accepted requests still need and the last position. The driver takes Ends() before a
 * request and hands that count to the check made after the call returns. CheckFiles runs last,
 * once the requests behind the noted files have ended.
 */
#include "stress_record.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "support/sample_bytes.h"

namespace zelstress {

void Violations::Report(const char* format, ...)
{
    // The count is atomic and rises before the lock, so Count() never waits on a report being
    // printed.
    ++m_count;
    // The lock only keeps the lines of reports from different threads from interleaving.
    std::lock_guard<std::mutex> hold(m_print);
    std::fprintf(stderr, "stress: VIOLATION (seed %llu): ", static_cast<unsigned long long>(m_seed));
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

namespace {

using zeltest::Be32;
using zeltest::Le32;

std::string CheckWave(const std::string& b)
{
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0)
        return "no RIFF/WAVE header";
    // The RIFF size counts every byte after its own 8-byte "RIFF" tag and size field.
    if (Le32(b, 4) != b.size() - 8)
        return "RIFF size " + std::to_string(Le32(b, 4)) + " for " + std::to_string(b.size()) + " bytes";
    // The fmt chunk starts at 12, so its body starts at 20; with a 16-byte fmt body the next chunk
    // starts at 36.
    const size_t data = 20 + Le32(b, 16);  // past the fmt chunk
    size_t at = data;
    // A fact chunk is taken to have a 4-byte body, so skipping it moves 12 bytes.
    if (at + 8 <= b.size() && b.compare(at, 4, "fact") == 0)
        at += 12;
    if (at + 8 > b.size() || b.compare(at, 4, "data") != 0)
        return "no data chunk";
    const uint32_t size = Le32(b, at + 4);
    // An odd data size is followed by one pad byte: with the data chunk at 36 and a size of 1001,
    // the file must hold 36 + 8 + 1001 + 1 = 1046 bytes.
    if (at + 8 + size + size % 2 != b.size())
        return "data size " + std::to_string(size) + " for " + std::to_string(b.size()) + " bytes";
    return "";
}

std::string CheckAu(const std::string& b)
{
    if (b.size() < 28 || b.compare(0, 4, ".snd") != 0 || Be32(b, 4) != 28)
        return "no AU header";
    const uint32_t size = Be32(b, 8);
    // The all-ones data size passes only when the file holds the 28-byte header and nothing after
    // it.
    if (size == 0xFFFFFFFFu ? b.size() != 28 : size != b.size() - 28)
        return "AU data size " + std::to_string(size) + " for " + std::to_string(b.size()) + " bytes";
    return "";
}

} // namespace

std::string CheckAudioFile(const std::string& path, unsigned long format)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "missing";
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Formats other than WAV and AU pass unchecked, with only the file's presence tested.
    switch (format & ZELTTS_FMT_MASK) {
    case ZELTTS_FMT_WAV:
        return CheckWave(bytes);
    case ZELTTS_FMT_SND:
        return CheckAu(bytes);
    default:
        return "";
    }
}

void Record::OnMessage(unsigned long id, unsigned long lParam)
{
    // Counted before the lock, so every message counts, even one that breaks a rule.
    ++m_nMessages;
    std::lock_guard<std::mutex> hold(m_lock);
    switch (id) {
    case ZELTTSMSG_START:
        if (m_bOpen)
            m_violations.Report("instance %d: START while an output is open", m_index);
        m_bOpen = true;
        ++m_nStarts;
        // Positions restart with each output, so a new START may go back to any position.
        m_dwLastPosition = 0;
        return;
    case ZELTTSMSG_END: {
        if (!m_bOpen)
            m_violations.Report("instance %d: END without START", m_index);
        m_bOpen = false;
        ++m_nEnds;
        const long code = static_cast<long>(lParam);
        if (code != E_ZELTTS_NOERROR)
            ++m_nFailedEnds;
        // A failing END still closes the output; only codes other than these three are violations.
        if (code != E_ZELTTS_NOERROR && code != E_ZELTTS_FILEERROR && code != E_ZELTTS_FAILED)
            m_violations.Report("instance %d: END with the code %ld", m_index, code);
        return;
    }
    default:
        break;
    }
    if (!m_bOpen)
        m_violations.Report("instance %d: message %#lx outside START and END", m_index, id);
    if (id == ZELTTSMSG_WORD || id == ZELTTSMSG_SENTENCE || id == ZELTTSMSG_TEXTBEGIN) {
        // For these three messages lParam is taken to point at a ZELTTSMSGINFO.
        const uint32_t at = reinterpret_cast<const ZELTTSMSGINFO*>(lParam)->dwPosition;
        if (at < m_dwLastPosition)
            m_violations.Report("instance %d: position %u after %u in one output", m_index, at, m_dwLastPosition);
        m_dwLastPosition = at;
    }
}

uint64_t Record::Ends() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_nEnds;
}

bool Record::IsOpen() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_bOpen;
}

void Record::Accepted(uint64_t endsBefore)
{
    ++m_nRequests;
    std::lock_guard<std::mutex> hold(m_lock);
    // Takes the maximum: requests accepted with the same endsBefore, say 3, all need only a fourth
    // END, and a later smaller endsBefore never lowers what is needed.
    if (m_nEndsNeeded < endsBefore + 1)
        m_nEndsNeeded = endsBefore + 1;
}

void Record::CheckWriteReturned(uint64_t endsBefore, const char* how)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_nEnds <= endsBefore)
        m_violations.Report("instance %d: a synchronous Write (%s) returned before its END", m_index, how);
}

void Record::CheckSpeakReturned(uint64_t endsBefore, const char* how)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Passes once an END has come after endsBefore or an output is open.
    if (m_nEnds <= endsBefore && !m_bOpen)
        m_violations.Report("instance %d: a synchronous Speak (%s) returned before its output started", m_index,
                            how);
}

void Record::CheckStopped(const char* how)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_nEnds < m_nEndsNeeded)
        m_violations.Report("instance %d: %s returned with %llu of %llu ENDs the requests need", m_index, how,
                            static_cast<unsigned long long>(m_nEnds), static_cast<unsigned long long>(m_nEndsNeeded));
    if (m_bOpen)
        m_violations.Report("instance %d: %s returned with its output open (no END)", m_index, how);
}

void Record::AddFile(const std::string& path, unsigned long format)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_files.emplace_back(path, format);
}

void Record::CheckFiles()
{
    std::vector<std::pair<std::string, unsigned long>> files;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Swapping empties the list under the lock, so the slow reads and the unlinking run
        // without holding it.
        files.swap(m_files);
    }
    for (const auto& file : files) {
        std::string wrong = CheckAudioFile(file.first, file.second);
        if (!wrong.empty())
            m_violations.Report("instance %d: %s is no whole file of its format: %s", m_index, file.first.c_str(),
                                wrong.c_str());
        ++m_nFiles;
        // Each file is counted and removed whether or not it passed.
        unlink(file.first.c_str());
    }
}

} // namespace zelstress
