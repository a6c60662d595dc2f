/*
 * Reference-counted byte strings with copy on write. Each CZelString points at the characters that
 * follow a CZelStringData header holding refs, length and allocLength. Copies share a block and
 * raise refs. Every writer first calls CopyBeforeWrite or AllocBeforeWrite, or builds a fresh
 * CZelString and swaps pointers with it. A refs value of -1 marks a locked block, which is never
 * shared, and the read-only shared empty block stands for every empty string. Operations whose
 * input may lie in their own characters build the result into a separate string before the swap.
 */
#include "strings/zelstring.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <new>
#include <vector>

extern "C" {
// Read-only: a store into it faults instead of racing between threads.
const CZelStringInitData _StringInitData = {{-1, 0, 0}, 0};
// A string pointing at _PchNull is empty, and Release recognises _DataNull and never frees it.
const CZelStringData* const _DataNull = &_StringInitData.header;
const char* const _PchNull = &_StringInitData.nul;
}

static_assert(offsetof(CZelStringInitData, nul) == sizeof(CZelStringData),
              "the empty block's NUL follows its header");

namespace {

// Every block holds twice its length plus a NUL, and both must fit the
// header's 32-bit fields.
constexpr int64_t kMaxLength = INT32_MAX / 2 - 16;

// Lengths above kMaxLength throw bad_alloc, just as a failed malloc does, so every length that
// reaches AllocBuffer can be doubled into allocLength without overflow.
int CheckedLength(int64_t length)
{
    if (length > kMaxLength)
        throw std::bad_alloc();
    return static_cast<int>(length);
}

int TextLength(const char* text)
{
    // A null text counts as length 0.
    return text ? CheckedLength(static_cast<int64_t>(strlen(text))) : 0;
}

// Converts a wide text (up to its 0) by the current locale into at most
// capacity bytes, whole characters only; a character the locale cannot
// convert becomes '?'. With a null destination it only measures.
size_t WideToBytes(const wchar_t* text, char* destination, size_t capacity)
{
    mbstate_t state{};
    size_t written = 0;
    char one[MB_LEN_MAX];
    // Each character is converted into a scratch buffer first, so a multibyte character that would
    // pass capacity is dropped whole. Measuring callers pass a size_t of -1 as an unlimited
    // capacity.
    for (; *text; ++text) {
        size_t n = wcrtomb(one, *text, &state);
        // After a failed conversion the shift state is reset before '?' takes the character's
        // place.
        if (n == static_cast<size_t>(-1)) {
            state = mbstate_t{};
            one[0] = '?';
            n = 1;
        }
        // written never exceeds capacity, so the subtraction cannot wrap; the loop stops at the
        // first character that does not fit.
        if (n > capacity - written)
            break;
        if (destination)
            memcpy(destination + written, one, n);
        written += n;
    }
    return written;
}

int WideLength(const wchar_t* text, size_t capacity)
{
    return CheckedLength(static_cast<int64_t>(WideToBytes(text, nullptr, capacity)));
}

// Index where the trailing run of matching characters begins, or -1.
template <typename Match>
int TrailingRun(const char* text, Match match)
{
    int run = -1;
    // run restarts at every character that does not match, so only a run that reaches the end
    // survives: "ab  " with spaces gives 2, and "ab" gives -1.
    for (int i = 0; text[i]; ++i) {
        if (!match(text[i]))
            run = -1;
        else if (run < 0)
            run = i;
    }
    return run;
}

template <typename Match>
int LeadingRun(const char* text, Match match)
{
    int i = 0;
    while (text[i] && match(text[i]))
        ++i;
    return i;
}

bool IsSpace(char c)
{
    // The cast keeps bytes above 127 from reaching isspace as negative values.
    return isspace(static_cast<unsigned char>(c)) != 0;
}

// Occurrences of a text in the NUL-separated stretches of a counted block;
// hits do not overlap.
int CountOccurrences(const char* data, int length, const char* text, int textLength)
{
    int count = 0;
    const char* end = data + length;
    // Each outer step jumps past the NUL that ends a stretch, so embedded NULs do not hide later
    // matches: "aXa\0aXa" searched for "aXa" counts 2.
    for (const char* start = data; start < end; start += strlen(start) + 1) {
        const char* hit;
        while ((hit = strstr(start, text)) != nullptr) {
            ++count;
            // Searching resumes after the whole hit, so "aaaa" holds "aa" twice, not three times.
            start = hit + textLength;
        }
    }
    return count;
}

}  // namespace

const CZelString& GetEmptyString()
{
    // A function-local static, built on first use and shared by every caller.
    static const CZelString empty;
    return empty;
}

int zelOemToAnsi(const char*, char*)
{
    // Writes nothing and always returns 0.
    return 0;
}

// ---- construction and assignment

CZelString::CZelString(const CZelString& other)
{
    CZelStringData* data = other.GetData();
    // A non-negative refs means the block is shared by counting. Negative refs mark a locked block
    // or the empty block, and both take the copying path below.
    if (data->refs >= 0) {
        m_pchData = other.m_pchData;
        ++data->refs;
        return;
    }
    // Locked blocks are not shared, and the empty block stays as it is.
    Init();
    int length = TextLength(other.m_pchData);
    if (length > 0) {
        AllocBuffer(length);
        memcpy(m_pchData, other.m_pchData, length);
    }
}

CZelString::CZelString(const char* text)
{
    Init();
    int length = TextLength(text);
    if (length > 0) {
        AllocBuffer(length);
        memcpy(m_pchData, text, length);
    }
}

CZelString::CZelString(const unsigned char* text) : CZelString(reinterpret_cast<const char*>(text)) {}

CZelString::CZelString(const char* text, int count)
{
    Init();
    // count bytes are copied as they are, embedded NULs included; a null text or a non-positive
    // count gives the empty string.
    if (text && count > 0) {
        AllocBuffer(CheckedLength(count));
        memcpy(m_pchData, text, count);
    }
}

CZelString::CZelString(char c, int count)
{
    Init();
    if (count > 0) {
        AllocBuffer(CheckedLength(count));
        memset(m_pchData, c, count);
    }
}

CZelString::CZelString(const wchar_t* text)
{
    Init();
    // Goes through the wide assignment, which converts by the current locale.
    if (text && *text)
        *this = text;
}

CZelString::CZelString(const wchar_t* text, int count, unsigned int)
{
    Init();
    if (!text || count <= 0)
        return;
    // count limits the output bytes, not the input characters: conversion stops when the next
    // character would pass count bytes.
    int length = WideLength(text, static_cast<size_t>(count));
    if (length > 0) {
        AllocBuffer(length);
        WideToBytes(text, m_pchData, static_cast<size_t>(length));
    }
}

CZelString& CZelString::operator=(const CZelString& other)
{
    // Assigning a string to itself, or to a string sharing its block, changes nothing.
    if (m_pchData == other.m_pchData)
        return *this;
    CZelStringData* data = GetData();
    CZelStringData* otherData = other.GetData();
    // A locked target, or a locked or empty source, copies characters through AssignCopy, because
    // a locked block is never shared. Every other pair shares the source block.
    if ((data->refs < 0 && !IsNullBlock()) || otherData->refs < 0) {
        AssignCopy(otherData->length, other.m_pchData);
    } else {
        ++otherData->refs;
        Release();
        m_pchData = other.m_pchData;
    }
    return *this;
}

CZelString& CZelString::operator=(const char* text)
{
    AssignCopy(TextLength(text), text);
    return *this;
}

CZelString& CZelString::operator=(const unsigned char* text)
{
    return *this = reinterpret_cast<const char*>(text);
}

CZelString& CZelString::operator=(char c)
{
    // The address of the char serves as a one-byte text.
    AssignCopy(1, &c);
    return *this;
}

CZelString& CZelString::operator=(const wchar_t* text)
{
    // The whole wide text is measured with unlimited capacity, then converted into a block of
    // exactly that length.
    int length = text ? WideLength(text, static_cast<size_t>(-1)) : 0;
    if (length == 0) {
        AssignCopy(0, nullptr);
        return *this;
    }
    // AllocBeforeWrite keeps this block when it is private and large enough, and replaces it
    // otherwise; the length is set afterwards because a reused block still has its old one.
    AllocBeforeWrite(length);
    WideToBytes(text, m_pchData, static_cast<size_t>(length));
    GetData()->length = length;
    m_pchData[length] = 0;
    return *this;
}

void CZelString::Empty()
{
    CZelStringData* data = GetData();
    if (data->length == 0)
        return;
    if (data->refs < 0) {
        // Locked: its owner keeps writing into it.
        data->length = 0;
        m_pchData[0] = 0;
        return;
    }
    // Release points this string at the empty block and drops its reference to the old one.
    Release();
}

// ---- block management

bool CZelString::Overlaps(const char* text) const
{
    // An empty text is never read, and the empty block never moves, so
    // neither needs a copy (a copy of either is the empty block again).
    if (!text || !*text || IsNullBlock())
        return false;
    uintptr_t p = reinterpret_cast<uintptr_t>(text);
    uintptr_t begin = reinterpret_cast<uintptr_t>(m_pchData);
    // begin + allocLength is the NUL slot at the end of the allocation, so a pointer anywhere in
    // the block counts as overlapping.
    return p >= begin && p <= begin + static_cast<uintptr_t>(GetData()->allocLength);
}

void CZelString::AllocBuffer(int length)
{
    // A zero or negative length leaves the string on the empty block without allocating.
    if (length <= 0) {
        Init();
        return;
    }
    CheckedLength(length);
    // Capacity is twice the length plus a NUL: 10 characters reserve 21 bytes after the header, so
    // later appends can grow in place.
    size_t bytes = sizeof(CZelStringData) + 2 * static_cast<size_t>(length) + 1;
    CZelStringData* data = static_cast<CZelStringData*>(malloc(bytes));
    if (!data)
        throw std::bad_alloc();
    data->refs = 1;
    data->length = length;
    data->allocLength = 2 * length;
    data->data()[length] = 0;
    m_pchData = data->data();
}

void CZelString::Release()
{
    CZelStringData* data = GetData();
    // Init comes first so the string never points at a freed block; only then is the old reference
    // dropped.
    Init();
    Release(data);
}

void CZelString::Release(CZelStringData* data)
{
    if (data == _DataNull)
        return;
    // A locked block is never shared, so its one owner frees it.
    if (data->refs < 0 || --data->refs == 0)
        free(data);
}

void CZelString::Regrow(int length, int keep)
{
    // Builds a block for length characters that holds the first keep of them, then swaps it in,
    // which leaves the old block with fresh. keep must not exceed length, and a length of 0 gives
    // the empty block.
    CZelString fresh;
    fresh.AllocBuffer(length);
    if (!fresh.IsNullBlock()) {
        memcpy(fresh.m_pchData, m_pchData, keep);
        fresh.GetData()->length = keep;
        fresh.m_pchData[keep] = 0;
    }
    std::swap(m_pchData, fresh.m_pchData);
}

void CZelString::CopyBeforeWrite()
{
    // Only a shared block is copied. Private, locked and empty blocks stay as they are, and
    // callers check IsNullBlock before they write.
    if (GetData()->refs > 1) {
        int length = GetData()->length;
        Regrow(length, length);
    }
}

void CZelString::AllocBeforeWrite(int length)
{
    CZelStringData* data = GetData();
    // The characters are not kept: the block is only made private and large enough, and the caller
    // fills it.
    if (data->refs > 1 || data->allocLength < length) {
        Release();
        AllocBuffer(length);
    }
}

void CZelString::AssignCopy(int length, const char* text)
{
    // A negative length is treated as 0.
    length = std::max(length, 0);
    CZelStringData* data = GetData();
    if (data->refs > 1 || data->allocLength < length) {
        // The new block is filled before the old one goes: text may live there.
        CZelString fresh;
        fresh.AllocBuffer(length);
        if (length > 0)
            memcpy(fresh.m_pchData, text, length);
        std::swap(m_pchData, fresh.m_pchData);
        return;
    }
    // Here the length is 0, because a positive one would have failed the capacity test against the
    // empty block's zero capacity; the read-only block already reads as empty.
    if (IsNullBlock())
        return;
    // memmove, because text may point into this same block.
    if (length > 0)
        memmove(m_pchData, text, length);
    data->length = length;
    m_pchData[length] = 0;
}

void CZelString::AllocCopy(CZelString& target, int count, int first, int extra) const
{
    target.Release();
    // extra reserves room past the copied characters; the target is released first and stays empty
    // when the total is 0.
    int total = CheckedLength(static_cast<int64_t>(count) + extra);
    if (total > 0) {
        target.AllocBuffer(total);
        memcpy(target.m_pchData, m_pchData + first, count);
    }
}

void CZelString::ConcatCopy(int length1, const char* text1, int length2, const char* text2)
{
    int total = CheckedLength(static_cast<int64_t>(length1) + length2);
    // Every caller runs this on a freshly made string, so AllocBuffer replaces nothing, and a
    // total of 0 leaves it empty.
    if (total == 0)
        return;
    AllocBuffer(total);
    if (length1 > 0)
        memcpy(m_pchData, text1, length1);
    if (length2 > 0)
        memcpy(m_pchData + length1, text2, length2);
}

void CZelString::ConcatInPlace(int length, const char* text)
{
    if (length <= 0)
        return;
    CZelStringData* data = GetData();
    int total = CheckedLength(static_cast<int64_t>(data->length) + length);
    // A refs value below 2 covers private and locked blocks. The empty block fails on its zero
    // capacity, since total is positive here.
    if (data->refs < 2 && data->allocLength >= total) {
        // Appending a string to itself reads bytes 0 to length-1 and writes from length onward, so
        // the source is not disturbed.
        memmove(m_pchData + data->length, text, length);
        data->length = total;
        m_pchData[total] = 0;
        return;
    }
    // The old block goes only afterwards: text may come from it.
    CZelString fresh;
    fresh.ConcatCopy(data->length, m_pchData, length, text);
    std::swap(m_pchData, fresh.m_pchData);
}

// ---- buffer access

char* CZelString::GetBuffer(int minLength)
{
    CZelStringData* data = GetData();
    // The new capacity is at least the current length, so asking for less never truncates; the
    // characters and the length are kept.
    if (data->refs > 1 || data->allocLength < minLength)
        Regrow(std::max(minLength, data->length), data->length);
    return m_pchData;
}

char* CZelString::GetBufferSetLength(int length)
{
    length = std::max(length, 0);
    GetBuffer(length);
    // The empty block is read-only, so nothing is written when the string is still empty.
    if (!IsNullBlock()) {
        GetData()->length = length;
        m_pchData[length] = 0;
    }
    return m_pchData;
}

void CZelString::ReleaseBuffer(int length)
{
    CopyBeforeWrite();
    if (IsNullBlock())
        return;
    CZelStringData* data = GetData();
    // A negative length means measuring up to the first NUL within the capacity; the result is
    // clamped to the capacity either way.
    if (length < 0)
        length = static_cast<int>(strnlen(m_pchData, data->allocLength));
    length = std::min(length, static_cast<int>(data->allocLength));
    data->length = length;
    m_pchData[length] = 0;
}

void CZelString::FreeExtra()
{
    CZelStringData* data = GetData();
    if (data->length != data->allocLength)
        Regrow(data->length, data->length);
}

char* CZelString::LockBuffer()
{
    // GetBuffer(0) makes a shared block private first. The empty block cannot be locked and is
    // handed back as it is.
    char* buffer = GetBuffer(0);
    if (!IsNullBlock())
        GetData()->refs = -1;
    return buffer;
}

void CZelString::UnlockBuffer()
{
    // Only a locked block: a shared one must keep its count.
    if (!IsNullBlock() && GetData()->refs < 0)
        GetData()->refs = 1;
}

// ---- concatenation

CZelString operator+(const CZelString& a, const CZelString& b)
{
    CZelString result;
    // Each operator builds the sum into a fresh string, so an operand may be the string being
    // assigned to.
    result.ConcatCopy(a.GetLength(), a.m_pchData, b.GetLength(), b.m_pchData);
    return result;
}

CZelString operator+(const CZelString& a, const char* b)
{
    CZelString result;
    result.ConcatCopy(a.GetLength(), a.m_pchData, TextLength(b), b);
    return result;
}

CZelString operator+(const char* a, const CZelString& b)
{
    CZelString result;
    result.ConcatCopy(TextLength(a), a, b.GetLength(), b.m_pchData);
    return result;
}

CZelString operator+(const CZelString& a, char b)
{
    CZelString result;
    result.ConcatCopy(a.GetLength(), a.m_pchData, 1, &b);
    return result;
}

CZelString operator+(char a, const CZelString& b)
{
    CZelString result;
    result.ConcatCopy(1, &a, b.GetLength(), b.m_pchData);
    return result;
}

CZelString& CZelString::operator+=(const char* text)
{
    ConcatInPlace(TextLength(text), text);
    return *this;
}

CZelString& CZelString::operator+=(char c)
{
    ConcatInPlace(1, &c);
    return *this;
}

CZelString& CZelString::operator+=(const CZelString& other)
{
    ConcatInPlace(other.GetLength(), other.m_pchData);
    return *this;
}

// ---- search

int CZelString::Find(char c, int start) const
{
    start = std::max(start, 0);
    int length = GetLength();
    if (start >= length)
        return ZEL_NOT_FOUND;
    // memchr searches the counted length, so it also finds characters after embedded NULs.
    const void* hit = memchr(m_pchData + start, c, length - start);
    return hit ? static_cast<int>(static_cast<const char*>(hit) - m_pchData) : ZEL_NOT_FOUND;
}

int CZelString::Find(const char* text, int start) const
{
    start = std::max(start, 0);
    // start may equal the length, where an empty text is found at the end. strstr stops at the
    // first NUL.
    if (!text || start > GetLength())
        return ZEL_NOT_FOUND;
    const char* hit = strstr(m_pchData + start, text);
    return hit ? static_cast<int>(hit - m_pchData) : ZEL_NOT_FOUND;
}

int CZelString::FindOneOf(const char* set, int start) const
{
    start = std::max(start, 0);
    if (!set || start >= GetLength())
        return ZEL_NOT_FOUND;
    const char* hit = strpbrk(m_pchData + start, set);
    return hit ? static_cast<int>(hit - m_pchData) : ZEL_NOT_FOUND;
}

int CZelString::ReverseFind(char c) const
{
    for (int i = GetLength() - 1; i >= 0; --i)
        if (m_pchData[i] == c)
            return i;
    return ZEL_NOT_FOUND;
}

int CZelString::FindNot(char c, int start) const
{
    int length = GetLength();
    for (int i = std::max(start, 0); i < length; ++i)
        if (m_pchData[i] != c)
            return i;
    return ZEL_NOT_FOUND;
}

int CZelString::ReverseFindNot(char c) const
{
    for (int i = GetLength() - 1; i >= 0; --i)
        if (m_pchData[i] != c)
            return i;
    return ZEL_NOT_FOUND;
}

int CZelString::FindNotOneOf(const char* set, int start) const
{
    start = std::max(start, 0);
    int length = GetLength();
    if (start >= length)
        return ZEL_NOT_FOUND;
    // A null set is treated as empty, so the character at start itself is the answer.
    int i = start + static_cast<int>(strspn(m_pchData + start, set ? set : ""));
    return i < length ? i : ZEL_NOT_FOUND;
}

bool CZelString::StartWith(const char* text, bool ignoreCase) const
{
    if (!text)
        return false;
    size_t n = strlen(text);
    // An empty prefix always matches; a string shorter than the prefix differs at its NUL.
    return (ignoreCase ? strnicmp(m_pchData, text, n) : strncmp(m_pchData, text, n)) == 0;
}

bool CZelString::EndWith(const char* text, bool ignoreCase) const
{
    if (!text)
        return false;
    int n = TextLength(text);
    // Right returns the whole string when it is shorter than the suffix, and the comparison then
    // fails at its NUL.
    CZelString tail = Right(n);
    return (ignoreCase ? strnicmp(tail, text, n) : strncmp(tail, text, n)) == 0;
}

// ---- extraction

CZelString CZelString::Mid(int first, int count) const
{
    first = std::max(first, 0);
    count = std::max(count, 0);
    int length = GetLength();
    if (first >= length)
        return CZelString();
    // Out-of-range values are clamped: Mid(2, 10) of "hello" gives "llo". A request for the whole
    // string returns it sharing its block.
    count = std::min(count, length - first);
    if (first == 0 && count == length)
        return *this;
    CZelString result;
    AllocCopy(result, count, first, 0);
    return result;
}

CZelString CZelString::Mid(int first) const
{
    first = std::max(first, 0);
    // A start past the end makes the count negative; it is clamped, and the result is empty.
    return Mid(first, GetLength() - first);
}

CZelString CZelString::Left(int count) const
{
    count = std::max(count, 0);
    // A count at or past the length returns the string itself, sharing its block.
    if (count >= GetLength())
        return *this;
    CZelString result;
    AllocCopy(result, count, 0, 0);
    return result;
}

CZelString CZelString::Right(int count) const
{
    count = std::max(count, 0);
    int length = GetLength();
    if (count >= length)
        return *this;
    CZelString result;
    AllocCopy(result, count, length - count, 0);
    return result;
}

CZelString CZelString::SpanIncluding(const char* set) const
{
    return Left(static_cast<int>(strspn(m_pchData, set ? set : "")));
}

CZelString CZelString::SpanExcluding(const char* set) const
{
    return Left(static_cast<int>(strcspn(m_pchData, set ? set : "")));
}

// ---- edits in place

void CZelString::MakeUpper()
{
    // A shared block is copied first; an empty string has nothing to change.
    CopyBeforeWrite();
    if (!IsNullBlock())
        _strupr(m_pchData);
}

void CZelString::MakeLower()
{
    CopyBeforeWrite();
    if (!IsNullBlock())
        _strlwr(m_pchData);
}

void CZelString::MakeReverse()
{
    CopyBeforeWrite();
    if (!IsNullBlock())
        _strrev(m_pchData);
}

void CZelString::SetAt(int index, char c)
{
    // An index outside the string is ignored, and then no copy is made.
    if (index < 0 || index >= GetLength())
        return;
    CopyBeforeWrite();
    m_pchData[index] = c;
}

int CZelString::Delete(int first, int count)
{
    first = std::max(first, 0);
    int length = GetLength();
    if (count > 0 && first < length) {
        count = std::min(count, length - first);
        CopyBeforeWrite();
        // length - first - count + 1 moves the tail together with its NUL: deleting 2 at 1 from
        // "hello" moves "lo\0" to index 1 and gives "hlo".
        memmove(m_pchData + first, m_pchData + first + count, length - first - count + 1);
        GetData()->length = length - count;
    }
    // The value returned is the length read before the deletion.
    return length;
}

int CZelString::Insert(int index, char c)
{
    return InsertCounted(index, &c, 1);
}

int CZelString::Insert(int index, const char* text)
{
    int count = TextLength(text);
    if (Overlaps(text)) {
        // The text would move as the characters are shifted: insert a copy.
        CZelString copy(text, count);
        return InsertCounted(index, copy.m_pchData, count);
    }
    return InsertCounted(index, text, count);
}

int CZelString::InsertCounted(int index, const char* text, int count)
{
    int length = GetLength();
    // The index is clamped, so an index past the end appends.
    index = std::clamp(index, 0, length);
    if (count <= 0)
        return length;
    int total = CheckedLength(static_cast<int64_t>(length) + count);
    CopyBeforeWrite();
    // CopyBeforeWrite makes the block private first, and Regrow then enlarges it keeping every
    // character; a 4-character block of capacity 8 takes 3 more without regrowing.
    if (GetData()->allocLength < total)
        Regrow(total, length);
    // The tail and its NUL move right by count before the new characters are copied in.
    memmove(m_pchData + index + count, m_pchData + index, length - index + 1);
    memcpy(m_pchData + index, text, count);
    GetData()->length = total;
    return total;
}

int CZelString::Replace(char oldChar, char newChar)
{
    if (oldChar == newChar)
        return 0;
    int count = 0;
    int length = GetLength();
    for (int i = 0; i < length; ++i) {
        if (m_pchData[i] == oldChar) {
            // The copy happens only at the first hit, so a string with no match keeps sharing its
            // block.
            if (count++ == 0)
                CopyBeforeWrite();
            m_pchData[i] = newChar;
        }
    }
    return count;
}

int CZelString::Replace(const char* oldText, const char* newText)
{
    if (!oldText || !*oldText)
        return 0;
    if (!newText)
        newText = "";
    int oldLength = TextLength(oldText);
    int newLength = TextLength(newText);
    int length = GetLength();
    // Counting first gives the exact result length, so the result is built in a single allocation.
    int count = CountOccurrences(m_pchData, length, oldText, oldLength);
    if (count == 0)
        return 0;
    // Length 10 with 2 hits of a 3-character text replaced by a 5-character one gives 10 + 2*2 =
    // 14.
    int total = CheckedLength(length + static_cast<int64_t>(count) * (newLength - oldLength));
    if (total == 0) {
        Empty();
        return count;
    }
    // Built in one pass into a new block, so both texts may lie in this
    // string's own block: moving the rest of the text at every hit took
    // time quadratic in its length. Each NUL-separated stretch is
    // searched; the NULs between them stay.
    CZelString result;
    result.AllocBuffer(total);
    char* out = result.m_pchData;
    const char* end = m_pchData + length;
    for (const char* start = m_pchData; start < end;) {
        const char* stretchEnd = start + strlen(start);
        for (const char* hit; (hit = strstr(start, oldText)) != nullptr; start = hit + oldLength) {
            memcpy(out, start, static_cast<size_t>(hit - start));
            out += hit - start;
            memcpy(out, newText, static_cast<size_t>(newLength));
            out += newLength;
        }
        memcpy(out, start, static_cast<size_t>(stretchEnd - start));
        out += stretchEnd - start;
        // A stretch's NUL is copied only when more text follows it; the last stretch ends at the
        // NUL that AllocBuffer wrote.
        if (stretchEnd < end)
            *out++ = '\0';
        start = stretchEnd + 1;
    }
    CZelStringData* data = GetData();
    if (data->refs < 0 && data->allocLength >= total) {
        // Locked: its owner holds the characters' address, so the result
        // goes back into the same block.
        memcpy(m_pchData, result.m_pchData, static_cast<size_t>(total) + 1);
        data->length = total;
        return count;
    }
    std::swap(m_pchData, result.m_pchData);
    return count;
}

int CZelString::Remove(char c)
{
    int length = GetLength();
    // With no occurrence, the block stays shared and 0 is returned.
    if (!memchr(m_pchData, c, length))
        return 0;
    CopyBeforeWrite();
    int kept = 0;
    for (int i = 0; i < length; ++i)
        if (m_pchData[i] != c)
            m_pchData[kept++] = m_pchData[i];
    m_pchData[kept] = 0;
    GetData()->length = kept;
    return length - kept;
}

namespace {

struct IsChar {
    char c;
    bool operator()(char x) const { return x == c; }
};

struct InSet {
    const char* set;
    bool operator()(char x) const { return strchr(set, x) != nullptr; }
};

}  // namespace

void CZelString::CutAt(int index)
{
    // TrailingRun gives -1 when there is nothing to cut.
    if (index < 0)
        return;
    CopyBeforeWrite();
    // An index of 0 or more comes from TrailingRun only for a non-empty string, so the empty block
    // is not written.
    m_pchData[index] = 0;
    GetData()->length = index;
}

void CZelString::DropLeading(int count)
{
    // A count of 0, from an empty string or from no leading match, changes nothing.
    if (count <= 0)
        return;
    CopyBeforeWrite();
    int length = GetLength() - count;
    // The rest moves left together with its NUL.
    memmove(m_pchData, m_pchData + count, length + 1);
    GetData()->length = length;
}

// Cuts where the trailing run begins: "ab  " becomes "ab".
void CZelString::TrimRight() { CutAt(TrailingRun(m_pchData, IsSpace)); }
void CZelString::TrimRight(char c) { CutAt(TrailingRun(m_pchData, IsChar{c})); }

void CZelString::TrimRight(const char* set)
{
    if (set)
        CutAt(TrailingRun(m_pchData, InSet{set}));
}

void CZelString::TrimLeft() { DropLeading(LeadingRun(m_pchData, IsSpace)); }
void CZelString::TrimLeft(char c) { DropLeading(LeadingRun(m_pchData, IsChar{c})); }

void CZelString::TrimLeft(const char* set)
{
    if (set && *set)
        DropLeading(LeadingRun(m_pchData, InSet{set}));
}

// ---- formatting

void CZelString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CZelString::FormatV(const char* format, va_list args)
{
    // Measured and written into a fresh block: the format and the
    // arguments may point into this string's characters.
    va_list measure;
    va_copy(measure, args);
    // vsnprintf with no buffer only measures. It works on a copy so that args is still usable for
    // the real write.
    int length = format ? vsnprintf(nullptr, 0, format, measure) : ZEL_FAILED;
    va_end(measure);
    CZelString shorter;
    if (length < 0 && format) {
        // A conversion that fails (a lone '%' at the end, a wide string
        // the locale cannot convert): the text is what comes before it,
        // as printf leaves it in its buffer.
        length = FormattedBeforeFailure(format, args, shorter);
        format = shorter.m_pchData;
    }
    if (length < 0) {
        Empty();
        return;
    }
    CZelString fresh;
    if (length > 0) {
        fresh.AllocBuffer(CheckedLength(length));
        // length + 1 leaves room for the NUL that vsnprintf writes.
        vsnprintf(fresh.m_pchData, static_cast<size_t>(length) + 1, format, args);
        // A "%c" of 0 ends the text early.
        fresh.GetData()->length = static_cast<int>(strlen(fresh.m_pchData));
    }
    CZelStringData* data = GetData();
    if (!IsNullBlock() && data->refs < 2 && data->allocLength >= length) {
        // A private or locked block that is large enough is kept.
        memcpy(m_pchData, fresh.m_pchData, fresh.GetLength() + 1);
        data->length = fresh.GetLength();
    } else {
        // Otherwise the fresh block replaces this one, and the empty result of an empty format is
        // the empty block.
        std::swap(m_pchData, fresh.m_pchData);
    }
}

int CZelString::FormattedBeforeFailure(const char* format, va_list args, CZelString& shorter)
{
    // Where each conversion begins ("%%" is none). A format cut there
    // takes only the arguments of the conversions before the cut.
    std::vector<int> cuts;
    // "a%%b%dc%s" gives cuts at 4 and 7; the "%%" at 1 is skipped.
    for (int i = 0; format[i]; ++i) {
        if (format[i] != '%')
            continue;
        if (format[i + 1] == '%')
            ++i;
        else
            cuts.push_back(i);
    }
    // The longest cut that formats: every conversion before the one that
    // fails. Text without a conversion always does, and a cut formats
    // exactly when every cut before it does, so the search halves the
    // cuts (a long format is measured a few times, not once a cut).
    auto formats = [&](size_t cut) {
        // Cut 0 is the text before the first conversion, which takes no arguments.
        shorter = CZelString(format, cuts[cut]);
        va_list measure;
        va_copy(measure, args);
        const int length = vsnprintf(nullptr, 0, shorter.m_pchData, measure);
        va_end(measure);
        return length;
    };
    if (cuts.empty())
        return ZEL_FAILED;
    // good starts at cut 0, which always formats, and bad starts at the cut count, which stands
    // for the failed whole format. With 5 cuts where the fourth conversion fails, the search tries
    // 2, 3 and 4 and settles on good = 3.
    size_t good = 0, bad = cuts.size();  // bad: the whole format
    while (bad - good > 1) {
        const size_t middle = good + (bad - good) / 2;
        if (formats(middle) >= 0)
            good = middle;
        else
            bad = middle;
    }
    // Measured again so that shorter holds the good cut's text and not the last one tried, since
    // FormatV then writes shorter.
    const int length = formats(good);
    if (length >= 0)
        return length;
    return ZEL_FAILED;
}
