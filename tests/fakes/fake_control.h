// Journal and failure table shared by the scripted stand-ins (internal to
// tests/fakes; tests see them through zelfake_nlp.h and zelfake_synth.h).
#ifndef ZELFAKE_CONTROL_H
#define ZELFAKE_CONTROL_H

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "zelfake_module.h"

namespace zelfake {

// One line per call, read back by the tests; the newest kJournalLimit
// bytes at most (zelfake_module.h).
class Journal {
public:
    void add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        char line[1024];
        vsnprintf(line, sizeof line, format, args);
        va_end(args);
        m_text += line;
        m_text += '\n';
        if (m_text.size() > kJournalLimit)
            DropOldest();
    }
    // Copies the journal (cut to size - 1 bytes, NUL-terminated) and
    // returns its full length.
    size_t copy(char* buffer, size_t size) const
    {
        if (buffer && size) {
            size_t n = m_text.size() < size - 1 ? m_text.size() : size - 1;
            memcpy(buffer, m_text.data(), n);
            buffer[n] = 0;
        }
        return m_text.size();
    }
    void clear() { m_text.clear(); }

private:
    // Drops whole lines from the front, half the limit at a time so that
    // adding a line costs no more than a constant on average.
    void DropOldest()
    {
        size_t cut = m_text.find('\n', m_text.size() - kJournalLimit / 2);
        m_text.replace(0, cut == std::string::npos ? m_text.size() : cut + 1, kJournalDropped);
    }

    std::string m_text;
};

inline const char* Show(const char* text)
{
    return text ? text : "(null)";
}

inline std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line.substr(0, line.find('#')));
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

inline bool ParseInt(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = strtol(text.c_str(), &end, 0);
    return *end == 0;
}

// Hands the words of each line of a script to command (blank lines and
// comments skipped); returns 0, or the number of the first line command
// refused.
template <class Command> int ParseScript(const std::string& text, Command command)
{
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        std::vector<std::string> words = SplitWords(line);
        if (!words.empty() && !command(words))
            return number;
    }
    return 0;
}

// "fail NAME CODE [TIMES]": the entry point NAME returns CODE for its next
// TIMES calls, or for every call.
class FailTable {
public:
    // True when the words were a valid fail command (then it is recorded).
    bool Parse(const std::vector<std::string>& words)
    {
        long code = 0, times = -1;
        if (words.size() < 3 || words.size() > 4 || words[0] != "fail" || !ParseInt(words[2], code))
            return false;
        if (words.size() == 4 && (!ParseInt(words[3], times) || times < 1))
            return false;
        m_entries[words[1]] = Entry{static_cast<int>(code), times};
        return true;
    }
    // True (with the code) when NAME is to fail now.
    bool Take(const char* name, int& code)
    {
        auto it = m_entries.find(name);
        if (it == m_entries.end())
            return false;
        code = it->second.code;
        if (it->second.times > 0 && --it->second.times == 0)
            m_entries.erase(it);
        return true;
    }
    void clear() { m_entries.clear(); }

private:
    struct Entry {
        int code;
        long times;   // -1: every call
    };
    std::map<std::string, Entry> m_entries;
};

// What every scripted stand-in keeps: its lock, journal and failures.
struct ControlState {
    std::mutex lock;
    Journal journal;
    FailTable fails;
};

// Runs one entry point under the lock: a scripted failure first, then
// body, which fills in the journal's argument text. Nothing escapes: an
// exception gives exceptionCode.
template <class Body> int Guarded(ControlState& s, const char* name, int exceptionCode, Body body)
{
    std::lock_guard<std::mutex> hold(s.lock);
    try {
        int rc = 0;
        if (s.fails.Take(name, rc)) {
            s.journal.add("%s -> %d (scripted)", name, rc);
            return rc;
        }
        std::string args;
        rc = body(args);
        s.journal.add("%s%s%s -> %d", name, args.empty() ? "" : " ", args.c_str(), rc);
        return rc;
    } catch (...) {
        s.journal.add("%s exception", name);
        return exceptionCode;
    }
}

// The control functions' work: State has SetScript(text) -> 0 or the
// first bad line.
template <class State> int ScriptUnderLock(State& s, const char* text)
{
    std::lock_guard<std::mutex> hold(s.lock);
    try {
        return s.SetScript(text ? text : "");
    } catch (...) {
        return -1;
    }
}

inline size_t JournalUnderLock(ControlState& s, char* buffer, size_t size)
{
    std::lock_guard<std::mutex> hold(s.lock);
    return s.journal.copy(buffer, size);
}

} // namespace zelfake

#endif
