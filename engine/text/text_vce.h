#ifndef ZEL_TEXT_VCE_H
#define ZEL_TEXT_VCE_H

// CTextVce: cuts a text at its voice tags, "\vce=...\" read as every tag
// is (text_tag.h); the value's parts, separated by commas, ask for a
// language ("language="), a speaker ("speaker=") or a voice ("voice=").
// Each chunk keeps its tag at its start, so the language module sees it
// too. Texts whose tags are off pass whole.

#include "text/text_prepro.h"
#include "text/text_tag.h"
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

    // Reads a voice tag into a request and its weights; any other tag asks
    // for nothing.
    static void AnalyseTag(const CTextTag& tag, ZELTTSINFO& info, tagVceRank& weights);

private:
    // The tag between the backslashes at open and close of m_lpText
    // (copy's positions are the text's).
    CTextTag TagAt(const CZelString& copy, int open, int close) const;
    // A chunk of [start, end) of m_lpText; tag, when given, becomes its
    // request.
    void AddChunk(int start, int end, const CTextTag* tag);

    CText* m_lpText = nullptr;
    CZelListPointer m_lstChunks;
};

#endif
