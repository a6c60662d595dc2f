// Feeds the text preprocessors: a text of any type (8-bit, OEM, bytes,
// 16-bit units), with or without in-text tags, passes the voice-tag
// preprocessor and then, chunk by chunk, the Arabic/Latin one named with
// arguments from the input, as the chain does; every chunk is then turned
// into the language module's 8-bit form. The input starts with a choice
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
#include "text/text_prepro.h"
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
    chunk.GetLength();
    CText::TestVceRank(chunk.m_rank);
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
    RunPrepro(vce, std::move(text), [&](CText& chunk) {
        // The next stage takes a chunk of its own.
        auto copy = std::make_unique<CText>(&chunk, 0, static_cast<int>(chunk.GetLength()));
        Finish(chunk);
        RunPrepro(*scripts, std::move(copy), Finish);
    });
    return 0;
}
