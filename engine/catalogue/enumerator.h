#ifndef ZEL_ENUMERATOR_H
#define ZEL_ENUMERATOR_H

// CEnumerator: the process-wide catalogue of the languages, synthesizers
// and voices that the configuration installs, read from the keys
// "Languages\", "Synthesizers\" and "SpeechFonts\" below the configuration
// root. It fills itself on the first request that finds the root openable;
// until then every request retries and finds nothing. Lists keep the order
// of the configuration.
//
// An alias voice (a key whose default value names another voice, with or
// without square brackets) stands for a normal voice, or for an alias
// listed before it that resolved; any other alias is dropped, and so is
// an alias that would end a chain of more than
// CSpeechFontInfo::kMaxAliasDepth aliases. The voices an alias reads
// through thus always form a short chain without loops.
//
// Requests may come from several threads; one lock serialises them, and
// every record of the catalogue is read and read again under that same
// lock (record_lock.h), whoever reads it. The records handed out live as
// long as the catalogue.
//
// The library's catalogue is shared: the library holds it from start-up to
// its last shut-down and every instance of the library holds it too, so
// an instance still open at the last ZelTTS_Uninit keeps its records
// until it is closed. A catalogue made alone (new, or on the stack) never
// needs Release.

#include <atomic>
#include <mutex>

#include "catalogue/nlp_info.h"
#include "catalogue/speech_font_info.h"
#include "catalogue/synth_info.h"
#include "catalogue/vce_rank.h"
#include "config/zelkeyxml.h"
#include "strings/zellist.h"
#include "logging/zellog.h"
#include <zeltts/zeltts.h>

class CEnumerator {
public:
    CEnumerator();
    ~CEnumerator();
    CEnumerator(const CEnumerator&) = delete;
    CEnumerator& operator=(const CEnumerator&) = delete;

    // One more holder; Release drops one and deletes the catalogue with
    // the last. A new catalogue has one holder, its maker.
    void AddRef() { m_dwRefs.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // Opens the root and builds the lists once; false (retried by the next
    // request) while the root does not open.
    bool Init();

    // Names are compared without regard to case; a null name finds nothing.
    CSpeechFontInfo* GetFontInfo(const char* name);
    CNlpInfo* FindNlp(const char* name);
    CSynthInfo* FindSynth(const char* name);

    // A copy of a voice's description after loading it; false when there
    // is no such voice.
    bool GetSpeechFontInfo(const char* name, ZELTTSINFO& info);
    bool GetSpeechFontInfo(unsigned long index, ZELTTSINFO& info);
    const char* GetSpeechFont(unsigned long index);
    const char* GetNlp(unsigned long index);
    unsigned long GetNumSpeechFonts();
    // Copies the index-th voice name with its terminator when size is
    // large enough; size becomes the space needed (0 past the end).
    bool EnumSpeechFont(unsigned long index, char* name, int& size);
    // The voice that scores best: the sum of the weights of the fields
    // equal to the wanted ones. Ties go to the later voice, so a request
    // matching nothing gives the last voice; null only without voices.
    CSpeechFontInfo* FindSpeechFont(const ZELTTSINFO* want, const tagVceRank* weights);

    // The tables of a voice's language and their row counts (count 0 and
    // null for an unknown voice or an absent table).
    const ZELTTSPHONEMEDEF* GetPhonemeInfo(const char* voice, unsigned long& count);
    const ZELTTSMOUTHDEF* GetMouthInfo(const char* voice, unsigned long& count);
    const ZELTTSVISEMEDEF* GetVisemeInfo(const char* voice, unsigned long& count);

    // A voice's own key and its language and synthesizer records or keys;
    // null records, or the never opened Dummy() key, for an unknown voice.
    CZelKeyXml* GetSpeechFontConfigKey(const char* voice);
    CNlpInfo* GetNlpInfo(const char* voice);
    CZelKeyXml* GetNlpConfigKey(const char* voice);
    CSynthInfo* GetSynthInfo(const char* voice);
    CZelKeyXml* GetSynthConfigKey(const char* voice);

    // Takes the record out of the list; the caller owns it afterwards.
    // Aliases standing for it are dropped with it. False when not listed.
    bool RemoveSpeechFont(CSpeechFontInfo* font);
    // Resolves the record like an alias found in the configuration and
    // lists it before the first voice whose name sorts after its own. A
    // record that does not resolve, or whose name is listed already
    // (ignoring case), is deleted and the answer is false; an already
    // listed record is refused and left alone.
    bool AddSpeechFont(CSpeechFontInfo* font);

    // The key answered for unknown voices: never named, never opened.
    static CZelKeyXml* Dummy();

private:
    void CreateList();
    void ListLanguages();
    void ListSynthesizers();
    void ListVoices();
    // Lists an alias for resolving later, or a normal voice once loaded;
    // deletes a voice that is not usable.
    void AddListedVoice(CSpeechFontInfo* font, CZelKeyXml& key);
    // Whether a record of the name, ignoring case, is listed (logged).
    bool NameIsListed(const char* name);
    void ResolveAliases();
    // Sets parent, language and synthesizer records and loads the record;
    // false when it is not usable.
    bool Resolve(CSpeechFontInfo* font);
    CSpeechFontInfo* FontAt(unsigned long index) const;
    // The voice's language record with its tables built; null for none.
    CNlpInfo* LoadTables(const char* voice);

    CZelKeyXml m_keyRoot;
    CZelListPointer m_lstSpeechFonts;  // CSpeechFontInfo*
    CZelListPointer m_lstNlp;          // CNlpInfo*
    CZelListPointer m_lstSynth;        // CSynthInfo*
    bool m_bInit;
    CLogQVTDyn* m_lpLog;
    CZelString m_strRootProblem;  // why the root last failed to open
    std::recursive_mutex m_lock;
    std::atomic<unsigned long> m_dwRefs{1};
};

#endif
