// Feeds the ini reader: the input holds two files, the first read as
// plain text, the second stored encoded and read with the substitution,
// so variables of one can refer to the other's ('%MODULE.X%'). Both are
// expanded and read back whole; every variable is looked up by its full
// name from both files and set through the other one. A third part, one
// text a line, holds names to look up and texts to expand with the
// variables of either file. Global variables are dropped after each
// input, so inputs do not see each other's.

#include <algorithm>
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
const size_t kMaxLines = 16;
const size_t kMaxLine = 256;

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

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size() && lines.size() < kMaxLines;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, std::min(end - start, kMaxLine)));
        start = end + 1;
    }
    return lines;
}

// Looks every variable of from up by its full name ('%MODULE.X%' for a
// file with a module name) through both files, and sets the first few
// through the other file.
void CrossLookUp(CZelIni& from, CZelIni& other)
{
    for (int v = 0; v < from.GetNumVars(); ++v) {
        CVar* var = from.GetVar(static_cast<unsigned long>(v));
        if (!var)
            continue;
        std::string full = var->GetFullName();
        other.GetVar(full.c_str());
        from.GetVar(full.c_str());
        if (v < 4)
            other.SetVar(full.c_str(), "%THIS%");
    }
}

// Names looked up and texts expanded by both files and the container.
void UseLines(CZelIni& plain, CZelIni& scrambled, const std::vector<std::string>& lines)
{
    CVarContainer& vars = CVarContainer::Instance();
    for (const std::string& line : lines) {
        plain.GetVar(line.c_str());
        vars.GetVar(line.c_str(), &scrambled);
        CZelString module, var;
        if (CVarContainer::ExtractParts(line.c_str(), module, var))
            vars.FindModule(module);
        for (CZelIni* ini : {&plain, &scrambled, static_cast<CZelIni*>(nullptr)}) {
            CZelString text(line.c_str());
            vars.ExpandString(text, ini);
            zelfuzz::Check(text.GetLength() <= CVarContainer::kMaxExpandedLength + static_cast<int>(kMaxLine),
                           "an expansion beyond its bound");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FILE* sink = std::fopen("/dev/null", "w");
    std::vector<std::string> parts = zelfuzz::SplitParts(data, size, 3);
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
        CrossLookUp(plain, scrambled);
        CrossLookUp(scrambled, plain);
        UseLines(plain, scrambled, Lines(parts[2]));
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
