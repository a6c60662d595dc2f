/*
 * Builds preprocessors from their written descriptions and hands a text's ends on to the chunks
 * cut from it. CreatePrepro trims the description and splits it at its first '(' into a name and
 * the rest. GiveEnds clears every chunk's marks and completion, then gives the text's marks back
 * to the first and last chunks.
 */
#include "text/text_prepro.h"

#include "text/text.h"

#include "text/text_arabic_latin.h"
#include "text/text_vce.h"
#include "platform/zelcompat.h"

CTextPrepro* CreatePrepro(CZelString description)
{
    description.TrimLeft();
    description.TrimRight();
    CZelString name = description;
    CZelString args;
    int open = description.Find('(');
    if (open >= 0) {
        name = description.Left(open);
        // Mid(open) keeps the '(' in args, the same form as the defaults, e.g. "AlrArEn(a,b)"
        // gives args "(a,b)".
        args = description.Mid(open);
    }

    const char* latinLanguage = nullptr;
    const char* defaults = nullptr;
    if (stricmp(name, "AlrArEn") == 0) {
        latinLanguage = "USEnglish";
        defaults = "(tivra,lomen)";
    } else if (stricmp(name, "AlrArFr") == 0) {
        latinLanguage = "French";
        defaults = "(tivra,Pardo)";
    } else if (stricmp(name, "Vce") == 0) {
        return new CTextVce();
    } else {
        return nullptr;
    }
    // Both Arabic names build the same class and differ only in the Latin language; any arguments
    // given replace the defaults whole.
    CTextAlrArEn* prepro = new CTextAlrArEn(latinLanguage);
    prepro->Init(args.IsEmpty() ? defaults : args.c_str());
    return prepro;
}

void CTextPrepro::GiveEnds(CZelListPointer& chunks, CText& text)
{
    if (chunks.IsEmpty())
        return;
    for (list_item* position = chunks.GetHeadPosition(); position; position = position->next) {
        CText* chunk = static_cast<CText*>(position->data);
        chunk->m_wChunkFlags = 0;
        chunk->m_lpSignal.reset();
    }
    CText* first = static_cast<CText*>(chunks.GetHead());
    CText* final = static_cast<CText*>(chunks.GetTail());
    first->m_wChunkFlags |= text.m_wChunkFlags & CText::CHUNK_FIRST;
    final->m_wChunkFlags |= text.m_wChunkFlags & CText::CHUNK_LAST;
    // With a single chunk, head and tail are the same, so it gets both marks and the completion.
    final->m_lpSignal = std::move(text.m_lpSignal);
}
