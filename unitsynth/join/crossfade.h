#ifndef UNITSYNTH_CROSSFADE_H
#define UNITSYNTH_CROSSFADE_H

// Linear cross-fade of n samples from tail into samples, written into
// samples:
//   samples[i] = (tail[i] × (n - i) + i × samples[i]) / n
// exactly, truncated toward zero. The result is a weighted mean of two
// 16-bit samples, so it lies between them and always fits 16 bits.
void crossfade_linear16(const short* tail, short* samples, int n);

#endif
