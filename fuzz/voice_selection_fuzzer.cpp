// Opens a voice made of the input through the plug-in's interface
// (TTSSYN_*), selects units for a sentence of the input and reads the
// sentence back: the unit database, the coefficients and the audio all
// come from the input, so that selection, joins and concatenation run on
// databases and weights that no generated voice has.
//
// The input holds four parts, separated by lines "%%" (the line end before
// each separator belongs to it, so the parts are exact):
//   1. the selection coefficients, the voice's "Coeff" file;
//   2. the sentence, as text: a first line "SPEED ROOM" (the plug-in's
//      speed in percent, 0 to leave it; the samples each read asks for,
//      0 for kMaxRoom), then the phonemes separated by blanks or lines,
//      each NAME[,DURATION[,F0[,TONE,SYLPOS,SYLTYPE,WNATURE[,RATE[,FLAGS]]]]]
//      in decimal (DURATION in ms, default kDefaultMs; F0 in Hz, a pitch
//      point in the middle of the phoneme unless 0; the four prosody
//      numbers give the phoneme its prosody record; RATE and FLAGS are the
//      record's nRate and dwFlags, TTSNLP_PHO_EVENT_PAUSE 32);
//   3. the binary unit database (NUUL0.2), the voice's "Base" file;
//   4. the voice audio, the "Database" file: an Ogg Vorbis stream when it
//      starts with "OggS", else a RIFF/WAVE file.
// The voice is at kRate. A sentence the plug-in takes must last what its
// phonemes last, as the plug-in rewrote them, and its reading keeps to the
// protocol: the first read gives phoneme 0 and no samples, a read never
// gives more than it was asked nor crosses a phoneme, and each phoneme
// read to its end gave exactly the samples its duration names.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zeltts/ttsrecords.h>
#include <zeltts/ttssyn.h>

#include "fuzz_support.h"

namespace {

const size_t kMaxInput = 256 * 1024;
const unsigned long kRate = 8000;
const size_t kMaxPhonemes = 128;
const uint32_t kDefaultMs = 80;
const unsigned long kMaxRoom = 4096;
// Samples read per input: two seconds of the voice, a quarter of a second
// when the speed is not the voice's own (each sample then costs a pitch
// search), and a bound on the reads for one that gives nothing.
const unsigned long kMaxSamples = 2 * kRate;
const unsigned long kMaxSamplesStretched = kRate / 4;
const int kMaxReads = 4000;
const int kPitchMiddle = 50;

// A voice key for each audio form; both name the same files of the
// working directory, rewritten for every input.
struct VoiceKeys {
    std::string riff;
    std::string ogg;
};

const VoiceKeys& Keys()
{
    static const VoiceKeys keys = [] {
        const zeltest::TempDir& dir = zelfuzz::WorkDir();
        const std::string rate = std::to_string(kRate);
        auto voice = [&](const char* name, const char* audio) {
            return std::string("    <") + name + " Base=\"" + dir.File("voice.nuul") + "\" Coeff=\"" +
                   dir.File("voice.coef") + "\" Database=\"" + dir.File(audio) + "\" Freq=\"" + rate + "\"/>\n";
        };
        const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZelTts>\n  <SpeechFonts>\n" +
                                 voice("Riff", "voice.wav") + voice("Ogg", "voice.ogg") + "  </SpeechFonts>\n</ZelTts>\n";
        const std::string path = zelfuzz::WriteFile("voice.conf", text);
        return VoiceKeys{"[" + path + "]SpeechFonts\\Riff", "[" + path + "]SpeechFonts\\Ogg"};
    }();
    return keys;
}

// A number of a field; what is not a number is 0.
long Number(const std::string& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

std::vector<std::string> Split(const std::string& text, const char* separators)
{
    std::vector<std::string> fields;
    size_t from = 0;
    while (from <= text.size()) {
        size_t to = text.find_first_of(separators, from);
        if (to == std::string::npos)
            to = text.size();
        fields.push_back(text.substr(from, to - from));
        from = to + 1;
    }
    return fields;
}

// An engine sentence over records it owns, linked as the engine links them.
class Sentence {
public:
    explicit Sentence(const std::string& text)
    {
        for (const std::string& token : Split(text, " \t\r\n")) {
            if (!token.empty() && m_Names.size() < kMaxPhonemes)
                Add(Split(token, ","));
        }
        m_Phonemes.resize(m_Names.size());
        for (size_t i = 0; i < m_Phonemes.size(); ++i) {
            tagTTSPhoneme& p = m_Phonemes[i];
            std::memset(&p, 0, sizeof p);
            p.dwSize = sizeof p;
            p.lpName = &m_Names[i][0];
            p.dwDuration = m_Fields[i].duration;
            p.dwFlags = m_Fields[i].flags;
            p.nRate = m_Fields[i].rate;
            if (m_Pitch[i].wFrequency != 0) {
                p.dwPitchCount = 1;
                p.lpPitch = &m_Pitch[i];
            }
            if (m_Fields[i].prosody)
                p.lpInfo = &m_Info[i];
            p.lpNext = i + 1 < m_Phonemes.size() ? &m_Phonemes[i + 1] : nullptr;
            p.lpPrev = i > 0 ? &m_Phonemes[i - 1] : nullptr;
        }
        std::memset(&m_Sentence, 0, sizeof m_Sentence);
        m_Sentence.dwSize = sizeof m_Sentence;
        m_Sentence.dwPhonemeCount = static_cast<uint32_t>(m_Phonemes.size());
        m_Sentence.lpPhonemes = m_Phonemes.empty() ? nullptr : m_Phonemes.data();
    }
    Sentence(const Sentence&) = delete;
    Sentence& operator=(const Sentence&) = delete;

    tagTTSSentence* Get() { return &m_Sentence; }
    // What the phonemes last together, held to the record's 32 bits.
    uint32_t SumOfDurations() const
    {
        uint64_t sum = 0;
        for (const tagTTSPhoneme& p : m_Phonemes)
            sum += p.dwDuration;
        return sum < UINT32_MAX ? static_cast<uint32_t>(sum) : UINT32_MAX;
    }
    // The index of a record of this sentence, or -1.
    long IndexOf(const tagTTSPhoneme* phoneme) const
    {
        for (size_t i = 0; i < m_Phonemes.size(); ++i) {
            if (&m_Phonemes[i] == phoneme)
                return static_cast<long>(i);
        }
        return -1;
    }

private:
    struct Fields {
        uint32_t duration;
        uint32_t flags;
        int32_t rate;
        bool prosody;
    };

    void Add(const std::vector<std::string>& field)
    {
        auto number = [&field](size_t i) { return i < field.size() ? Number(field[i]) : 0; };
        m_Names.push_back(field[0]);
        m_Fields.push_back({field.size() > 1 ? static_cast<uint32_t>(number(1)) : kDefaultMs,
                            static_cast<uint32_t>(number(8)), static_cast<int32_t>(number(7)), field.size() > 3});
        tagTTSPitch pitch = {kPitchMiddle, static_cast<uint16_t>(number(2))};
        m_Pitch.push_back(pitch);
        structTTSPhonemeInfo info;
        std::memset(&info, 0, sizeof info);
        info.wTone = static_cast<uint16_t>(number(3));
        info.wSyllablePos = static_cast<uint16_t>(number(4));
        info.dwSyllableType = static_cast<uint32_t>(number(5));
        info.wWordNature = static_cast<uint16_t>(number(6));
        m_Info.push_back(info);
    }

    std::vector<std::string> m_Names;
    std::vector<Fields> m_Fields;
    std::vector<tagTTSPitch> m_Pitch;
    std::vector<structTTSPhonemeInfo> m_Info;
    std::vector<tagTTSPhoneme> m_Phonemes;
    tagTTSSentence m_Sentence;
};

// Reads the sentence as the engine does, checking the protocol, until it
// ends, fails or the bound is reached.
void Read(TTSSYN_HANDLE h, Sentence& sentence, unsigned long room, unsigned long maxSamples)
{
    // One sample more than asked for: a sentinel behind each read.
    std::vector<short> buffer(room + 1);
    tagTTSPhoneme* event = nullptr;
    unsigned long count = room;
    int rc = TTSSYN_readBuffer(h, buffer.data(), &count, &event);
    if (rc != TTSSYN_OK)
        return;
    zelfuzz::Check(count == 0 && sentence.IndexOf(event) == 0, "the first read is not phoneme 0 without samples");
    long current = 0;
    uint64_t expected = kRate * static_cast<uint64_t>(event->dwDuration) / 1000;
    uint64_t delivered = 0;
    unsigned long total = 0;
    for (int reads = 0; reads < kMaxReads && total < maxSamples; ++reads) {
        const short kSentinel = 0x5A5A;
        buffer[room] = kSentinel;
        count = room;
        event = nullptr;
        rc = TTSSYN_readBuffer(h, buffer.data(), &count, &event);
        zelfuzz::Check(count <= room && buffer[room] == kSentinel, "a read gave more samples than asked for");
        if (rc == TTSSYN_END_OF_DATA) {
            zelfuzz::Check(count == 0 && !event, "the end of a sentence gives samples or a phoneme");
            zelfuzz::Check(delivered == expected, "the last phoneme did not last its duration");
            return;
        }
        if (rc != TTSSYN_OK)
            return;
        delivered += count;
        total += count;
        zelfuzz::Check(delivered <= expected, "a phoneme lasts longer than its duration");
        if (event) {
            zelfuzz::Check(sentence.IndexOf(event) == current + 1, "the phonemes are not handed out in order");
            zelfuzz::Check(delivered == expected, "a phoneme did not last its duration");
            ++current;
            expected = kRate * static_cast<uint64_t>(event->dwDuration) / 1000;
            delivered = 0;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zelfuzz::BeginInput();
    if (size > kMaxInput)
        return 0;
    const VoiceKeys& keys = Keys();
    std::vector<std::string> parts = zelfuzz::SplitParts(data, size, 4);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (!parts[i].empty() && parts[i].back() == '\n')
            parts[i].pop_back();
    }
    const std::string& audio = parts[3];
    const bool ogg = audio.compare(0, 4, "OggS") == 0;
    zelfuzz::WriteFile("voice.coef", parts[0]);
    zelfuzz::WriteFile("voice.nuul", parts[2]);
    zelfuzz::WriteFile(ogg ? "voice.ogg" : "voice.wav", audio);

    const std::string& text = parts[1];
    const size_t lineEnd = text.find('\n');
    const std::vector<std::string> settings = Split(text.substr(0, lineEnd), " \t");
    const long speed = Number(settings[0]);
    const long roomAsked = settings.size() > 1 ? Number(settings[1]) : 0;
    const unsigned long room = roomAsked > 0 && static_cast<unsigned long>(roomAsked) < kMaxRoom
                                   ? static_cast<unsigned long>(roomAsked)
                                   : kMaxRoom;
    Sentence sentence(lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1));

    TTSSYN_HANDLE h = TTSSYN_create(0, nullptr);
    zelfuzz::Check(h != nullptr, "no handle");
    if (TTSSYN_init(h, (ogg ? keys.ogg : keys.riff).c_str()) == TTSSYN_OK) {
        int rate = 0;
        zelfuzz::Check(TTSSYN_getSamplingRate(h, &rate) == TTSSYN_OK && rate == static_cast<int>(kRate),
                       "the voice is not at the rate of its key");
        if (speed > 0)
            TTSSYN_setSpeedRatio(h, static_cast<int>(speed));
        const bool stretched = speed > 0 && speed != 100;
        if (TTSSYN_writeSentence(h, sentence.Get()) == TTSSYN_OK) {
            zelfuzz::Check(sentence.Get()->dwDuration == sentence.SumOfDurations(),
                           "the sentence does not last what its phonemes last");
            Read(h, sentence, room, stretched ? kMaxSamplesStretched : kMaxSamples);
            TTSSYN_reset(h);
        }
    }
    TTSSYN_close(h);
    return 0;
}
