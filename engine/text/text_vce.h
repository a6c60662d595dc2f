#ifndef ZEL_TEXT_VCE_H
#define ZEL_TEXT_VCE_H

// CTextVce: cuts a text at its voice tags. A tag begins with "\vce=" and
// ends with a backslash; between them, parts ended by "," or "\" ask for
// a language ("language="), a speaker ("speaker=") or a voice ("voice=").
// Each chunk keeps its tag at its start, so the language module sees it
// too. Texts whose tags are off pass whole.

#include "text/text_prepro.h"
#include "catalogue/vce_rank.h"
#include "strings/zellist.h"
#include <zeltts/zeltts.h>

class CTextVce : public CTextPrepro {
public:
    CTextVce() = default;
    ~CTextVce() override;

    bool Init(const char* args) override;
    CText* Process(CText* text) override;
    // Deletes the chunks not handed out yet.
    void Reset();

    // Reads a lower-case tag ("\vce=...\") into a request and its weights;
    // a tag without its closing backslash asks for nothing.
    static void AnalyseTag(const CZelString& tag, ZELTTSINFO& info, tagVceRank& weights);

private:
    // A chunk of [start, end) of m_lpText; its tag, when it starts with
    // one, becomes its request.
    void AddChunk(const CZelString& lower, int start, int end);

    CText* m_lpText = nullptr;
    CZelListPointer m_lstChunks;
};

#endif
