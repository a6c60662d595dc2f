#ifndef ZEL_TEXT_ARABIC_LATIN_H
#define ZEL_TEXT_ARABIC_LATIN_H

// CTextAlrArEn: cuts mixed Arabic-script and Latin-script text into runs
// and asks for one speaker per script: the Arabic voice with the language
// "Arabic" for Arabic runs, the Latin voice with the Latin language for
// Latin runs. 8-bit text is read as code page 1256, wide text as 16-bit
// units. Blanks and other characters stay with the run before them; a voice
// tag just before a change of script goes with the new run.

#include "text/text_prepro.h"
#include "strings/zellist.h"

class CTextAlrArEn : public CTextPrepro {
public:
    // Scripts, by code page; also the classes of DetectCurrent.
    enum : int {
        CLASS_OTHER = 0,
        CLASS_BLANK = 1,
        CLASS_TAG = 2,  // backslash, which opens and closes a tag
        SCRIPT_LATIN = 1252,
        SCRIPT_ARABIC = 1256,
    };

    explicit CTextAlrArEn(const char* latinLanguage);
    ~CTextAlrArEn() override;

    // "(arabic voice,latin voice)"; without a comma the whole is the Latin
    // voice.
    bool Init(const char* args) override;
    CText* Process(CText* text) override;
    void Reset();

    static int DetectCurrent(unsigned char c);
    static int DetectCurrent(unsigned short unit);

    const CZelString& GetArabicVoice() const { return m_strArabicVoice; }
    const CZelString& GetLatinVoice() const { return m_strLatinVoice; }
    const CZelString& GetLatinLanguage() const { return m_strLatinLanguage; }

private:
    // Scans the text's characters (Char: unsigned char or unsigned short),
    // appending a chunk at each change of script.
    template <typename Char>
    void Scan(const Char* data);
    // Appends the chunk [m_nRunStart, cut) asked for script.
    void AddChunk(int cut, int script, bool otherSeen);
    // Asks chunk for the speaker and language of script.
    void AdaptCText(CText* chunk, int script) const;

    CZelString m_strArabicVoice;
    CZelString m_strLatinVoice;
    CText* m_lpText = nullptr;
    int m_nRunStart = 0;
    int m_nPos = 0;
    CZelListPointer m_lstChunks;
    int m_nScript = SCRIPT_ARABIC;
    CZelString m_strLatinLanguage;
};

#endif
