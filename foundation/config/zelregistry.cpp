#include "config/zelregistry.h"

#include "files/zelfilesys.h"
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

// The root an existing ini file names; false when it names none.
bool ReadRootIni(const CZelString& iniPath, CZelString& root)
{
    CZelIni ini(0);
    if (!ini.Init(iniPath))
        return false;
    CIniKey* key = ini.GetKey("Kernel", "RootKey");
    // "RootKey=" with nothing after it names no root.
    if (!key || !key->GetValue() || !*key->GetValue())
        return false;
    root = key->GetValue();
    return true;
}

// The root named by the files beside the library; false when they name none.
bool FindRoot(const char* libraryPath, CZelString& root)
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
    for (const CZelString& iniPath : {versioned.GetFullPath(), plain.GetFullPath()})
        if (zelFileExists(iniPath))
            return ReadRootIni(iniPath, root);

    CZelPathComponent conf(libraryPath);
    conf.SetName("ZelTts");
    conf.SetExtension("conf");
    CZelString confPath = conf.GetFullPath();
    if (!zelFileExists(confPath))
        return false;
    root = "[" + confPath + "]";
    return true;
}

} // namespace

int REGISTRY_Init(const char* libraryPath)
{
    CZelString* keys = Table();
    CZelString root;
    if (libraryPath && *libraryPath && FindRoot(libraryPath, root))
        keys[ZELTTS_KEY_ROOT] = root;
    const CZelString& r = keys[ZELTTS_KEY_ROOT];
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
