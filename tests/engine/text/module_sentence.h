/*
 * Builds a sentence record the way a language module would hand it over, with every name, tag
 * array, pitch array and information record held in containers owned by one ModuleSentence. The
 * constructor fills the phoneme records from ModulePhoneme values and chains them through their
 * own array. Record and Phoneme give tests that record to copy, or to alter before copying. Owns
 * and ReachedFrom check each pointer in a copied array against that owned memory, and Snapshot
 * captures the phoneme bytes before and after a copy so a test can compare them.
 */
#ifndef ZELTEST_MODULE_SENTENCE_H
#define ZELTEST_MODULE_SENTENCE_H

// A sentence record as a language module hands it over: every array and
// string lives in memory the module owns, so tests can check that the
// engine's copy keeps no pointer into it and leaves it unchanged.

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <zeltts/ttsrecords.h>

namespace zeltest {

struct ModulePhoneme {
    const char* name = "a";  // may be null
    uint32_t duration = 50;
    uint32_t flags = 0;
    std::vector<const char*> tags;  // null entries stay null
    std::vector<tagTTSPitch> pitch;
    const char* infoText = nullptr;  // with withInfo: the prosody string
    bool withInfo = false;
    uint16_t wordPos = 0;
    uint16_t wordLen = 0;
};

class ModuleSentence {
public:
    // Strings go through Keep, and each pitch or tag array gets its own deque entry. Each
    // information record sits at its phoneme's index in m_info, so every pointer placed in a
    // record points into this object.
    explicit ModuleSentence(const std::vector<ModulePhoneme>& phonemes, uint32_t byteOffset = 0,
                            uint32_t byteLength = 0)
        : m_phonemes(phonemes.size()), m_info(phonemes.size())
    {
        for (size_t i = 0; i < phonemes.size(); ++i) {
            const ModulePhoneme& in = phonemes[i];
            tagTTSPhoneme& p = m_phonemes[i];
            // Zeroing the whole record, padding included, leaves unset fields at zero and keeps
            // Snapshot's byte comparison stable.
            memset(&p, 0, sizeof p);
            p.dwSize = sizeof(tagTTSPhoneme);
            p.lpName = in.name ? Keep(in.name) : nullptr;
            p.dwDuration = in.duration;
            // Offsets run from 1000 by index, so a copied offset of 1001 is known to come from
            // phoneme 1.
            p.dwOffset = static_cast<uint32_t>(1000 + i);
            p.wWordPos = in.wordPos;
            p.wWordLen = in.wordLen;
            p.dwFlags = in.flags;
            if (!in.pitch.empty()) {
                m_pitch.emplace_back(in.pitch);
                p.lpPitch = m_pitch.back().data();
                p.dwPitchCount = static_cast<uint32_t>(in.pitch.size());
            }
            if (!in.tags.empty()) {
                m_tags.emplace_back();
                for (const char* tag : in.tags)
                    m_tags.back().push_back(tag ? Keep(tag) : nullptr);
                p.lpTags = m_tags.back().data();
                p.dwTagCount = static_cast<uint32_t>(in.tags.size());
            }
            if (in.withInfo) {
                m_info[i] = structTTSPhonemeInfo{7, 0x25, in.infoText ? Keep(in.infoText) : nullptr, 2, 0x41, 5};
                p.lpInfo = &m_info[i];
            }
            p.nRate = 0;
            // Nine slots under a stride of 16 keep every value distinct: phoneme 1, slot 2 gets
            // 0xA0000000 + 16 + 2 = 0xA0000012.
            for (int w = 0; w < 9; ++w)
                p.dwReserved[w] = static_cast<uint32_t>(0xA0000000u + 16 * i + w);
            // The module's own links, into its own array.
            p.lpPrev = i > 0 ? &m_phonemes[i - 1] : nullptr;
            p.lpNext = i + 1 < phonemes.size() ? &m_phonemes[i + 1] : nullptr;
        }
        memset(&m_record, 0, sizeof m_record);
        m_record.dwSize = sizeof(tagTTSSentence);
        m_record.dwDuration = 1234;
        m_record.dwByteOffset = byteOffset;
        m_record.dwByteLength = byteLength;
        m_record.dwReserved = 0x5EED;
        m_record.dwPhonemeCount = static_cast<uint32_t>(m_phonemes.size());
        // A sentence without phonemes hands over a null array, not a pointer into an empty vector.
        m_record.lpPhonemes = m_phonemes.empty() ? nullptr : m_phonemes.data();
    }

    // The records point into the object itself.
    ModuleSentence(const ModuleSentence&) = delete;
    ModuleSentence& operator=(const ModuleSentence&) = delete;

    tagTTSSentence* Record() { return &m_record; }
    tagTTSPhoneme& Phoneme(size_t i) { return m_phonemes[i]; }

    // Whether address lies in memory this module owns.
    bool Owns(const void* address) const
    {
        if (!address)
            return false;
        if (Within(address, m_phonemes.data(), m_phonemes.size() * sizeof(tagTTSPhoneme)) ||
            Within(address, m_info.data(), m_info.size() * sizeof(structTTSPhonemeInfo)))
            return true;
        for (const std::string& s : m_strings)
            if (Within(address, s.data(), s.size() + 1))
                return true;
        for (const std::vector<char*>& tags : m_tags)
            if (Within(address, tags.data(), tags.size() * sizeof(char*)))
                return true;
        for (const std::vector<tagTTSPitch>& pitch : m_pitch)
            if (Within(address, pitch.data(), pitch.size() * sizeof(tagTTSPitch)))
                return true;
        return false;
    }

    // Whether any pointer held by count copied records reaches this
    // module's memory.
    bool ReachedFrom(const tagTTSPhoneme* copy, long count) const
    {
        for (long i = 0; copy && i < count; ++i) {
            const tagTTSPhoneme& p = copy[i];
            // Links count too, so a copy whose lpNext or lpPrev still points into the module's
            // array is caught.
            if (Owns(p.lpName) || Owns(p.lpPitch) || Owns(p.lpInfo) || Owns(p.lpTags) || Owns(p.lpNext) ||
                Owns(p.lpPrev))
                return true;
            if (p.lpInfo && Owns(p.lpInfo->lpText))
                return true;
            // A null tag entry reaches Owns, which rejects null, so only real module strings
            // count.
            for (uint32_t t = 0; p.lpTags && t < p.dwTagCount; ++t)
                if (Owns(p.lpTags[t]))
                    return true;
        }
        return false;
    }

    // The bytes of the phoneme records, to show they were not changed.
    std::string Snapshot() const
    {
        return std::string(reinterpret_cast<const char*>(m_phonemes.data()),
                           m_phonemes.size() * sizeof(tagTTSPhoneme));
    }

private:
    static bool Within(const void* address, const void* begin, size_t size)
    {
        const char* a = static_cast<const char*>(address);
        const char* b = static_cast<const char*>(begin);
        // An empty range owns nothing, so an empty container never matches whatever its data()
        // returns.
        return size > 0 && a >= b && a < b + size;
    }

    char* Keep(const char* text)
    {
        m_strings.emplace_back(text);
        return &m_strings.back()[0];
    }

    // A deque keeps earlier elements in place when new ones are appended, so strings and arrays
    // already referenced from records never move.
    std::deque<std::string> m_strings;
    std::deque<std::vector<char*>> m_tags;
    std::deque<std::vector<tagTTSPitch>> m_pitch;
    // Sized once in the constructor and never resized, so the links and lpInfo pointers into these
    // vectors stay valid.
    std::vector<tagTTSPhoneme> m_phonemes;
    std::vector<structTTSPhonemeInfo> m_info;
    tagTTSSentence m_record;
};

}  // namespace zeltest

#endif
