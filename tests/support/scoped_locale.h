#ifndef ZEL_TEST_SCOPED_LOCALE_H
#define ZEL_TEST_SCOPED_LOCALE_H

// Switches the process's locale (every category) to the first of the
// given names that is installed, and back to what it was when the object
// goes out of scope. Ok() says whether one was found: a test that needs it
// skips otherwise.
//
//   zeltest::ScopedLocale comma(zeltest::ScopedLocale::DecimalComma());
//   if (!comma.Ok())
//       GTEST_SKIP() << "no decimal-comma locale is installed";

#include <clocale>
#include <initializer_list>
#include <string>
#include <vector>

namespace zeltest {

class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : ScopedLocale(std::vector<const char*>{name}) {}
    explicit ScopedLocale(const std::vector<const char*>& names)
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_previous = current ? current : "C";
        for (const char* name : names) {
            if (std::setlocale(LC_ALL, name)) {
                m_name = name;
                return;
            }
        }
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    bool Ok() const { return !m_name.empty(); }
    // The locale in force; empty when none of the names was installed.
    const std::string& Name() const { return m_name; }

    // Locales that write a decimal comma, where numbers in files read
    // with the C library's functions would be misread.
    static std::vector<const char*> DecimalComma()
    {
        return {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"};
    }

private:
    std::string m_previous;
    std::string m_name;
};

} // namespace zeltest

#endif
