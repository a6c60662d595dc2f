// Sentence boundaries and the phoneme records of a sentence (rules in
// letters_text.h).

#include "letters_text.h"

#include <cctype>

namespace zelletters {
namespace {

bool IsBlank(char c)
{
    // The cast to unsigned char keeps a byte at or above 0x80 from reaching isspace as a negative
    // value, which that function does not accept.
    return isspace(static_cast<unsigned char>(c)) != 0;
}

char Lower(char c)
{
    return static_cast<char>(tolower(static_cast<unsigned char>(c)));
}

// One phoneme before it becomes a record.
struct Draft {
    std::string name;
    uint32_t duration = 0;
    uint32_t flags = 0;
    // wordPos and wordLen are set only on word starts and stay 0 on the other drafts.
    uint16_t wordPos = 0;
    uint16_t wordLen = 0;
    uint32_t offset = 0;
    // A letter draft gets a pitch point and word nature 1, while a silence gets neither.
    bool letter = false;
    std::string word;                 // on word starts
    // Tag texts without their backslashes, passed on as the record's lpTags.
    std::vector<std::string> tags;
};

uint32_t Scaled(uint32_t base, const structTTSNlpOptionEx& options)
{
    // A speed of 0 counts as 100; the 64-bit product avoids overflow. For example, a base of 200
    // at speed 50 gives 400, and at speed 200 it gives 100.
    uint32_t speed = options.dwSpeed ? options.dwSpeed : 100;
    return static_cast<uint32_t>(static_cast<uint64_t>(base) * 100 / speed);
}

void TakeTags(Draft& draft, std::vector<std::string>& pending)
{
    // Without pending tags the draft gets no TAG flag.
    if (pending.empty())
        return;
    draft.tags.insert(draft.tags.end(), pending.begin(), pending.end());
    draft.flags |= TTSNLP_PHO_EVENT_TAG;
    pending.clear();
}

std::vector<Draft> Drafts(const std::string& part, unsigned long flags, const structTTSNlpOptionEx& options,
                          bool first, bool last, const WordReader& words)
{
    bool tagsOn = !(flags & TTSNLP_TEXT_TAGSOFF);
    bool letterMode = (flags & TTSNLP_TEXT_LETTER) != 0;
    std::vector<Draft> drafts;
    std::vector<std::string> pending;

    Draft silence;
    silence.name = "_";
    silence.duration = Scaled(kSilenceMs, options);
    // The opening silence carries TEXTBEGIN only on the text's first sentence, and it never takes
    // tags.
    silence.flags = TTSNLP_PHO_EVENT_PAUSE | (first ? TTSNLP_PHO_EVENT_TEXTBEGIN : 0);
    drafts.push_back(silence);

    size_t i = 0;
    while (i < part.size()) {
        // A tag runs from one backslash to the next. For example, "a\x\b" queues "x" for b's first
        // phoneme. An empty pair queues nothing, and with TAGSOFF a backslash is an ordinary
        // non-letter.
        if (tagsOn && part[i] == '\\') {
            size_t close = part.find('\\', i + 1);
            if (close == std::string::npos)
                break;   // an unterminated tag is dropped
            if (close > i + 1)
                pending.push_back(part.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        // Blanks, punctuation and bytes at or above 0x80 give no phoneme.
        if (!IsLetter(part[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < part.size() && IsLetter(part[end]))
            ++end;
        std::string word = part.substr(i, end - i);
        // The reader may give more or fewer names than the word has characters.
        std::vector<std::string> names = letterMode ? LetterNames(word) : words(word);
        for (size_t n = 0; n < names.size(); ++n) {
            Draft draft;
            draft.name = names[n];
            draft.duration = Scaled(kLetterMs, options);
            draft.letter = true;
            // The nth name points at character n, clamped to the word's last character. For
            // example, "ab" at i = 4 with three names gives offsets 4, 5 and 5. A word is never
            // empty, so size() - 1 does not wrap.
            draft.offset = static_cast<uint32_t>(i + (n < word.size() ? n : word.size() - 1));
            // In letter mode each letter is a word of length 1; otherwise only the first name
            // carries the word, with its whole length.
            if (n == 0 || letterMode) {
                draft.flags |= TTSNLP_PHO_EVENT_WORD;
                draft.wordPos = static_cast<uint16_t>(letterMode ? i + n : i);
                draft.wordLen = static_cast<uint16_t>(letterMode ? 1 : word.size());
                draft.word = letterMode ? word.substr(n, 1) : word;
            }
            if (n == 0)
                TakeTags(draft, pending);
            drafts.push_back(draft);
        }
        i = end;
    }

    // The draft is reused with new flags, so TEXTBEGIN is replaced by TEXTEND, which is set only
    // on the text's last sentence. Tags left after the last word, or in a sentence with no words,
    // land here at the part's end.
    silence.flags = TTSNLP_PHO_EVENT_PAUSE | (last ? TTSNLP_PHO_EVENT_TEXTEND : 0);
    silence.offset = static_cast<uint32_t>(part.size());
    TakeTags(silence, pending);
    drafts.push_back(silence);
    return drafts;
}

} // namespace

bool IsLetter(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    // Only ASCII letters and digits count, whatever the locale.
    return u < 0x80 && isalnum(u);
}

bool NextSentence(const std::string& text, size_t from, bool tagsOn, size_t& start, size_t& end)
{
    size_t i = from;
    for (;;) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i >= text.size())
            return false;
        size_t begin = i;
        bool material = false;
        while (i < text.size()) {
            char c = text[i];
            // A tag is skipped as one unit, so a '.' inside it does not end the sentence, and an
            // unterminated tag runs to the text's end.
            if (tagsOn && c == '\\') {
                size_t close = text.find('\\', i + 1);
                if (close == std::string::npos) {
                    i = text.size();
                    break;
                }
                material = material || close > i + 1;
                i = close + 1;
                continue;
            }
            material = material || IsLetter(c);
            ++i;
            // The '.' stays in the sentence.
            if (c == '.')
                break;
        }
        size_t stop = i;
        while (stop > begin && IsBlank(text[stop - 1]))
            --stop;
        // A stretch with no letter and no non-empty tag is skipped and the scan goes on. For
        // example, " . Hi." gives start 3 and end 6.
        if (material) {
            start = begin;
            end = stop;
            return true;
        }
    }
}

bool TakeSentence(TextCursor& text, SentencePart& part)
{
    // Cleared first, so a false return leaves the part empty and not filled.
    part.filled = false;
    part.text.clear();
    bool tagsOn = !(text.flags & TTSNLP_TEXT_TAGSOFF);
    size_t start = 0, end = 0;
    if (!NextSentence(text.data, text.next, tagsOn, start, end))
        return false;
    part.filled = true;
    part.text = text.data.substr(start, end - start);
    part.offset = start;
    part.flags = text.flags;
    part.firstOfText = !text.started;
    text.started = true;
    // next is the trimmed end; the following scan skips the blanks anyway.
    text.next = end;
    size_t nextStart = 0, nextEnd = 0;
    // A second scan looks ahead, so the last sentence is known as such when it is taken.
    part.lastOfText = !NextSentence(text.data, end, tagsOn, nextStart, nextEnd);
    return true;
}

std::vector<std::string> LetterNames(const std::string& word)
{
    std::vector<std::string> names;
    for (char c : word)
        names.push_back(std::string(1, Lower(c)));
    return names;
}

std::unique_ptr<Sentence> MakeSentence(const std::string& text, size_t offset, unsigned long flags,
                                       const structTTSNlpOptionEx& options, bool first, bool last,
                                       const WordReader& words)
{
    std::vector<Draft> drafts = Drafts(text, flags, options, first, last, words);
    auto sentence = std::make_unique<Sentence>();
    size_t count = drafts.size();
    // These are sized once, before the loop takes the addresses of their elements for lpPrev,
    // lpNext, lpPitch and lpInfo.
    sentence->phonemes.resize(count);
    sentence->pitches.resize(count);
    sentence->infos.resize(count);
    // A pitch of 0 means kPitchHz. The cast to 16 bits keeps only the low bits of a larger value.
    uint32_t pitch = options.dwPitch ? options.dwPitch : kPitchHz;
    uint32_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        const Draft& draft = drafts[i];
        tagTTSPhoneme& p = sentence->phonemes[i];
        p.dwSize = sizeof(tagTTSPhoneme);
        sentence->strings.push_back(draft.name);
        p.lpName = &sentence->strings.back()[0];
        p.dwDuration = draft.duration;
        p.dwOffset = draft.offset;
        p.wWordPos = draft.wordPos;
        p.wWordLen = draft.wordLen;
        p.dwFlags = draft.flags;
        if (draft.letter) {
            sentence->pitches[i].nPosition = kPitchPosition;
            sentence->pitches[i].wFrequency = static_cast<uint16_t>(pitch);
            p.dwPitchCount = 1;
            p.lpPitch = &sentence->pitches[i];
        }
        structTTSPhonemeInfo& info = sentence->infos[i];
        info.wWordNature = draft.letter ? 1 : 0;
        if (!draft.word.empty()) {
            sentence->strings.push_back(draft.word);
            info.lpText = &sentence->strings.back()[0];
        }
        p.lpInfo = &info;
        if (!draft.tags.empty()) {
            sentence->tagArrays.emplace_back();
            std::vector<char*>& array = sentence->tagArrays.back();
            for (const std::string& tag : draft.tags) {
                sentence->strings.push_back(tag);
                array.push_back(&sentence->strings.back()[0]);
            }
            p.dwTagCount = static_cast<uint32_t>(array.size());
            p.lpTags = array.data();
        }
        // The records are chained through their array neighbours; the first lpPrev and the last
        // lpNext are null.
        p.lpPrev = i ? &sentence->phonemes[i - 1] : nullptr;
        p.lpNext = i + 1 < count ? &sentence->phonemes[i + 1] : nullptr;
        total += p.dwDuration;
    }
    tagTTSSentence& record = sentence->record;
    record.dwSize = sizeof(tagTTSSentence);
    record.dwDuration = total;
    record.dwByteOffset = static_cast<uint32_t>(offset);
    // The offset and length of the trimmed sentence within the whole text, not of its phonemes.
    record.dwByteLength = static_cast<uint32_t>(text.size());
    record.dwPhonemeCount = static_cast<uint32_t>(count);
    record.lpPhonemes = sentence->phonemes.data();
    return sentence;
}

} // namespace zelletters
