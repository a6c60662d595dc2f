// Deep copies and releases of phoneme records. Module records belong to the
// language module: a copy keeps none of their pointers, even when it fails
// half-way, so releasing the copy can never free the module's memory.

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

}  // namespace

tagTTSPhoneme* CSentence::AllocPhoneme(long count)
{
    if (count <= 0)
        return nullptr;
    tagTTSPhoneme* records = NewArray<tagTTSPhoneme>(static_cast<size_t>(count));
    if (records)
        memset(static_cast<void*>(records), 0, static_cast<size_t>(count) * sizeof(tagTTSPhoneme));
    return records;
}

int CSentence::CopyPhoneme(tagTTSPhoneme* dst, const tagTTSPhoneme* src, long count)
{
    if (!dst || !src || count <= 0)
        return 0;
    memcpy(static_cast<void*>(dst), src, static_cast<size_t>(count) * sizeof(tagTTSPhoneme));
    for (long i = 0; i < count; ++i) {
        ResetRecord(dst, i, count);
        if (dst[i].dwDuration == 0)
            dst[i].dwDuration = 10;
    }
    for (long i = 0; i < count; ++i) {
        const tagTTSPhoneme& s = src[i];
        tagTTSPhoneme& d = dst[i];
        d.lpName = CopyString(s.lpName ? s.lpName : "");
        if (!d.lpName)
            return 0;
        if (s.lpPitch && s.dwPitchCount != 0) {
            d.lpPitch = CopyPitch(s.lpPitch, static_cast<long>(s.dwPitchCount));
            d.dwPitchCount = d.lpPitch ? s.dwPitchCount : 0;
        }
        if (s.lpTags && s.dwTagCount != 0) {
            long tagCount = static_cast<long>(s.dwTagCount);
            d.lpTags = CopyTag(s.lpTags, tagCount);
            d.dwTagCount = static_cast<uint32_t>(tagCount);
        }
        if (s.lpInfo)
            d.lpInfo = CopyPhonemeInfo(s.lpInfo);
    }
    return 1;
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
    for (long i = 0; i < count; ++i) {
        tagTTSPhoneme& p = phonemes[i];
        DeletePitch(p.lpPitch, static_cast<long>(p.dwPitchCount));
        DeleteTag(p.lpTags, static_cast<long>(p.dwTagCount));
        DeletePhonemeInfo(p.lpInfo);
        delete[] p.lpName;
    }
    delete[] phonemes;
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
