#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class LmsCourse;

// What the course's scores use (note values, rests, ties, meters, keys and modes, melodic and
// harmonic intervals, chord qualities and positions) and the order in which lessons introduce it.
namespace CourseVocabulary {

struct Pitch
{
    int letter = 0;  // c = 0 .. b = 6
    int alter = 0;
    int octave = 1;  // 1 holds middle C
    int midi() const;
    int step() const { return 7 * octave + letter; }
};

struct Event
{
    // in whole notes, as a fraction
    qint64 startNum = 0, startDen = 1, lengthNum = 0, lengthDen = 1;
    QList<Pitch> pitches;  // empty for a rest
    bool rest = false;
    bool tiedToNext = false;
};

struct Score
{
    QList<Event> events;
    QStringList meters;
    QList<QPair<Event, QString>> meterChanges;  // where each meter starts (only the start is set)
    int fifths = 0;
    bool minor = false;
    bool percussive = false;
};

Score parse(const QString& gmn);
QSet<QString> items(const QString& gmn);

// The tonic of the score's key as a pitch class.
int tonicPitchClass(const Score& score);

// Problems of lesson order in a course loaded from the directory root: an item a question uses
// before a lesson introduces it ("<path> #<uid>: <item> before its lesson"), an item a lesson
// introduces and nothing after uses, an item introduced twice.
QStringList orderProblems(LmsCourse& course, const QString& root);

} // namespace CourseVocabulary
