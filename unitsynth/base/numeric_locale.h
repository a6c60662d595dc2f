#ifndef UNITSYNTH_NUMERIC_LOCALE_H
#define UNITSYNTH_NUMERIC_LOCALE_H

#include <locale.h>

// Puts the calling thread in the "C" locale for its lifetime, so that the
// voice data files read "0.5" the same whatever locale the host set.
class CNumericLocaleC {
public:
    CNumericLocaleC();
    ~CNumericLocaleC();
    CNumericLocaleC(const CNumericLocaleC&) = delete;
    CNumericLocaleC& operator=(const CNumericLocaleC&) = delete;

private:
    locale_t m_hLocale;
    locale_t m_hPrevious;
};

#endif
