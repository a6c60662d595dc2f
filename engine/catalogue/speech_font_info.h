#ifndef ZEL_SPEECH_FONT_INFO_H
#define ZEL_SPEECH_FONT_INFO_H

// CSpeechFontInfo: one installed voice, the configuration key
// "SpeechFonts\<name>". A normal voice names its ini file ("Info", read
// scrambled; values in its [Info] section), its language ("NlpEngine") and
// its synthesizer ("SynthEngine"). An alias is a key whose default value
// names another voice, optionally in square brackets; it reads every value
// it lacks through that voice (m_lpParent).
//
// The voice catalogue names the keys and sets the parent, alias name,
// language and synthesizer records; members are public for it.

#include <cstdint>

#include "catalogue/key_type.h"
#include "config/zelini.h"
#include "config/zelkeyxml.h"
#include "strings/zelstring.h"
#include <zeltts/zeltts.h>

class CNlpInfo;
class CSynthInfo;

class CSpeechFontInfo {
public:
    explicit CSpeechFontInfo(const char* name);
    ~CSpeechFontInfo();
    CSpeechFontInfo(const CSpeechFontInfo&) = delete;
    CSpeechFontInfo& operator=(const CSpeechFontInfo&) = delete;

    // A non-empty value in the order the key type gives (key_type.h); an
    // ini value is the key's whole value text. False, with value empty,
    // when the voice's key does not open or nothing is found.
    bool ReadData(const char* name, CZelString& value, KeyType type);
    // Numbers read in base 10 (config_number.h); the number is left
    // untouched when the value is not found.
    bool ReadData(const char* name, long& value, KeyType type);
    bool ReadData(const char* name, unsigned long& value, KeyType type);
    bool ReadData(const char* name, float& value, KeyType type);

    // Loads the ini file (a normal voice, once) and fills the record;
    // whether the voice is usable (m_bLoaded). An alias, and a voice whose
    // ini file did not load, are read again at each call.
    bool LoadInfo();
    // LoadInfo, then the record, loaded or not.
    ZELTTSINFO* GetSpeechFontInfo();

    bool IsAlias() const { return !m_strAlias.IsEmpty(); }

    CSpeechFontInfo* m_lpParent;  // the voice an alias stands for, else null
    ZELTTSINFO* m_lpRecord;       // owned
    bool m_bLoaded;
    CZelString m_strFontName;
    CZelString m_strInfoPath;
    CZelString m_strNlpEngine;
    CZelString m_strSynthEngine;
    CZelKeyXml m_keyGlobal;       // "SpeechFonts\<name>"
    CZelKeyXml m_keyUser;         // the same path below configuration key 1
    CZelIni* m_lpIni;             // null until the ini file loaded
    CZelString m_strAlias;        // "" for a normal voice
    CNlpInfo* m_lpNlpInfo;        // not owned
    CSynthInfo* m_lpSynthInfo;    // not owned

private:
    bool Load();
    // The whole value of key name in the ini file's [Info] section.
    bool ReadIni(const char* name, CZelString& value) const;
};

#endif
