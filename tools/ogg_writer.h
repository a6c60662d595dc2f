#ifndef ZELTOOLS_OGG_WRITER_H
#define ZELTOOLS_OGG_WRITER_H

// Encodes 16-bit samples as an Ogg Vorbis stream (libvorbisenc). The
// stream serial number is fixed, so the same samples give the same bytes.

#include <cstddef>
#include <string>
#include <vector>

// samples holds frames of channels interleaved samples. Returns false and
// sets error on failure.
bool encode_ogg_vorbis(const short* samples, size_t frames, int channels, int rate, float quality,
                       std::vector<unsigned char>& out, std::string& error);

#endif
