#ifndef SELFPLAYSTUDENT_H
#define SELFPLAYSTUDENT_H

// What a perfect student (or one who makes a single planned mistake) does
// for one imitation question, worked out from the question's answer score
// alone: when to tap and which tones to sing, and the rows the grading must
// then show. The rows follow from the mistake by hand: a tap left out is one
// missed note, a note a semitone high is one "high" note, the others perfect.

#include "evaluator.h"
#include "pitch.h"
#include "score.h"

#include <QList>

#include <cmath>

namespace SelfPlay {

struct AnswerNote
{
    int entry = 0;          // index among the answer's entries (rests included)
    double start = 0.0;     // seconds from the student's zero point
    double length = 0.0;
    int midi = 0;
    double frequency = 0.0;
};

// The answer's sounding notes; rests and tied continuations are not played.
inline QList<AnswerNote> answerNotes(const Score& answer)
{
    QList<AnswerNote> notes;
    const QList<Score::NoteInfo>& infos = answer.noteInfoList();
    for (int i = 0; i < infos.size(); ++i) {
        const Score::NoteInfo& info = infos.at(i);
        if (info.note == Pitch::NONE)
            continue;
        AnswerNote note;
        note.entry = i;
        note.start = info.start;
        note.length = info.end - info.start;
        note.midi = Pitch::midiNote(info.note, Pitch::gmnToMidiOctave(info.octave));
        note.frequency = 440.0 * std::pow(2.0, (note.midi - 69) / 12.0);
        notes << note;
    }
    return notes;
}

enum Mistake { None, TapLeftOut, SemitoneHigh };

// The note a mistake is made on: the one nearest the middle where the
// mistake is heard as that one note's. A left-out tap is followed by the
// next note a quarter of a second or more later (the grader gives a tap to
// the first ungraded note within that reach, so the taps after a gap in fast
// notes would each count for the note before). A note sung high does not
// repeat the note before it (the detector hears a repeated expected note
// sung a semitone high as the expected one), and its raised pitch is not a
// neighbour's (a student's repeated pitch merges into one note).
inline bool heardAlone(const QList<AnswerNote>& notes, int n, Mistake mistake)
{
    if (mistake == TapLeftOut)
        return n + 1 == notes.size() || notes.at(n + 1).start - notes.at(n).start >= 0.25;
    const int high = notes.at(n).midi + 1;
    const bool repeat = n > 0 && notes.at(n - 1).midi == notes.at(n).midi;
    return !repeat && (n == 0 || notes.at(n - 1).midi != high)
           && (n + 1 == notes.size() || notes.at(n + 1).midi != high);
}

inline int mistakeNote(const QList<AnswerNote>& notes, Mistake mistake)
{
    if (mistake == None || notes.isEmpty())
        return -1;
    const int middle = notes.size() / 2;
    for (int distance = 0; distance < notes.size(); ++distance) {
        for (const int n : {middle - distance, middle + distance}) {
            if (n >= 0 && n < notes.size() && heardAlone(notes, n, mistake))
                return n;
        }
    }
    return middle;
}

// The rows of the outcome list: one per answer entry up to the last sounding
// note. An entry without a note of its own (a rest, a tied continuation) has
// no grade, and its row shows as missed once a later note is graded.
inline QList<int> expectedRows(const QList<AnswerNote>& notes, Mistake mistake)
{
    QList<int> rows;
    const int wrong = mistakeNote(notes, mistake);
    for (int n = 0; n < notes.size(); ++n) {
        while (rows.size() < notes.at(n).entry)
            rows << Evaluator::WRONG;
        int grade = Evaluator::PERFECT;
        if (n == wrong)
            grade = mistake == TapLeftOut ? Evaluator::WRONG : Evaluator::HIGH;
        rows << grade;
    }
    return rows;
}

} // namespace SelfPlay

#endif // SELFPLAYSTUDENT_H
