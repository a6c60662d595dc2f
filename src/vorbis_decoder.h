#ifndef UNITSYNTH_VORBIS_DECODER_H
#define UNITSYNTH_VORBIS_DECODER_H

// What the two Ogg Vorbis sources share: the library's header without its
// unused static callback tables, and the decoding of a run of samples.

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

// True when every logical stream of an opened decoder is mono.
bool vorbis_streams_are_mono(OggVorbis_File* decoder);

// Seeks the decoder to sample start and decodes up to count 16-bit
// little-endian samples into buffer; returns the number decoded (none
// when the seek fails).
unsigned vorbis_decode_samples(OggVorbis_File* decoder, short* buffer, unsigned start, unsigned count);

#endif
