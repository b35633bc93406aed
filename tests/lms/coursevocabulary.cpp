/*
 * Reads a music-notation string into a Score: a list of events, each with a start and a length
 * kept as fractions of a whole note, plus the meters, the key signature in fifths, a minor flag
 * and a percussive flag. items() turns that Score into a set of vocabulary names: meters, note and
 * rest values, ties, syncopation, the key, altered notes, chord kinds and melodic intervals.
 * orderProblems() walks the activities of a course in the order findElementsByType gives them. It
 * checks that every item a question uses was taught by an earlier learning activity, was taught
 * only once, and was used by some question after it was taught.
 */
#include "coursevocabulary.h"

#include "lmscourse.h"
#include "lmsactivityelement.h"
#include "lmslearningactivity.h"
#include "lmsquestion.h"
#include "lmsquestionactivity.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

#include <numeric>

namespace CourseVocabulary {

namespace {

// Semitones above c of the natural letters c d e f g a b, indexed the same way as Pitch::letter.
const int kNatural[7] = {0, 2, 4, 5, 7, 9, 11};
// Indexed by a difference of step() values, so 0 is a unison and 7 is an octave; larger
// differences are named "compound interval" by the callers.
const char* const kSizeNames[8] = {"unison", "second", "third", "fourth", "fifth", "sixth", "seventh", "octave"};

// An exact rational used for positions and lengths. num == 0 reduces to 0/1, so equal values
// compare equal with ==; operator< cross-multiplies and is right only while den is positive.
struct Fraction
{
    qint64 num = 0, den = 1;
    Fraction(qint64 n = 0, qint64 d = 1) : num(n), den(d) { reduce(); }
    // Divides by the gcd of |num| and den, e.g. 12/32 has gcd 4 and becomes 3/8.
    void reduce()
    {
        const qint64 g = std::gcd(num < 0 ? -num : num, den);
        if (g > 1) {
            num /= g;
            den /= g;
        }
    }
    // For example 1/4 + 1/8 builds 12/32, which the constructor reduces to 3/8.
    Fraction operator+(const Fraction& o) const { return Fraction(num * o.den + o.num * den, den * o.den); }
    Fraction operator*(const Fraction& o) const { return Fraction(num * o.num, den * o.den); }
    bool operator==(const Fraction& o) const { return num == o.num && den == o.den; }
    bool operator<(const Fraction& o) const { return num * o.den < o.num * den; }
};

// Names a reduced length: 1/den for den in 1..16 is a plain value, 3/8 is "dotted quarter" because
// 8/2 = 4, and 1/12, 1/6 or 1/24 is "triplet". Anything else, such as 7/16, is "other value 7/16".
QString valueName(const Fraction& f)
{
    static const QMap<qint64, QString> plain = {{1, "whole"}, {2, "half"}, {4, "quarter"}, {8, "eighth"},
                                                {16, "sixteenth"}};
    if (f.num == 1 && plain.contains(f.den))
        return plain.value(f.den);
    // The den % 2 check keeps an odd den, e.g. 3/1, from matching through the truncated den / 2.
    if (f.num == 3 && plain.contains(f.den / 2) && f.den % 2 == 0)
        return QStringLiteral("dotted ") + plain.value(f.den / 2);
    if (f.num == 1 && (f.den == 12 || f.den == 6 || f.den == 24))
        return QStringLiteral("triplet");
    return QStringLiteral("other value %1/%2").arg(f.num).arg(f.den);
}

QString keyName(int fifths, bool minor)
{
    static const QMap<int, QString> major = {{0, "C"}, {1, "G"}, {2, "D"}, {3, "A"}, {4, "E"}, {-1, "F"},
                                             {-2, "B-flat"}, {-3, "E-flat"}, {-4, "A-flat"}};
    static const QMap<int, QString> minorKeys = {{0, "A"}, {1, "E"}, {2, "B"}, {3, "F-sharp"}, {4, "C-sharp"},
                                                 {-1, "D"}, {-2, "G"}, {-3, "C"}, {-4, "F"}};
    // Fifths outside -4..4 give "?", so fifths 5 names "? major".
    return (minor ? minorKeys : major).value(fifths, QStringLiteral("?")) + (minor ? " minor" : " major");
}

// The alteration the key signature gives a letter.
int signatureAlter(int fifths, int letter)
{
    static const QString sharps = QStringLiteral("fcgdaeb");
    static const QString flats = QStringLiteral("beadgcf");
    const QChar name = QStringLiteral("cdefgab").at(letter);
    // Sharps are added in the order f c g d a e b and flats in the reverse order, so fifths 2
    // sharpens f and c, and fifths -3 flattens b, e and a.
    if (fifths > 0 && sharps.left(fifths).contains(name))
        return 1;
    if (fifths < 0 && flats.left(-fifths).contains(name))
        return -1;
    return 0;
}

// pitch is the caller's last pitch and duration its running length, so an omitted octave or length
// carries over from the previous note. Only the parts that are written overwrite them. Returns
// false for the rest name "_".
bool parsePitch(const QRegularExpressionMatch& m, Pitch& pitch, Fraction& duration, int& dots)
{
    const QString name = m.captured("name");
    const QString acc = m.captured("acc");
    if (!m.captured("oct").isEmpty())
        pitch.octave = m.captured("oct").toInt();
    if (!m.captured("den").isEmpty())
        duration = Fraction(1, m.captured("den").toLongLong());
    else if (!m.captured("den2").isEmpty())
        duration = Fraction(m.captured("num2").toLongLong(), m.captured("den2").toLongLong());
    dots = m.captured("dots").length();
    // Each '#' or "is" raises by one and each '&' or "es" lowers by one: "fis" gives +1 and "eses"
    // gives -2.
    pitch.alter = acc.count('#') + acc.count(QLatin1String("is")) - acc.count('&') - acc.count(QLatin1String("es"));
    const QString letters = QStringLiteral("cdefgab");
    // "h" is read as b; a name outside the letters, such as "x", yields index -1.
    pitch.letter = letters.indexOf(name == QLatin1String("h") ? QStringLiteral("b") : name);
    return name != QLatin1String("_");
}

// One dot multiplies by 3/2 (1/4 becomes 3/8) and two dots by 7/4 (1/4 becomes 7/16); no dots
// multiplies by 1.
Fraction dotted(const Fraction& base, int dots)
{
    // (2 - 1/2^dots)
    const qint64 p = qint64(1) << dots;
    return base * Fraction(2 * p - 1, p);
}

// Compound meters 6/8, 9/8 and 12/8 beat in dotted quarters (3/8), while 3/8 beats in eighths. A
// missing or zero denominator falls back to a quarter beat.
Fraction beatOf(const QString& meter)
{
    const QStringList parts = meter.split('/');
    const int num = parts.value(0).toInt();
    const int den = parts.value(1).toInt();
    if (den == 8 && num % 3 == 0 && num > 3)
        return Fraction(3, 8);
    return Fraction(1, den > 0 ? den : 4);
}

// Two notes name a harmonic interval from the difference of their step() values after sorting by
// midi(). Otherwise three or four distinct pitch classes are matched against triad or seventh
// shapes.
QStringList chordItems(QList<Pitch> notes)
{
    std::sort(notes.begin(), notes.end(), [](const Pitch& a, const Pitch& b) { return a.midi() < b.midi(); });
    if (notes.count() == 2) {
        const int size = notes[1].step() - notes[0].step();
        return {QStringLiteral("harmonic ") + (size <= 7 ? kSizeNames[size] : "compound interval")};
    }
    // Pitch classes are collected from the lowest note up, so octave doublings collapse and
    // distinct.first() is the pitch class of the bass.
    QList<int> distinct;
    for (const Pitch& p : notes) {
        const int pc = ((p.midi() % 12) + 12) % 12;
        if (!distinct.contains(pc))
            distinct << pc;
    }
    const int bass = distinct.first();
    static const QMap<QList<int>, QString> triads = {{{4, 7}, "major triad"}, {{3, 7}, "minor triad"},
                                                     {{3, 6}, "diminished triad"}, {{4, 8}, "augmented triad"}};
    static const QMap<QList<int>, QString> sevenths = {
        {{4, 7, 10}, "dominant seventh"}, {{4, 7, 11}, "major seventh"}, {{3, 7, 10}, "minor seventh"},
        {{3, 6, 10}, "half-diminished seventh"}, {{3, 6, 9}, "diminished seventh"}};
    // With four distinct classes the sevenths table is used; any other count than three or four
    // falls through to "other chord".
    const QMap<QList<int>, QString>& table = distinct.count() == 3 ? triads : sevenths;
    static const char* const positions[4] = {"root position", "first inversion", "second inversion",
                                              "third inversion"};
    if (distinct.count() == 3 || distinct.count() == 4) {
        // Each class is tried in turn as the root, bass first, and the first root whose sorted
        // intervals match a shape wins. For E G C, root E gives {3,8} and root G gives {5,9}; root
        // C gives {4,7}, a major triad.
        for (int root : distinct) {
            QList<int> shape;
            for (int pc : distinct) {
                if (pc != root)
                    shape << (pc - root + 12) % 12;
            }
            std::sort(shape.begin(), shape.end());
            if (table.contains(shape)) {
                QList<int> tones = distinct;
                std::sort(tones.begin(), tones.end(),
                          [root](int a, int b) { return (a - root + 12) % 12 < (b - root + 12) % 12; });
                // Ranks the tones by distance above the root; the bass's rank picks the position.
                // E G C ranks as C E G, E is at index 1, so the chord is in first inversion.
                return {table.value(shape), positions[tones.indexOf(bass)]};
            }
        }
    }
    return {QStringLiteral("other chord")};
}

} // namespace

// Octave 1 puts c at 60, so a1 is 12 * 5 + 9 = 69. The letter is clamped to 0..6, so a letter of
// -1 counts as c.
int Pitch::midi() const
{
    return 12 * (octave + 4) + kNatural[qBound(0, letter, 6)] + alter;
}

// Tokens are matched left to right: a tag with optional <args> and an optional opening "(", a
// closing ")", a chord in braces, a bar line, or a note or rest. Characters that match none of
// these are passed over.
Score parse(const QString& gmn)
{
    static const QRegularExpression token(
        QStringLiteral("\\\\(?<tag>[A-Za-z]+)(?:<(?<args>[^>]*)>)?(?<open>\\()?"
                       "|(?<close>\\))"
                       "|(?<chord>\\{[^}]*\\})"
                       "|(?<bar>\\|)"
                       "|(?<event>(?:[a-h](?:#|&|is|es)*-?\\d*|x|_)(?:/\\d+|\\*\\d+/\\d+)?\\.*)"));
    static const QRegularExpression event(
        QStringLiteral("^(?<name>[a-h]|x|_)(?<acc>(?:#|&|is|es)*)(?<oct>-?\\d*)"
                       "(?:/(?<den>\\d+)|\\*(?<num2>\\d+)/(?<den2>\\d+))?(?<dots>\\.*)$"));
    Score score;
    score.percussive = gmn.contains(QLatin1String("percussive"));
    // pos is the running start of the next event, beginning at 0. duration starts as a quarter
    // and, like the octave kept in last, stays in force until a note writes a new one.
    Fraction pos;
    Fraction duration(1, 4);
    Pitch last;
    // A stack of (tag, index of the first event after its "("), popped by the matching ")".
    QList<QPair<QString, int>> open;
    auto it = token.globalMatch(gmn);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured("tag").isEmpty()) {
            const QString tag = m.captured("tag");
            const QString args = m.captured("args").remove('"');
            if (tag == QLatin1String("meter")) {
                score.meters << args;
                Event at;
                at.startNum = pos.num;
                at.startDen = pos.den;
                score.meterChanges.append({at, args});
            }
            else if (tag == QLatin1String("key"))
                score.fifths = args.toInt();
            else if (tag == QLatin1String("solfege") && args == QLatin1String("minor"))
                score.minor = true;
            // Any tag followed by "(" is pushed, not only ties, so that each ")" closes the right
            // range.
            if (!m.captured("open").isEmpty())
                open.append({tag, score.events.count()});
            continue;
        }
        if (!m.captured("close").isEmpty()) {
            if (!open.isEmpty()) {
                const auto range = open.takeLast();
                if (range.first == QLatin1String("tie")) {
                    // Marks every event of the range except the last one: \tie(c d e) ties c to d
                    // and d to e.
                    for (int i = range.second; i + 1 < score.events.count(); ++i)
                        score.events[i].tiedToNext = true;
                }
            }
            continue;
        }
        if (!m.captured("bar").isEmpty())
            continue;
        Event e;
        e.startNum = pos.num;
        e.startDen = pos.den;
        // A chord takes its length from the last parsed note inside it, and rests inside it add no
        // pitch. If no part parses, its length stays 0 and pos does not advance.
        if (!m.captured("chord").isEmpty()) {
            const QString inner = m.captured("chord").mid(1, m.captured("chord").length() - 2);
            Fraction length;
            for (const QString& part : inner.split(',')) {
                const QRegularExpressionMatch n = event.match(part.trimmed());
                if (!n.hasMatch())
                    continue;
                int dots = 0;
                if (parsePitch(n, last, duration, dots))
                    e.pitches << last;
                length = dotted(duration, dots);
            }
            e.lengthNum = length.num;
            e.lengthDen = length.den;
            pos = pos + length;
            score.events << e;
            continue;
        }
        const QRegularExpressionMatch n = event.match(m.captured("event"));
        if (!n.hasMatch())
            continue;
        int dots = 0;
        // For example "e1/8." followed by "f" gives two events of length 3/16, the second a
        // sounding f1 starting at 3/16.
        e.rest = !parsePitch(n, last, duration, dots);
        if (!e.rest)
            e.pitches << last;
        const Fraction length = dotted(duration, dots);
        e.lengthNum = length.num;
        e.lengthDen = length.den;
        pos = pos + length;
        score.events << e;
    }
    return score;
}

// Fifths 2 gives 14 % 12 = 2 (D); fifths -3 gives -21, which normalises to 3 (E-flat); fifths 0 in
// minor gives 9 (A).
int tonicPitchClass(const Score& score)
{
    // major tonics by the circle of fifths from C; minor a minor third below
    const int major = ((score.fifths * 7) % 12 + 12) % 12;
    return score.minor ? (major + 9) % 12 : major;
}

QSet<QString> items(const QString& gmn)
{
    const Score score = parse(gmn);
    QSet<QString> out;
    for (const QString& meter : score.meters)
        out << meter;
    // Several meters that are all the same do not count as a change.
    if (QSet<QString>(score.meters.begin(), score.meters.end()).count() > 1)
        out << QStringLiteral("changing meter");
    for (const Event& e : score.events) {
        const QString name = valueName(Fraction(e.lengthNum, e.lengthDen));
        out << (e.rest ? name + " rest" : name);
        if (e.tiedToNext)
            out << QStringLiteral("tie");
    }
    // a sounding note (with its tied continuation) that starts between the beats of its meter and
    // lasts over the next one
    for (int i = 0; i < score.events.count(); ++i) {
        const Event& e = score.events[i];
        Fraction meterStart;
        QString meter = QStringLiteral("4/4");
        // The meter in force is the last change that starts at or before the event, with its start
        // as the beat origin. Before the first change it is 4/4 counted from 0.
        for (const auto& change : score.meterChanges) {
            if (Fraction(e.startNum, e.startDen) < Fraction(change.first.startNum, change.first.startDen))
                break;
            meterStart = Fraction(change.first.startNum, change.first.startDen);
            meter = change.second;
        }
        const Fraction beat = beatOf(meter);
        const Fraction offset = Fraction(e.startNum, e.startDen) + meterStart * Fraction(-1, 1);
        Fraction end = Fraction(e.startNum, e.startDen) + Fraction(e.lengthNum, e.lengthDen);
        int j = i;
        // end is moved to the end of the last event in the tie chain, so a tied note is measured
        // as one sound.
        while (score.events[j].tiedToNext && j + 1 < score.events.count()) {
            ++j;
            end = Fraction(score.events[j].startNum, score.events[j].startDen)
                  + Fraction(score.events[j].lengthNum, score.events[j].lengthDen);
        }
        // offset / beat as a fraction: off the beat when it is not whole
        const Fraction beats = offset * Fraction(beat.den, beat.num);
        if (!e.rest && beats.den != 1) {
            // For positive beats, integer division is a floor. Example in 4/4: a note at 1/8 gives
            // beats 1/2, so the next beat is at 1/4. A quarter note ending at 3/8 crosses it and
            // counts as syncopation.
            const qint64 nextBeat = beats.num / beats.den + 1;
            if (meterStart + Fraction(nextBeat, 1) * beat < end)
                out << QStringLiteral("syncopation");
        }
        i = j;
    }
    // Percussive scores and scores with only rests get no key, alteration, chord or interval
    // items.
    if (score.percussive)
        return out;
    bool pitched = false;
    for (const Event& e : score.events)
        pitched = pitched || !e.rest;
    if (!pitched)
        return out;
    out << keyName(score.fifths, score.minor);
    for (const Event& e : score.events) {
        for (const Pitch& p : e.pitches) {
            const int expected = signatureAlter(score.fifths, p.letter);
            if (p.alter == expected)
                continue;
            // scale degree of the letter above the tonic's letter
            const int tonicLetter = QStringLiteral("cdefgab").indexOf(
                keyName(score.fifths, score.minor).at(0).toLower());
            // Degree counts letters up from the tonic letter, 1 to 7, taken from the first letter
            // of the key name ("B-flat" gives b).
            const int degree = ((p.letter - tonicLetter) % 7 + 7) % 7 + 1;
            // In A minor with no signature, g# has letter g, which is degree 7, so it names
            // harmonic minor. A raised f, degree 6, names melodic minor; any other departure from
            // the signature is a chromatic note.
            if (score.minor && p.alter == expected + 1 && degree == 7)
                out << QStringLiteral("harmonic minor");
            else if (score.minor && p.alter == expected + 1 && degree == 6)
                out << QStringLiteral("melodic minor");
            else
                out << QStringLiteral("chromatic note");
        }
    }
    // A rest or a chord breaks the melodic line. A note after a tied note is not measured, and a
    // repeated step adds nothing.
    const Event* previous = nullptr;
    for (const Event& e : score.events) {
        if (e.rest) {
            previous = nullptr;
            continue;
        }
        if (e.pitches.count() > 1) {
            for (const QString& item : chordItems(e.pitches))
                out << item;
            previous = nullptr;
            continue;
        }
        if (previous && !previous->tiedToNext) {
            const int size = qAbs(e.pitches.first().step() - previous->pitches.first().step());
            if (size > 0)
                out << (size <= 7 ? QString(kSizeNames[size]) : QStringLiteral("compound interval"));
        }
        previous = &e;
    }
    return out;
}

// Returns the problems found, each as a line of text. An empty list means the course's order
// passed every check.
QStringList orderProblems(LmsCourse& course, const QString& root)
{
    QStringList problems;
    QMap<QString, QString> introducedBy;
    QMap<QString, bool> usedAfter;
    QList<LmsActivityElement*> activities;
    course.findElementsByType(activities);
    for (LmsActivityElement* activity : activities) {
        const QString path = activity->getNormalizedElementPath();
        if (activity->getActivityType() == LmsActivityElement::ActivityTypeLearning) {
            QFile file(root + "/" + activity->getFsRelativePath() + "/_metadata.json");
            if (!file.open(QIODevice::ReadOnly)) {
                problems << path + ": cannot read its metadata";
                continue;
            }
            // A file that is not valid JSON yields an empty object and therefore no taught items,
            // with no problem reported.
            const QJsonArray teaches = QJsonDocument::fromJson(file.readAll()).object().value("teaches").toArray();
            for (const QJsonValue& value : teaches) {
                const QString item = value.toString();
                if (introducedBy.contains(item))
                    problems << QStringLiteral("%1: introduces %2 again (first %3)").arg(path, item,
                                                                                      introducedBy.value(item));
                // A second introduction is recorded as the introducer and resets the used flag, so
                // later use is counted against it.
                introducedBy.insert(item, path);
                usedAfter.insert(item, false);
            }
            continue;
        }
        auto* questions = dynamic_cast<LmsQuestionActivity*>(activity);
        if (!questions)
            continue;
        for (LmsQuestion* question : questions->getQuestionList().getQuestions()) {
            const QVariantMap attributes = question->getResolvedAttributeMap();
            QSet<QString> used;
            for (const char* key : {"question", "answer"}) {
                const QVariant value = attributes.value(key);
                if (value.type() == QVariant::String)
                    used += items(value.toString());
            }
            for (const QVariant& label : attributes.value("choices").toList())
                used << label.toString();
            // Sorting makes the order of reported problems the same from run to run, since a QSet
            // has no stable order.
            QStringList sorted = used.values();
            sorted.sort();
            for (const QString& item : sorted) {
                // Only items taught by an activity earlier in the walk count as introduced; a use
                // before that is reported even if the item is taught later.
                if (!introducedBy.contains(item))
                    problems << QStringLiteral("%1 #%2: %3 before its lesson").arg(path).arg(question->getUid()).arg(item);
                else
                    usedAfter[item] = true;
            }
        }
    }
    // Flags taught items that no later question used, including items whose only uses came before
    // they were taught.
    for (auto it = usedAfter.cbegin(); it != usedAfter.cend(); ++it) {
        if (!it.value())
            problems << QStringLiteral("%1: introduces %2, which nothing after it uses").arg(introducedBy.value(it.key()),
                                                                                             it.key());
    }
    return problems;
}

} // namespace CourseVocabulary
