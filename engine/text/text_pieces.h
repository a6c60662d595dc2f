#ifndef ZEL_TEXT_PIECES_H
#define ZEL_TEXT_PIECES_H

// CTextPieces: the last step before a text reaches its language module. A
// module holds a sentence whole, with every record of it, and the
// synthesizer selects over it whole before its first sample: a text with
// no sentence end for a million characters would be held and selected at
// once. So a chunk longer than ZELTTS_SENTENCE_LIMIT characters (bytes of
// 8-bit text, units of 16-bit text) goes to the module in pieces of at
// most that length, each cut after the piece's last full stop that a
// blank follows, else at its last blank (a word boundary), else at the
// limit (within a word longer than the limit, never inside a character
// or a tag where a cut elsewhere can be had). A sentence no longer than
// the limit thus stays whole where the module ends its sentences at full
// stops; only a longer one is read as several.

#include <cstdint>

#include "text/text_prepro.h"
#include "strings/zellist.h"

class CTextPieces : public CTextPrepro {
public:
    CTextPieces() = default;
    ~CTextPieces() override;

    bool Init(const char* args) override;
    CText* Process(CText* text) override;

    // Where the piece of text (length characters) that starts at start
    // ends; length when the rest fits.
    static uint32_t PieceEnd(const CText& text, uint32_t start, uint32_t length);

private:
    void Reset();

    CZelListPointer m_lstChunks;
};

#endif
