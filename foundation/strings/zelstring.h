#ifndef ZEL_STRING_H
#define ZEL_STRING_H

// CZelString: the one string type of the project. 8-bit characters, always
// NUL-terminated, copy-on-write sharing of heap blocks between copies, and
// one read-only block shared by every empty string.
//
// Reference counts are plain integers: a string and the copies that share
// its block belong to one thread at a time. Empty strings may be used by
// any number of threads at once, since nothing ever writes the empty block.

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "platform/zelcompat.h"
#include "platform/zelexport.h"
#include "platform/zelresult.h"

// Header in front of the characters of every block.
struct CZelStringData {
    int32_t refs;         // strings sharing the block; -1: locked or the empty block
    int32_t length;       // characters in use, without the NUL
    int32_t allocLength;  // characters the block can hold, without the NUL

    char* data() { return reinterpret_cast<char*>(this + 1); }
};

// The shared empty block: header (-1, 0, 0) and a NUL character.
struct CZelStringInitData {
    CZelStringData header;
    char nul;
};

extern "C" {
ZEL_EXPORT extern const CZelStringInitData _StringInitData;
ZEL_EXPORT extern const CZelStringData* const _DataNull;
ZEL_EXPORT extern const char* const _PchNull;
}

class CZelString {
public:
    CZelString() { Init(); }
    CZelString(const CZelString& other);
    CZelString(const char* text);
    CZelString(const unsigned char* text);
    CZelString(const char* text, int count);
    CZelString(char c, int count);
    CZelString(const wchar_t* text);
    // Converts the wide text and keeps at most count bytes of the result;
    // the last argument is not used.
    CZelString(const wchar_t* text, int count, unsigned int codePage);
    ~CZelString() { Release(); }

    CZelString& operator=(const CZelString& other);
    CZelString& operator=(const char* text);
    CZelString& operator=(const unsigned char* text);
    CZelString& operator=(char c);
    CZelString& operator=(const wchar_t* text);
    void Empty();

    // Read access.
    int GetLength() const { return GetData()->length; }
    bool IsEmpty() const { return GetData()->length == 0; }
    operator const char*() const { return m_pchData; }
    const char* c_str() const { return m_pchData; }
    char GetAt(int index) const { return m_pchData[index]; }
    char operator[](int index) const { return m_pchData[index]; }
    int Compare(const char* text) const { return strcmp(m_pchData, text ? text : ""); }
    int CompareNoCase(const char* text) const { return stricmp(m_pchData, text ? text : ""); }

    // Direct access to the buffer; ReleaseBuffer fixes the length afterwards.
    char* GetBuffer(int minLength);
    char* GetBufferSetLength(int length);
    void ReleaseBuffer(int length = -1);
    void FreeExtra();
    char* LockBuffer();
    void UnlockBuffer();

    friend CZelString operator+(const CZelString& a, const CZelString& b);
    friend CZelString operator+(const CZelString& a, const char* b);
    friend CZelString operator+(const char* a, const CZelString& b);
    friend CZelString operator+(const CZelString& a, char b);
    friend CZelString operator+(char a, const CZelString& b);
    CZelString& operator+=(const char* text);
    CZelString& operator+=(char c);
    CZelString& operator+=(const CZelString& other);

    // Searches: positions in the whole string, ZEL_NOT_FOUND when nothing
    // is found.
    int Find(char c, int start) const;
    int Find(char c) const { return Find(c, 0); }
    int Find(const char* text, int start) const;
    int Find(const char* text) const { return Find(text, 0); }
    int FindOneOf(const char* set, int start) const;
    int FindOneOf(const char* set) const { return FindOneOf(set, 0); }
    int ReverseFind(char c) const;
    int FindNot(char c, int start) const;
    int FindNot(char c) const { return FindNot(c, 0); }
    int ReverseFindNot(char c) const;
    int FindNotOneOf(const char* set, int start) const;
    int FindNotOneOf(const char* set) const { return FindNotOneOf(set, 0); }
    bool StartWith(const char* text, bool ignoreCase = false) const;
    bool EndWith(const char* text, bool ignoreCase = false) const;

    // Extraction; a result that is the whole string shares its block.
    CZelString Mid(int first, int count) const;
    CZelString Mid(int first) const;
    CZelString Left(int count) const;
    CZelString Right(int count) const;
    CZelString SpanIncluding(const char* set) const;
    CZelString SpanExcluding(const char* set) const;

    // Edits in place.
    void MakeUpper();
    void MakeLower();
    void MakeReverse();
    void SetAt(int index, char c);
    int Delete(int first, int count = 1);
    int Insert(int index, char c);
    int Insert(int index, const char* text);
    int Replace(char oldChar, char newChar);
    int Replace(const char* oldText, const char* newText);
    int Remove(char c);
    void TrimRight();
    void TrimRight(char c);
    void TrimRight(const char* set);
    void TrimLeft();
    void TrimLeft(char c);
    void TrimLeft(const char* set);

    // printf-style formatting that replaces the whole content. The result is
    // measured first, so it is never cut and never overruns the block; the
    // arguments may point into this string's own characters. A conversion
    // that fails (a lone '%' at the end, a wide string the locale cannot
    // convert) leaves the text formatted before it, as printf does.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

protected:
    CZelStringData* GetData() const { return reinterpret_cast<CZelStringData*>(m_pchData) - 1; }
    bool IsNullBlock() const { return m_pchData == _PchNull; }
    // True when text points into this string's block.
    bool Overlaps(const char* text) const;

    void Init() { m_pchData = const_cast<char*>(_PchNull); }
    void AllocBuffer(int length);
    void Release();
    static void Release(CZelStringData* data);
    void CopyBeforeWrite();
    void AllocBeforeWrite(int length);
    void AssignCopy(int length, const char* text);
    void AllocCopy(CZelString& target, int count, int first, int extra) const;
    void ConcatCopy(int length1, const char* text1, int length2, const char* text2);
    void ConcatInPlace(int length, const char* text);
    // Puts a fresh block of the allocation rule for length in place and
    // copies keep characters (and a NUL) of the old one, which is then
    // released; the length stays at keep.
    void Regrow(int length, int keep);
    int InsertCounted(int index, const char* text, int count);
    // The length of what format gives before its first conversion that
    // fails, with that part of it in shorter; ZEL_FAILED when nothing formats.
    static int FormattedBeforeFailure(const char* format, va_list args, CZelString& shorter);
    // Ends the string at index (nothing when negative).
    void CutAt(int index);
    void DropLeading(int count);

    char* m_pchData;
};

static_assert(sizeof(CZelString) == sizeof(char*), "a string is one pointer");

inline bool operator==(const CZelString& a, const CZelString& b) { return a.Compare(b) == 0; }
inline bool operator==(const CZelString& a, const char* b) { return a.Compare(b) == 0; }
inline bool operator==(const char* a, const CZelString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CZelString& a, const CZelString& b) { return a.Compare(b) != 0; }
inline bool operator!=(const CZelString& a, const char* b) { return a.Compare(b) != 0; }
inline bool operator!=(const char* a, const CZelString& b) { return b.Compare(a) != 0; }
inline bool operator<(const CZelString& a, const CZelString& b) { return a.Compare(b) < 0; }

// The string every empty reference can point at.
const CZelString& GetEmptyString();

// Hook for converting OEM code-page text to ANSI: converts nothing and
// leaves the destination alone; its caller converts in place.
int zelOemToAnsi(const char* source, char* destination);

#endif
