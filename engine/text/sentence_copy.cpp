// Deep copies and releases of phoneme records. Module records belong to the
// language module: a copy keeps none of their pointers, even when it fails
// half-way, so releasing the copy can never free the module's memory.
//
// An array of AllocPhoneme has a header in front of its records. A copy
// into it keeps its records' parts in four blocks that the header holds,
// one per kind: names, pitch points, tags, information records (five
// allocations per sentence, not several per phoneme). A block that cannot
// be had leaves that kind out of the copy, as memory short for one part
// of one phoneme did: without names there is no copy.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "text/sentence.h"

namespace {

template <typename T>
T* NewArray(size_t count)
{
    if (count == 0)
        return nullptr;
    try {
        return new T[count];
    } catch (const std::exception&) {
        // bad_alloc, or bad_array_new_length for a count past the address
        // space.
        return nullptr;
    }
}

char* CopyString(const char* text)
{
    size_t length = strlen(text);
    char* copy = NewArray<char>(length + 1);
    if (copy)
        memcpy(copy, text, length + 1);
    return copy;
}

// Record i of an array of count: own size, links inside the array, no
// pointer or count of anything not yet copied.
void ResetRecord(tagTTSPhoneme* records, long i, long count)
{
    tagTTSPhoneme& p = records[i];
    p.dwSize = sizeof(tagTTSPhoneme);
    p.lpName = nullptr;
    p.dwPitchCount = 0;
    p.lpPitch = nullptr;
    p.lpInfo = nullptr;
    p.dwTagCount = 0;
    p.lpTags = nullptr;
    p.lpPrev = i > 0 ? &records[i - 1] : nullptr;
    p.lpNext = i + 1 < count ? &records[i + 1] : nullptr;
}

// The kinds of parts, each kept in a block of its own.
enum Part { NAMES, PITCH, TAGS, INFO, PART_COUNT };

// In front of the records of an array of AllocPhoneme.
struct alignas(std::max_align_t) ArrayHeader {
    char* blocks[PART_COUNT];  // the copy's parts, or null

    void Release()
    {
        for (char*& block : blocks) {
            delete[] block;
            block = nullptr;
        }
    }
};

ArrayHeader& HeaderOf(tagTTSPhoneme* records)
{
    return *reinterpret_cast<ArrayHeader*>(reinterpret_cast<char*>(records) - sizeof(ArrayHeader));
}

// A name's room: a pause's name fits too, so that a name can be turned
// into one in place.
size_t NameRoom(const char* name)
{
    size_t length = strlen(name ? name : "") + 1;
    return length < sizeof(CSentence::kPauseName) ? sizeof(CSentence::kPauseName) : length;
}

size_t TextRoom(const char* text)
{
    return strlen(text) + 1;
}

// Bytes of each block for count records of src: arrays and records at the
// front of their block, strings after them. A kind whose sum overflows
// gets no block.
struct Layout {
    size_t front[PART_COUNT] = {};
    size_t strings[PART_COUNT] = {};
    bool fits[PART_COUNT] = {true, true, true, true};

    Layout(const tagTTSPhoneme* src, long count)
    {
        for (long i = 0; i < count; ++i) {
            const tagTTSPhoneme& s = src[i];
            Add(NAMES, strings, NameRoom(s.lpName));
            if (s.lpPitch && s.dwPitchCount != 0)
                AddArray(PITCH, s.dwPitchCount, sizeof(tagTTSPitch));
            for (uint32_t t = 0; s.lpTags && t < s.dwTagCount; ++t) {
                if (s.lpTags[t]) {
                    AddArray(TAGS, 1, sizeof(char*));
                    Add(TAGS, strings, TextRoom(s.lpTags[t]));
                }
            }
            if (s.lpInfo) {
                AddArray(INFO, 1, sizeof(structTTSPhonemeInfo));
                if (s.lpInfo->lpText)
                    Add(INFO, strings, TextRoom(s.lpInfo->lpText));
            }
        }
        for (int part = 0; part < PART_COUNT; ++part)
            Add(static_cast<Part>(part), front, strings[part]);
    }

    size_t Size(Part part) const { return fits[part] ? front[part] : 0; }

private:
    void Add(Part part, size_t* sums, size_t bytes)
    {
        fits[part] = fits[part] && sums[part] + bytes >= sums[part];
        sums[part] += bytes;
    }
    void AddArray(Part part, size_t count, size_t size)
    {
        fits[part] = fits[part] && count <= SIZE_MAX / size;
        if (fits[part])
            Add(part, front, count * size);
    }
};

// Hands out a block's bytes: arrays and records from the front, strings
// after them.
class BlockCursor {
public:
    BlockCursor(char* block, size_t strings, size_t size) : m_lpFront(block), m_lpStrings(block + size - strings) {}

    void* Take(size_t bytes)
    {
        void* part = m_lpFront;
        m_lpFront += bytes;
        return part;
    }

    char* String(const char* text, size_t room)
    {
        char* copy = m_lpStrings;
        size_t length = strlen(text);
        memcpy(copy, text, length + 1);
        memset(copy + length + 1, 0, room - length - 1);
        m_lpStrings += room;
        return copy;
    }

private:
    char* m_lpFront;
    char* m_lpStrings;
};

}  // namespace

const char CSentence::kPauseName[2] = "_";

tagTTSPhoneme* CSentence::AllocPhoneme(long count)
{
    if (count <= 0 || static_cast<unsigned long>(count) > (SIZE_MAX - sizeof(ArrayHeader)) / sizeof(tagTTSPhoneme))
        return nullptr;
    const size_t bytes = sizeof(ArrayHeader) + static_cast<size_t>(count) * sizeof(tagTTSPhoneme);
    char* block = NewArray<char>(bytes);
    if (!block)
        return nullptr;
    memset(block, 0, bytes);
    return reinterpret_cast<tagTTSPhoneme*>(block + sizeof(ArrayHeader));
}

int CSentence::CopyPhoneme(tagTTSPhoneme* dst, const tagTTSPhoneme* src, long count)
{
    if (!dst || !src || count <= 0)
        return 0;
    ArrayHeader& header = HeaderOf(dst);
    header.Release();  // a copy made into dst before
    memcpy(static_cast<void*>(dst), src, static_cast<size_t>(count) * sizeof(tagTTSPhoneme));
    for (long i = 0; i < count; ++i) {
        ResetRecord(dst, i, count);
        if (dst[i].dwDuration == 0)
            dst[i].dwDuration = 10;
    }
    const Layout layout(src, count);
    for (int part = 0; part < PART_COUNT; ++part)
        header.blocks[part] = NewArray<char>(layout.Size(static_cast<Part>(part)));
    if (!header.blocks[NAMES]) {
        header.Release();
        return 0;
    }
    BlockCursor names(header.blocks[NAMES], layout.strings[NAMES], layout.front[NAMES]);
    BlockCursor pitch(header.blocks[PITCH], layout.strings[PITCH], layout.front[PITCH]);
    BlockCursor tags(header.blocks[TAGS], layout.strings[TAGS], layout.front[TAGS]);
    BlockCursor info(header.blocks[INFO], layout.strings[INFO], layout.front[INFO]);
    for (long i = 0; i < count; ++i) {
        const tagTTSPhoneme& s = src[i];
        tagTTSPhoneme& d = dst[i];
        d.lpName = names.String(s.lpName ? s.lpName : "", NameRoom(s.lpName));
        if (header.blocks[PITCH] && s.lpPitch && s.dwPitchCount != 0) {
            d.lpPitch = static_cast<tagTTSPitch*>(pitch.Take(s.dwPitchCount * sizeof(tagTTSPitch)));
            memcpy(d.lpPitch, s.lpPitch, s.dwPitchCount * sizeof(tagTTSPitch));
            d.dwPitchCount = s.dwPitchCount;
        }
        if (header.blocks[TAGS] && s.lpTags && s.dwTagCount != 0) {
            // Only the non-null strings are kept; none: no array.
            char** kept = nullptr;
            uint32_t copied = 0;
            for (uint32_t t = 0; t < s.dwTagCount; ++t) {
                if (!s.lpTags[t])
                    continue;
                char** slot = static_cast<char**>(tags.Take(sizeof(char*)));
                kept = kept ? kept : slot;
                *slot = tags.String(s.lpTags[t], TextRoom(s.lpTags[t]));
                ++copied;
            }
            d.lpTags = kept;
            d.dwTagCount = copied;
        }
        if (header.blocks[INFO] && s.lpInfo) {
            structTTSPhonemeInfo* record = static_cast<structTTSPhonemeInfo*>(info.Take(sizeof(structTTSPhonemeInfo)));
            *record = *s.lpInfo;
            if (s.lpInfo->lpText)
                record->lpText = info.String(s.lpInfo->lpText, TextRoom(s.lpInfo->lpText));
            d.lpInfo = record;
        }
    }
    return 1;
}

void CSentence::MakePause(tagTTSPhoneme* records, long i)
{
    // The names' block gave every name room for a pause's.
    memcpy(records[i].lpName, kPauseName, sizeof kPauseName);
}

tagTTSPitch* CSentence::CopyPitch(const tagTTSPitch* pitch, long count)
{
    if (!pitch || count <= 0)
        return nullptr;
    tagTTSPitch* copy = NewArray<tagTTSPitch>(static_cast<size_t>(count));
    if (copy)
        memcpy(copy, pitch, static_cast<size_t>(count) * sizeof(tagTTSPitch));
    return copy;
}

char** CSentence::CopyTag(char* const* tags, long& count)
{
    char** copy = tags && count > 0 ? NewArray<char*>(static_cast<size_t>(count)) : nullptr;
    long copied = 0;
    if (copy) {
        for (long i = 0; i < count; ++i) {
            if (!tags[i])
                continue;
            char* text = CopyString(tags[i]);
            if (!text) {
                DeleteTag(copy, copied);
                copy = nullptr;
                copied = 0;
                break;
            }
            copy[copied++] = text;
        }
    }
    if (copy && copied == 0) {
        delete[] copy;
        copy = nullptr;
    }
    count = copied;
    return copy;
}

structTTSPhonemeInfo* CSentence::CopyPhonemeInfo(const structTTSPhonemeInfo* info)
{
    if (!info)
        return nullptr;
    structTTSPhonemeInfo* copy = new (std::nothrow) structTTSPhonemeInfo(*info);
    if (!copy)
        return nullptr;
    if (info->lpText) {
        copy->lpText = strdup(info->lpText);
        if (!copy->lpText) {
            delete copy;
            return nullptr;
        }
    }
    return copy;
}

int CSentence::DeletePhoneme(tagTTSPhoneme* phonemes, long count)
{
    if (!phonemes || count <= 0)
        return 0;
    HeaderOf(phonemes).Release();
    delete[] (reinterpret_cast<char*>(phonemes) - sizeof(ArrayHeader));
    return 1;
}

void CSentence::DeletePitch(tagTTSPitch* pitch, long)
{
    delete[] pitch;
}

void CSentence::DeleteTag(char** tags, long count)
{
    if (!tags)
        return;
    for (long i = 0; i < count; ++i)
        delete[] tags[i];
    delete[] tags;
}

void CSentence::DeletePhonemeInfo(structTTSPhonemeInfo* info)
{
    if (!info)
        return;
    free(info->lpText);
    delete info;
}
