/*
 * Builds standard MIDI files in memory for the audio tests. standardMidiFile turns each note into
 * a note-on and a note-off event, sorts them by tick and writes them as delta times into one track
 * after the tempo and an optional program change, then puts a header chunk before the track.
 * writeFile stores the bytes, and tickToSeconds gives the time at which a tick plays.
 */
#ifndef TESTMIDIFILE_H
#define TESTMIDIFILE_H

// Small standard MIDI files written by the tests themselves: format 0, one
// track, 960 ticks per quarter note.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

#include <algorithm>

namespace TestMidi {

const int kTicksPerQuarter = 960;

struct Note {
    int startTick;
    int lengthTicks;
    int key;
    int channel;
};

// Writes value in 7-bit groups, most significant first, with the top bit set on every byte but the
// last: 200 gives 0x81 0x48, and 0 gives a single zero byte.
inline void appendVariableLength(QByteArray& out, quint32 value)
{
    char bytes[5];
    int n = 0;
    bytes[n++] = char(value & 0x7f);
    while ((value >>= 7) != 0)
        bytes[n++] = char(0x80 | (value & 0x7f));
    while (n > 0)
        out.append(bytes[--n]);
}

// Writes the lowest `bytes` bytes of value, most significant first: 960 in 2 bytes gives 0x03
// 0xC0.
inline void appendBigEndian(QByteArray& out, quint32 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// program < 0 writes no program change.
inline QByteArray standardMidiFile(const QVector<Note>& notes, int endTick,
                                   int microsecondsPerQuarter = 500000, int program = 0)
{
    struct Event {
        int tick;
        QByteArray bytes;
    };
    QVector<Event> events;
    for (const Note& n : notes) {
        const char on[] = {char(0x90 | n.channel), char(n.key), char(100)};
        const char off[] = {char(0x80 | n.channel), char(n.key), char(0)};
        events.append({n.startTick, QByteArray(on, 3)});
        events.append({n.startTick + n.lengthTicks, QByteArray(off, 3)});
    }
    // Stable, so events at the same tick keep the order of `notes`, with each note's on before its
    // off.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });

    QByteArray track;
    appendVariableLength(track, 0);
    track.append("\xff\x51\x03", 3);
    appendBigEndian(track, quint32(microsecondsPerQuarter), 3);
    if (program >= 0) {
        appendVariableLength(track, 0);
        track.append(char(0xc0));
        track.append(char(program));
    }
    int tick = 0;
    for (const Event& e : events) {
        appendVariableLength(track, quint32(e.tick - tick));
        tick = e.tick;
        track.append(e.bytes);
    }
    // Clamped, so an endTick before the last event ends the track right after that event instead
    // of giving a negative delta.
    appendVariableLength(track, quint32(std::max(0, endTick - tick)));
    track.append("\xff\x2f\x00", 3);

    QByteArray file("MThd", 4);
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, 0, 2);
    appendBigEndian(file, 1, 2);
    appendBigEndian(file, kTicksPerQuarter, 2);
    file.append("MTrk", 4);
    appendBigEndian(file, quint32(track.size()), 4);
    file.append(track);
    return file;
}

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

inline double tickToSeconds(int tick, int microsecondsPerQuarter = 500000)
{
    // At the default tempo, 960 ticks (one quarter note) give 0.5 s.
    return double(tick) / kTicksPerQuarter * microsecondsPerQuarter / 1e6;
}

} // namespace TestMidi

#endif // TESTMIDIFILE_H
