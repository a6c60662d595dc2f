#ifndef ZEL_NLP_H
#define ZEL_NLP_H

// CNlp: the binding of one language module for one voice. Load binds the
// module library named by the voice's language key, opens one module
// instance and one reusable sentence token; InsertText hands over one text
// chunk, and each Process call turns the module's next phonetized sentence
// into a CSentence the engine owns.
//
// Chunk protocol as the synthesis step sees it:
//   InsertText(chunk), then Process until it returns 3.
//   0: *sentence holds a sentence (never one without phonemes), the chunk
//      goes on.
//   3: the chunk is finished: its state is CText::STATE_FINISHED and the
//      binding no longer refers to it. With a sentence, that sentence is
//      the chunk's last and has taken over the chunk's completion. Without
//      one, the chunk's completion has already been completed (result 0)
//      and taken off the chunk, so it can neither be lost nor wait for a
//      sentence that will never come; go on with the next chunk.
//   -7: failure (exception, or a chunk that is not 8-bit); the chunk is
//      finished all the same, as for 3 without a sentence.
// A module failure never wedges the instance: a failed extraction ends the
// chunk; a failed phonetization drops that one sentence and the next one
// is tried, until kMaxFailures failures in a row end the chunk.
//
// Threads: Load where the voice is loaded; InsertText, Process and Reset on
// the engine thread (or the pulling thread). Options come from that thread
// and from the application's settings calls: m_optionsLock guards the
// option block and the module's option calls.

#include <memory>
#include <mutex>

#include "voice/nlp_abstract.h"
#include "config/zelkeyxml.h"
#include "logging/zellog.h"
#include "strings/zelstring.h"

class CNlp : public CNlpAbstract {
public:
    // Consecutive phonetization failures after which a chunk is given up.
    static constexpr int kMaxFailures = 8;
    // Consecutive rounds without any sentence (the module answered, but
    // with nothing) after which a chunk is given up: a module that never
    // ends its text must not hold the engine forever.
    static constexpr int kMaxEmptyRounds = 1024;

    CNlp();
    ~CNlp() override;

    using CNlpAbstract::Load;

    void Unload() override;
    bool Load(CSpeechFontInfo* info) override;
    bool IsValid() override { return m_hNlp != nullptr; }
    int GetLastError() override { return m_nLastError; }
    int InsertText(CText* text) override;
    int Process(CSentence** sentence) override;
    void Reset() override;
    int SetOption(structTTSNlpOptionEx& options) override;
    int GetOption(structTTSNlpOptionEx& options) override;
    void SetPitch(unsigned long pitch) override;
    void SetPitchMin(unsigned long pitch) override;
    void SetPitchMax(unsigned long pitch) override;
    void SetSpeed(unsigned long speed) override;
    unsigned long GetPitch() override { return StoredOption(&structTTSNlpOptionEx::dwPitch); }
    unsigned long GetPitchMin() override { return StoredOption(&structTTSNlpOptionEx::dwPitchMin); }
    unsigned long GetPitchMax() override { return StoredOption(&structTTSNlpOptionEx::dwPitchMax); }
    unsigned long GetSpeed() override;
    const char* GetPathName() override { return m_strPathName; }
    const char* GetLanguage() override { return m_strLanguage; }
    unsigned long GetVersion() override { return 0; }

    void SetLog(const CLogQVTDyn& master);
    void SetWpmSpeed(unsigned long) {}
    unsigned long GetWpmSpeed() { return 0; }

    // For the dictionary binding, which calls the same module instance.
    TTSNLP_HANDLE GetHandle() const { return m_hNlp; }
    CSpeechFontInfo* GetInfo() const { return m_lpInfo; }
    // The chunk being worked on, null when none.
    CText* GetText() const { return m_lpText; }

private:
    // Looks up every entry point; false when a required one is missing.
    bool BindFunctions();
    // Opens, initialises and makes the token; false with m_nLastError set.
    bool OpenModule();
    // One extraction/phonetization round of Process; see nlp_process.cpp.
    int ProcessChunk(CSentence** sentence);
    // The module's sentence p copied and fitted to the current chunk; null
    // when it holds no phoneme.
    CSentence* MakeSentence(const tagTTSSentence* p);
    // Stores one word of the option block and passes the whole block on.
    void StoreOption(uint32_t structTTSNlpOptionEx::*word, unsigned long value);
    // One word of the option block as last passed on.
    unsigned long StoredOption(uint32_t structTTSNlpOptionEx::*word);
    // Passes m_options on; m_optionsLock held.
    void PassOptions();
    // Ends the current chunk: text handle released, chunk finished and
    // forgotten. A completion the chunk still holds is completed.
    void FinishChunk();
    // Gives a sentence of the current chunk its place in the application's
    // text (a 16-bit text's offsets are not those of the module's form).
    void PlaceInText(CSentence& s) const;

    CZelString m_strLanguage;
    CZelString m_strPathName;
    CZelKeyXml m_key;
    TTSNLP_HANDLE m_hNlp;
    structTTSNlpOptionEx m_options;
    std::mutex m_optionsLock;
    CSpeechFontInfo* m_lpInfo;
    bool m_bTextPending;
    CText* m_lpText;
    TTSNLP_HTEXT m_hText;
    TTSNLP_HTOKEN m_hToken;
    int m_nLastError;
    std::unique_ptr<CLogQVTDyn> m_lpLog;

    PFN_TTSNLP_open m_lpfnOpen;
    PFN_TTSNLP_init m_lpfnInit;
    PFN_TTSNLP_initEx m_lpfnInitEx;
    PFN_TTSNLP_close m_lpfnClose;
    PFN_TTSNLP_setOptionEx m_lpfnSetOptionEx;
    PFN_TTSNLP_getOptionEx m_lpfnGetOptionEx;
    PFN_TTSNLP_getModuleVersion m_lpfnGetModuleVersion;
    PFN_TTSNLP_createText m_lpfnCreateText;
    PFN_TTSNLP_destroyText m_lpfnDestroyText;
    PFN_TTSNLP_createTextToken m_lpfnCreateTextToken;
    PFN_TTSNLP_destroyTextToken m_lpfnDestroyTextToken;
    PFN_TTSNLP_extractNextSentence m_lpfnExtractNextSentence;
    PFN_TTSNLP_phonetizeTextToken m_lpfnPhonetizeTextToken;
    PFN_TTSNLP_destroyLPSentence m_lpfnDestroyLPSentence;

    bool m_bContinuing;
};

#endif
