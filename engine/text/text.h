#ifndef ZEL_TEXT_H
#define ZEL_TEXT_H

// CText: one input text or one chunk of it. The characters are held as the
// application gave them (8-bit text, or 16-bit units in the machine's byte
// order), together with the voice the chunk asks for, the voice chosen for
// it, its silences, speed, position in the whole text and the completion of
// the call that waits for it.
//
// The completion rides on exactly one object at a time: the text, then its
// last chunk (the preprocessors move it there), then the text's last
// sentence. Whatever ends the object that holds it completes it: the
// destructor completes a completion still held, so a text dropped on any
// path never leaves its caller waiting.

#include <cstdint>
#include <vector>

#include "catalogue/vce_rank.h"
#include "threads/zelcompletion.h"
#include "strings/zelstring.h"
#include <zeltts/zeltts.h>

class CLogQVTDyn;
class CSpeechFont;
class CSpeechFontInfo;

class CText {
public:
    // Values of m_dwState.
    enum : uint32_t {
        STATE_NEW = 0,
        STATE_PREPROCESSED = 2,  // voice chosen, 8-bit form made
        STATE_INSERTED = 3,      // handed to the language module
        STATE_FINISHED = 4,
    };
    // Values of m_dwEncoding.
    enum : uint32_t {
        ENCODING_NONE = 0,
        ENCODING_ANSI = 1,
        ENCODING_UNICODE = 2,
        ENCODING_REFUSED = 3,
        ENCODING_OEM = 5,
        ENCODING_BYTES = 6,
    };
    // Bits of m_wChunkFlags.
    enum : uint16_t {
        CHUNK_FIRST = 0x1,
        CHUNK_LAST = 0x2,
        CHUNK_WHOLE = 0x3,
    };
    static constexpr uint32_t kNotSet = 0xFFFFFFFFu;

    // An empty text; the argument is not used.
    explicit CText(int unused = 0);
    // A chunk holding [start, end) of parent's text: characters of 8-bit
    // text, units of 16-bit text; the range is clamped to the text. The
    // chunk copies parent's record but not its completion, which the
    // preprocessor hands to the text's last chunk.
    CText(const CText* parent, int start, int end);
    ~CText();
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;

    // Fills the text from memory or, with ZELTTS_TXT_FILE, from the file
    // whose path text is. False for a null text, a refused type, a file
    // that cannot be read whole or an empty file, and for a text that would
    // be cut: a file with text after a 0 (byte, or 16-bit unit), a 16-bit
    // file of odd size, a 16-bit text that the process's LC_CTYPE locale
    // cannot convert whole. Why a text was refused goes to log when given.
    bool CreateText(const void* text, unsigned long flags, CLogQVTDyn* log = nullptr);
    // The filling alone: no conversion check.
    bool CreateFromText(const void* text, unsigned long flags);
    bool CreateFromFile(const char* path, unsigned long flags, CLogQVTDyn* log = nullptr);

    // Makes the 8-bit form for the language module and the module flags;
    // false when the 8-bit form could not be made whole (memory, or a
    // 16-bit unit the locale no longer converts: the locale changed since
    // CreateText), the form then staying empty. May be called again: the
    // form is made from the data.
    bool FinalConvert();

    // Takes from parent what the chunk does not ask for itself; the last
    // chunk takes parent's completion.
    void CopyFromParent(CText* parent);

    // True when the request weighs at least one property.
    static bool TestVceRank(const tagVceRank& rank);

    void Dump(CLogQVTDyn* log) const;

    // Completes a held completion with result and lets it go; false when
    // the text held none.
    bool Complete(int result = 0);

    // The text's data: 16-bit units or 8-bit characters, without the
    // terminator.
    bool IsWide() const { return m_dwDataEncoding == ENCODING_UNICODE; }
    uint32_t GetLength() const { return m_dwLength; }
    const char* GetChars() const { return m_lpData; }
    const char16_t* GetUnits() const { return reinterpret_cast<const char16_t*>(m_lpData); }
    // The encoding the data were given in (m_dwEncoding turns to 8-bit once
    // FinalConvert has made the module's form).
    uint32_t GetDataEncoding() const { return m_dwDataEncoding; }

    // The 8-bit form of count 16-bit units (up to a 0 unit) in the
    // process's LC_CTYPE locale, whichever thread converts (a thread's own
    // locale does not count); surrogate pairs are joined. All or nothing:
    // at the first unit that does not convert (a lone surrogate, or a
    // character the locale has none for) the form is empty and *failed,
    // when given, is that unit's index; else *failed is kConvertible.
    static constexpr uint32_t kConvertible = kNotSet;
    static CZelString ConvertUnits(const char16_t* units, uint32_t count, uint32_t* failed = nullptr);
    // The index of the first of count units (up to a 0 unit) that does not
    // convert, as ConvertUnits finds it; kConvertible when all do.
    static uint32_t FindUnconvertible(const char16_t* units, uint32_t count);

    // The text as the language module gets it: the data themselves for an
    // 8-bit text (no copy of a long text is made), the converted form of a
    // 16-bit one; empty until FinalConvert.
    class ModuleForm {
    public:
        const char* c_str() const { return m_lpView ? m_lpView : m_strConverted.c_str(); }
        operator const char*() const { return c_str(); }
        bool IsEmpty() const { return *c_str() == '\0'; }
        void Empty()
        {
            m_lpView = nullptr;
            m_strConverted.Empty();
        }
        // data stays the text's and outlives the view (FreeData ends it).
        void View(const char* data)
        {
            Empty();
            m_lpView = data;
        }
        void Take(const CZelString& converted)
        {
            Empty();
            m_strConverted = converted;
        }

    private:
        const char* m_lpView = nullptr;
        CZelString m_strConverted;
    };

    // Where byte moduleByte of the module's form lies in the chunk's own
    // text, in bytes of the application's text (two a unit for 16-bit
    // text), from the chunk's start. A byte inside a character counts as
    // the character's start, or with end as its end. An 8-bit text is its
    // own form. Kept when the data are released.
    uint32_t TextOffsetOf(uint32_t moduleByte, bool end) const;

    // Releases the data and the module's form once the language module has
    // taken its copy (an inserted chunk is never inserted again): a long
    // text is then held once, by the module.
    void ReleaseText();

    uint32_t m_dwState;
    ZELTTSINFO m_info;       // the voice the chunk asks for
    tagVceRank m_rank;       // weight of each asked property
    char* m_lpData;          // owned, malloc'ed, terminated
    uint32_t m_dwDataSize;   // bytes of m_lpData, terminator included
    ModuleForm m_strText;    // the 8-bit form for the language module
    CSpeechFontInfo* m_lpInfo;  // the chosen voice's record, not owned
    CSpeechFont* m_lpVoice;     // the chosen voice, not owned
    uint32_t m_dwEncoding;
    uint32_t m_bTagsOff;
    uint32_t m_dwReadingMode;
    // The flags the text was created with, file bit cleared; after
    // FinalConvert the flag word for the language module.
    uint32_t m_dwModuleFlags;
    // Start of the chunk in the whole text, in bytes (2 per 16-bit unit).
    uint32_t m_dwOffset;
    uint16_t m_wChunkFlags;
    uint32_t m_dwSerial;
    uint32_t m_dwLeadingSilence;   // ms; kNotSet: the module's
    uint32_t m_dwTrailingSilence;  // ms; kNotSet: the module's
    uint32_t m_dwSpeed;            // 0: the voice's; kNotSet: the instance's; else percent
    CZelCompletionPtr m_lpSignal;

private:
    // The encoding of a text type; false (the type recorded as refused
    // where it has a code) for a type that is not accepted.
    bool EncodingOfType(unsigned long flags, uint32_t& encoding);
    // Takes a buffer of size bytes (zeroed) as the text's data.
    bool SetData(char* data, uint32_t size, uint32_t encoding);
    // False (said to log) when bytes read from the file at path hold more
    // than the text that ends at their first 0.
    static bool IsWholeFileText(const char* data, uint32_t bytes, uint32_t encoding, const char* path,
                                CLogQVTDyn* log);
    // False (said to log) when the 16-bit data do not convert whole.
    bool IsConvertible(CLogQVTDyn* log) const;
    void FreeData();
    // Characters (units) of the data up to their first 0.
    uint32_t MeasureData() const;
    // Records the characters of a 16-bit text whose module form is not one
    // byte for one unit.
    void MapWideCharacters();

    struct WideChar {
        uint32_t byte, bytes;  // in the module's form
        uint32_t unit, units;  // in the text
    };

    uint32_t m_dwDataEncoding;
    uint32_t m_dwLength = 0;  // of the data, characters or units
    std::vector<WideChar> m_wideChars;  // in order
};

#endif
