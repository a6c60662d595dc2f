#ifndef ZEL_IMMORTAL_H
#define ZEL_IMMORTAL_H

#include <new>
#include <utility>

// Process-wide objects that must outlive every static destructor (log
// objects and configuration keys live in globals and may be destroyed at
// exit in any order). The object is built in static storage and never
// destroyed; unlike a leaked `new`, nothing is left on the heap when a
// library holding it is unloaded.
template <typename T>
class ZelImmortal {
public:
    template <typename... Args>
    explicit ZelImmortal(Args&&... args)
    {
        new (m_storage) T(std::forward<Args>(args)...);
    }
    ZelImmortal(const ZelImmortal&) = delete;
    ZelImmortal& operator=(const ZelImmortal&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

#endif
