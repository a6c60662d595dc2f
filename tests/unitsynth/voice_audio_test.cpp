// The voice audio of a database entry, in every form the test-voice
// generator writes: checked at load against the units and the voice's
// rate, read once, and delivering the samples of a straightforward decode
// of the file.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <zeltts/ttssyn.h>

#include "sources/audio_g711.h"
#include "sources/audio_in_handler.h"
#include "ogg_bytes.h"
#include "voice/qxlist.h"
#include "riff_bytes.h"
#include "database/selector_database.h"
#include "synth_test_support.h"
#include "voice/varnek.h"
#include "voice_fixture.h"
#include "vorbis_calls.h"
#include "sources/vorbis_decoder.h"
#include "sources/vorbis_scramble.h"
#include "support/sample_bytes.h"

namespace {

using zeltest::KeyValues;

const char* const kForms[] = {".wav", "-alaw.wav", "-ulaw.wav", ".ogg", ".vco", ".vcm"};

bool is_riff(const std::string& suffix)
{
    return suffix.size() >= 4 && suffix.compare(suffix.size() - 4, 4, ".wav") == 0;
}

// A RIFF file as the generator writes it, taken apart by hand.
struct RiffLayout {
    size_t dataOffset = 0;
    int tag = 0;
    int bytesPerSample = 0;
};

RiffLayout riff_layout(const std::string& bytes)
{
    RiffLayout layout;
    for (const zeltest::WaveChunk& chunk : zeltest::WaveChunks(bytes)) {
        if (chunk.id == "fmt ")
            layout.tag = static_cast<unsigned char>(bytes[chunk.offset]);
        if (chunk.id == "data") {
            layout.dataOffset = chunk.offset;
            break;
        }
    }
    layout.bytesPerSample = layout.tag == 1 ? 2 : 1;
    return layout;
}

std::vector<short> riff_reference(const std::string& path)
{
    std::string bytes = zeltest::TempDir::Read(path);
    RiffLayout layout = riff_layout(bytes);
    if (layout.tag == 1)
        return zeltest::Le16Samples(bytes, layout.dataOffset);
    std::vector<short> samples;
    for (size_t at = layout.dataOffset; at < bytes.size(); ++at) {
        const unsigned char code = static_cast<unsigned char>(bytes[at]);
        samples.push_back(layout.tag == 6 ? alaw2short(code) : ulaw2short(code));
    }
    return samples;
}

// The whole stream decoded in order, as a player would.
std::vector<short> ogg_reference(const std::string& path)
{
    std::vector<short> samples;
    OggVorbis_File decoder;
    if (ov_fopen(path.c_str(), &decoder) != 0)
        return samples;
    std::vector<short> block(4096);
    for (;;) {
        int section = 0;
        long got = ov_read(&decoder, reinterpret_cast<char*>(block.data()), 8192, 0, 2, 1, &section);
        if (got <= 0)
            break;
        samples.insert(samples.end(), block.begin(), block.begin() + got / 2);
    }
    ov_clear(&decoder);
    return samples;
}

// The sample just after the last unit of the database.
uint64_t units_end(const SelectorDatabase& database)
{
    uint64_t end = 0;
    for (const UnitAcoustic& unit : database.units) {
        if (!unit.is_boundary())
            end = std::max<uint64_t>(end, static_cast<uint64_t>(static_cast<uint32_t>(unit.start)) + unit.lenleft + unit.lenright);
    }
    return end;
}

class VoiceAudioTest : public ::testing::Test {
protected:
    VoiceAudioTest() : m_Voice(m_Work.Dir(), zeltest::SmallVoice()) {}

    std::string configure(const KeyValues& values, const std::string& file)
    {
        return zeltest::VoiceKey(zeltest::WriteConfiguration(m_Work.Dir(), file, {{"testvoice", values}}),
                                    "testvoice");
    }

    std::vector<short> reference(const std::string& suffix) const
    {
        return is_riff(suffix) ? riff_reference(m_Voice.File(suffix)) : ogg_reference(m_Voice.File(".ogg"));
    }

    // How a key is refused: by the registry, whose report names the audio
    // file, and by the driver with the plug-in's data-error code.
    void expect_refused(const std::string& key, const std::string& audio, const std::string& what)
    {
        CQXData data;
        std::string message = zeltest::FatalMessage([&] { data.Init(key.c_str()); });
        EXPECT_NE(message.find(audio), std::string::npos) << what << ": " << message;
        EXPECT_EQ(m_List.CreateBase(key.c_str()), nullptr) << what;
        CVarnek driver(nullptr);
        EXPECT_EQ(driver.Init(key.c_str()), TTSSYN_E_VOICE) << what;
        EXPECT_EQ(driver.GetLastError(), TTSSYN_E_VOICE) << what;
        EXPECT_EQ(g_QXList.GetCount(), 0) << what;
    }

    zeltest::WorkDir m_Work;
    zeltest::VoiceFiles m_Voice;
    CQXList m_List;
};

// Every unit, every edge position and the whole audio read through the
// entry's source give exactly the samples of a plain decode of the file.
TEST_F(VoiceAudioTest, SourcesDeliverTheSamplesOfAStraightforwardDecode)
{
    int file = 0;
    for (const char* suffix : kForms) {
        SCOPED_TRACE(suffix);
        std::vector<short> expected = reference(suffix);
        ASSERT_GT(expected.size(), 10000u);
        CQXData* entry = m_List.CreateBase(configure(m_Voice.Values(suffix), "form" + std::to_string(file++) + ".xml").c_str());
        ASSERT_NE(entry, nullptr);
        std::unique_ptr<AudioInHandler> source(entry->GetAudio());
        ASSERT_NE(source, nullptr);
        const unsigned total = static_cast<unsigned>(expected.size());

        std::vector<std::pair<unsigned, unsigned>> reads = {{0, 1}, {0, total + 100}, {total - 1, 5}, {total, 5},
                                                            {total + 7, 1}, {1, 4095}, {4096, 1}};
        for (const UnitAcoustic& unit : entry->GetDatabase()->units)
            reads.push_back({static_cast<unsigned>(unit.start), unit.lenleft + unit.lenright + 160u});
        for (const auto& read : reads) {
            std::vector<short> buffer(read.second, 0x5A5A);
            unsigned got = source->get_samples_linear16(buffer.data(), read.first, read.second);
            unsigned available = read.first < total ? std::min(read.second, total - read.first) : 0;
            ASSERT_EQ(got, available) << read.first << "+" << read.second;
            for (unsigned i = 0; i < got; ++i)
                ASSERT_EQ(buffer[i], expected[read.first + i]) << read.first << "+" << i;
            for (unsigned i = got; i < read.second; ++i)
                ASSERT_EQ(buffer[i], 0x5A5A) << read.first << "+" << i; // left as it was
        }
        source.reset();
        EXPECT_EQ(m_List.ReleaseBase(entry), 0);
    }
}

// The image held in memory is what was checked at load: a file changed or
// cut afterwards changes nothing for the sources of the entry, old or new.
TEST_F(VoiceAudioTest, AudioHeldInMemoryIsNotReadAgain)
{
    std::vector<short> expected = reference(".vcm");
    std::string copy = m_Work.File("copy.vcm");
    std::filesystem::copy_file(m_Voice.File(".vcm"), copy);
    KeyValues values = m_Voice.Values(".vcm");
    values["Database"] = copy;
    CQXData* entry = m_List.CreateBase(configure(values, "held.xml").c_str());
    ASSERT_NE(entry, nullptr);
    std::unique_ptr<AudioInHandler> before(entry->GetAudio());
    std::filesystem::resize_file(copy, 0);
    std::unique_ptr<AudioInHandler> after(entry->GetAudio());
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    for (AudioInHandler* source : {before.get(), after.get()}) {
        std::vector<short> samples(expected.size(), 0);
        ASSERT_EQ(source->get_samples_linear16(samples.data(), 0, static_cast<unsigned>(samples.size())), expected.size());
        EXPECT_EQ(samples, expected);
    }
    before.reset();
    after.reset();
    EXPECT_EQ(m_List.ReleaseBase(entry), 0);
}

// Lines of /proc/self/maps that map the file.
int mappings_of(const std::string& path)
{
    std::string maps = zeltest::TempDir::Read("/proc/self/maps");
    int count = 0;
    for (size_t at = maps.find(path); at != std::string::npos; at = maps.find(path, at + path.size())) {
        const size_t end = at + path.size();
        count += end == maps.size() || maps[end] == '\n';
    }
    return count;
}

// A RIFF file's samples are mapped from the file once, whatever the number
// of sources reading them, and unmapped with the entry.
TEST_F(VoiceAudioTest, RiffAudioIsMappedOnceForEveryReader)
{
    int file = 0;
    for (const char* suffix : {".wav", "-alaw.wav", "-ulaw.wav"}) {
        SCOPED_TRACE(suffix);
        const std::string path = m_Voice.File(suffix);
        std::vector<short> expected = reference(suffix);
        CQXData* entry = m_List.CreateBase(configure(m_Voice.Values(suffix), "mapped" + std::to_string(file++) + ".xml").c_str());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(mappings_of(path), 1);
        std::unique_ptr<AudioInHandler> first(entry->GetAudio());
        std::unique_ptr<AudioInHandler> second(entry->GetAudio());
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(mappings_of(path), 1);
        std::vector<short> samples(expected.size(), 0);
        ASSERT_EQ(second->get_samples_linear16(samples.data(), 0, static_cast<unsigned>(samples.size())), expected.size());
        EXPECT_EQ(samples, expected);
        first.reset();
        EXPECT_EQ(m_List.ReleaseBase(entry), 0);
        EXPECT_EQ(mappings_of(path), 1); // the last source still reads it
        second.reset();
        EXPECT_EQ(mappings_of(path), 0);
    }
}

// A RIFF file replaced after the load (another file renamed over its path,
// or the path removed) changes nothing for the entry: its sources, old and
// new, read the file it mapped.
TEST_F(VoiceAudioTest, ReplacedRiffAudioIsNotReadAgain)
{
    int file = 0;
    for (const char* suffix : {".wav", "-alaw.wav", "-ulaw.wav"}) {
        for (bool removed : {false, true}) {
            SCOPED_TRACE(std::string(suffix) + (removed ? " removed" : " replaced"));
            std::vector<short> expected = reference(suffix);
            const std::string name = "replaced" + std::to_string(file++);
            std::string copy = m_Work.File(name + suffix);
            std::filesystem::copy_file(m_Voice.File(suffix), copy);
            KeyValues values = m_Voice.Values(suffix);
            values["Database"] = copy;
            CQXData* entry = m_List.CreateBase(configure(values, name + ".xml").c_str());
            ASSERT_NE(entry, nullptr);
            std::unique_ptr<AudioInHandler> before(entry->GetAudio());
            if (removed) {
                std::filesystem::remove(copy);
            } else {
                std::string other = zeltest::TempDir::Read(copy);
                std::fill(other.end() - static_cast<long>(other.size() / 2), other.end(), '\x55');
                std::filesystem::rename(m_Work.Write(name + ".new", other.substr(0, other.size() - 100)), copy);
            }
            std::unique_ptr<AudioInHandler> after(entry->GetAudio());
            ASSERT_NE(before, nullptr);
            ASSERT_NE(after, nullptr);
            for (AudioInHandler* source : {before.get(), after.get()}) {
                std::vector<short> samples(expected.size(), 0);
                ASSERT_EQ(source->get_samples_linear16(samples.data(), 0, static_cast<unsigned>(samples.size())),
                          expected.size());
                EXPECT_EQ(samples, expected);
            }
            before.reset();
            after.reset();
            EXPECT_EQ(m_List.ReleaseBase(entry), 0);
        }
    }
}

// A RIFF file cut short in place after the load would take away pages of
// the mapping: a new source of the entry is refused with a report naming
// the file, and a driver opening the voice gets the data-error code, so
// nothing more reads the missing samples.
TEST_F(VoiceAudioTest, RiffAudioCutShortInPlaceIsRefusedToNewReaders)
{
    int file = 0;
    for (const char* suffix : {".wav", "-alaw.wav", "-ulaw.wav"}) {
        SCOPED_TRACE(suffix);
        const std::string name = "cutinplace" + std::to_string(file++);
        std::string copy = m_Work.File(name + suffix);
        std::filesystem::copy_file(m_Voice.File(suffix), copy);
        KeyValues values = m_Voice.Values(suffix);
        values["Database"] = copy;
        const std::string key = configure(values, name + ".xml");
        // The registry the drivers share, so that the driver below finds it.
        CQXData* entry = g_QXList.CreateBase(key.c_str());
        ASSERT_NE(entry, nullptr);
        std::unique_ptr<AudioInHandler> source(entry->GetAudio());
        ASSERT_NE(source, nullptr);
        // The last byte of the data chunk: the whole file is mapped.
        std::filesystem::resize_file(copy, std::filesystem::file_size(copy) - 1);
        std::string message = zeltest::FatalMessage([&] { delete entry->GetAudio(); });
        EXPECT_NE(message.find(copy), std::string::npos) << message;
        EXPECT_NE(message.find("cut short since the voice was loaded"), std::string::npos) << message;
        EXPECT_EQ(CVarnek(nullptr).Init(key.c_str()), TTSSYN_E_VOICE);
        source.reset();
        EXPECT_EQ(g_QXList.ReleaseBase(entry), 0);
    }
}

// Audio cut short of the last unit is refused at load with a report naming
// the file; audio that reaches it is accepted, whatever follows.
TEST_F(VoiceAudioTest, AudioCutShortOfTheUnitsIsRefused)
{
    uint64_t needed = 0;
    {
        CQXData* entry = m_List.CreateBase(configure(m_Voice.Values(), "whole.xml").c_str());
        ASSERT_NE(entry, nullptr);
        needed = units_end(*entry->GetDatabase());
        EXPECT_EQ(m_List.ReleaseBase(entry), 0);
    }
    ASSERT_GT(needed, 1000u);

    int file = 0;
    for (const char* suffix : kForms) {
        std::string whole = zeltest::TempDir::Read(m_Voice.File(suffix));
        struct Cut {
            size_t length;
            bool accepted;
        };
        std::vector<Cut> cuts = {{whole.size() / 2, false}, {whole.size(), true}};
        if (is_riff(suffix)) {
            RiffLayout layout = riff_layout(whole);
            size_t reach = layout.dataOffset + static_cast<size_t>(needed) * static_cast<size_t>(layout.bytesPerSample);
            ASSERT_LE(reach, whole.size());
            cuts.push_back({layout.dataOffset, false});
            cuts.push_back({reach - 1, false});
            cuts.push_back({reach, true});
        } else {
            cuts.push_back({whole.size() * 3 / 4, false});
            cuts.push_back({whole.size() * 9 / 10, false});
        }
        for (const Cut& cut : cuts) {
            std::string what = std::string(suffix) + " cut to " + std::to_string(cut.length) + " of " +
                               std::to_string(whole.size()) + " bytes";
            SCOPED_TRACE(what);
            std::string audio = m_Work.Write("cut" + std::to_string(file) + suffix, whole.substr(0, cut.length));
            KeyValues values = m_Voice.Values(suffix);
            values["Database"] = audio;
            std::string key = configure(values, "cut" + std::to_string(file++) + ".xml");
            if (cut.accepted) {
                CQXData* entry = m_List.CreateBase(key.c_str());
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(m_List.ReleaseBase(entry), 0);
                CVarnek driver(nullptr);
                EXPECT_EQ(driver.Init(key.c_str()), 0);
            } else {
                expect_refused(key, audio, what);
            }
        }
    }
    EXPECT_NE(m_Work.QxLog().find("cut short"), std::string::npos) << m_Work.QxLog();
}

// A rate the audio declares must be the voice's "Freq"; without "Freq" the
// voice is taken at 16000 Hz.
TEST_F(VoiceAudioTest, FreqMustBeTheRateOfTheAudio)
{
    TestVoiceOptions options22 = zeltest::SmallVoice(22050);
    options22.name = "voice22";
    zeltest::VoiceFiles voice22(m_Work.Dir(), options22);
    struct Case {
        const zeltest::VoiceFiles* voice;
        const char* suffix;
        const char* freq; // null: no "Freq"
        bool accepted;
    };
    const Case cases[] = {
        {&m_Voice, ".wav", "8000", false},  {&m_Voice, "-alaw.wav", "8000", false},
        {&m_Voice, "-ulaw.wav", "22050", false}, {&m_Voice, ".ogg", "8000", false},
        {&m_Voice, ".vco", "8000", false},  {&m_Voice, ".vcm", "8000", false},
        {&m_Voice, ".wav", nullptr, true},  {&m_Voice, ".vcm", nullptr, true},
        {&m_Voice, ".ogg", "16000", true},  {&voice22, ".wav", nullptr, false},
        {&voice22, ".vco", nullptr, false}, {&voice22, ".wav", "22050", true},
        {&voice22, ".vcm", "22050", true},
    };
    int file = 0;
    for (const Case& c : cases) {
        std::string what = c.voice->Options().name + c.suffix + " Freq=" + (c.freq ? c.freq : "(none)");
        SCOPED_TRACE(what);
        KeyValues values = c.voice->Values(c.suffix);
        if (c.freq)
            values["Freq"] = c.freq;
        else
            values.erase("Freq");
        std::string key = configure(values, "freq" + std::to_string(file++) + ".xml");
        if (c.accepted) {
            CVarnek driver(nullptr);
            ASSERT_EQ(driver.Init(key.c_str()), 0);
            int rate = 0;
            EXPECT_EQ(driver.GetSamplingRate(&rate), 0);
            EXPECT_EQ(rate, c.voice->Options().rate);
        } else {
            expect_refused(key, c.voice->File(c.suffix), what);
        }
    }
    std::string log = m_Work.QxLog();
    EXPECT_NE(log.find("is sampled at 16000 Hz, the voice's \"Freq\" is 8000 Hz"), std::string::npos) << log;
    EXPECT_NE(log.find("is sampled at 22050 Hz, the voice's \"Freq\" is 16000 Hz"), std::string::npos) << log;
}

// Audio that does not fit in the address space left (a voice of some
// hundred MB in a 32-bit process) is refused at load like bad data.
TEST_F(VoiceAudioTest, AudioThatDoesNotFitInMemoryIsRefused)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#else
    // A sparse file: 512 MiB of samples declared and present.
    const uint32_t size = 512u << 20;
    std::string header = zeltest::Riff(zeltest::FmtChunk(1, 1, 16000, 2) + zeltest::Chunk("data", ""));
    header.replace(4, 4, zeltest::Le32Field(size + 36));
    header.replace(40, 4, zeltest::Le32Field(size));
    std::string audio = m_Work.Write("large.wav", header);
    std::filesystem::resize_file(audio, header.size() + size);
    KeyValues values = m_Voice.Values();
    values["Database"] = audio;
    std::string key = configure(values, "large.xml");

    // 256 MiB more address space than the process has mapped.
    std::string status = zeltest::TempDir::Read("/proc/self/status");
    size_t field = status.find("VmSize:");
    ASSERT_NE(field, std::string::npos);
    rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = (std::stoull(status.substr(field + 7)) << 10) + (256u << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    CQXData data;
    std::string message = zeltest::FatalMessage([&] { data.Init(key.c_str()); });
    int result = CVarnek(nullptr).Init(key.c_str());
    ASSERT_EQ(setrlimit(RLIMIT_AS, &previous), 0);
    EXPECT_EQ(message, "Can't allocate memory for the audio of " + audio + " (536870912 bytes)");
    EXPECT_EQ(result, TTSSYN_E_VOICE);
    EXPECT_EQ(g_QXList.GetCount(), 0);
#endif
}

// A Vorbis stream whose codebooks build no decoder is refused at load in
// every form, with a report naming the file, before any driver reads it.
TEST_F(VoiceAudioTest, AStreamThatBuildsNoDecoderIsRefused)
{
    std::string stream = zeltest::TempDir::Read(m_Voice.File(".ogg"));
    ASSERT_TRUE(zeltest::BreakFirstCodebook(stream));
    std::string hidden = stream;
    vorbis_scramble(reinterpret_cast<unsigned char*>(&hidden[0]), hidden.size(), 0);
    int file = 0;
    for (const char* suffix : {".ogg", ".vco", ".vcm"}) {
        SCOPED_TRACE(suffix);
        std::string audio = m_Work.Write(std::string("undecodable") + suffix, suffix == std::string(".ogg") ? stream : hidden);
        KeyValues values = m_Voice.Values(suffix);
        values["Database"] = audio;
        expect_refused(configure(values, "undecodable" + std::to_string(file++) + ".xml"), audio, suffix);
    }
    EXPECT_NE(m_Work.QxLog().find("codebooks of its Vorbis stream build no decoder"), std::string::npos) << m_Work.QxLog();
}

// The registry's check at load and every driver's source give their
// decoders back once, however the source goes (deleted through the
// interface, or with the last reference to the entry).
TEST_F(VoiceAudioTest, EachDecoderOfAVoiceIsClearedOnce)
{
    int file = 0;
    for (const char* suffix : {".ogg", ".vco", ".vcm"}) {
        SCOPED_TRACE(suffix);
        zeltest::ResetVorbisCalls();
        CQXData* entry = m_List.CreateBase(configure(m_Voice.Values(suffix), "once" + std::to_string(file++) + ".xml").c_str());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(zeltest::VorbisCalls().open, 0u); // the check at load gave its decoder back
        std::unique_ptr<AudioInHandler> first(entry->GetAudio());
        std::unique_ptr<AudioInHandler> second(entry->GetAudio());
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        std::vector<short> buffer(400);
        EXPECT_EQ(first->get_samples_linear16(buffer.data(), 100, 400), 400u);
        EXPECT_EQ(zeltest::VorbisCalls().open, 2u);
        first.reset();
        EXPECT_EQ(m_List.ReleaseBase(entry), 0);
        second.reset();
        zeltest::VorbisCallCounts calls = zeltest::VorbisCalls();
        EXPECT_EQ(calls.opens, 3);
        EXPECT_EQ(calls.clears, 3);
        EXPECT_EQ(calls.strayClears, 0);
        EXPECT_EQ(calls.open, 0u);
    }
}

} // namespace
