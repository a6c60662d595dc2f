#ifndef UNITSYNTH_AUDIO_G711_H
#define UNITSYNTH_AUDIO_G711_H

// ITU-T G.711 A-law and mu-law, one sample at a time.

short alaw2short(unsigned char code);
short ulaw2short(unsigned char code);
unsigned char short2alaw(short sample);
unsigned char short2ulaw(short sample);

#endif
