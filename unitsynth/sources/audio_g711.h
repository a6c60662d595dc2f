#ifndef UNITSYNTH_AUDIO_G711_H
#define UNITSYNTH_AUDIO_G711_H

// ITU-T G.711 A-law and mu-law, one sample at a time.
//
// The library's codec has encoders of its own (CoderALaw, CoderMULaw in
// audio/codec/coder_g711.cpp) that give other codes for some samples: 889
// negative A-law samples a few past a step's edge, and the 1157 loudest
// negative mu-law ones, which get 0x00 there and 0x02 here. They stay
// apart on purpose: these encoders follow the reference arithmetic of the
// standard, in which the voice files the plug-in reads were written, and
// the library's keep the codes its applications have always received.
// The plug-in links nothing of the library, so neither can call the other.

short alaw2short(unsigned char code);
short ulaw2short(unsigned char code);
unsigned char short2alaw(short sample);
unsigned char short2ulaw(short sample);

#endif
