#ifndef UNITSYNTH_UNITCONCAT_H
#define UNITSYNTH_UNITCONCAT_H

#include <vector>

#include "sources/audio_in_handler.h"
#include <zeltts/ttsrecords.h>
#include "database/unit_phonological.h"

class CLogQVTDyn;

// Work buffer size: the longest unit as recorded, in samples.
const unsigned UNITCONCAT_BUFFER_SIZE = 96000;

// The selected units of one sentence as one stream of samples. Each unit
// runs from the middle of one phoneme to the middle of the next; its first
// overlap samples are cross-faded with the samples that followed the
// previous unit in the recording, and the halves that belong to pauses are
// replaced by silence of the pause's length (stretched by 1 / speed ratio
// so that the time-scaling stage brings them back to their duration).
//
// The targets are the driver's: record 0 is a boundary, record k the unit
// between phonemes k-1 and k. Records 1 to n-1 of an n-phoneme sentence are
// played. Sentence and targets are borrowed until the sentence ends, the
// next SetSentence or Reset.
class CUnitConcatenation : public AudioInHandler {
public:
    CUnitConcatenation(AudioInHandler* source, int overlapMs);
    ~CUnitConcatenation() override;
    CUnitConcatenation(const CUnitConcatenation&) = delete;
    CUnitConcatenation& operator=(const CUnitConcatenation&) = delete;

    // Makes the log a slave of log (tagged "UnitConcat").
    void SetLog(CLogQVTDyn* log);

    // Loads a sentence, or drops the current one when either is null. The
    // tail is kept: the end of the previous sentence fades into this one.
    void SetSentence(tagTTSSentence* sentence, const UnitPhonological* targets);

    // Up to count samples of the sentence (start is not used); 0 at its end
    // or without a sentence. The count samples of buffer are zeroed first.
    unsigned get_samples_linear16(short* buffer, unsigned start, unsigned count) override;

    // Drops the sentence, silences the tail and shrinks the work buffer.
    void Reset();

    void SetSpeedRatio(float ratio) { m_fSpeedRatio = ratio; }
    float GetSpeedRatio() const { return m_fSpeedRatio; }
    int GetOverlap() const { return m_nOverlap; }
    // Phoneme the next sample belongs to.
    int GetPhonemeIndex() const { return m_nPhoneme; }
    bool HasSentence() const { return m_target_units != nullptr; }
    unsigned GetBufferCapacity() const { return m_dwCapacity; }

private:
    // The samples of get_samples_linear16, without the silence behind them.
    unsigned ReadUnits(short* buffer, unsigned count);
    // Prepares the next unit in the work buffer; false when there is none.
    bool LoadNextUnit();
    // Fades the tail out and the unit's first samples in, over the overlap.
    void CrossFade(short* samples) const;
    void DropSentence();
    bool IsPause(unsigned phoneme) const;

    CLogQVTDyn* m_lpLog;
    int m_nOverlap;
    std::vector<short> m_Tail;
    int m_nPhoneme;
    std::vector<short> m_Buffer;
    unsigned m_dwCapacity;
    int m_nMiddle;
    int m_nReadPos;
    int m_nUnitSize;
    tagTTSSentence* m_lpSentence;
    const UnitPhonological* m_target_units;
    const UnitPhonological* m_lpCurUnit;
    AudioInHandler* m_lpSource;
    float m_fSpeedRatio;
};

#endif
