#include "config/zelregistry.h"

#include <vector>

#include "config/zelconfigcheck.h"
#include "files/zelfilesys.h"
#include "logging/zellog.h"
#include "platform/zelcompat.h"
#include "platform/zelimmortal.h"
#include "config/zelini.h"
#include "files/zelpath.h"
#include "strings/zelstring.h"

namespace {

const int kKeyCount = 10;
const char kDefaultRoot[] = "[/usr/etc/ZelTts.conf]";

bool g_bTableBuilt = false;

struct KeyTable {
    KeyTable()
    {
        keys[ZELTTS_KEY_ROOT] = kDefaultRoot;
        keys[ZELTTS_KEY_ROOT_COPY] = kDefaultRoot;
        g_bTableBuilt = true;
    }
    CZelString keys[kKeyCount];
};

// In static storage and never destroyed: key names may still be asked for
// from static destructors at process exit.
CZelString* Table()
{
    static ZelImmortal<KeyTable> table;
    return table.get().keys;
}

// When the library holding this copy is unloaded (or the process ends),
// the names give back their heap blocks and stay valid as empty strings,
// so an unloaded copy leaves nothing behind.
struct TableRelease {
    ~TableRelease()
    {
        if (!g_bTableBuilt)
            return;
        CZelString* keys = Table();
        for (int i = 0; i < kKeyCount; ++i)
            keys[i].Empty();
    }
} g_tableRelease;

// The library's file name without ".so" and the version numbers after it
// ("libzeltts.so.0.1.0" -> "libzeltts"); the name as it is without such a
// ".so".
CZelString UnversionedName(const CZelString& fileName)
{
    const char kSuffix[] = ".so";
    const int suffixLength = static_cast<int>(sizeof kSuffix) - 1;
    for (int at = fileName.Find(kSuffix); at >= 0; at = fileName.Find(kSuffix, at + 1)) {
        CZelString version = fileName.Mid(at + suffixLength);
        if (version.IsEmpty() || (version[0] == '.' && version.FindNotOneOf("0123456789.") < 0))
            return fileName.Left(at);
    }
    return fileName;
}

// The values of section Kernel that the library reads.
const char kKernel[] = "Kernel";
const char kRootKey[] = "RootKey";
const char kLogKey[] = "Log";
const char kLogLevelKey[] = "LogLevel";
const char* const kKernelKeys[] = {kRootKey, kLogKey, kLogLevelKey};

const unsigned long kLevel = 1;

// What the search for the root found, told once the log can be seen.
struct RootSearch {
    CZelString root;      // empty: the root stays as it was
    CZelString from;      // the file that named it
    CZelString logTarget; // the log asked for by the ini file
    CZelString logLevel;
    std::vector<CZelString> errors;
    std::vector<CZelString> notes;

    void Error(const CZelString& text) { errors.push_back(text); }
    void Note(const CZelString& text) { notes.push_back(text); }
};

CZelString Text(const char* format, const char* a, const char* b = "", const char* c = "", const char* d = "")
{
    CZelString text;
    text.Format(format, a, b, c, d);
    return text;
}

// A value of section Kernel, without the blanks around it; null when the
// file lacks it.
const char* KernelValue(CZelIni& ini, const char* name, CZelString& value)
{
    CIniKey* key = ini.GetKey(kKernel, name);
    if (!key)
        return nullptr;
    value = key->GetValue() ? key->GetValue() : "";
    value.TrimLeft(" \t");
    value.TrimRight(" \t");
    return value;
}

// Reads the root and the log settings from an existing ini file.
void ReadRootIni(const CZelString& iniPath, RootSearch& search)
{
    CZelString problem = zelConfigFileProblem(iniPath);
    CZelIni ini(0);
    if (!problem.IsEmpty() || !ini.Init(iniPath)) {
        if (problem.IsEmpty())
            problem = "cannot be read";
        search.Error(Text("%s %s: it names no configuration (section Kernel, value RootKey)", iniPath, problem));
        return;
    }
    CSection* kernel = ini.GetSection(kKernel);
    if (!kernel) {
        search.Error(Text("%s has no section [Kernel]: it names no configuration", iniPath));
        return;
    }
    // A value the library does not read is most often a misspelt one.
    for (int i = 0; i < kernel->GetNumKeys(); ++i) {
        const char* name = kernel->GetKey(static_cast<unsigned long>(i))->GetName();
        bool known = false;
        for (const char* k : kKernelKeys)
            known = known || stricmp(name, k) == 0;
        if (!known)
            search.Error(Text("%s: section Kernel has the value \"%s\", which the library does not read "
                              "(it reads RootKey, Log and LogLevel)",
                              iniPath, name));
    }
    KernelValue(ini, kLogKey, search.logTarget);
    KernelValue(ini, kLogLevelKey, search.logLevel);
    CZelString root;
    if (!KernelValue(ini, kRootKey, root)) {
        search.Error(Text("%s: section Kernel has no value RootKey: it names no configuration", iniPath));
        return;
    }
    // "RootKey=" with nothing after it names no root.
    if (root.IsEmpty()) {
        search.Error(Text("%s: the value RootKey is empty: it names no configuration", iniPath));
        return;
    }
    if (root[0] != '[' || root.Find(']') < 0)
        search.Error(Text("%s: RootKey \"%s\" is no key name: it has the form [FILE] or [FILE:ROOT]PATH", iniPath,
                          root));
    search.root = root;
    search.from = iniPath;
}

// The root named by the files beside the library; search.root stays empty
// when they name none.
void FindRoot(const char* libraryPath, RootSearch& search)
{
    // The ini file named like the library with its last extension replaced
    // names one version ("libzeltts.so.0.1.ini"); the one named without
    // ".so" and version ("libzeltts.ini") serves every version. The first
    // that exists decides.
    CZelPathComponent versioned(libraryPath);
    CZelString fileName = versioned.GetName();
    if (!versioned.GetExtension().IsEmpty())
        fileName += CZelPathComponent::m_cExtension + versioned.GetExtension();
    versioned.SetExtension("ini");
    CZelPathComponent plain(libraryPath);
    plain.SetName(UnversionedName(fileName));
    plain.SetExtension("ini");
    for (const CZelString& iniPath : {versioned.GetFullPath(), plain.GetFullPath()}) {
        if (zelFileExists(iniPath)) {
            ReadRootIni(iniPath, search);
            return;
        }
    }

    CZelPathComponent conf(libraryPath);
    conf.SetName("ZelTts");
    conf.SetExtension("conf");
    CZelString confPath = conf.GetFullPath();
    if (!zelFileExists(confPath)) {
        if (versioned.GetFullPath() == plain.GetFullPath())
            search.Note(Text("neither %s nor %s exists", plain.GetFullPath(), confPath));
        else
            search.Note(Text("neither %s nor %s nor %s exists", versioned.GetFullPath(), plain.GetFullPath(), confPath));
        return;
    }
    search.root = "[" + confPath + "]";
    search.from = confPath;
}

// Says what the search found, in the log the ini file may have asked for.
void Report(const RootSearch& search, const CZelString& root)
{
    CLogQVTDyn log("Configuration");
    log.SetUserData("Configuration");
    for (const CZelString& error : search.errors)
        log.Error(kLevel, "%s", error.c_str());
    for (const CZelString& note : search.notes)
        log.Info(kLevel, "%s", note.c_str());
    // The file the root names, as the key store will take it.
    CZelString file = root.Mid(1, root.Find(']') - 1);
    if (file.Find(':') >= 0)
        file = file.Left(file.Find(':'));
    if (search.from.IsEmpty())
        log.Info(kLevel, "the configuration is %s%s", root.c_str(), zelConfigPathNote(file).c_str());
    else
        log.Info(kLevel, "the configuration is %s, named by %s%s", root.c_str(), search.from.c_str(),
                 zelConfigPathNote(file).c_str());
}

} // namespace

int REGISTRY_Init(const char* libraryPath)
{
    CZelString* keys = Table();
    RootSearch search;
    if (libraryPath && *libraryPath)
        FindRoot(libraryPath, search);
    if (!search.root.IsEmpty())
        keys[ZELTTS_KEY_ROOT] = search.root;
    if (!search.logTarget.IsEmpty())
        CLogQVTDyn::SetModuleChoice(search.logTarget, search.logLevel);
    const CZelString& r = keys[ZELTTS_KEY_ROOT];
    Report(search, r);
    keys[ZELTTS_KEY_ROOT_COPY] = r;
    keys[ZELTTS_KEY_LANG] = r + "Languages\\";
    keys[ZELTTS_KEY_FONT] = r + "SpeechFonts\\";
    keys[ZELTTS_KEY_MODULES] = r + "Modules\\";
    keys[ZELTTS_KEY_SYNT] = r + "Synthesizers\\";
    keys[ZELTTS_KEY_DEBUG] = keys[ZELTTS_KEY_MODULES] + "Debug\\";
    keys[ZELTTS_KEY_ENGINE] = keys[ZELTTS_KEY_MODULES] + "ZelTTS\\";
    return 0;
}

const char* REGISTRY_GetKey(enumTTSRegistryKeys key)
{
    int index = static_cast<int>(key);
    if (index < 0 || index >= kKeyCount)
        return nullptr;
    return Table()[index];
}
