#ifndef ZEL_TIMER_H
#define ZEL_TIMER_H

// CZelTimer: a stopwatch on the wall clock.

#include <sys/time.h>

class CZelTimer {
public:
    CZelTimer();

    void Start();
    void Stop();
    // Seconds since Start() while running, with microseconds as fractions;
    // 0.0 when stopped.
    double GetActual() const;
    bool IsRunning() const { return m_bRunning; }

    // Whole seconds and microseconds of x, both truncated. Negative values
    // and NaN give 0 and 0; values beyond the range give the largest second.
    static void Double2LongLong(double x, unsigned long& sec, unsigned long& usec);

private:
    bool m_bRunning;
    timeval m_tvStart;
    timeval m_tvStop;
};

#endif
