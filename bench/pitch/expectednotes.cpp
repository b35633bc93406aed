/*
 * Parses a CSV of expected onsets and MIDI notes into detector note records, skipping a
 * non-numeric first line and any rests, and stops at the first malformed line with a message.
 */
#include "expectednotes.h"

#include <QFile>
#include <QStringList>

#include <cmath>

bool ExpectedNotes::read(const QString& path, QList<PitchDetector::NoteInfo>& notes, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    // The trimmed() below also strips a trailing carriage return, so files with CRLF line endings
    // read the same.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QList<PitchDetector::NoteInfo> read;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char(','));
        bool onsetOk = false;
        bool midiOk = false;
        const double onset = fields.value(0).trimmed().toDouble(&onsetOk);
        const int midi = fields.value(1).trimmed().toInt(&midiOk);
        // Only line index 0 may be a header: if the first line is blank, a header on the next line
        // fails as malformed.
        if (i == 0 && !onsetOk)
            continue; // the header
        if (!onsetOk || !midiOk || !std::isfinite(onset) || onset < 0 || midi < -1 || midi > 127) {
            error = QStringLiteral("%1:%2: expected onset_seconds,midi_note (seconds of 0 or more, a MIDI note "
                                   "0 to 127 or -1 for a rest), found \"%3\"")
                        .arg(path)
                        .arg(i + 1)
                        .arg(line);
            return false;
        }
        if (midi == -1)
            continue;
        PitchDetector::NoteInfo note;
        note.frequency = -1.0;
        // MIDI 60 gives pitch class 0 and octave 4, and 61 gives 1 and 4.
        note.note = static_cast<Pitch::Note>(midi % 12);
        note.octave = midi / 12 - 1;
        note.offset = onset;
        note.duration = 0.0;
        read.append(note);
    }
    // The list is assigned only after every line has passed, so on error notes keeps its previous
    // contents.
    notes = read;
    return true;
}
