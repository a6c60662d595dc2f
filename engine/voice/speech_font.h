#ifndef ZEL_SPEECH_FONT_H
#define ZEL_SPEECH_FONT_H

// CSpeechFont: one loaded voice of an engine instance. It binds the
// synthesizer plug-in that the voice's "SynthEngine" names (TTSSYN_*,
// ttssyn.h) and owns one plug-in handle, the voice's language binding
// (CNlp), its dictionary binding (CNlpDict), a vocal-tract transform and an
// equalizer, and keeps the voice's default settings.
//
// Calling order: SetLog, Load; then per sentence Write, and Read until it
// returns 3; Reset at any time; settings in between; destructor.
//
// Read delivers the plug-in's samples through the vocal-tract transform and
// the equalizer, never more than the caller's count. When the plug-in ends
// a sentence the samples the transform still holds follow in further
// calls; only then does Read report 3.
//
// Sentences: Write takes a reference on the sentence and keeps it until
// Read has reported its end, Reset, the next Write or the destructor, since
// the plug-in keeps pointers into the sentence's phonemes (listsentence.h).
// Write therefore runs on the sentence queue's deleting thread.
//
// Threads: Load runs where the voice is loaded (under the library mutex in
// ZelTTS_Open, else on the engine thread or the pulling thread); Write,
// Read and Reset on one synthesizing thread. Settings may come from the
// application's thread meanwhile: a speed waits in atomics for the next
// Write, and m_settingsLock is held by this class while the transform,
// the equalizer or m_options change or process samples; settings code
// holds it (LockSettings) for the same members.

#include <atomic>
#include <mutex>
#include <vector>

#include "dsp/equalizer.h"
#include <zeltts/ttsnlp.h>
#include <zeltts/ttssyn.h>
#include "config/zelkeyxml.h"
#include "system/zellibdyn.h"
#include "logging/zellog.h"
#include "strings/zelstring.h"
#include <zeltts/zeltts.h>

class CNlpAbstract;
class CNlpDict;
class CSentence;
class CSpeechFontInfo;
class CTextTag;
class CVocalTract;
struct ZelSettingRange;

class CSpeechFont : public CZelLibDyn {
public:
    // Block size of the vocal-tract transform, in samples.
    static constexpr unsigned short kTransformBlock = 4096;
    // The plug-in's speed, in percent, until a speed is given.
    static constexpr uint32_t kNormalSpeed = 100;

    CSpeechFont();
    ~CSpeechFont() override;

    using CZelLibDyn::Load;

    // Only unloads the plug-in library.
    void Unload() override;

    // Loads the voice of the catalogue record; flags are the instance's
    // open flags (ZELTTS_OPEN_DEFDICT loads the default dictionaries).
    // False with GetLastError() set (see the table in speech_font.cpp);
    // what was made stays until the object is deleted.
    bool Load(CSpeechFontInfo* info, unsigned long flags);
    // Creates the language and dictionary bindings: 0, the language
    // binding's code, or -23 when the dictionary functions are unusable.
    int InitNlp(unsigned long flags);
    // Reads the voice's default values; false when the language module
    // refuses the options.
    bool LoadDefaultSettings();

    // Starts a sentence (a pending speed first): the plug-in's code.
    int Write(CSentence* sentence);
    // The samples of earlier sentences that the reads of the sentence
    // written last hand out before its own (the plug-in's time-scaling
    // stage works ahead); 0 when the plug-in does not say.
    unsigned long GetCarried() const { return m_dwCarried; }
    // Up to count samples into buffer and the phoneme that starts with
    // them (or null): 0, 3 when the sentence has ended (no samples), or
    // the plug-in's negative code.
    int Read(short* buffer, unsigned long count, unsigned long& got, tagTTSPhoneme** event);
    // Drops the current sentence: the plug-in's code.
    int Reset();
    // Applies the phoneme's voice tags "vct=" and "equ=".
    void ParsePhoneme(tagTTSPhoneme* phoneme);
    // Records a speed in percent for the next Write; false when the plug-in
    // has no TTSSYN_setSpeedRatio.
    bool SetSpeed(unsigned long speed);
    // A new text starts on the instance: when the rate of a phoneme written
    // since the last call changed the plug-in's speed, the next Write
    // gives it the voice's own speed again (the speed last recorded, else
    // normal speed), so a rate from a text ends with that text.
    void BeginText();
    // Passes m_options to the language binding: its code, -7 without one.
    int SetOption();
    void SetLog(const CLogQVTDyn& master);

    int GetLastError() const { return m_nLastError; }
    CSpeechFontInfo* GetInfo() const { return m_lpInfo; }
    CNlpAbstract* GetNlp() const { return m_lpNlp; }
    CNlpDict* GetDict() const { return m_lpDict; }
    CVocalTract* GetVocalTract() const { return m_lpVocalTract; }
    TTSSYN_HANDLE GetHandle() const { return m_hSynth; }
    const CZelString& GetSynthPath() const { return m_strSynthPath; }
    const CZelKeyXml& GetKey() const { return m_key; }
    CLogQVTDyn* GetLog() const { return m_lpLog; }
    bool IsProducing() const { return m_bProducing; }
    bool IsSpeedPending() const { return m_bSpeedPending.load(std::memory_order_acquire); }
    unsigned long GetPendingSpeed() const { return m_dwPendingSpeed.load(std::memory_order_acquire); }
    // A unit-selection voice (dwSynth 1 in its record).
    bool IsUnitSelection() const { return m_info.dwSynth == ZELTTS_SYNTH_UNIT_SELECTION; }
    std::unique_lock<std::mutex> LockSettings() { return std::unique_lock<std::mutex>(m_settingsLock); }

    // The voice's settings; the engine's settings change them (see the
    // lock above).
    CEqualizer m_equalizer;
    ZELTTSINFO m_info;                 // copy of the catalogue record
    uint32_t m_dwTrailingSilence;      // ms; 0xFFFFFFFF none given
    uint32_t m_dwLeadingSilence;       // ms
    uint32_t m_dwVolume;               // percent
    uint32_t m_dwVolumeRatio;          // percent
    bool m_bVolumeSet;                 // the application set the volume
    uint32_t m_dwSamplingRate;         // Hz
    structTTSNlpOptionEx m_options;    // for the language module
    uint32_t m_dwReadingMode;          // ZELTTS_READ_TEXT, _WORD or _LETTER

private:
    // Looks the entry points up; false when a required one is missing.
    bool BindFunctions();
    // Steps of LoadDefaultSettings.
    void ReadOptions();
    // Sets value to the configured setting name when it is a whole number
    // within range (or that accepts), and answers whether it did; a value
    // given outside it is logged and value left as it is.
    bool ReadSetting(const char* name, const ZelSettingRange& range, uint32_t& value);
    template <typename Accepts>
    bool ReadSetting(const char* name, uint32_t& value, Accepts accepts);
    void ReadSamplingRate();
    // Lets go of the sentence of the last Write.
    void ReleaseSentence();
    // The transform (within capacity) and the equalizer on n samples; the
    // samples now in buffer.
    unsigned long Transform(short* buffer, unsigned long n, unsigned long capacity);
    // Applies one tag.
    void ApplyTag(const CTextTag& tag);

    CVocalTract* m_lpVocalTract;        // owned; null before Load
    std::atomic<bool> m_bSpeedPending;
    std::atomic<uint32_t> m_dwPendingSpeed;
    CNlpAbstract* m_lpNlp;              // owned (a CNlp); null before InitNlp
    CNlpDict* m_lpDict;                 // owned; null before InitNlp
    TTSSYN_HANDLE m_hSynth;
    CZelString m_strSynthPath;
    CZelKeyXml m_key;                   // for an alias, the key of its voice
    CLogQVTDyn* m_lpLog;                // owned, tagged "CSpeechFont"
    int m_nLastError;
    CSpeechFontInfo* m_lpInfo;          // the catalogue's
    bool m_bProducing;
    bool m_bSentenceDone;
    bool m_bRateChanged;                // a phoneme rate reached the plug-in since BeginText
    CSentence* m_lpSentence;            // referenced from Write on
    unsigned long m_dwCarried = 0;      // asked at each Write
    std::mutex m_settingsLock;

    PFN_TTSSYN_create m_lpfnCreate;
    PFN_TTSSYN_createEx m_lpfnCreateEx;
    PFN_TTSSYN_init m_lpfnInit;
    PFN_TTSSYN_getLastError m_lpfnGetLastError;
    PFN_TTSSYN_reset m_lpfnReset;
    PFN_TTSSYN_close m_lpfnClose;
    PFN_TTSSYN_writeSentence m_lpfnWriteSentence;
    PFN_TTSSYN_readBuffer m_lpfnReadBuffer;
    PFN_TTSSYN_setSpeedRatio m_lpfnSetSpeedRatio;
    PFN_TTSSYN_getCarriedSamples m_lpfnGetCarriedSamples;  // optional
    void* m_lpfnSetSetting;             // looked up, never called
    void* m_lpfnGetSetting;
};

#endif
