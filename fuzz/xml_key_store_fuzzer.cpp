// Feeds the XML key store: the input's first part is a configuration
// document, the second a script of key operations (set, rename, copy and
// delete values and keys, move, create, save and reopen). Every key of
// the document is walked before and after the script, the second time
// from what the store saved.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/zelkeyxml.h"
#include "fuzz_support.h"

namespace {

const size_t kMaxDocument = 32 * 1024;
const size_t kMaxName = 40;
const int kMaxOperations = 48;
const int kMaxCopies = 3;
// A copy walks the whole subtree, key by key from the document element:
// larger subtrees only make an input slow.
const int kMaxKeysCopied = 200;
const int kMaxDepth = 12;

// Reads every value of key and walks its subkeys; budget bounds the work
// on wide or deep documents.
void Walk(CZelKeyXml& key, int depth, int& budget)
{
    unsigned int subkeys = 0, longestSubkey = 0, values = 0, longestValue = 0;
    key.GetKeyInfo(&subkeys, &longestSubkey, &values, &longestValue);
    key.HasSubkeys();
    key.HasValues();
    CZelString name;
    long index = 0;
    for (bool more = key.GetFirstValue(name, index); more && --budget > 0; more = key.GetNextValue(name, index)) {
        CZelString text;
        long number = 0;
        key.QueryValue(name, text);
        key.QueryValue(name, &number);
        key.GetValueType(name);
        key.IsNumericValue(name);
        key.HasValue(name);
    }
    if (depth >= kMaxDepth)
        return;
    for (bool more = key.GetFirstKey(name, index); more && --budget > 0; more = key.GetNextKey(name, index)) {
        CZelKeyXml subkey(key, name);
        if (subkey.IsOpened())
            Walk(subkey, depth + 1, budget);
    }
}

// Counts key and its subkeys, stopping once budget runs out; false then.
bool CountKeys(CZelKeyXml& key, int depth, int& budget)
{
    if (--budget <= 0 || depth > kMaxDepth * 4)
        return false;
    CZelString name;
    long index = 0;
    for (bool more = key.GetFirstKey(name, index); more; more = key.GetNextKey(name, index)) {
        CZelKeyXml subkey(key, name);
        if (subkey.IsOpened() && !CountKeys(subkey, depth + 1, budget))
            return false;
    }
    return true;
}

void WalkAll(const std::string& fullName)
{
    CZelKeyXml key{CZelString(fullName.c_str())};
    int budget = 4000;
    if (key.IsOpened())
        Walk(key, 0, budget);
}

class Script {
public:
    Script(const std::string& file, const std::string& copyFile, zelfuzz::Input& in)
        : m_strFile(file), m_strCopyFile(copyFile), m_in(in)
    {
    }

    void Run()
    {
        // The root path may name an element below the document element.
        std::string root = m_in.Text(kMaxName);
        m_strBase = "[" + m_strFile + ":" + root + "]";
        m_key.SetName(CZelString((m_strBase + m_in.Text(kMaxName)).c_str()));
        m_key.Open();
        m_other.SetName(CZelString((m_strBase + m_in.Text(kMaxName)).c_str()));
        m_other.Create(true);
        for (int i = 0; i < kMaxOperations && !m_in.AtEnd(); ++i)
            Step();
        m_key.Close();
        m_other.Close();
    }

private:
    std::string Name() { return m_in.Text(kMaxName); }

    void Step()
    {
        CZelKeyXml& key = (m_in.Byte() & 1) ? m_other : m_key;
        switch (m_in.Pick(18)) {
        case 0: key.SetValue(Name().c_str(), CZelString(Name().c_str())); break;
        case 1: key.SetValue(Name().c_str(), static_cast<long>(static_cast<int32_t>(m_in.Word()))); break;
        case 2: { std::string from = Name(); key.RenameValue(from.c_str(), Name().c_str()); break; }
        case 3: key.DeleteValue(Name().c_str()); break;
        case 4: key.DeleteKey(Name().c_str()); break;
        case 5: {
            CZelKeyXml subkey;
            subkey.SetName(key, CZelString(Name().c_str()));
            subkey.Create(m_in.Byte() & 1);
            break;
        }
        case 6: {
            const std::string& file = (m_in.Byte() & 1) ? m_strCopyFile : m_strFile;
            std::string target = "[" + file + "]" + Name();
            int budget = kMaxKeysCopied;
            if (m_nCopies++ < kMaxCopies && key.IsOpened() && CountKeys(key, 0, budget))
                key.Copy(target.c_str());
            break;
        }
        case 7: key.GoDown(); break;
        case 8: key.GoUp(); break;
        case 9: key.GoNext(); break;
        case 10: key.GoPrevious(); break;
        case 11: key.DeleteSelf(); break;
        case 12: key.Close(); key.Open(); break;
        case 13: key.SetKey(CZelString(Name().c_str())); key.Open(); break;
        case 14: { std::string name = Name(); key.CopyValue(name.c_str(), m_other, Name().c_str()); break; }
        case 15: key.HasSubKey(Name().c_str()); key.IsEmpty(); break;
        case 16: { int budget = 200; if (key.IsOpened()) Walk(key, kMaxDepth - 2, budget); break; }
        default: key.SetName(CZelString(Name().c_str()), CZelString(Name().c_str())); key.Open(); break;
        }
    }

    std::string m_strFile, m_strCopyFile, m_strBase;
    zelfuzz::Input& m_in;
    CZelKeyXml m_key, m_other;
    int m_nCopies = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = zelfuzz::SplitParts(data, size, 2);
    if (parts[0].size() > kMaxDocument)
        return 0;
    std::string file = zelfuzz::WriteFile("keys.xml", parts[0]);
    std::string copyFile = zelfuzz::WorkDir().File("copy.xml");
    std::remove(copyFile.c_str());

    WalkAll("[" + file + "]");
    zelfuzz::Input script(reinterpret_cast<const uint8_t*>(parts[1].data()), parts[1].size());
    Script(file, copyFile, script).Run();
    // What the store saved reads back.
    WalkAll("[" + file + "]");
    WalkAll("[" + copyFile + "]");
    return 0;
}
