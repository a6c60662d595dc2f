// Feeds the ini reader: the input holds two files, the first read as
// plain text, the second stored encoded and read with the substitution,
// so variables of one can refer to the other's ('%MODULE.X%'). Both are
// expanded and read back whole; global variables are dropped after each
// input, so inputs do not see each other's.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "config/zelini.h"
#include "config/zeliniscramble.h"
#include "fuzz_support.h"

namespace {

const size_t kMaxFile = 32 * 1024;

void ReadBack(CZelIni& ini, FILE* sink)
{
    ini.GetModule();
    for (int s = 0; s < ini.GetNumSections(); ++s) {
        const char* name = ini.GetSectionName(static_cast<unsigned long>(s));
        ini.GetSection(name);
        ini.GetSectionIndex(name);
        for (int k = 0; k < ini.GetNumKeys(static_cast<unsigned long>(s)); ++k) {
            CIniKey* key = ini.GetKey(static_cast<unsigned long>(s), static_cast<unsigned long>(k));
            if (!key)
                continue;
            ini.GetKey(name, key->GetName());
            key->GetValue();
            for (int v = 0; v <= key->GetNumValues(); ++v) {
                key->GetValue(static_cast<unsigned long>(v));
                key->GetRealValue(static_cast<unsigned long>(v));
            }
        }
    }
    for (int v = 0; v < ini.GetNumVars(); ++v) {
        CVar* var = ini.GetVar(static_cast<unsigned long>(v));
        if (!var)
            continue;
        ini.GetVar(var->GetName());
        var->GetFullName();
        var->GetValue();
    }
    ini.DumpKeys(sink);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FILE* sink = std::fopen("/dev/null", "w");
    std::vector<std::string> parts = zelfuzz::SplitParts(data, size, 2);
    if (parts[0].size() > kMaxFile || parts[1].size() > kMaxFile)
        return 0;
    std::string plainPath = zelfuzz::WriteFile("plain.ini", parts[0]);
    std::string encoded = parts[1];
    zelIniEncode(&encoded[0], encoded.size());
    std::string encodedPath = zelfuzz::WriteFile("encoded.ini", encoded);

    {
        CZelIni plain(0);
        CZelIni scrambled(ZELINI_SCRAMBLED);
        plain.Init(plainPath.c_str());
        scrambled.Init(encodedPath.c_str());
        plain.Expand();
        scrambled.Expand();
        ReadBack(plain, sink);
        ReadBack(scrambled, sink);
        // Setting a variable drops its expansion; expanding again takes
        // the new value.
        for (int v = 0; v < plain.GetNumVars() && v < 4; ++v)
            plain.SetVar(plain.GetVar(static_cast<unsigned long>(v))->GetName(), "%THIS_DIR%");
        plain.Expand();
        ReadBack(plain, sink);
        for (int g = 0; g < CZelIni::GetNumGlobalVars(); ++g)
            CZelIni::GetGlobalVar(static_cast<unsigned long>(g));
    }
    CZelIni::ResetGlobalVar();
    return 0;
}

// AddressSanitizer's strstr measures the whole text at every call, which
// makes the expansion of long values quadratic and the target slow; the
// reader's own reads stay checked.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "intercept_strstr=0";
}
