#ifndef ZEL_NLP_INFO_H
#define ZEL_NLP_INFO_H

// CNlpInfo: one installed language, the configuration key
// "Languages\<name>" itself. The key's default value is the path of the
// language module, its "Info" value the path of the language ini file
// (read scrambled):
//
//   [Info]
//   Language  = American        ; values: the first comma piece
//   LangID    = 9               ; hexadecimal
//   SubLangID = 1               ; hexadecimal
//   CODEPAGE  = 1252            ; decimal
//   [PHONEME]                   ; one key per row: name, 0xFLAGS ; comment
//   [MOUTH]                     ; one key per row: eight decimal bytes
//   [VISEME]                    ; one key per row: a decimal viseme number
//
// The records are filled by the voice catalogue and read afterwards;
// members are public for it. A record whose ini file did not load looks
// for it again when its tables are asked for, so once listed its members
// are read under Hold(), the lock its own operations hold.

#include <cstdint>

#include "catalogue/key_type.h"
#include "catalogue/record_lock.h"
#include "config/zelini.h"
#include "config/zelkeyxml.h"
#include "strings/zelstring.h"
#include <zeltts/zeltts.h>

class CNlpInfo : public CZelKeyXml {
public:
    // The key is named by the catalogue (SetName), not here.
    explicit CNlpInfo(const char* name);
    ~CNlpInfo() override;
    CNlpInfo(const CNlpInfo&) = delete;
    CNlpInfo& operator=(const CNlpInfo&) = delete;

    // The key's own non-empty value, unless type is KEYTYPE_INI; else the
    // first value of the key in the ini file's [Info] section.
    bool ReadData(const char* name, CZelString& value, KeyType type);
    // Loads the ini file (once) and reads language, language id and code
    // page from it. False without an "Info" value or once loaded.
    bool LoadInfo();
    // Builds the phoneme, mouth and viseme tables on the first call that
    // finds the ini file; later calls change nothing.
    bool LoadInfoEx();

    std::unique_lock<std::recursive_mutex> Hold() const { return m_lock.Hold(); }
    // Shares the catalogue's lock; only before the record is listed.
    void ShareLock(std::recursive_mutex& lock) { m_lock.Share(lock); }

    CZelString m_strInfoPath;
    CZelString m_strLanguage;
    CZelString m_strNlpName;
    uint16_t m_wLangId;    // SubLangID << 10 | LangID
    uint32_t m_dwCodePage;
    CZelIni* m_lpIni;      // null until the file loaded
    uint32_t m_dwPhonemeCount;
    ZELTTSPHONEMEDEF* m_lpPhonemes;
    uint32_t m_dwMouthCount;
    ZELTTSMOUTHDEF* m_lpMouths;
    uint32_t m_dwVisemeCount;
    ZELTTSVISEMEDEF* m_lpVisemes;

private:
    CRecordLock m_lock;

    // Reads the "Info" value and loads the file it names into m_lpIni.
    // False without the value; true with the value even when the file
    // does not load.
    bool LoadIni();
};

#endif
