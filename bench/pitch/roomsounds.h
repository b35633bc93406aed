#ifndef ROOMSOUNDS_H
#define ROOMSOUNDS_H

// Recordings computed here (mono, 16 bits, 44100 Hz) with a fixed seed, for
// the detection report and the tests: claps over a room's steady pink noise,
// and a baritone singing a repeated note with a breath before each repeat.

#include <QVector>

#include <cstdint>

namespace RoomSounds {

// Claps over pink noise of the given RMS (Kellet's filter over white noise):
// noise bursts band-passed around 1 to 1.8 kHz, rising in 1 ms and dying away
// linearly over 10 to 40 ms, peaks about -8 dBFS varying by up to 6 dB, count
// of them every spacing seconds from lead on (none when 0), and 0.5 s of the
// noise after the last; their times in claps.
QVector<short> clapsInPinkNoise(double noiseRms, int count, double spacing, double lead, std::uint32_t seed,
                                QVector<double>& claps);

// Claps as a room hears them over its steady pink noise of the given RMS:
// white noise band-passed to 0.8-4 kHz (fourth-order Butterworth edges),
// rising in 1 ms and dying away exponentially with a time constant of 10 to
// 40 ms, peaks -8 to -14 dBFS (even spread in dB), count of them every
// spacing seconds from lead on, and 0.5 s of the noise after the last; their
// times in claps and their peaks (dBFS) in peaksDb.
QVector<short> bandClapsInPinkNoise(double noiseRms, int count, double spacing, double lead, std::uint32_t seed,
                                    QVector<double>& claps, QVector<double>& peaksDb);

// A baritone singing "ah" on G3 (MIDI 55) count times, every spacing seconds
// from lead on, each for 0.45 s, swelling in over 60 ms (a tenth of its height
// 12 ms in, where it is heard: the times in heard) and dying away over 50 ms,
// with vibrato; a breath (noise about -36 dBFS) fills most of each rest, and
// faint steady noise the whole. Peak -6 dBFS.
QVector<short> breathedRepeats(int count, double spacing, double lead, std::uint32_t seed, QVector<double>& heard);

} // namespace RoomSounds

#endif // ROOMSOUNDS_H
