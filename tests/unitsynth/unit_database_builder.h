#ifndef UNITSYNTH_UNIT_DATABASE_BUILDER_H
#define UNITSYNTH_UNIT_DATABASE_BUILDER_H

// Unit databases and target sentences made in memory, for the selection
// tests and benchmark: recordings laid out as the compiler lays them out
// (record 0 a boundary, each recording closed by a boundary), the index
// sorted by (code, next code, tone, record) and the interval matrix
// filled. No gtest here: the benchmark includes it too.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/selector_database.h"

namespace zeltest {

inline UnitAcoustic UnitRecord(unsigned char code, uint16_t lenleft, uint16_t lenright, unsigned f0 = 100, unsigned tone = 0,
                                unsigned sylpos = 0, unsigned syltype = 1, unsigned wnature = 0)
{
    UnitAcoustic u{};
    u.code = code;
    u.lenleft = lenleft;
    u.lenright = lenright;
    u.f0 = f0 & 0x1FF;
    u.tone = tone & 0x7F;
    u.sylpos = sylpos & 3;
    u.syltype = syltype & 7;
    u.wnature = wnature & 0x3F;
    return u;
}

class UnitDatabaseBuilder {
public:
    explicit UnitDatabaseBuilder(uint16_t freq = 16000, uint16_t nbCep = 4) : m_nFreq(freq), m_nCep(nbCep)
    {
        UnitAcoustic first{};
        first.code = UNIT_NO_PHONEME;
        m_Units.push_back(first);
    }

    // Costs start at 0 (no term weighs anything), the upper bounds at 1.
    unsigned char AddPhoneme(const char* name, int class1, int class2)
    {
        PhonemeDescription p{};
        std::memcpy(p.name, name, std::min(std::strlen(name), sizeof p.name - 1));
        p.class1 = class1;
        p.class2 = class2;
        for (PhonemeDescription::Cost high : {PhonemeDescription::target_f0_high, PhonemeDescription::join_f0_high,
                                              PhonemeDescription::duration_high, PhonemeDescription::energy_high,
                                              PhonemeDescription::spectrum_high})
            p.costs[high] = 1.0f;
        m_Phonemes.push_back(p);
        return static_cast<unsigned char>(m_Phonemes.size() - 1);
    }

    PhonemeDescription& Phoneme(unsigned char code) { return m_Phonemes.at(code); }

    // Appends the records of one recording, each unit starting where the
    // previous one ends, then last as a boundary (the recording's last
    // phoneme; its halves are made 0). Returns the record number of the
    // first.
    uint32_t AddRecording(const std::vector<UnitAcoustic>& records, UnitAcoustic last)
    {
        uint32_t first = static_cast<uint32_t>(m_Units.size());
        for (UnitAcoustic unit : records) {
            unit.start = m_nPosition;
            m_nPosition += unit.lenleft + unit.lenright;
            m_Units.push_back(unit);
        }
        last.start = m_nPosition;
        last.lenleft = 0;
        last.lenright = 0;
        m_Units.push_back(last);
        return first;
    }

    size_t RecordCount() const { return m_Units.size(); }

    SelectorDatabase Build() const
    {
        SelectorDatabase db;
        std::strcpy(db.base_name, "built");
        db.freq = m_nFreq;
        db.nb_cep = m_nCep;
        db.pause_length = static_cast<uint32_t>(m_nFreq * 125.0 / 1000.0);
        db.units = m_Units;
        UnitAcoustic last{};
        last.code = UNIT_NO_PHONEME;
        if (!db.units.back().is_boundary())
            db.units.push_back(last);
        db.nb_units = static_cast<uint32_t>(db.units.size() - 1);
        const std::vector<UnitAcoustic>& units = db.units;
        for (uint32_t i = 0; i < db.units.size(); ++i) {
            if (!units[i].is_boundary())
                db.sorted.push_back(i);
        }
        std::sort(db.sorted.begin(), db.sorted.end(), [&units](uint32_t a, uint32_t b) {
            if (units[a].code != units[b].code)
                return units[a].code < units[b].code;
            if (units[a + 1].code != units[b + 1].code)
                return units[a + 1].code < units[b + 1].code;
            if (units[a].tone != units[b].tone)
                return units[a].tone < units[b].tone;
            return a < b;
        });
        db.nb_sorted = static_cast<uint32_t>(db.sorted.size());

        size_t n = m_Phonemes.size();
        db.alphabet.nb_phonemes = static_cast<int32_t>(n);
        db.alphabet.phonemes = m_Phonemes;
        db.alphabet.intervals.assign(n * n, SortedUnitInterval{0, 0, SORTED_UNIT_INTERVAL_NONE, SORTED_UNIT_INTERVAL_NONE});
        for (uint32_t k = 0; k < db.nb_sorted; ++k) {
            unsigned a = units[db.sorted[k]].code;
            unsigned b = units[db.sorted[k] + 1].code;
            if (a >= n || b >= n)
                continue;
            SortedUnitInterval& cell = db.alphabet.intervals[a * n + b];
            if (cell.begin == SORTED_UNIT_INTERVAL_NONE)
                cell.begin = k;
            cell.end = k + 1;
        }
        return db;
    }

private:
    uint16_t m_nFreq;
    uint16_t m_nCep;
    int32_t m_nPosition = 0;
    std::vector<PhonemeDescription> m_Phonemes;
    std::vector<UnitAcoustic> m_Units;
};

inline UnitPhonological TargetRecord(unsigned char code, uint16_t lenleft, uint16_t lenright, unsigned f0 = 100,
                                      unsigned tone = 0, unsigned sylpos = 0, unsigned syltype = 1, unsigned wnature = 0)
{
    UnitPhonological t = UnitRecord(code, lenleft, lenright, f0, tone, sylpos, syltype, wnature);
    t.start = -1;
    return t;
}

// The caller's framed array: a record with lenleft 0, the targets, then
// the sentence's last phoneme with lenright 0.
inline std::vector<UnitPhonological> Framed(const std::vector<UnitPhonological>& targets, UnitPhonological last)
{
    std::vector<UnitPhonological> frame;
    UnitPhonological before{};
    before.code = UNIT_NO_PHONEME;
    frame.push_back(before);
    frame.insert(frame.end(), targets.begin(), targets.end());
    last.lenright = 0;
    frame.push_back(last);
    return frame;
}

struct SelectionWeights {
    int nbpresel = 10;
    int phonetic_context_size = 2;
    double phonet_presel = 1.0;
    double f0_presel = 1.0;
    double duration_presel = 1.0;
    double tone_presel = 1.0;
    double delta_tone_presel = 0.5;
    double syl_pos_presel = 0.5;
    double syl_type_presel = 0.5;
    double word_type_presel = 0.2;
    double spectrum_concat = 1.0;
    double ener_concat = 1.0;
    double f0_concat = 1.0;
    double delta_f0_concat = 0.5;
    double duration_concat = 0.5;

    // Every weight of the target and join costs 0.
    static SelectionWeights None()
    {
        SelectionWeights w;
        w.phonet_presel = w.f0_presel = w.duration_presel = w.tone_presel = w.delta_tone_presel = 0.0;
        w.syl_pos_presel = w.syl_type_presel = w.word_type_presel = 0.0;
        w.spectrum_concat = w.ener_concat = w.f0_concat = w.delta_f0_concat = w.duration_concat = 0.0;
        return w;
    }

    // The coefficient file, doubles written so that they read back exactly.
    std::string Text() const
    {
        std::string s;
        char line[128];
        std::snprintf(line, sizeof line, "nbpresel = %d\nphonetic_context_size = %d\n", nbpresel, phonetic_context_size);
        s += line;
        const std::pair<const char*, double> reals[] = {
            {"phonet_presel", phonet_presel},         {"f0_presel", f0_presel},
            {"duration_presel", duration_presel},     {"tone_presel", tone_presel},
            {"delta_tone_presel", delta_tone_presel}, {"syl_pos_presel", syl_pos_presel},
            {"syl_type_presel", syl_type_presel},     {"word_type_presel", word_type_presel},
            {"spectrum_concat", spectrum_concat},     {"ener_concat", ener_concat},
            {"f0_concat", f0_concat},                 {"delta_f0_concat", delta_f0_concat},
            {"duration_concat", duration_concat},
        };
        for (const auto& r : reals) {
            std::snprintf(line, sizeof line, "%s = %.17g\n", r.first, r.second);
            s += line;
        }
        return s;
    }
};

// A small portable generator (the same numbers on every platform). Not
// support/speech_run.h's RunRandom, on purpose: the two give different
// numbers for the same seed, and each is pinned by what was made with it
// (the seeds of the selection oracle tests here, the recorded runs
// there); this one also gives fractions (Unit) and takes a bound of 0.
class Lcg {
public:
    explicit Lcg(uint64_t seed) : m_nState(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    uint32_t Next()
    {
        m_nState = m_nState * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(m_nState >> 33);
    }
    unsigned Below(unsigned n) { return n ? Next() % n : 0; }
    double Unit() { return Next() / 2147483648.0; } // [0, 1)

private:
    uint64_t m_nState;
};

struct RandomVoiceOptions {
    unsigned phonemes = 4;        // the pause "_" included
    size_t units = 30;            // records, boundaries included (about)
    unsigned recording = 8;       // longest recording, in phonemes
    unsigned tones = 3;
    unsigned nbCep = 4;
};

// Random phonemes and recordings with non-negative costs; some units are
// pauses, some unvoiced (f0 0).
inline SelectorDatabase RandomDatabase(const RandomVoiceOptions& options, Lcg& rng)
{
    UnitDatabaseBuilder builder(16000, static_cast<uint16_t>(options.nbCep));
    for (unsigned i = 0; i < options.phonemes; ++i) {
        std::string name = i == 0 ? "_" : "p" + std::to_string(i);
        unsigned char code = builder.AddPhoneme(name.c_str(), static_cast<int>(rng.Below(3)), static_cast<int>(rng.Below(3)));
        PhonemeDescription& p = builder.Phoneme(code);
        for (int group = 0; group < 5; ++group) {
            // weight, then the two bounds in record order
            static const PhonemeDescription::Cost groups[5][3] = {
                {PhonemeDescription::target_f0_weight, PhonemeDescription::target_f0_low, PhonemeDescription::target_f0_high},
                {PhonemeDescription::join_f0_weight, PhonemeDescription::join_f0_low, PhonemeDescription::join_f0_high},
                {PhonemeDescription::duration_weight, PhonemeDescription::duration_low, PhonemeDescription::duration_high},
                {PhonemeDescription::energy_weight, PhonemeDescription::energy_low, PhonemeDescription::energy_high},
                {PhonemeDescription::spectrum_weight, PhonemeDescription::spectrum_low, PhonemeDescription::spectrum_high},
            };
            float low = static_cast<float>(rng.Unit() * 0.2);
            p.costs[groups[group][0]] = static_cast<float>(rng.Unit());
            p.costs[groups[group][1]] = low;
            p.costs[groups[group][2]] = low + 0.05f + static_cast<float>(rng.Unit());
        }
        p.costs[PhonemeDescription::next_syllable_weight] = static_cast<float>(rng.Unit());
        p.costs[PhonemeDescription::prev_syllable_weight] = static_cast<float>(rng.Unit());
    }
    while (builder.RecordCount() < options.units) {
        unsigned length = 2 + rng.Below(options.recording > 2 ? options.recording - 1 : 1);
        std::vector<UnitAcoustic> records;
        unsigned char code = 0;
        for (unsigned i = 0; i + 1 < length; ++i) {
            code = static_cast<unsigned char>(i == 0 ? 0 : rng.Below(options.phonemes));
            bool pause = code == 0;
            UnitAcoustic u = UnitRecord(code, static_cast<uint16_t>(1 + rng.Below(3000)), static_cast<uint16_t>(1 + rng.Below(3000)),
                                         pause || rng.Below(5) == 0 ? 0 : 80 + rng.Below(200), rng.Below(options.tones),
                                         rng.Below(4), pause ? UNIT_SYLTYPE_PAUSE : rng.Below(5), rng.Below(4));
            u.energy = static_cast<float>(rng.Unit());
            for (unsigned k = 0; k < options.nbCep && k < UNIT_MAX_CEPSTRUM; ++k)
                u.cepstrum[k] = static_cast<float>(rng.Unit() * 2.0 - 1.0);
            records.push_back(u);
        }
        builder.AddRecording(records, UnitRecord(static_cast<unsigned char>(rng.Below(options.phonemes)), 0, 0));
    }
    return builder.Build();
}

// A random framed sentence of n targets over diphones the database has
// (empty when a walk finds no way on), with random prosody.
inline std::vector<UnitPhonological> RandomSentence(const SelectorDatabase& db, size_t n, Lcg& rng)
{
    unsigned phonemes = static_cast<unsigned>(db.alphabet.nb_phonemes);
    auto random_target = [&](unsigned char code) {
        return TargetRecord(code, static_cast<uint16_t>(rng.Below(3000)), 0, rng.Below(4) == 0 ? 0 : 80 + rng.Below(200),
                             rng.Below(3), rng.Below(4), code == 0 ? UNIT_SYLTYPE_PAUSE : rng.Below(5), rng.Below(4));
    };
    std::vector<UnitPhonological> targets;
    unsigned char code = 0;
    for (size_t j = 0; j <= n; ++j) {
        targets.push_back(random_target(code));
        if (j == n)
            break;
        std::vector<unsigned char> ways;
        for (unsigned next = 0; next < phonemes; ++next) {
            if (db.alphabet.intervals[code * phonemes + next].begin != SORTED_UNIT_INTERVAL_NONE)
                ways.push_back(static_cast<unsigned char>(next));
        }
        if (ways.empty())
            return std::vector<UnitPhonological>();
        code = ways[rng.Below(static_cast<unsigned>(ways.size()))];
    }
    for (size_t j = 0; j < n; ++j)
        targets[j].lenright = static_cast<uint16_t>(rng.Below(3000));
    UnitPhonological last = targets.back();
    targets.pop_back();
    return Framed(targets, last);
}

} // namespace zeltest

#endif
