#ifndef ZEL_TEXT_PREPRO_H
#define ZEL_TEXT_PREPRO_H

// CTextPrepro: a text preprocessor of the chain every text passes before
// it reaches a language module. A preprocessor may cut a text into chunks
// and attach a voice request to each; the text queue then picks a voice
// per chunk (CListText::PreProcessText).
//
// Protocol of Process: Process(text) returns what takes text's place in the
// queue: text itself when nothing was cut, else the first chunk (the caller
// then deletes text). Each following Process(nullptr) returns the next
// chunk, and null when none is left. The last chunk takes the text's
// completion. Pending chunks belong to the preprocessor.

#include "strings/zellist.h"
#include "strings/zelstring.h"

class CText;

class CTextPrepro {
public:
    CTextPrepro() = default;
    virtual ~CTextPrepro() = default;
    CTextPrepro(const CTextPrepro&) = delete;
    CTextPrepro& operator=(const CTextPrepro&) = delete;

    virtual bool Init(const char* args) = 0;
    virtual CText* Process(CText* text) = 0;

    const CZelString& GetName() const { return m_strPreproName; }

protected:
    // Gives the chunks made of text (in order) the text's ends: the first
    // keeps its first-chunk mark, the last its last-chunk mark and its
    // completion; the others hold neither.
    static void GiveEnds(CZelListPointer& chunks, CText& text);

    CZelString m_strPreproName;
};

// The preprocessor that description names ("Vce", "AlrArEn" or "AlrArFr",
// in any case, optionally followed by "(arguments)"); null for any other
// name.
CTextPrepro* CreatePrepro(CZelString description);

#endif
