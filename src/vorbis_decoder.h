#ifndef UNITSYNTH_VORBIS_DECODER_H
#define UNITSYNTH_VORBIS_DECODER_H

// What the two Ogg Vorbis sources share: the library's header without its
// unused static callback tables, the opening and checking of a stream,
// and the decoding of a run of samples.

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <cstdint>

#include <vorbis/vorbisfile.h>

// Opens the decoder over source and checks the stream: every logical
// stream mono and at one rate, which the source declares as its own. On
// success sets rate and length (the samples the stream decodes to). A
// stream refused after it opened is cleared, which runs the close
// callback; one that did not open is left to the caller.
bool vorbis_open(OggVorbis_File* decoder, void* source, const ov_callbacks& callbacks, int& rate, uint64_t& length);

// Seeks the decoder to sample start and decodes up to count 16-bit
// little-endian samples into buffer; returns the number decoded (none
// when the seek fails).
unsigned vorbis_decode_samples(OggVorbis_File* decoder, short* buffer, unsigned start, unsigned count);

#endif
