#include "config/zelconfiglock.h"

#include "platform/zelimmortal.h"

std::recursive_mutex& zelConfigLock()
{
    // Never destroyed: configuration may still be touched from static
    // destructors of other objects at process exit.
    static ZelImmortal<std::recursive_mutex> lock;
    return lock.get();
}
