#ifndef UNITSYNTH_VARNEK_H
#define UNITSYNTH_VARNEK_H

#include <cstdint>
#include <vector>

#include <zeltts/ttsrecords.h>
#include "database/unit_phonological.h"
#include "config/zelkeyxml.h"

class AudioInHandler;
class CLogQVTDyn;
class COutPicola;
class CPicola;
class CQXData;
class CUnitConcatenation;
class SelectorDatabase;
class SelectorEngine;

// The synthesizer behind one plug-in handle, bound to one voice: its share
// of the voice database, its unit selector, audio source, concatenator and
// time-scaling stage. Per sentence it builds one target per phoneme,
// selects units, rewrites the phoneme durations to match them and the
// speed, then hands out samples phoneme by phoneme with each phoneme as an
// event when its samples start.
//
// Codes, those of the plug-in interface (ttssyn.h): TTSSYN_OK,
// TTSSYN_END_OF_DATA (sentence finished), TTSSYN_E_EXCEPTION (a fatal
// error was caught, or the handle is not initialised), TTSSYN_E_VOICE
// (voice key or database not usable), TTSSYN_E_INVALIDARG,
// TTSSYN_E_NOAUDIO (no audio source). Used by one thread at a time.
class CVarnek {
public:
    // A slave of hostLog, or a log of its own without one.
    explicit CVarnek(CLogQVTDyn* hostLog);
    ~CVarnek();
    CVarnek(const CVarnek&) = delete;
    CVarnek& operator=(const CVarnek&) = delete;

    // Binds the voice whose configuration key is keyName. Once it
    // succeeded, or once a database was taken, a further Init is refused.
    int Init(const char* keyName);
    // Selects the units of a sentence and rewrites its durations and rates
    // in place. The sentence stays the caller's and must stay unchanged
    // until a read returned 3 or Reset.
    int WriteSentence(tagTTSSentence* sentence);
    // The first read of a sentence gives no samples and phoneme 0 as the
    // event; each later phoneme is the event of the read in which its
    // samples start. One read never crosses a phoneme.
    int ReadBuffer(short* buffer, unsigned long* count, tagTTSPhoneme** event);
    // f0 in Hz of phoneme i of the current sentence at position percent.
    int DetectPitch(unsigned long phonemeIndex, long position);
    int Reset();
    int Close();

    // speed in percent of normal (100 normal, larger faster).
    int SetSpeed(int speed);
    int GetSamplingRate(int* rate);
    // Samples of earlier sentences the time-scaling stage still holds: the
    // reads of the sentence written last hand them out before its own.
    unsigned long GetCarried() const;
    int GetLastError() const { return m_nLastError; }
    bool IsInitialised() const { return m_bInitialised; }
    float GetSpeedRatio() const { return m_fSpeedRatio; }
    size_t GetTargetCapacity() const { return m_TargetUnit.size(); }

private:
    void BuildTargets();
    void RewriteDurations();
    void StartPhoneme(uint32_t index, tagTTSPhoneme** event);
    void ApplyRate(int32_t rate);
    // Up to count samples of the sentence: straight from the concatenator
    // at a ratio of exactly 1.0, else through the time-scaling stage.
    unsigned Pull(short* buffer, unsigned count);
    void TraceTargets();

    int32_t m_nLastError;
    CLogQVTDyn* m_lpLog;
    CQXData* m_lpBase;
    CZelKeyXml m_Key;
    uint32_t m_dwUnitRate;
    SelectorDatabase* m_lpDatabase;
    SelectorEngine* m_Selector;
    AudioInHandler* m_lpAudio;
    std::vector<UnitPhonological> m_TargetUnit;
    uint32_t m_dwPhonemeCount;
    CUnitConcatenation* m_Concatenator;
    tagTTSSentence* m_lpCurSentence;
    float m_fSpeedRatio;
    CPicola* m_lpPicola;
    COutPicola* m_lpOut;
    int32_t m_nCurPhoneme;
    uint32_t m_nCurSize;
    uint32_t m_dwDelivered;
    bool m_bInitialised;
    bool m_bStaged; // the last samples came through the time-scaling stage
};

#endif
