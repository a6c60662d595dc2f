#include "dsp/vocal_tract.h"

#include <cstdlib>

CVocalTract::CVocalTract(unsigned short n) : m_pInstance(nullptr), m_sRatio(100), m_wRate(16000), m_lOwed(0)
{
    const int size = VCT_sizeof(n);
    if (size <= 0)
        return;
    void* memory = std::malloc(static_cast<size_t>(size));
    if (!memory)
        return;
    VCT_MemDesc desc = {static_cast<uint32_t>(size), 0, memory};
    m_pInstance = VCT_new_placement(&desc, n);
    if (!m_pInstance)
        std::free(memory);
}

CVocalTract::~CVocalTract()
{
    if (!m_pInstance)
        return;
    VCT_MemDesc desc = {0, 0, nullptr};
    VCT_delete_placement(m_pInstance, &desc);
    std::free(desc.pData);
}

bool CVocalTract::Init(unsigned short rate, short ratio)
{
    const bool rateOk = VCT_init(m_pInstance, rate) == 0;
    m_lOwed = 0;
    m_wRate = rate;
    const bool ratioOk = SetRatio(ratio);
    return rateOk && ratioOk;
}

bool CVocalTract::SetRatio(short ratio)
{
    m_sRatio = ratio;
    if (VCT_SetRatio(m_pInstance, ratio) != 0)
        return false;
    m_sRatio = static_cast<short>(VCT_GetRatio(m_pInstance));
    return true;
}

long CVocalTract::Process(short* buffer, long n, long capacity)
{
    if (!buffer || n < 0)
        return 0;
    if (!m_pInstance)
        return n;
    if (n > 0) {
        // At 100 the transform is skipped, unless it still holds samples
        // from an earlier ratio: those go out first, in order.
        if (m_sRatio == 100 && VCT_held(m_pInstance) == 0)
            return n;
        // VCT_process cuts blocks longer than the instance takes into pieces.
        const int taken = static_cast<int>(n > INT32_MAX ? INT32_MAX : n);
        const int k = VCT_process(m_pInstance, buffer, taken, 0);
        m_lOwed += taken - k;
        return k;
    }
    if (capacity <= 0)
        return 0;
    const long room = capacity < INT32_MAX ? capacity : INT32_MAX;
    const int k = VCT_flush(m_pInstance, buffer, static_cast<int>(room), Owed());
    // What the flushes still owe; at 100 that is only what the FIFO holds.
    m_lOwed = VCT_pending(m_pInstance, Owed() - k);
    return k;
}
