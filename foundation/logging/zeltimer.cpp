/*
 * Measures wall-clock time with gettimeofday. Start and Stop set the running flag and stamp their
 * times, and GetActual reads the clock anew while the timer runs.
 */
#include "logging/zeltimer.h"

#include <climits>

CZelTimer::CZelTimer()
    : m_bRunning(false)
    , m_tvStart()
    , m_tvStop()
{
}

void CZelTimer::Start()
{
    m_bRunning = true;
    gettimeofday(&m_tvStart, nullptr);
}

void CZelTimer::Stop()
{
    m_bRunning = false;
    gettimeofday(&m_tvStop, nullptr);
}

double CZelTimer::GetActual() const
{
    if (!m_bRunning)
        return 0.0;
    timeval now;
    gettimeofday(&now, nullptr);
    // The microsecond part may be negative: a start at 1.900000 s and now at 3.100000 s give 2 +
    // (-0.8) = 1.2 s.
    return static_cast<double>(now.tv_sec - m_tvStart.tv_sec) +
           static_cast<double>(now.tv_usec - m_tvStart.tv_usec) / 1000000.0;
}

void CZelTimer::Double2LongLong(double x, unsigned long& sec, unsigned long& usec)
{
    // Out-of-range float-to-integer conversions are undefined.
    if (!(x > 0.0)) {
        sec = 0;
        usec = 0;
        return;
    }
    if (x >= static_cast<double>(ULONG_MAX)) {
        sec = ULONG_MAX;
        usec = 0;
        return;
    }
    sec = static_cast<unsigned long>(x);
    // For example, x = 2.75 gives sec 2 and usec 750000.
    usec = static_cast<unsigned long>((x - static_cast<double>(sec)) * 1000000.0);
}
