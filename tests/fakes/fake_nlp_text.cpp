// Stand-in language module: sentence boundaries and the phoneme records
// of a sentence (see zelfake_nlp.h for the rules).

#include "fake_nlp_state.h"

#include <cctype>

namespace zelfake {
namespace {

bool IsLetter(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x80 && isalnum(u);
}

bool IsBlank(char c)
{
    return isspace(static_cast<unsigned char>(c)) != 0;
}

// One phoneme before it becomes a record.
struct Draft {
    std::string name;
    uint32_t duration = 0;
    uint32_t flags = 0;
    uint16_t wordPos = 0;
    uint16_t wordLen = 0;
    uint32_t offset = 0;
    bool letter = false;
    std::string word;                 // on word starts
    std::vector<std::string> tags;
};

uint32_t Scaled(uint32_t base, const structTTSNlpOptionEx& options)
{
    uint32_t speed = options.dwSpeed ? options.dwSpeed : 100;
    return static_cast<uint32_t>(static_cast<uint64_t>(base) * 100 / speed);
}

void TakeTags(Draft& draft, std::vector<std::string>& pending)
{
    if (pending.empty())
        return;
    draft.tags.insert(draft.tags.end(), pending.begin(), pending.end());
    draft.flags |= TTSNLP_PHO_EVENT_TAG;
    pending.clear();
}

std::vector<Draft> Drafts(const Instance& instance, const std::string& part, unsigned long flags,
                          bool first, bool last)
{
    const structTTSNlpOptionEx& options = instance.options;
    bool tagsOn = !(flags & TTSNLP_TEXT_TAGSOFF);
    bool letterMode = (flags & TTSNLP_TEXT_LETTER) != 0;
    std::vector<Draft> drafts;
    std::vector<std::string> pending;

    Draft silence;
    silence.name = "_";
    silence.duration = Scaled(ZELFAKE_NLP_SILENCE_MS, options);
    silence.flags = TTSNLP_PHO_EVENT_PAUSE | (first ? TTSNLP_PHO_EVENT_TEXTBEGIN : 0);
    drafts.push_back(silence);

    size_t i = 0;
    while (i < part.size()) {
        if (tagsOn && part[i] == '\\') {
            size_t close = part.find('\\', i + 1);
            if (close == std::string::npos)
                break;   // an unterminated tag is dropped
            if (close > i + 1)
                pending.push_back(part.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        if (!IsLetter(part[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < part.size() && IsLetter(part[end]))
            ++end;
        std::string word = part.substr(i, end - i);
        std::vector<std::string> names;
        if (!letterMode)
            names = WordPhonemes(instance, word);
        else
            for (char c : word)
                names.push_back(std::string(1, static_cast<char>(tolower(static_cast<unsigned char>(c)))));
        for (size_t n = 0; n < names.size(); ++n) {
            Draft draft;
            draft.name = names[n];
            draft.duration = Scaled(ZELFAKE_NLP_LETTER_MS, options);
            draft.letter = true;
            draft.offset = static_cast<uint32_t>(i + (n < word.size() ? n : word.size() - 1));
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

    silence.flags = TTSNLP_PHO_EVENT_PAUSE | (last ? TTSNLP_PHO_EVENT_TEXTEND : 0);
    silence.offset = static_cast<uint32_t>(part.size());
    TakeTags(silence, pending);
    drafts.push_back(silence);
    return drafts;
}

} // namespace

const DictEntry* Dict::Find(const std::string& word) const
{
    for (const DictEntry& entry : entries)
        if (strcasecmp(entry.word.c_str(), word.c_str()) == 0)
            return &entry;
    return nullptr;
}

std::vector<std::string> WordPhonemes(const Instance& instance, const std::string& word)
{
    for (const auto& dict : instance.dicts) {
        const DictEntry* entry = dict->enabled ? dict->Find(word) : nullptr;
        std::vector<std::string> names = entry ? SplitWords(entry->transcription)
                                               : std::vector<std::string>();
        if (!names.empty())
            return names;
    }
    std::vector<std::string> names;
    for (char c : word)
        names.push_back(std::string(1, static_cast<char>(tolower(static_cast<unsigned char>(c)))));
    return names;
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
            if (c == '.')
                break;
        }
        size_t stop = i;
        while (stop > begin && IsBlank(text[stop - 1]))
            --stop;
        if (material) {
            start = begin;
            end = stop;
            return true;
        }
    }
}

size_t FirstWordLength(const std::string& part, bool tagsOn)
{
    size_t i = 0;
    while (i < part.size() && !IsLetter(part[i])) {
        if (tagsOn && part[i] == '\\') {
            size_t close = part.find('\\', i + 1);
            if (close == std::string::npos)
                return part.size();
            i = close + 1;
        } else {
            ++i;
        }
    }
    while (i < part.size() && IsLetter(part[i]))
        ++i;
    return i;
}

std::unique_ptr<SentenceBlock> Phonetize(Instance& instance, const Token& token,
                                         const std::string& part, size_t offset, bool first,
                                         bool last)
{
    std::vector<Draft> drafts = Drafts(instance, part, token.flags, first, last);
    auto block = std::make_unique<SentenceBlock>();
    size_t count = drafts.size();
    block->phonemes.resize(count);
    block->pitches.resize(count);
    block->infos.resize(count);
    uint32_t pitch = instance.options.dwPitch ? instance.options.dwPitch : ZELFAKE_NLP_PITCH_HZ;
    uint32_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        const Draft& draft = drafts[i];
        tagTTSPhoneme& p = block->phonemes[i];
        p.dwSize = sizeof(tagTTSPhoneme);
        block->strings.push_back(draft.name);
        p.lpName = &block->strings.back()[0];
        p.dwDuration = draft.duration;
        p.dwOffset = draft.offset;
        p.wWordPos = draft.wordPos;
        p.wWordLen = draft.wordLen;
        p.dwFlags = draft.flags;
        if (draft.letter) {
            block->pitches[i].nPosition = 50;
            block->pitches[i].wFrequency = static_cast<uint16_t>(pitch);
            p.dwPitchCount = 1;
            p.lpPitch = &block->pitches[i];
        }
        structTTSPhonemeInfo& info = block->infos[i];
        info.wWordNature = draft.letter ? 1 : 0;
        if (!draft.word.empty()) {
            block->strings.push_back(draft.word);
            info.lpText = &block->strings.back()[0];
        }
        p.lpInfo = &info;
        if (!draft.tags.empty()) {
            block->tagArrays.emplace_back();
            std::vector<char*>& array = block->tagArrays.back();
            for (const std::string& tag : draft.tags) {
                block->strings.push_back(tag);
                array.push_back(&block->strings.back()[0]);
            }
            p.dwTagCount = static_cast<uint32_t>(array.size());
            p.lpTags = array.data();
        }
        p.nRate = 0;
        for (uint32_t k = 0; k < 9; ++k)
            p.dwReserved[k] = ZELFAKE_NLP_RESERVED + k;
        p.lpPrev = i ? &block->phonemes[i - 1] : nullptr;
        p.lpNext = i + 1 < count ? &block->phonemes[i + 1] : nullptr;
        total += p.dwDuration;
    }
    tagTTSSentence& record = block->record;
    record.dwSize = sizeof(tagTTSSentence);
    record.dwDuration = total;
    record.dwByteOffset = static_cast<uint32_t>(offset);
    record.dwByteLength = static_cast<uint32_t>(part.size());
    record.dwReserved = ++instance.sentences;
    record.dwPhonemeCount = static_cast<uint32_t>(count);
    record.lpPhonemes = block->phonemes.data();
    return block;
}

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
