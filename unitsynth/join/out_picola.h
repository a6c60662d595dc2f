#ifndef UNITSYNTH_OUT_PICOLA_H
#define UNITSYNTH_OUT_PICOLA_H

#include "sources/audio_in_handler.h"
#include "join/audio_out_handler.h"

class CPicola;

const unsigned OUT_PICOLA_SIZE = 96000;

// The output of the time-scaling stage, read like an audio source: when it
// runs empty it runs the stage for more.
class COutPicola : public AudioOutHandler, public AudioInHandler {
public:
    COutPicola();
    ~COutPicola() override {}
    COutPicola(const COutPicola&) = delete;
    COutPicola& operator=(const COutPicola&) = delete;

    const char* get_base_name() override { return ""; }
    // Appends what fits in the buffer; the rest is dropped.
    void write_samples_linear16(short* samples, unsigned count) override;
    // Up to count samples (start is not used), running the stage as needed.
    unsigned get_samples_linear16(short* buffer, unsigned start, unsigned count) override;
    // Up to count of the samples already held, without running the stage.
    unsigned read_held(short* buffer, unsigned count);

    void SetPicola(CPicola* picola) { m_lpPicola = picola; }
    // Drops the samples held.
    void Clear() { m_nReadPos = m_nFill = 0; }
    unsigned GetHeld() const { return static_cast<unsigned>(m_nFill - m_nReadPos); }

private:
    short m_Buffer[OUT_PICOLA_SIZE];
    int m_nReadPos;
    int m_nFill;
    CPicola* m_lpPicola;
};

#endif
