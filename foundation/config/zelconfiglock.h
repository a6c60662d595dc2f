#ifndef ZEL_CONFIG_LOCK_H
#define ZEL_CONFIG_LOCK_H

#include <mutex>

// The one lock of the configuration store: the XML document cache with the
// documents in it, and the ini reader's variable container. Voices load on
// engine threads while the application may write configuration values, so
// every operation on that shared state holds it. Recursive because a key
// operation may open or read further keys while holding it.
std::recursive_mutex& zelConfigLock();

#endif
