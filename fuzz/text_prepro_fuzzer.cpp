// Feeds the text preprocessors: a text of any type (8-bit, OEM, bytes,
// 16-bit units), with or without in-text tags, passes the voice-tag
// preprocessor and then, chunk by chunk, the Arabic/Latin one named with
// arguments from the input, as the chain does, and last the cutter of long
// texts into pieces (the text repeated past the length that cuts it, when
// the choice asks); every chunk is then turned into the language module's
// 8-bit form, and each of its tags read. The input starts with a choice
// byte and the preprocessor's description (up to a NUL); the rest is the
// text.

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "text/text.h"
#include "text/text_pieces.h"
#include "text/text_prepro.h"
#include "text/text_tag.h"
#include "text/text_vce.h"

namespace {

const size_t kMaxText = 4096;

const unsigned long kTypes[] = {ZELTTS_TXT_ANSI, ZELTTS_TXT_OEM, ZELTTS_TXT_BYTES, ZELTTS_TXT_UNICODE, 0x8};

// Runs prepro over text; the chunks (or the text itself when it stays
// whole) are handed to use and deleted.
template <class Use>
void RunPrepro(CTextPrepro& prepro, std::unique_ptr<CText> text, Use use)
{
    CText* first = prepro.Process(text.get());
    if (first == text.get()) {
        use(*text);
        return;
    }
    // The chain deletes a text that was cut before it takes the next chunks.
    text.reset();
    std::unique_ptr<CText> chunk(first);
    while (chunk) {
        use(*chunk);
        chunk.reset(prepro.Process(nullptr));
    }
}

// The library converts the 16-bit form through the process's LC_CTYPE
// locale, whichever thread converts; it is set only when an input asks for
// the other one than its predecessor did, since setting it costs more than
// most inputs.
void UseLocale(bool utf8)
{
    const char* wanted = utf8 ? "C.UTF-8" : "C";
    const char* current = setlocale(LC_CTYPE, nullptr);
    if (!current || std::strcmp(current, wanted) != 0)
        setlocale(LC_CTYPE, wanted);
}

void Finish(CText& chunk)
{
    chunk.FinalConvert();
    const uint32_t length = chunk.GetLength();
    CText::TestVceRank(chunk.m_rank);
    // Every place of the module's form maps into the chunk, in order.
    const uint32_t form = static_cast<uint32_t>(strlen(chunk.m_strText.c_str()));
    const uint32_t width = chunk.IsWide() ? 2 : 1;
    uint32_t last = 0;
    for (uint32_t byte = 0; byte <= form; ++byte) {
        const uint32_t start = chunk.TextOffsetOf(byte, false);
        const uint32_t end = chunk.TextOffsetOf(byte, true);
        if (start < last || end < start || end > length * width)
            __builtin_trap();
        last = start;
    }
    // Its tags as the engine reads them.
    const char* text = chunk.m_strText.c_str();
    for (const char* open = strchr(text, '\\'); open; open = strchr(open + 1, '\\')) {
        const char* close = strchr(open + 1, '\\');
        CTextTag tag(open + 1, close ? static_cast<size_t>(close - open - 1) : strlen(open + 1));
        int64_t number = 0;
        tag.Number(number);
        ZELTTSINFO info;
        tagVceRank rank;
        CTextVce::AnalyseTag(tag, info, rank);
        if (!close)
            break;
        open = close;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zelfuzz::Input in(data, size);
    uint8_t choice = in.Byte();
    std::string description = in.Text(64);
    std::string bytes = in.Rest(kMaxText);
    unsigned long flags = kTypes[(choice & 7) % 5];
    if (choice & 0x08)
        flags |= ZELTTS_TXT_TAGS;
    UseLocale(choice & 0x10);

    // Past the length that goes to a language module in pieces.
    if ((choice & 0x40) && !bytes.empty()) {
        const std::string once = bytes;
        while (bytes.size() <= 2 * ZELTTS_SENTENCE_LIMIT + 2)
            bytes += once;
    }
    // Terminated in the text's own width.
    bytes.append(4, '\0');
    auto text = std::make_unique<CText>(-1);
    if (!text->CreateText(bytes.data(), flags))
        return 0;
    if (text->IsWide())
        CText::ConvertUnits(text->GetUnits(), text->GetLength());

    CTextVce vce;
    vce.Init(description.c_str());
    std::unique_ptr<CTextPrepro> scripts(CreatePrepro(CZelString(description.c_str())));
    if (!scripts)
        scripts.reset(CreatePrepro(CZelString((choice & 0x20) ? "AlrArFr" : "AlrArEn")));
    CTextPieces pieces;
    RunPrepro(vce, std::move(text), [&](CText& chunk) {
        // The next stage takes a chunk of its own.
        auto copy = std::make_unique<CText>(&chunk, 0, static_cast<int>(chunk.GetLength()));
        Finish(chunk);
        RunPrepro(*scripts, std::move(copy), [&](CText& part) {
            auto last = std::make_unique<CText>(&part, 0, static_cast<int>(part.GetLength()));
            Finish(part);
            uint32_t end = last->m_dwOffset;
            RunPrepro(pieces, std::move(last), [&](CText& piece) {
                // Pieces follow each other, each within the limit.
                if (piece.m_dwOffset != end || piece.GetLength() > ZELTTS_SENTENCE_LIMIT)
                    __builtin_trap();
                end += piece.GetLength() * (piece.IsWide() ? 2 : 1);
                Finish(piece);
            });
        });
    });
    return 0;
}
