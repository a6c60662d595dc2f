#ifndef ZEL_TEST_SOUND_DEVICES_H
#define ZEL_TEST_SOUND_DEVICES_H

// The sound cards the tests play on: ALSA configurations written into a
// test's directory and chosen for the whole process through
// ALSA_CONFIG_PATH, before the first stream opens (ALSA reads its
// configuration once per process). The pacer program plays the paced
// devices (sound_pacer.c); its path comes from the build as
// ZEL_TEST_PACER.
//
//   NULL_DEVICE  ALSA's null device: takes everything at once, not paced
//   PACED        plays in real time: a file PCM piping into the pacer
//   STOPPING     stops at its first buffer: a file PCM on /dev/full, whose
//                writes fail, so the stream ends on a write error
//   STALLING     paced, and hangs on request (StallingDevice): the pacer
//                stops reading, the stream's writes block
//
// Nothing may assert the pace: the paced devices are there to reach the
// paths that need real time (a card that still plays, a pause).

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace zeltest {

enum class SoundDevice { NULL_DEVICE, PACED, STOPPING, STALLING };

inline const char* SoundDeviceName(SoundDevice device)
{
    switch (device) {
    case SoundDevice::NULL_DEVICE:
        return "null";
    case SoundDevice::PACED:
        return "paced";
    case SoundDevice::STOPPING:
        return "stopping";
    default:
        return "stalling";
    }
}

// The ALSA configuration of a device whose files lie in dir.
inline std::string SoundDeviceConfig(SoundDevice device, const std::string& dir, const std::string& pacer)
{
    const std::string head = "pcm.!default { type file slave.pcm { type null } format \"raw\" ";
    switch (device) {
    case SoundDevice::NULL_DEVICE:
        return "pcm.!default { type null }\n";
    case SoundDevice::PACED:
        return head + "file \"|" + pacer + " %r %c %b\" }\n";
    case SoundDevice::STOPPING:
        return head + "file \"/dev/full\" }\n";
    default:
        return head + "file \"|" + pacer + " %r %c %b --stall-file " + dir + "/stall --pid-file " + dir +
               "/pacer.pid\" }\n";
    }
}

// Writes the device's configuration into dir and has the process use it.
inline void UseSoundDevice(SoundDevice device, const TempDir& dir, const std::string& pacer = ZEL_TEST_PACER)
{
    const std::string path = dir.Write("alsa.conf", SoundDeviceConfig(device, dir.Path(), pacer));
    if (setenv("ALSA_CONFIG_PATH", path.c_str(), 1) != 0)
        throw std::runtime_error("cannot set ALSA_CONFIG_PATH");
    // PortAudio also looks for a JACK server: it must not start one.
    setenv("JACK_NO_START_SERVER", "1", 1);
}

// The hang of a STALLING device, held from Hold until Release (or the
// object's end).
class StallingDevice {
public:
    explicit StallingDevice(const TempDir& dir) : m_stall(dir.File("stall")), m_pid(dir.File("pacer.pid")) {}
    ~StallingDevice() { Release(); }
    StallingDevice(const StallingDevice&) = delete;
    StallingDevice& operator=(const StallingDevice&) = delete;

    // The pacer stops reading.
    void Hold()
    {
        FILE* f = fopen(m_stall.c_str(), "w");
        if (!f)
            throw std::runtime_error("cannot make " + m_stall);
        fclose(f);
    }
    // True once the pacer has stopped and its pipe is full: the stream's
    // next write blocks. False after the tests' wait limit.
    bool WaitHeld() const
    {
        return WaitUntil([this] { return Napped() && access((m_stall + ".held").c_str(), F_OK) == 0; });
    }
    // The pacer reads on.
    void Release() { unlink(m_stall.c_str()); }
    // True once the pacer of the last stream has exited and been reaped:
    // the stream was closed. False after the tests' wait limit.
    bool WaitReaped() const
    {
        const long pid = std::strtol(TempDir::Read(m_pid).c_str(), nullptr, 10);
        if (pid <= 0)
            return false;
        return WaitUntil([pid] { return Napped() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; });
    }

private:
    // These waits last as long as the device takes: they look a hundred
    // times a second instead of spinning.
    static bool Napped()
    {
        usleep(10000);
        return true;
    }

    std::string m_stall;
    std::string m_pid;
};

} // namespace zeltest

#endif
