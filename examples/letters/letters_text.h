// How the letter-reading language module reads a text: sentence
// boundaries, and the phoneme records of one sentence. The module itself
// (letters_module.cpp) and the tests' scripted stand-in both read texts
// this way.
//
// A sentence runs to a '.' (kept) or to the end of the text; blanks
// before and after it are skipped, and a stretch without a letter, a digit
// or a tag is no sentence. Every ASCII letter or digit is one phoneme named
// after it in lower case, kLetterMs long; a sentence is framed by two
// silences "_" of kSilenceMs. Durations are scaled by 100 / dwSpeed of the
// options (speed 0 counts as 100). A word is a run of letters and digits;
// its first phoneme carries the word event, its byte position in the
// sentence and its length. Unless tags are off, "\name=value\" is a tag
// whose inner text goes with the next phoneme (or the last silence).
#ifndef ZEL_LETTERS_TEXT_H
#define ZEL_LETTERS_TEXT_H

#include <zeltts/ttsnlp.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelletters {

const uint32_t kLetterMs = 80;
const uint32_t kSilenceMs = 40;
const uint32_t kPitchHz = 110;        // when the options give no pitch
const int16_t kPitchPosition = 50;    // percent of the phoneme

// A text given to createText, read one sentence at a time.
struct TextCursor {
    std::string data;
    unsigned long flags = 0;   // TTSNLP_TEXT_*
    size_t next = 0;           // where the next sentence is looked for
    bool started = false;      // a sentence was taken already
};

// A sentence taken from a text, as the token holds it.
struct SentencePart {
    bool filled = false;
    std::string text;
    size_t offset = 0;          // of text in the whole text
    unsigned long flags = 0;
    bool firstOfText = false;   // text starts the text's first sentence
    bool lastOfText = false;    // text ends the text's last sentence
};

// A sentence record with everything it points to; the record's address is
// what the module hands out.
struct Sentence {
    tagTTSSentence record{};
    std::vector<tagTTSPhoneme> phonemes;
    std::vector<tagTTSPitch> pitches;        // one per phoneme, used by letters
    std::vector<structTTSPhonemeInfo> infos;
    std::deque<std::string> strings;         // names, tags and word texts
    std::deque<std::vector<char*>> tagArrays;
};

// The phoneme names of one word.
using WordReader = std::function<std::vector<std::string>(const std::string& word)>;

bool IsLetter(char c);

// The next sentence of text at or after from: its first byte and the end
// of its last non-blank one. False when none is left.
bool NextSentence(const std::string& text, size_t from, bool tagsOn, size_t& start, size_t& end);

// Moves the text's next sentence into part; false, with part emptied, when
// none is left.
bool TakeSentence(TextCursor& text, SentencePart& part);

// Every letter of word, in lower case: how the module reads a word.
std::vector<std::string> LetterNames(const std::string& word);

// The record of one sentence (text at offset in the whole text, read with
// the createText flags). Words are read by words, but letter by letter in
// letter mode. The first silence of the text's first sentence carries the
// text-begin event, the last silence of its last sentence the text-end
// event.
std::unique_ptr<Sentence> MakeSentence(const std::string& text, size_t offset, unsigned long flags,
                                       const structTTSNlpOptionEx& options, bool first, bool last,
                                       const WordReader& words);

} // namespace zelletters

#endif
