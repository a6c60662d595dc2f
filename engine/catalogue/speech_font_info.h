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
// language and synthesizer records before it lists the record; those
// members are public for it and fixed once the record is listed.
//
// Threads: the record is read (ReadData) and read again (LoadInfo of an
// alias, or of a voice whose ini file did not load, fills it anew) from
// any thread. Every operation holds the record's lock, which the catalogue
// shares with all its records, and what changes on a new reading (the
// description, the engine names, the ini file) is only handed out as a
// copy taken under that lock.

#include <cstdint>

#include "catalogue/key_type.h"
#include "catalogue/record_lock.h"
#include "config/zelini.h"
#include "config/zelkeyxml.h"
#include "strings/zelstring.h"
#include <zeltts/zeltts.h>

class CNlpInfo;
class CSynthInfo;

class CSpeechFontInfo {
public:
    // Longest chain of aliases followed to a voice; the catalogue drops an
    // alias standing at the end of a longer one.
    static constexpr int kMaxAliasDepth = 16;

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
    // whether the voice is usable. An alias, and a voice whose ini file
    // did not load, are read again at each call.
    bool LoadInfo();
    // LoadInfo, then a copy of the description, loaded or not.
    ZELTTSINFO GetSpeechFontInfo();
    // A copy of the description as it stands, without reading it again.
    ZELTTSINFO GetRecord() const;
    // dwUser of the description (0 for every voice of the catalogue).
    void SetUser(uint32_t user);

    bool IsLoaded() const;
    bool HasIni() const;
    // The voice ini file was read and has its section [Info].
    bool HasInfoSection() const;
    CZelString GetNlpEngine() const;
    CZelString GetSynthEngine() const;
    CZelString GetInfoPath() const;

    bool IsAlias() const { return !m_strAlias.IsEmpty(); }
    // The normal voice at the end of the alias chain (the record itself
    // for a normal voice); null when the chain loops, is longer than
    // kMaxAliasDepth or ends in an alias without a parent.
    const CSpeechFontInfo* GetVoice() const;
    // Aliases between the record and its voice: 0 for a normal voice, -1
    // where GetVoice finds none.
    int GetAliasDepth() const;

    // Shares the catalogue's lock; only before the record is listed. The
    // record takes its own lock back when the catalogue lets go of it.
    // Records that read through each other (an alias and its parent) hold
    // each other's lock while they do: they must share one.
    void ShareLock(std::recursive_mutex& lock) { m_lock.Share(lock); }
    void UnshareLock() { m_lock.Unshare(); }

    CSpeechFontInfo* m_lpParent;  // the voice an alias stands for, else null
    CZelString m_strFontName;
    CZelKeyXml m_keyGlobal;       // "SpeechFonts\<name>"
    CZelKeyXml m_keyUser;         // the same path below configuration key 1
    CZelString m_strAlias;        // "" for a normal voice
    CNlpInfo* m_lpNlpInfo;        // not owned
    CSynthInfo* m_lpSynthInfo;    // not owned

private:
    bool Load();
    // ReadData with depth aliases already followed.
    bool Lookup(const char* name, CZelString& value, KeyType type, int depth);
    // The whole value of key name in the ini file's [Info] section.
    bool ReadIni(const char* name, CZelString& value) const;

    CRecordLock m_lock;
    ZELTTSINFO m_record;
    bool m_bLoaded;
    CZelString m_strInfoPath;
    CZelString m_strNlpEngine;
    CZelString m_strSynthEngine;
    CZelIni* m_lpIni;             // null until the ini file loaded
};

#endif
