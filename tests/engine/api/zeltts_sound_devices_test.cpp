// ZELTTS_PARAM_WAVEOUTDEVICE through a copy of the library, on ALSA
// devices of the test's own that write what they play into files: each
// number plays on its device only, a number with no device is refused,
// 0xFFFFFFFF plays on the default. And without a sound card, a Speak
// answers its error and nothing of the sound libraries reaches the
// application's standard error. Each test runs in a process of its own,
// whose devices are scanned once, with its configuration.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/support/user_messages.h"
#include "engine/api/zeltts_fixture.h"
#include "logging/zellog.h"

namespace {

using zeltest::TempDir;
using zeltest::UserMessages;
using zeltest::ZelTtsApi;
using zeltest::ZelTtsFixture;

const unsigned long kDefault = 0xFFFFFFFFul;
// More numbers than the test's devices can hold.
const unsigned long kMostDevices = 64;

// An ALSA file PCM: plays into its file, opened anew with each stream.
std::string FilePcm(const std::string& name, const std::string& file)
{
    return "pcm." + name + " { type file slave.pcm { type null } format \"raw\" file \"" + file + "\" }\n";
}

uintmax_t SizeOf(const std::string& file)
{
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    return ec ? 0 : size;
}

class ZelTtsSoundDevices : public ZelTtsFixture {
protected:
    // Three devices: the default and two others, each into its own file.
    const ZelTtsApi& StartOnThreeDevices()
    {
        m_files = {{"default", m_dir.File("default.raw")},
                   {"first", m_dir.File("first.raw")},
                   {"second", m_dir.File("second.raw")}};
        const std::string config =
            FilePcm("!default", m_files["default"]) + FilePcm("first", m_files["first"]) +
            FilePcm("second", m_files["second"]);
        UseAlsaConfig(config);
        AddVoice("Anna");
        const ZelTtsApi& tts = Start();
        EXPECT_EQ(tts.ZelTTS_SetCallback(m_handle, reinterpret_cast<void*>(&UserMessages::Callback),
                                         ZELTTS_CB_FUNCTION),
                  0);
        EXPECT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CBINSTANCE,
                                         reinterpret_cast<unsigned long>(&m_messages)),
                  0);
        return tts;
    }

    void UseAlsaConfig(const std::string& config)
    {
        const std::string path = m_dir.Write("alsa.conf", config);
        ASSERT_EQ(setenv("ALSA_CONFIG_PATH", path.c_str(), 1), 0);
        ASSERT_EQ(setenv("JACK_NO_START_SERVER", "1", 1), 0);
    }

    // Speaks a text on the device set and returns the devices whose files
    // received audio, once the output has closed.
    std::vector<std::string> PlayedOn(const ZelTtsApi& tts)
    {
        for (const auto& f : m_files)
            std::filesystem::remove(f.second);
        EXPECT_EQ(tts.ZelTTS_Speak(m_handle, "abc", 0), E_ZELTTS_NOERROR);
        EXPECT_TRUE(m_messages.WaitFor(ZELTTSMSG_END, ++m_nEnds));
        std::vector<std::string> played;
        for (const auto& f : m_files)
            if (SizeOf(f.second) > 0)
                played.push_back(f.first);
        return played;
    }

    unsigned long Device(const ZelTtsApi& tts)
    {
        unsigned long value = 0xDEADul;
        EXPECT_EQ(tts.ZelTTS_GetSettings(m_handle, ZELTTS_PARAM_WAVEOUTDEVICE, &value), 0);
        return value;
    }

    std::map<std::string, std::string> m_files;
    UserMessages m_messages;
    size_t m_nEnds = 0;
};

// Every number the setting takes plays on one device only, the same
// instance going from one to the next; between them they reach each of
// the test's devices exactly once.
TEST_F(ZelTtsSoundDevices, EachNumberPlaysOnItsDeviceOnly)
{
    const ZelTtsApi& tts = StartOnThreeDevices();
    std::map<std::string, int> reached;
    unsigned long number = 0;
    for (; number < kMostDevices; ++number) {
        if (tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_WAVEOUTDEVICE, number) != E_ZELTTS_NOERROR)
            break;
        EXPECT_EQ(Device(tts), number);
        const std::vector<std::string> played = PlayedOn(tts);
        // A device of the machine's own (none of the test's) is no fault.
        EXPECT_LE(played.size(), 1u) << "device " << number;
        for (const std::string& name : played)
            ++reached[name];
    }
    EXPECT_LT(number, kMostDevices);
    EXPECT_EQ(reached, (std::map<std::string, int>{{"default", 1}, {"first", 1}, {"second", 1}}));
}

TEST_F(ZelTtsSoundDevices, NumberWithNoDeviceIsRefused)
{
    const ZelTtsApi& tts = StartOnThreeDevices();
    unsigned long count = 0;
    while (count < kMostDevices &&
           tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_WAVEOUTDEVICE, count) == E_ZELTTS_NOERROR)
        ++count;
    ASSERT_GE(count, 3u);
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_WAVEOUTDEVICE, 0), E_ZELTTS_NOERROR);
    for (unsigned long refused : {count, count + 1, 4242ul, kDefault - 1}) {
        EXPECT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_WAVEOUTDEVICE, refused), E_ZELTTS_INVALIDARG)
            << refused;
        EXPECT_EQ(Device(tts), 0u) << refused;
    }
}

TEST_F(ZelTtsSoundDevices, DefaultNumberPlaysOnTheDefaultDevice)
{
    const ZelTtsApi& tts = StartOnThreeDevices();
    EXPECT_EQ(Device(tts), kDefault);  // before any setting
    EXPECT_EQ(PlayedOn(tts), std::vector<std::string>{"default"});
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_WAVEOUTDEVICE, 1), E_ZELTTS_NOERROR);
    ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_WAVEOUTDEVICE, kDefault), E_ZELTTS_NOERROR);
    EXPECT_EQ(PlayedOn(tts), std::vector<std::string>{"default"});
}

// Standard error of the process, captured into a file for a scope.
class StderrCapture {
public:
    explicit StderrCapture(const std::string& file) : m_file(file)
    {
        fflush(stderr);
        m_saved = dup(2);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() { Restore(); }
    std::string Take()
    {
        Restore();
        return TempDir::Read(m_file);
    }

private:
    void Restore()
    {
        if (m_saved < 0)
            return;
        fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    std::string m_file;
    int m_saved = -1;
};

// What was written but the lines of Berkeley DB, which JACK's client
// library uses for its metadata and which writes to standard error itself,
// past JACK's message functions, when the other architecture's JACK made
// its store on this machine ("BDB1539 Build signature doesn't match
// environment"): no process-wide handler reaches it.
std::string WithoutBerkeleyDb(const std::string& written)
{
    std::string kept;
    size_t begin = 0;
    while (begin < written.size()) {
        size_t end = written.find('\n', begin);
        end = end == std::string::npos ? written.size() : end + 1;
        if (written.compare(begin, 3, "BDB") != 0)
            kept += written.substr(begin, end - begin);
        begin = end;
    }
    return kept;
}

// Without a sound card (the default device leads to a PCM that does not
// exist: ALSA and JACK both complain while the devices are scanned), a
// Speak answers E_ZELTTS_FAILED; what the sound libraries say goes to the
// library's log when it is asked for, and never to standard error.
TEST_F(ZelTtsSoundDevices, WithoutASoundCardNothingReachesStandardError)
{
    UseAlsaConfig("pcm.!default { type plug slave.pcm \"nosuchpcm\" }\n");
    const std::string log = m_dir.File("zeltts.log");
    m_dir.Write("libzeltts_log.so", TempDir::Read(ZEL_LOG_MODULE));
    ASSERT_EQ(setenv(CLogQVTDyn::kEnvTarget, log.c_str(), 1), 0);
    AddVoice("Anna");
    StderrCapture capture(m_dir.File("stderr.txt"));
    const ZelTtsApi& tts = Start();
    const int spoken = tts.ZelTTS_Speak(m_handle, "abc", 0);
    const int again = tts.ZelTTS_Speak(m_handle, "abc", ZELTTS_ASYNC);
    const std::string written = capture.Take();
    unsetenv(CLogQVTDyn::kEnvTarget);
    EXPECT_EQ(spoken, E_ZELTTS_FAILED);
    EXPECT_EQ(again, E_ZELTTS_FAILED);
    EXPECT_EQ(WithoutBerkeleyDb(written), "");
    EXPECT_NE(TempDir::Read(log).find("ALSA: Unknown PCM nosuchpcm"), std::string::npos);
}

} // namespace
