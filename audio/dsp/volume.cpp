/*
 * Shapes 16-bit samples by magnitude: Init turns a text curve into segments, each running from the
 * previous point (first (0, 0)) to the next, or SetLinearGain stores one segment whose slope is a
 * gain. Process keeps each sample's sign and maps its magnitude through the last segment starting
 * at or below it, clipping to 16 bits.
 */
#include "dsp/volume.h"

#include "strings/zelstring.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// Reads "x,y" (blanks allowed before either number); false when the item
// does not hold two integers separated by a comma.
bool ReadPoint(const char* item, int32_t& x, int32_t& y)
{
    char* end = nullptr;
    // Cleared once: the second strtol leaves it untouched on success, so both ERANGE tests see
    // only an overflow.
    errno = 0;
    const long vx = std::strtol(item, &end, 10);
    // Where long is wider than 32 bits, strtol accepts values int32_t cannot hold; those are
    // refused too.
    if (end == item || errno == ERANGE || vx < INT32_MIN || vx > INT32_MAX || *end != ',')
        return false;
    const char* second = end + 1;
    const long vy = std::strtol(second, &end, 10);
    if (end == second || errno == ERANGE || vy < INT32_MIN || vy > INT32_MAX)
        return false;
    x = static_cast<int32_t>(vx);
    y = static_cast<int32_t>(vy);
    return true;
}

// Values inside the range are truncated toward zero by the cast.
short Clip(double v)
{
    if (v >= 32767.0)
        return 32767;
    if (v < -32768.0)
        return -32768;
    return static_cast<short>(v);
}

} // namespace

CVolume::CVolume() : m_bEnabled(false), m_pSegments(nullptr), m_dwCount(0) {}

CVolume::~CVolume()
{
    Clear();
}

void CVolume::Clear()
{
    delete[] m_pSegments;
    m_pSegments = nullptr;
    m_dwCount = 0;
}

int CVolume::Init(const char* curve)
{
    if (!curve || !*curve)
        return 0;
    const CZelString text(curve);
    const int first = text.Find(';');
    if (first < 0) {
        // No enable field at all: the curve is not switched on.
        m_bEnabled = false;
        return 1;
    }
    const CZelString enable = text.Left(first);
    char* end = nullptr;
    const long e = std::strtol(enable, &end, 10);
    m_bEnabled = end != enable.c_str() && e == 1;
    if (!m_bEnabled)
        return 1;

    const CZelString rest = text.Mid(first + 1);
    // Each ';' ends one item, so this bounds the segments; text after the last ';' is never read.
    int items = 0;
    for (int i = 0; i < rest.GetLength(); ++i)
        items += rest[i] == ';';
    // Only an enabled curve replaces the old segments.
    Clear();
    if (items == 0)
        return 1;
    m_pSegments = new (std::nothrow) tagVolumeSegment[static_cast<size_t>(items)]();
    if (!m_pSegments)
        return 1;

    int32_t px = 0;
    int32_t py = 0;
    for (int start = 0, stop; (stop = rest.Find(';', start)) >= 0; start = stop + 1) {
        CZelString item = rest.Mid(start, stop - start);
        item.TrimLeft();
        item.TrimRight();
        int32_t x;
        int32_t y;
        // A point that does not read makes no segment: a zeroed one would
        // silence every louder sample.
        if (!ReadPoint(item, x, y))
            continue;
        tagVolumeSegment& s = m_pSegments[m_dwCount++];
        if (x == px) {
            // A vertical step: flat from here, unless a later point starting
            // at the same x takes over.
            s = {x, y, 0.0f};
        } else {
            // For "1;100,50;200,200;" the segments are {0,0,0.5} and {100,50,1.5}; a magnitude of
            // 150 falls in the second and maps to 1.5 x 50 + 50 = 125.
            s = {px, py, static_cast<float>(static_cast<double>(y) - py) / static_cast<float>(static_cast<double>(x) - px)};
        }
        px = x;
        py = y;
    }
    return 1;
}

int CVolume::SetLinearGain(float gain)
{
    Clear();
    if (!std::isfinite(gain))
        return 0;
    if (gain == 1.0f)
        return 1;
    m_pSegments = new (std::nothrow) tagVolumeSegment[1];
    if (!m_pSegments)
        return 1;
    m_pSegments[0] = {0, 0, gain};
    m_dwCount = 1;
    return 1;
}

int CVolume::Process(short* samples, long count)
{
    if (!samples || count <= 0 || m_dwCount == 0)
        return 1;
    // A single segment, from either setter, is applied as a gain of its slope to the signed
    // sample, with no magnitude lookup.
    if (m_dwCount == 1) {
        const double gain = m_pSegments[0].slope;
        for (long i = 0; i < count; ++i)
            samples[i] = Clip(gain * samples[i]);
        return 1;
    }
    for (long i = 0; i < count; ++i) {
        const int s = samples[i];
        if (s == 0)
            continue;
        const int32_t m = s < 0 ? -s : s;
        // Scanning from the end picks the last segment starting at or below m; past the last point
        // its slope goes on. A magnitude below every start stays unchanged.
        int k = static_cast<int>(m_dwCount) - 1;
        while (k >= 0 && m_pSegments[k].x0 > m)
            --k;
        if (k < 0)
            continue;
        const tagVolumeSegment& seg = m_pSegments[k];
        double v = static_cast<double>(seg.slope) * (static_cast<double>(m) - seg.x0) + seg.y0;
        // Capped before the sign returns, so a negative result never goes below -32767.
        if (v > 32767.0)
            v = 32767.0;
        samples[i] = Clip(s < 0 ? -v : v);
    }
    return 1;
}
