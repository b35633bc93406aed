#ifndef METRONOMESOUNDS_H
#define METRONOMESOUNDS_H

// The metronome's sound material: 16-bit signed samples, 2 channels
// interleaved, 44100 Hz, rendered at build time and compiled into the program.
// Sizes are in bytes (two per sample).

constexpr unsigned voice_data_count = 6;

extern const unsigned short tick_data[];   // accented click
extern const unsigned short tock_data[];   // plain click
extern const int tick_data_size;
extern const int tock_data_size;

// The spoken words one to six.
extern const unsigned short voice_one_data[];
extern const unsigned short voice_two_data[];
extern const unsigned short voice_three_data[];
extern const unsigned short voice_four_data[];
extern const unsigned short voice_five_data[];
extern const unsigned short voice_six_data[];
extern const unsigned short* const voice_data[voice_data_count];
extern const int voice_data_sizes[voice_data_count];

#endif // METRONOMESOUNDS_H
