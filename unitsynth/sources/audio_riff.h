#ifndef UNITSYNTH_AUDIO_RIFF_H
#define UNITSYNTH_AUDIO_RIFF_H

// RIFF/WAVE headers and sample encodings of a voice's audio file.

#include <cstdio>

// The RIFF format tag of the samples.
enum RiffType {
    RIFF_PCM16 = 1, // 16-bit linear, 2 bytes a sample
    RIFF_ALAW = 6,  // G.711 A-law, 1 byte
    RIFF_ULAW = 7   // G.711 mu-law, 1 byte
};

// Parses the header from the start of the file; returns the file position
// of the first sample. Malformed headers are fatal data errors.
long read_riff_header(FILE* file, RiffType& encoding, int& channels, int& rate, long& samples);

// Bytes a sample of the encoding takes; fatal for an unknown encoding.
int get_riff_byte_per_sample(RiffType encoding);

// Expands count samples stored at the start of buffer to 16-bit linear in
// place (the buffer holds room for count shorts).
void convert_buffer_to_linear16(void* buffer, int count, RiffType encoding);

// Expands count stored samples into samples; stored may be samples itself.
void convert_to_linear16(const unsigned char* stored, short* samples, unsigned count, RiffType encoding);

// Writes a header for samples samples at the start of the file: 44 bytes
// for PCM, 58 for A-law and mu-law (with a "fact" chunk). False when the
// sizes do not fit or the write failed.
bool write_riff_header(FILE* file, RiffType encoding, int channels, int rate, long samples);

// Encodes count 16-bit samples in place into the stored form.
void convert_linear16_to_buffer(void* buffer, int count, RiffType encoding);

#endif
