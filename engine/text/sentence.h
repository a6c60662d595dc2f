#ifndef ZEL_SENTENCE_H
#define ZEL_SENTENCE_H

// CSentence: one phonetized sentence, the engine's deep copy of a record a
// language module returned. Its first bytes are the tagTTSSentence header
// (no virtual functions, so the header stays at offset 0), so a CSentence*
// is handed to the plug-in and to the application as a tagTTSSentence*.
//
// Ownership of the copies: the phoneme array (AllocPhoneme), each name,
// each tag string, the tag array and the pitch array are array-new'ed and
// array-deleted; a prosody record is one object with a strdup'ed string.
// Nothing of a copy ever points into the module's memory.
//
// Sharing between threads: once the sentence is queued (CListSentence) the
// header and the phonemes are read-only for every thread but the engine
// thread; the state word is atomic, and the reference count keeps a
// sentence alive for the output events and user messages that point at it.
// See listsentence.h for the rules.

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include <zeltts/ttsrecords.h>
#include "threads/zelcompletion.h"
#include "strings/zelstring.h"

class CSpeechFont;
class CText;

// Sentence states (m_dwState).
enum : uint32_t {
    SENTENCE_SYNTHESIZING = 0x1,
    SENTENCE_PLAYING = 0x2,
    SENTENCE_DONE = 0x4,
    SENTENCE_SYNTHESIZED = 0x8,
};

// Silence length that keeps the module's own.
constexpr unsigned long SENTENCE_KEEP_SILENCE = 0xFFFFFFFFul;

class CSentence : public tagTTSSentence {
public:
    CSentence();
    // Deep copy of a module record with the chunk's leading and trailing
    // silences in milliseconds (SENTENCE_KEEP_SILENCE: the module's). A
    // missing record, a record without phonemes or a copy that fails gives
    // an empty sentence.
    CSentence(const tagTTSSentence* record, unsigned long leading, unsigned long trailing);
    // Completes a completion it still holds, so no caller waits for a
    // sentence that is gone.
    ~CSentence();
    CSentence(const CSentence&) = delete;
    CSentence& operator=(const CSentence&) = delete;

    // Back to an empty sentence (an owned phoneme array is released); the
    // byte length is kept.
    void Init();
    void AdaptSilence(unsigned long leading, unsigned long trailing);
    // Applies the rate and output tags ("spd=", "rspd=", "rst", "out=").
    void PostProcess();

    // The name of a silence.
    static const char kPauseName[2];

    // Phoneme records. AllocPhoneme gives a zeroed array (null on failure)
    // that DeletePhoneme releases; every array handed to CopyPhoneme,
    // MakePause or DeletePhoneme comes from it.
    static tagTTSPhoneme* AllocPhoneme(long count);
    // Deep copy of count records into dst: durations of 0 become 10, the
    // links point into dst, every pointer is the copy's own (what a copy
    // into dst held before is released). 0 when an argument is missing or
    // a name cannot be copied; the records not copied then hold no
    // pointers at all.
    static int CopyPhoneme(tagTTSPhoneme* dst, const tagTTSPhoneme* src, long count);
    // Renames record i of a copied array a silence.
    static void MakePause(tagTTSPhoneme* records, long i);
    static tagTTSPitch* CopyPitch(const tagTTSPitch* pitch, long count);
    // Copies the non-null strings; count becomes how many were copied
    // (null and 0 when none).
    static char** CopyTag(char* const* tags, long& count);
    static structTTSPhonemeInfo* CopyPhonemeInfo(const structTTSPhonemeInfo* info);
    static int DeletePhoneme(tagTTSPhoneme* phonemes, long count);
    static void DeletePitch(tagTTSPitch* pitch, long count);
    static void DeleteTag(char** tags, long count);
    static void DeletePhonemeInfo(structTTSPhonemeInfo* info);
    // Duration of the word starting at p, up to the next word or silence.
    static unsigned long GetWordDuration(const tagTTSPhoneme* p);

    // Read accessors; an index out of range gives 0 or null.
    unsigned long GetByteOffset() const { return dwByteOffset; }
    unsigned long GetByteLength() const { return dwByteLength; }
    int GetFirstPho(int& cur, tagTTSPhoneme*& p) const;
    int GetNextPho(int& cur, tagTTSPhoneme*& p) const;
    tagTTSPhoneme* GetPhoneme(int i) const;
    const char* GetPhoName(int i) const;
    unsigned long GetPhoDuration(int i) const;
    unsigned long GetPhoOffset(int i) const;
    unsigned long GetNumPitch(int i) const;
    int GetPhoEvent(int i, unsigned long& flags) const;
    int GetFirstPitch(int i, int& cur, tagTTSPitch*& p) const;
    int GetNextPitch(int i, int& cur, tagTTSPitch*& p) const;
    int GetWord(int i, unsigned long& pos, unsigned long& len) const;
    const char* GetSentence() const { return m_strPhonemes; }
    const char* GetPhoStr() const { return ""; }
    void GetPhoStr(CZelString&) const {}

    // Where the sentence, and the word that starts at phoneme p, lie in the
    // application's text, in its bytes (two a unit for 16-bit text). The
    // header's offsets count the language module's 8-bit form of the text;
    // SetTextPlace maps them (words given as phoneme index, offset and
    // length there). Without it they are the header's.
    struct TextSpan {
        uint32_t offset = 0, length = 0;
    };
    void SetTextPlace(TextSpan sentence, std::vector<std::pair<uint32_t, TextSpan>> words);
    TextSpan GetTextPlace() const;
    TextSpan GetTextWord(const tagTTSPhoneme* p) const;

    // State word, changed by several threads: bits are only ever added,
    // except that done replaces the others and synthesis finished
    // replaces synthesizing. Done is never cleared.
    uint32_t GetState() const { return m_dwState.load(std::memory_order_acquire); }
    void AddState(uint32_t bits) { m_dwState.fetch_or(bits, std::memory_order_acq_rel); }
    void FinishSynthesis();
    void SetDone() { m_dwState.store(SENTENCE_DONE, std::memory_order_release); }
    bool IsDone() const { return (GetState() & SENTENCE_DONE) != 0; }

    // References held by output events and user messages (not by the
    // queue). Release never deletes: the queue deletes a removed sentence
    // on the engine thread once the count is back to 0. Only a holder of
    // a reference, or the engine thread, may add one.
    long AddRef() { return m_nRefs.fetch_add(1, std::memory_order_relaxed) + 1; }
    long Release() { return m_nRefs.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    long GetRefs() const { return m_nRefs.load(std::memory_order_acquire); }

    CSpeechFont* m_lpVoice = nullptr;  // not owned
    CText* m_lpText = nullptr;         // not owned
    // Completion of the text when this is its last sentence. Set before
    // the sentence is queued; afterwards only the queue takes it.
    CZelCompletionPtr m_lpSignal;
    CZelString m_strPhonemes;
    int32_t m_nEmpty = 0;     // -1: built from nothing, owns no phoneme array
    uint32_t m_dwSerial = 0;  // given by the queue

private:
    bool m_bTextPlaced = false;
    TextSpan m_textPlace;
    std::vector<std::pair<uint32_t, TextSpan>> m_textWords;  // by phoneme index
    std::atomic<uint32_t> m_dwState{0};
    std::atomic<long> m_nRefs{0};
};

#endif
