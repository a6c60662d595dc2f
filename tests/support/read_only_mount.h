#ifndef ZEL_TEST_READ_ONLY_MOUNT_H
#define ZEL_TEST_READ_ONLY_MOUNT_H

// A small file system mounted read-only on an existing directory, seen by
// the calling thread alone: it gets a mount namespace of its own, so that
// nothing else on the machine sees the mount. Needs the right to mount
// (root, outside a container that forbids it); Ok() says whether it
// worked, and a test that needs it skips otherwise.
//
//   zeltest::ReadOnlyMount ro(m_dir.File("ro"));
//   if (!ro.Ok())
//       GTEST_SKIP() << ro.Why();

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mount.h>

namespace zeltest {

class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const std::string& directory) : m_directory(directory)
    {
        if (unshare(CLONE_NEWNS) != 0) {
            m_why = std::string("no mount namespace of its own: ") + strerror(errno);
            return;
        }
        // Mounts made from here on stay in this namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            m_why = std::string("mounts cannot be made private: ") + strerror(errno);
            return;
        }
        if (mount("zeltts-test", directory.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
            m_why = std::string("no read-only tmpfs: ") + strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~ReadOnlyMount()
    {
        if (m_mounted)
            umount2(m_directory.c_str(), MNT_DETACH);
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    bool Ok() const { return m_mounted; }
    const std::string& Why() const { return m_why; }

private:
    std::string m_directory;
    std::string m_why;
    bool m_mounted = false;
};

}  // namespace zeltest

#endif
