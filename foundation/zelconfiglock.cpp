#include "zelconfiglock.h"

std::recursive_mutex& zelConfigLock()
{
    // Never destroyed: configuration may still be touched from static
    // destructors of other objects at process exit.
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}
