/*
 * Gives the thread a fresh C locale and restores the previous one on destruction; if newlocale
 * failed, neither step happens.
 */
#include "base/numeric_locale.h"

CNumericLocaleC::CNumericLocaleC() : m_hLocale(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))), m_hPrevious(static_cast<locale_t>(0))
{
    if (m_hLocale)
        m_hPrevious = uselocale(m_hLocale);
}

CNumericLocaleC::~CNumericLocaleC()
{
    if (m_hLocale) {
        uselocale(m_hPrevious);
        freelocale(m_hLocale);
    }
}
