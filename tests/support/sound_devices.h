#ifndef ZEL_TEST_SOUND_DEVICES_H
#define ZEL_TEST_SOUND_DEVICES_H

// The sound cards the tests play on: ALSA configurations written into a
// test's directory and chosen for the whole process through
// ALSA_CONFIG_PATH, before the first stream opens (ALSA reads its
// configuration once per process).
//
//   NULL_DEVICE  ALSA's null device: takes everything at once, not paced
//   PACED        plays in real time: a file PCM writing into a FIFO that
//                the pacer program (sound_pacer.c, ZEL_TEST_PACER from
//                the build) reads at 16 kHz 16-bit mono, the tests'
//                voices' rate; streams played at once share the pace
//   STOPPING     stops at its first buffer: a file PCM on /dev/full, whose
//                writes fail, so the stream ends on a write error
//   STALLING     paced, and hangs on request (StallingDevice): the pacer
//                stops reading, the stream's writes block
//
// Nothing may assert the pace: the paced devices are there to reach the
// paths that need real time (a card that still plays, a pause).
//
//   zeltest::SoundCard card(zeltest::SoundDevice::PACED, dir);

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/temp_dir.h"
#include "support/wait_until.h"

extern char** environ;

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

// The device of the process while the object lives; its pacer, if it has
// one, ends with it.
class SoundCard {
public:
    // 16-bit mono at 16 kHz.
    static constexpr int kBytesPerSecond = 32000;

    SoundCard(SoundDevice device, const TempDir& dir, const std::string& pacer = ZEL_TEST_PACER)
        : m_fifo(dir.File("card.fifo")), m_stall(dir.File("stall"))
    {
        const bool paced = device == SoundDevice::PACED || device == SoundDevice::STALLING;
        std::string config = "pcm.!default { type null }\n";
        if (device == SoundDevice::STOPPING)
            config = "pcm.!default { type file slave.pcm { type null } format \"raw\" file \"/dev/full\" }\n";
        if (paced) {
            config = "pcm.!default { type file slave.pcm { type null } format \"raw\" file \"" + m_fifo + "\" }\n";
            StartPacer(pacer, device == SoundDevice::STALLING);
        }
        const std::string path = dir.Write("alsa.conf", config);
        if (setenv("ALSA_CONFIG_PATH", path.c_str(), 1) != 0)
            throw std::runtime_error("cannot set ALSA_CONFIG_PATH");
        // PortAudio also looks for a JACK server: it must not start one.
        setenv("JACK_NO_START_SERVER", "1", 1);
    }
    ~SoundCard()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    SoundCard(const SoundCard&) = delete;
    SoundCard& operator=(const SoundCard&) = delete;

    const std::string& Fifo() const { return m_fifo; }
    // The file whose existence stalls a STALLING device.
    const std::string& StallFile() const { return m_stall; }

private:
    void StartPacer(const std::string& pacer, bool stalling)
    {
        if (mkfifo(m_fifo.c_str(), 0600) != 0)
            throw std::runtime_error("cannot make the FIFO " + m_fifo);
        const std::string rate = std::to_string(kBytesPerSecond);
        std::string stallOption = "--stall-file";
        char* args[] = {const_cast<char*>(pacer.c_str()), const_cast<char*>(m_fifo.c_str()),
                        const_cast<char*>(rate.c_str()), stalling ? stallOption.data() : nullptr,
                        stalling ? const_cast<char*>(m_stall.c_str()) : nullptr, nullptr};
        if (posix_spawn(&m_pid, pacer.c_str(), nullptr, nullptr, args, environ) != 0)
            throw std::runtime_error("cannot start " + pacer);
        if (!WaitUntil([this] { return access((m_fifo + ".ready").c_str(), F_OK) == 0; }))
            throw std::runtime_error("the pacer did not start");
    }

    std::string m_fifo;
    std::string m_stall;
    pid_t m_pid = -1;
};

// The hang of a STALLING device, held from Hold until Release (or the
// object's end).
class StallingDevice {
public:
    explicit StallingDevice(const SoundCard& card) : m_fifo(card.Fifo()), m_stall(card.StallFile()) {}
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
    // True once no stream of this process has the device open any more:
    // the streams given up were closed. False after the tests' wait limit.
    bool WaitClosed() const
    {
        return WaitUntil([this] { return Napped() && !IsOpenHere(); });
    }

private:
    // These waits last as long as the device takes: they look a hundred
    // times a second instead of spinning.
    static bool Napped()
    {
        usleep(10000);
        return true;
    }
    // Whether a descriptor of this process names the FIFO.
    bool IsOpenHere() const
    {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
            std::error_code link;
            if (std::filesystem::read_symlink(entry.path(), link) == m_fifo)
                return true;
        }
        return false;
    }

    std::string m_fifo;
    std::string m_stall;
};

} // namespace zeltest

#endif
