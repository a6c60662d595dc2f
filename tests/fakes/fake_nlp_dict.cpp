// Stand-in language module: the dictionary interface and the optional
// phonetic-set functions (see zelfake_nlp.h for the file format and the
// buffer convention).

#include "fake_nlp_state.h"

#include <cctype>
#include <fstream>

namespace zelfake {
namespace {

// FillInfo and TTSDICT_setDictInfo copy zelfake_dict_info raw into and out of tagDictInfo, so it
// must fit inside.
static_assert(sizeof(zelfake_dict_info) <= sizeof(tagDictInfo), "dictionary record too small");

std::string BaseName(const std::string& file)
{
    // Only '/' separates folders, e.g. "dir/a.dic" gives "a.dic".
    size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// "#name=" sets the display name, which defaults to the base name. Other '#' lines and blank lines
// are skipped. An entry is "word<TAB>transcription[<TAB>type]", e.g. "hi<TAB>h aI<TAB>2" gives
// type 2. A line without a tab, or with an empty word, fails the read.
int ReadDictFile(const char* file, Dict& dict)
{
    if (!file || !*file)
        return ZELFAKE_NLP_E_FILE;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return ZELFAKE_NLP_E_FILE;
    dict.file = file;
    dict.name = BaseName(file);
    for (std::string line; std::getline(in, line);) {
        // A trailing '\r' is dropped, so files with CRLF line ends read the same.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 6, "#name=") == 0) {
            dict.name = line.substr(6);
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        size_t tab = line.find('\t');
        if (tab == 0 || tab == std::string::npos)
            return ZELFAKE_NLP_E_FILE;
        DictEntry entry;
        entry.word = line.substr(0, tab);
        entry.transcription = line.substr(tab + 1);
        size_t second = entry.transcription.find('\t');
        if (second != std::string::npos) {
            long type = 0;
            if (!ParseInt(entry.transcription.substr(second + 1), type))
                return ZELFAKE_NLP_E_FILE;
            entry.type = static_cast<ZelTtsWordType>(type);
            entry.transcription.erase(second);
        }
        dict.entries.push_back(entry);
    }
    // Reaching end of file is the normal end of the loop; only a read error fails it.
    return in.bad() ? ZELFAKE_NLP_E_FILE : 0;
}

int WriteDictFile(const Dict& dict, const std::string& file)
{
    // Truncates the target and always writes the type column, so a saved file reads back through
    // ReadDictFile unchanged.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "#name=" << dict.name << "\n";
    for (const DictEntry& entry : dict.entries)
        out << entry.word << '\t' << entry.transcription << '\t' << entry.type << "\n";
    // Closing first lets a failed flush, or a target that never opened, show up as
    // ZELFAKE_NLP_E_FILE.
    out.close();
    return out ? 0 : ZELFAKE_NLP_E_FILE;
}

void FillInfo(const Dict& dict, tagDictInfo* info)
{
    // snprintf cuts name and file to the field size with a terminator. The whole record is zeroed
    // before the view is copied in, so the bytes beyond the view are 0.
    zelfake_dict_info view{};
    snprintf(view.szName, sizeof view.szName, "%s", dict.name.c_str());
    snprintf(view.szFile, sizeof view.szFile, "%s", dict.file.c_str());
    view.dwEntries = static_cast<uint32_t>(dict.entries.size());
    view.dwEnabled = dict.enabled;
    view.dwModified = dict.modified;
    memset(info, 0, sizeof *info);
    memcpy(info, &view, sizeof view);
}

// Runs a dictionary entry point (see Call) with the caller's instance.
template <class Body> int DictCall(const char* name, TTSNLP_HANDLE h, Body body)
{
    // A bad handle gives ZELFAKE_NLP_E_ARG before the body runs. Otherwise args starts with the
    // instance's name and the body appends to it.
    return Call(name, [&](State& s, std::string& args) {
        Instance* instance = s.FindInstance(h, name);
        if (!instance)
            return ZELFAKE_NLP_E_ARG;
        args = Name('h', instance->serial);
        return body(s, *instance, args);
    });
}

// Same for a function about one dictionary.
template <class Body> int OneDict(const char* name, TTSNLP_HANDLE h, void* d, Body body)
{
    // The dictionary must be in this instance's own list; one loaded by another instance is
    // refused.
    return DictCall(name, h, [&](State& s, Instance& instance, std::string& args) {
        Dict* dict = s.FindDict(&instance, d, name);
        if (!dict)
            return ZELFAKE_NLP_E_ARG;
        args += " " + Name('d', dict->serial);
        return body(s, instance, *dict, args);
    });
}

#if !defined(ZELFAKE_NLP_NO_OPTIONAL)
// A word's phoneme names joined by blanks; in capitals for the Tarsel set.
int PhonetizeWord(const char* name, TTSNLP_HANDLE h, const char* word, char* out,
                  unsigned long* len, unsigned long flags, bool capitals)
{
    // The word's phonemes come from WordPhonemes and are joined with blanks. An empty word is
    // refused, and the result goes back through CopyOut's buffer convention.
    return DictCall(name, h, [&](State&, Instance& instance, std::string& args) {
        args += std::string(" ") + Show(word) + " " + std::to_string(flags);
        if (!word || !*word)
            return ZELFAKE_NLP_E_ARG;
        std::string text;
        for (const std::string& phoneme : WordPhonemes(instance, word))
            text += (text.empty() ? "" : " ") + phoneme;
        if (capitals)
            for (char& c : text)
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return CopyOut(text, out, len);
    });
}

// The two phonetic sets differ in letter case only.
int Recase(const char* name, TTSNLP_HANDLE h, const char* in, char* out, unsigned long* len,
           int (*convert)(int))
{
    return DictCall(name, h, [&](State&, Instance&, std::string& args) {
        args += std::string(" ") + Show(in);
        if (!in)
            return ZELFAKE_NLP_E_ARG;
        std::string text = in;
        // The cast to unsigned char keeps bytes above 127 in the range toupper and tolower accept.
        for (char& c : text)
            c = static_cast<char>(convert(static_cast<unsigned char>(c)));
        return CopyOut(text, out, len);
    });
}
#endif

} // namespace
} // namespace zelfake

using namespace zelfake;

FAKE_EXPORT int TTSDICT_load(TTSNLP_HANDLE h, void** dict, const char* file)
{
    return DictCall("TTSDICT_load", h, [&](State& s, Instance& instance, std::string& args) {
        args += std::string(" ") + Show(file);
        if (!dict)
            return ZELFAKE_NLP_E_ARG;
        // The per-instance limit is checked before the file is read, so a full instance fails with
        // ZELFAKE_NLP_E_FULL even for a bad file.
        if (instance.dicts.size() >= ZELFAKE_NLP_MAX_DICT)
            return ZELFAKE_NLP_E_FULL;
        auto made = std::make_unique<Dict>();
        int rc = ReadDictFile(file, *made);
        if (rc)
            return rc;
        // A serial is only taken after a successful read, so failed loads use no serial numbers.
        // The Dict's address becomes the caller's handle.
        made->serial = s.Serial('d');
        args += " " + Name('d', made->serial);
        *dict = made.get();
        instance.dicts.push_back(std::move(made));
        return 0;
    });
}

FAKE_EXPORT int TTSDICT_getNumDictLoaded(TTSNLP_HANDLE h)
{
    return DictCall("TTSDICT_getNumDictLoaded", h, [&](State&, Instance& instance, std::string&) {
        return static_cast<int>(instance.dicts.size());
    });
}

FAKE_EXPORT int TTSDICT_getMaxNumDict(void)
{
    // Takes no handle and reports ZELFAKE_NLP_MAX_DICT_PLAIN. The per-instance check in
    // TTSDICT_load and TTSDICT_getMaxNumDictEx use ZELFAKE_NLP_MAX_DICT.
    return Call("TTSDICT_getMaxNumDict",
                [](State&, std::string&) { return ZELFAKE_NLP_MAX_DICT_PLAIN; });
}

#if !defined(ZELFAKE_NLP_NO_OPTIONAL)
FAKE_EXPORT int TTSDICT_getMaxNumDictEx(TTSNLP_HANDLE h)
{
    return DictCall("TTSDICT_getMaxNumDictEx", h,
                    [&](State&, Instance&, std::string&) { return ZELFAKE_NLP_MAX_DICT; });
}
#endif

FAKE_EXPORT int TTSDICT_enumDict(TTSNLP_HANDLE h, void** dict, unsigned long index)
{
    return DictCall("TTSDICT_enumDict", h, [&](State&, Instance& instance, std::string& args) {
        args += " " + std::to_string(index);
        if (!dict)
            return ZELFAKE_NLP_E_ARG;
        // Indexes follow load order and shift down after an unload; past the end gives
        // ZELFAKE_NLP_E_NOTFOUND.
        if (index >= instance.dicts.size())
            return ZELFAKE_NLP_E_NOTFOUND;
        *dict = instance.dicts[index].get();
        args += " " + Name('d', instance.dicts[index]->serial);
        return 0;
    });
}

FAKE_EXPORT int TTSDICT_isDictModified(TTSNLP_HANDLE h, void* dict)
{
    // The answer is the return value. addWord, removeWord and setDictInfo set the flag; a
    // successful save clears it.
    return OneDict("TTSDICT_isDictModified", h, dict,
                   [&](State&, Instance&, Dict& d, std::string&) { return d.modified ? 1 : 0; });
}

FAKE_EXPORT int TTSDICT_unload(TTSNLP_HANDLE h, void* dict)
{
    return OneDict("TTSDICT_unload", h, dict, [&](State&, Instance& instance, Dict& d, std::string&) {
        for (auto it = instance.dicts.begin(); it != instance.dicts.end(); ++it)
            if (it->get() == &d) {
                // Erasing destroys the Dict, so its handle is dead and unsaved changes are lost.
                instance.dicts.erase(it);
                break;
            }
        return 0;
    });
}

FAKE_EXPORT int TTSDICT_unloadAllDict(TTSNLP_HANDLE h)
{
    return DictCall("TTSDICT_unloadAllDict", h, [&](State&, Instance& instance, std::string&) {
        instance.dicts.clear();
        return 0;
    });
}

FAKE_EXPORT int TTSDICT_enableDict(TTSNLP_HANDLE h, void* dict)
{
    return OneDict("TTSDICT_enableDict", h, dict, [&](State&, Instance&, Dict& d, std::string&) {
        // The flag only shows in the info record; TTSDICT_getWordTrans here searches disabled
        // dictionaries too.
        d.enabled = true;
        return 0;
    });
}

#if !defined(ZELFAKE_NLP_NO_OPTIONAL)
FAKE_EXPORT int TTSDICT_disableDict(TTSNLP_HANDLE h, void* dict)
{
    return OneDict("TTSDICT_disableDict", h, dict, [&](State&, Instance&, Dict& d, std::string&) {
        d.enabled = false;
        return 0;
    });
}
#endif

FAKE_EXPORT int TTSDICT_saveDict(TTSNLP_HANDLE h, void* dict, const char* file)
{
    return OneDict("TTSDICT_saveDict", h, dict, [&](State&, Instance&, Dict& d, std::string& args) {
        // A null or empty file saves to the dictionary's own file. Saving elsewhere does not
        // change d.file, yet still clears the modified flag.
        std::string target = file && *file ? file : d.file;
        args += " " + target;
        int rc = WriteDictFile(d, target);
        if (rc == 0)
            d.modified = false;
        return rc;
    });
}

FAKE_EXPORT int TTSDICT_saveAllDict(TTSNLP_HANDLE h)
{
    return DictCall("TTSDICT_saveAllDict", h, [&](State&, Instance& instance, std::string&) {
        int result = 0;
        // Unmodified dictionaries are skipped, and a failure does not stop the rest. The last
        // failing code is returned.
        for (auto& d : instance.dicts) {
            if (!d->modified)
                continue;
            int rc = WriteDictFile(*d, d->file);
            if (rc == 0)
                d->modified = false;
            else
                result = rc;
        }
        return result;
    });
}

FAKE_EXPORT int TTSDICT_addWord(TTSNLP_HANDLE h, void* dict, const char* word,
                                const char* transcription, ZelTtsWordType type)
{
    return OneDict("TTSDICT_addWord", h, dict, [&](State&, Instance&, Dict& d, std::string& args) {
        args += std::string(" ") + Show(word) + " \"" + Show(transcription) + "\" " +
                std::to_string(type);
        // Tabs and newlines are refused because they would break the file's line and column
        // format.
        if (!word || !*word || !transcription || strchr(word, '\t') || strchr(word, '\n') ||
            strchr(transcription, '\t') || strchr(transcription, '\n'))
            return ZELFAKE_NLP_E_ARG;
        // An existing word is overwritten, so a word is never entered twice. The pointer is taken
        // after any push_back, which may move the entries.
        DictEntry* entry = const_cast<DictEntry*>(d.Find(word));
        if (!entry) {
            d.entries.push_back(DictEntry{word, "", 0});
            entry = &d.entries.back();
        }
        entry->transcription = transcription;
        entry->type = type;
        d.modified = true;
        return 0;
    });
}

FAKE_EXPORT int TTSDICT_removeWord(TTSNLP_HANDLE h, void* dict, const char* word)
{
    return OneDict("TTSDICT_removeWord", h, dict, [&](State&, Instance&, Dict& d, std::string& args) {
        args += std::string(" ") + Show(word);
        const DictEntry* entry = word ? d.Find(word) : nullptr;
        if (!entry)
            return ZELFAKE_NLP_E_NOTFOUND;
        // The entry's index comes from its distance to the start of the vector.
        d.entries.erase(d.entries.begin() + (entry - d.entries.data()));
        d.modified = true;
        return 0;
    });
}

FAKE_EXPORT int TTSDICT_getWordTrans(TTSNLP_HANDLE h, void* dict, const char* word,
                                     char* transcription, unsigned long* len, ZelTtsWordType* type)
{
    return DictCall("TTSDICT_getWordTrans", h, [&](State& s, Instance& instance, std::string& args) {
        args += std::string(" ") + Show(word);
        if (!word || !len)
            return ZELFAKE_NLP_E_ARG;
        const DictEntry* entry = nullptr;
        // With no dictionary given, the loaded ones are searched in load order and the first match
        // wins.
        if (dict) {
            Dict* d = s.FindDict(&instance, dict, "TTSDICT_getWordTrans");
            if (!d)
                return ZELFAKE_NLP_E_ARG;
            entry = d->Find(word);
        } else {
            for (size_t i = 0; !entry && i < instance.dicts.size(); ++i)
                entry = instance.dicts[i]->Find(word);
        }
        if (!entry)
            return ZELFAKE_NLP_E_NOTFOUND;
        int rc = CopyOut(entry->transcription, transcription, len);
        // The word type is written only when the copy succeeded.
        if (rc == 0 && type)
            *type = entry->type;
        return rc;
    });
}

FAKE_EXPORT int TTSDICT_getNumEntries(TTSNLP_HANDLE h, void* dict)
{
    return OneDict("TTSDICT_getNumEntries", h, dict, [&](State&, Instance&, Dict& d, std::string&) {
        return static_cast<int>(d.entries.size());
    });
}

FAKE_EXPORT int TTSDICT_getEntry(TTSNLP_HANDLE h, void* dict, unsigned long index, char* entry,
                                 unsigned long* len)
{
    return OneDict("TTSDICT_getEntry", h, dict, [&](State&, Instance&, Dict& d, std::string& args) {
        args += " " + std::to_string(index);
        if (!len)
            return ZELFAKE_NLP_E_ARG;
        if (index >= d.entries.size())
            return ZELFAKE_NLP_E_NOTFOUND;
        // Gives "word<TAB>transcription"; the type is not part of the entry text.
        return CopyOut(d.entries[index].word + "\t" + d.entries[index].transcription, entry, len);
    });
}

FAKE_EXPORT int TTSDICT_getDictInfo(TTSNLP_HANDLE h, void* dict, tagDictInfo* info)
{
    return OneDict("TTSDICT_getDictInfo", h, dict, [&](State&, Instance&, Dict& d, std::string&) {
        if (!info)
            return ZELFAKE_NLP_E_ARG;
        FillInfo(d, info);
        return 0;
    });
}

FAKE_EXPORT int TTSDICT_getDictInfoFromFile(TTSNLP_HANDLE h, const char* file, tagDictInfo* info)
{
    return DictCall("TTSDICT_getDictInfoFromFile", h, [&](State&, Instance&, std::string& args) {
        args += std::string(" ") + Show(file);
        if (!info)
            return ZELFAKE_NLP_E_ARG;
        // The file is read into a temporary that is never registered and takes no serial.
        Dict d;
        int rc = ReadDictFile(file, d);
        if (rc == 0)
            FillInfo(d, info);
        return rc;
    });
}

FAKE_EXPORT int TTSDICT_setDictInfo(TTSNLP_HANDLE h, void* dict, tagDictInfo info)
{
    return OneDict("TTSDICT_setDictInfo", h, dict, [&](State&, Instance&, Dict& d, std::string& args) {
        zelfake_dict_info view;
        // Only the name is taken from the record. Its last byte is forced to 0, so an unterminated
        // name is cut rather than overrun.
        memcpy(&view, &info, sizeof view);
        view.szName[sizeof view.szName - 1] = 0;
        d.name = view.szName;
        d.modified = true;
        args += std::string(" ") + d.name;
        return 0;
    });
}

#if !defined(ZELFAKE_NLP_NO_SETPASSWORD)
FAKE_EXPORT int TTSDICT_setPassword(TTSNLP_HANDLE h, void* dict, const char* first,
                                    const char* second)
{
    return OneDict("TTSDICT_setPassword", h, dict, [&](State&, Instance&, Dict& d, std::string& args) {
        args += std::string(" ") + Show(first) + " " + Show(second);
        if (!first || !second)
            return ZELFAKE_NLP_E_ARG;
        // first is not checked against anything; only second is kept.
        d.password = second;
        return 0;
    });
}
#endif

#if !defined(ZELFAKE_NLP_NO_OPTIONAL)
FAKE_EXPORT int TTSNLP_phonetizeWordInExtSampaSet(TTSNLP_HANDLE h, const char* word, char* out,
                                                  unsigned long* len, unsigned long flags)
{
    return PhonetizeWord("TTSNLP_phonetizeWordInExtSampaSet", h, word, out, len, flags, false);
}

FAKE_EXPORT int TTSNLP_isTarselEnable(TTSNLP_HANDLE h)
{
    // Any valid handle gets 1.
    return DictCall("TTSNLP_isTarselEnable", h, [&](State&, Instance&, std::string&) { return 1; });
}

FAKE_EXPORT int TTSNLP_phonetizeWordInTarselSet(TTSNLP_HANDLE h, const char* word, char* out,
                                                unsigned long* len, unsigned long flags)
{
    return PhonetizeWord("TTSNLP_phonetizeWordInTarselSet", h, word, out, len, flags, true);
}

FAKE_EXPORT int TTSNLP_convertSampaToTarsel(TTSNLP_HANDLE h, const char* in, char* out,
                                            unsigned long* len)
{
    // Both directions only change letter case, e.g. "a:" becomes "A:" and back.
    return Recase("TTSNLP_convertSampaToTarsel", h, in, out, len, toupper);
}

FAKE_EXPORT int TTSNLP_convertTarselToSampa(TTSNLP_HANDLE h, const char* in, char* out,
                                            unsigned long* len)
{
    return Recase("TTSNLP_convertTarselToSampa", h, in, out, len, tolower);
}
#endif
