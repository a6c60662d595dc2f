#ifndef ZEL_TEST_TEXT_WHOLE_SUPPORT_H
#define ZEL_TEST_TEXT_WHOLE_SUPPORT_H

// Helpers for the tests of texts taken whole or refused: 16-bit text as
// bytes, and the refusal's line in a log journal.

#include <string>

namespace zeltest {

// Bytes of 16-bit units in this machine's order, as a 16-bit text in
// memory or a 16-bit text file holds them.
inline std::string WideBytes(const std::u16string& units)
{
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

// Whether an error record of the stand-in log's journal holds text.
inline bool ErrorLogged(const std::string& journal, const std::string& text)
{
    const std::string head = "LogErrorArg|";
    for (size_t at = journal.find(head); at != std::string::npos; at = journal.find(head, at + 1))
        if (journal.substr(at, journal.find('\n', at) - at).find(text) != std::string::npos)
            return true;
    return false;
}

}  // namespace zeltest

#endif
