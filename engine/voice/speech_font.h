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
// Write, and the voice's settings (the option block, the plain values, the
// equalizer and the transform) are private and guarded by m_settingsLock,
// which each settings method takes for itself (speech_font_settings.cpp)
// and Read holds while the transform and the equalizer process samples.

#include <atomic>
#include <vector>

#include "dsp/equalizer.h"
#include <zeltts/ttsnlp.h>
#include <zeltts/ttssyn.h>
#include "config/zelkeyxml.h"
#include "system/zellibdyn.h"
#include "logging/zellog.h"
#include "strings/zelstring.h"
#include "threads/zellock.h"
#include <zeltts/zeltts.h>

class CNlpAbstract;
class CNlpDict;
class CSentence;
class CSpeechFontInfo;
class CTextTag;
class CVocalTract;
struct ZelSettingRange;

// Locks: m_settingsLock alone, a leaf of the engine's order (engine.h).
// Under it only the configuration store's lock (an equalizer preset, the
// defaults at Load) and the language binding's option lock are taken.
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
    bool LoadDefaultSettings() ZEL_EXCLUDES(m_settingsLock);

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
    void SetLog(const CLogQVTDyn& master);

    // --- Settings (speech_font_settings.cpp) --------------------------------
    // Each method takes m_settingsLock for itself. Those of the option block
    // hold it while they pass the block to the language module or read it
    // back, so that no thread's change is undone by another's read-back.

    // The option block for the language module, as the voice keeps it.
    structTTSNlpOptionEx GetOptions() const ZEL_EXCLUDES(m_settingsLock);
    // Passes the option block to the language binding: its code, -7
    // without one.
    int SetOption() ZEL_EXCLUDES(m_settingsLock);
    // Sets one word of the option block and passes the block on: SetOption's
    // code.
    int SetOption(uint32_t structTTSNlpOptionEx::*word, uint32_t value) ZEL_EXCLUDES(m_settingsLock);
    // The pitch, with the pitch limits and the reserved words cleared:
    // passed to the language module, and the block then read back from it.
    void SetPitch(uint32_t pitch) ZEL_EXCLUDES(m_settingsLock);
    // The option block as the language module reports it now (the voice's
    // block where the module leaves a word as it is).
    structTTSNlpOptionEx GetModuleOptions() ZEL_EXCLUDES(m_settingsLock);
    // The same, kept as the voice's block.
    structTTSNlpOptionEx TakeModuleOptions() ZEL_EXCLUDES(m_settingsLock);
    // A speed in percent for the texts to come, kept in the option block: a
    // unit-selection voice gives it to the plug-in at the next Write (false
    // when the plug-in takes no speed), any other voice to the language
    // module.
    bool UseSpeed(uint32_t speed) ZEL_EXCLUDES(m_settingsLock);

    uint32_t GetSamplingRate() const ZEL_EXCLUDES(m_settingsLock);
    // Silences around a text, ms; 0xFFFFFFFF: none given.
    uint32_t GetLeadingSilence() const ZEL_EXCLUDES(m_settingsLock);
    void SetLeadingSilence(uint32_t ms) ZEL_EXCLUDES(m_settingsLock);
    uint32_t GetTrailingSilence() const ZEL_EXCLUDES(m_settingsLock);
    void SetTrailingSilence(uint32_t ms) ZEL_EXCLUDES(m_settingsLock);
    // The volume in percent; setting it marks it as the application's.
    uint32_t GetVolume() const ZEL_EXCLUDES(m_settingsLock);
    void SetVolume(uint32_t percent) ZEL_EXCLUDES(m_settingsLock);
    bool IsVolumeSet() const ZEL_EXCLUDES(m_settingsLock);
    uint32_t GetVolumeRatio() const ZEL_EXCLUDES(m_settingsLock);
    void SetVolumeRatio(uint32_t percent) ZEL_EXCLUDES(m_settingsLock);
    // ZELTTS_READ_TEXT, _WORD or _LETTER.
    uint32_t GetReadingMode() const ZEL_EXCLUDES(m_settingsLock);
    void SetReadingMode(uint32_t mode) ZEL_EXCLUDES(m_settingsLock);

    // The equalizer (CEqualizer).
    bool GetUseFilter() const ZEL_EXCLUDES(m_settingsLock);
    void SetUseFilter(bool on) ZEL_EXCLUDES(m_settingsLock);
    long GetFilterValue(long band) const ZEL_EXCLUDES(m_settingsLock);
    void SetFilterValue(long band, long gain) ZEL_EXCLUDES(m_settingsLock);
    void GetFilterPreset(CZelString& preset) ZEL_EXCLUDES(m_settingsLock);
    // Applies a setting string ("1;..." to switch the equalizer on, "0;..."
    // off): true when the equalizer took it.
    bool ApplyFilter(const CZelString& setting, bool on) ZEL_EXCLUDES(m_settingsLock);

    // The vocal-tract transform's ratio; 100 before Load made it.
    short GetVocalTractRatio() const ZEL_EXCLUDES(m_settingsLock);
    // The transform clamps the ratio to what it can do.
    void SetVocalTractRatio(short ratio) ZEL_EXCLUDES(m_settingsLock);

    int GetLastError() const { return m_nLastError; }
    CSpeechFontInfo* GetInfo() const { return m_lpInfo; }
    CNlpAbstract* GetNlp() const { return m_lpNlp; }
    CNlpDict* GetDict() const { return m_lpDict; }
    // To look at while no other thread uses the voice.
    const CVocalTract* GetVocalTract() const { return m_lpVocalTract; }
    TTSSYN_HANDLE GetHandle() const { return m_hSynth; }
    const CZelString& GetSynthPath() const { return m_strSynthPath; }
    const CZelKeyXml& GetKey() const { return m_key; }
    CLogQVTDyn* GetLog() const { return m_lpLog; }
    bool IsProducing() const { return m_bProducing; }
    bool IsSpeedPending() const { return m_bSpeedPending.load(std::memory_order_acquire); }
    unsigned long GetPendingSpeed() const { return m_dwPendingSpeed.load(std::memory_order_acquire); }
    // A unit-selection voice (dwSynth 1 in its record).
    bool IsUnitSelection() const { return m_info.dwSynth == ZELTTS_SYNTH_UNIT_SELECTION; }
    // The copy of the catalogue record made by Load.
    const ZELTTSINFO& GetVoiceInfo() const { return m_info; }

private:
    // Looks the entry points up; false when a required one is missing.
    bool BindFunctions();
    // Passes m_options to the language binding: its code, -7 without one.
    int PassOptions() ZEL_REQUIRES(m_settingsLock);
    // m_options as the language module reports it now.
    structTTSNlpOptionEx ReadModuleOptions() ZEL_REQUIRES(m_settingsLock);
    // Steps of LoadDefaultSettings.
    void ReadOptions() ZEL_REQUIRES(m_settingsLock);
    // Sets value to the configured setting name when it is a whole number
    // within range (or that accepts), and answers whether it did; a value
    // given outside it is logged and value left as it is.
    bool ReadSetting(const char* name, const ZelSettingRange& range, uint32_t& value);
    template <typename Accepts>
    bool ReadSetting(const char* name, uint32_t& value, Accepts accepts);
    void ReadSamplingRate() ZEL_REQUIRES(m_settingsLock);
    // Lets go of the sentence of the last Write.
    void ReleaseSentence();
    // The transform (within capacity) and the equalizer on n samples; the
    // samples now in buffer.
    unsigned long Transform(short* buffer, unsigned long n, unsigned long capacity) ZEL_EXCLUDES(m_settingsLock);
    // Applies one tag.
    void ApplyTag(const CTextTag& tag) ZEL_EXCLUDES(m_settingsLock);

    // The voice's settings.
    mutable CZelLock m_settingsLock;
    CEqualizer m_equalizer ZEL_GUARDED_BY(m_settingsLock);
    CVocalTract* m_lpVocalTract ZEL_PT_GUARDED_BY(m_settingsLock);  // owned; null before Load
    uint32_t m_dwTrailingSilence ZEL_GUARDED_BY(m_settingsLock);    // ms; 0xFFFFFFFF none given
    uint32_t m_dwLeadingSilence ZEL_GUARDED_BY(m_settingsLock);     // ms
    uint32_t m_dwVolume ZEL_GUARDED_BY(m_settingsLock);             // percent
    uint32_t m_dwVolumeRatio ZEL_GUARDED_BY(m_settingsLock);        // percent
    bool m_bVolumeSet ZEL_GUARDED_BY(m_settingsLock);               // the application set the volume
    uint32_t m_dwSamplingRate ZEL_GUARDED_BY(m_settingsLock);       // Hz
    structTTSNlpOptionEx m_options ZEL_GUARDED_BY(m_settingsLock);  // for the language module
    uint32_t m_dwReadingMode ZEL_GUARDED_BY(m_settingsLock);        // ZELTTS_READ_TEXT, _WORD or _LETTER

    ZELTTSINFO m_info;                  // copy of the catalogue record; set by Load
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
