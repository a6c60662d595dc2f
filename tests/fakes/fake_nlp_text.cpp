// Stand-in language module: words through its dictionaries, and sentence
// records as the letters module makes them, marked for the tests (see
// zelfake_nlp.h for the rules).

#include "fake_nlp_state.h"

#include <iterator>

namespace zelfake {

static_assert(ZELFAKE_NLP_LETTER_MS == zelletters::kLetterMs && ZELFAKE_NLP_SILENCE_MS == zelletters::kSilenceMs &&
                  ZELFAKE_NLP_PITCH_HZ == zelletters::kPitchHz,
              "the stand-in reads texts as the letters module does");

// Case-insensitive linear scan, so with duplicate words the earliest entry in the list wins.
const DictEntry* Dict::Find(const std::string& word) const
{
    for (const DictEntry& entry : entries)
        if (strcasecmp(entry.word.c_str(), word.c_str()) == 0)
            return &entry;
    return nullptr;
}

// Dictionaries are tried in the instance's order and disabled ones are skipped; an entry whose
// transcription splits into no words counts as a miss, so the search goes on to the next
// dictionary before falling back to the word's letters.
std::vector<std::string> WordPhonemes(const Instance& instance, const std::string& word)
{
    for (const auto& dict : instance.dicts) {
        const DictEntry* entry = dict->enabled ? dict->Find(word) : nullptr;
        std::vector<std::string> names = entry ? SplitWords(entry->transcription)
                                               : std::vector<std::string>();
        if (!names.empty())
            return names;
    }
    return zelletters::LetterNames(word);
}

size_t FirstWordLength(const std::string& part, bool tagsOn)
{
    size_t i = 0;
    while (i < part.size() && !zelletters::IsLetter(part[i])) {
        if (tagsOn && part[i] == '\\') {
            size_t close = part.find('\\', i + 1);
            if (close == std::string::npos)
                return part.size();
            i = close + 1;
        } else {
            ++i;
        }
    }
    while (i < part.size() && zelletters::IsLetter(part[i]))
        ++i;
    return i;
}

std::unique_ptr<SentenceBlock> Phonetize(Instance& instance, const Token& token, const std::string& part, bool last)
{
    auto block = std::make_unique<SentenceBlock>();
    block->sentence = zelletters::MakeSentence(
        part, token.offset, token.flags, instance.options, token.firstOfText, last,
        [&instance](const std::string& word) { return WordPhonemes(instance, word); });
    // Marks the tests look for: the sentence's number in the instance, and
    // a known value in every reserved word of the phonemes.
    tagTTSSentence& record = block->sentence->record;
    // Numbers blocks from 1 per instance, in the order Phonetize is called.
    record.dwReserved = ++instance.sentences;
    // Slot k of every phoneme gets ZELFAKE_NLP_RESERVED + k, so a test can spot a slot that was
    // overwritten or shifted.
    for (tagTTSPhoneme& phoneme : block->sentence->phonemes)
        for (uint32_t k = 0; k < std::size(phoneme.dwReserved); ++k)
            phoneme.dwReserved[k] = ZELFAKE_NLP_RESERVED + k;
    return block;
}

// The length always counts the terminating null: "hello" needs 6. A null or short buffer gets
// nothing written, only the needed length and ZELFAKE_NLP_SMALL. Success also reports the needed
// length.
int CopyOut(const std::string& text, char* buffer, unsigned long* len)
{
    if (!len)
        return ZELFAKE_NLP_E_ARG;
    unsigned long need = static_cast<unsigned long>(text.size() + 1);
    if (!buffer || *len < need) {
        *len = need;
        return ZELFAKE_NLP_SMALL;
    }
    memcpy(buffer, text.c_str(), need);
    *len = need;
    return 0;
}

} // namespace zelfake
