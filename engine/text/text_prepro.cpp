#include "text/text_prepro.h"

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
    CTextAlrArEn* prepro = new CTextAlrArEn(latinLanguage);
    prepro->Init(args.IsEmpty() ? defaults : args.c_str());
    return prepro;
}
