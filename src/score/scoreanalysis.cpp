// The analyses of Score: timed notes, duration, measures and beats, counting
// and solfege syllables.

#include "brisolguidoscorebrowser.h"
#include "debugging.h"
#include "qguidopainter.h"
#include "qpagemanager.h"
#include "score.h"

#include <QRegularExpression>

namespace {

const char* const kModule = "score";

// A meter beyond this is no meter of a real score; refusing it keeps a typo
// from building millions of beats.
constexpr int kMaxMeterValue = 256;

// Compiled on first use and then shared; matches only all-digit meters such as meter<"6/8"> and
// captures the numerator and the denominator.
const QRegularExpression& meterPattern()
{
    static const QRegularExpression pattern(QStringLiteral("meter<\"(\\d+)/(\\d+)\">"));
    return pattern;
}

// Tried only after meterPattern fails, so it sees meters whose text is not two numbers, such as
// "C/".
const QRegularExpression& freeMeterPattern()
{
    static const QRegularExpression pattern(QStringLiteral("meter<\"([^\"]*)\">"));
    return pattern;
}

// Captures the text of a counting-scheme tag, for example "3+3+2".
const QRegularExpression& schemePattern()
{
    static const QRegularExpression pattern(QStringLiteral("countingScheme<\"([^\"]*)\">"));
    return pattern;
}

// A letter anywhere in a measure's text, tag names included, is taken as a sign that the measure
// holds something to count.
const QRegularExpression& letterPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[a-zA-Z]"));
    return pattern;
}

// q is the note's offset into its beat in hundredths, truncated. In a binary beat, 25, 50 and 75
// give "e", "&" and "a". In a ternary beat, 16, 50 and 83 give "a". 33 and 66 give "trip" and
// "let" in either kind. Any other value yields the number with "?", for example 40 gives "40?". A
// q of 0 yields null because the caller names the beat itself.
QString syllableFor(int q, bool ternary)
{
    if (q == 0)
        return QString();
    switch (q) {
    case 16:
        if (ternary)
            return QStringLiteral("a");
        break;
    case 25:
        if (!ternary)
            return QStringLiteral("e");
        break;
    case 33:
        return QStringLiteral("trip");
    case 50:
        return ternary ? QStringLiteral("a") : QStringLiteral("&");
    case 66:
        return QStringLiteral("let");
    case 75:
        if (!ternary)
            return QStringLiteral("a");
        break;
    case 83:
        if (ternary)
            return QStringLiteral("a");
        break;
    default:
        break;
    }
    return QString::number(q) + QLatin1Char('?');
}

} // namespace

// Guard at the head of every analysis: without parsed music the analysis is skipped and the
// earlier results stay as they were.
bool Score::analysisAllowed()
{
    if (!hasMusic()) {
        DLOG(WarnLevel, kModule, "[%lu] gmn not valid; bailing out", m_serial);
        return false;
    }
    return true;
}

// The tempo counts quarter notes per minute, so tempo/240 is whole notes per second. At tempo 120,
// the date 1/2 gives 0.5 / 0.5 = 1 second. A zero denominator yields 0.
double Score::guidoDateToAudioTime(const GuidoDate& date) const
{
    DASSERT(date.denom != 0, nullptr);
    if (date.denom == 0)
        return 0.0;
    return (double(date.num) / date.denom) / (m_tempo / 240.0);
}

// One entry per event of voice 1, taken from the engine's time-to-graphics map of page 1 laid out
// at the page size. Only the times are filled here; the list then goes with the abstract
// representation handle to BrisolGuidoGetNotes.
void Score::acquireNoteInfoList()
{
    DLOG(TraceLevel, kModule, "[%lu] %s entered...", m_serial, "acquireNoteInfoList");
    if (!analysisAllowed())
        return;

    // Cleared before the engine call, so a failing call leaves the list empty. The analyses that
    // follow then stop on the empty list.
    m_noteInfoList.clear();
    const QSizeF page = pageManager()->pageSize(1);
    Time2GraphicMap map;
    const int rc = GuidoGetVoiceMap(guidoPainter()->grHandle(), 1, float(page.width()),
                                    float(page.height()), 1, map);
    if (rc != guidoNoErr) {
        DLOG(ErrorLevel, kModule, "[%lu] GuidoGetVoiceMap failed (rc=%d gmn=\"%s\")", m_serial, rc,
             qUtf8Printable(gmnCode()));
        return;
    }

    DLOG(TraceLevel, kModule, "[%lu] note count: %d", m_serial, int(map.size()));
    m_noteInfoList.reserve(int(map.size()));
    for (const auto& entry : map) {
        NoteInfo info;
        info.start = guidoDateToAudioTime(entry.first.first);
        info.end = guidoDateToAudioTime(entry.first.second);
        info.timeSegment = entry.first;
        m_noteInfoList.append(info);
    }

    if (!m_noteInfoList.isEmpty()) {
        BrisolGuidoGetNotes(guidoPainter()->arHandle(), m_noteInfoList);
        for (int i = 0; i < m_noteInfoList.size(); ++i) {
            const NoteInfo& info = m_noteInfoList.at(i);
            DLOG(TraceLevel, kModule,
                 "[%lu]   idx=%-3d note=%-2d octave=%d timeSegment=%.02lf-%.02lf guidoTimeSegment=%d/%d-%d/%d",
                 m_serial, i, int(info.note), info.octave, info.start, info.end,
                 info.timeSegment.first.num, info.timeSegment.first.denom,
                 info.timeSegment.second.num, info.timeSegment.second.denom);
        }
    }
    // Sent even when the map held no entries.
    emit noteCountChanged();
}

void Score::calculateDuration()
{
    DLOG(TraceLevel, kModule, "[%lu] %s entered...", m_serial, "calculateDuration");
    if (!analysisAllowed())
        return;

    GuidoDate date { 0, 1 };
    // On failure m_duration keeps its earlier value and no signal is sent.
    if (GuidoDuration(guidoPainter()->grHandle(), &date) != guidoNoErr) {
        DLOG(WarnLevel, kModule, "[%lu] unable to get duration from graphical representation (gmn=\"%s\")",
             m_serial, qUtf8Printable(gmnCode()));
        return;
    }
    m_duration = guidoDateToAudioTime(date);
    emit durationChanged();
}

// A measure of 6/8, 9/8 or 12/8 counts dotted quarters: 6/8 has length 0.75 and count 2, giving
// two ternary beats of 0.375. Otherwise each numerator unit is a beat, so 4/4 gives four binary
// beats of 0.25. A scheme groups units instead: 7/8 with "2+2+3" gives beats of 0.25, 0.25 and a
// ternary 0.375. Groups other than 2 or 3 are logged and dropped, but the indices keep their
// scheme positions. A measure without a meter has no beats.
QList<Score::BeatInfo> Score::deriveBeats(const MeasureInfo& measure) const
{
    QList<BeatInfo> beats;
    const double length = measure.length();
    if (length <= 0)
        return beats;

    const bool compound = measure.denominator == 8 && measure.numerator % 3 == 0;
    const int count = compound ? measure.numerator / 3 : measure.numerator;
    const double unit = length / count;

    if (measure.countingScheme.isEmpty()) {
        for (int i = 0; i < count; ++i)
            beats.append(BeatInfo { i, unit, compound });
        return beats;
    }
    for (int i = 0; i < measure.countingScheme.size(); ++i) {
        const int group = measure.countingScheme.at(i);
        if (group == 2 || group == 3)
            beats.append(BeatInfo { i, group * unit, group == 3 });
        else
            DLOG(WarnLevel, kModule, "[%lu] syntax error while deriving beat info (gmn=\"%s\")", m_serial,
                 qUtf8Printable(gmnCode()));
    }
    return beats;
}

// Runs after acquireNoteInfoList, because an empty note list stops it before the old measures are
// cleared. The meter and the scheme carry over from one piece to the next through current, so each
// piece becomes one measure that inherits the meter before it.
void Score::analyzeMeasures()
{
    DLOG(TraceLevel, kModule, "[%lu] %s entered...", m_serial, "analyzeMeasures");
    if (!analysisAllowed())
        return;
    if (m_noteInfoList.isEmpty()) {
        DLOG(TraceLevel, kModule, "[%lu] score is empty; bailing out", m_serial);
        return;
    }
    m_measuresList.clear();

    const QString gmn = gmnCode();
    QStringList pieces = gmn.split(QLatin1Char('|'));
    // Without any '|' the text is split on "\bar"; if neither is present, the whole text is one
    // measure.
    if (pieces.size() == 1)
        pieces = gmn.split(QStringLiteral("\\bar"));

    MeasureInfo current;
    for (const QString& piece : pieces) {
        QRegularExpressionMatch match = meterPattern().match(piece);
        if (match.hasMatch()) {
            const int numerator = match.captured(1).toInt();
            const int denominator = match.captured(2).toInt();
            // An out-of-range meter aborts the whole analysis and leaves no measures. A number too
            // long for an int converts to 0 and is caught by the lower bound.
            if (numerator < 1 || denominator < 1 || numerator > kMaxMeterValue
                || denominator > kMaxMeterValue) {
                DLOG(WarnLevel, kModule, "[%lu] syntax error while deriving time signatures (gmn=\"%s\")",
                     m_serial, qUtf8Printable(gmn));
                m_measuresList.clear();
                return;
            }
            current = MeasureInfo { numerator, denominator, {}, {} };
        } else if ((match = freeMeterPattern().match(piece)).hasMatch()) {
            // "C/" is the only non-numeric meter accepted, and it becomes 2/2. Any other text, "C"
            // included, aborts like a bad number.
            if (match.captured(1) != QLatin1String("C/")) {
                DLOG(WarnLevel, kModule, "[%lu] syntax error while deriving time signatures (gmn=\"%s\")",
                     m_serial, qUtf8Printable(gmn));
                m_measuresList.clear();
                return;
            }
            current = MeasureInfo { 2, 2, {}, {} };
        } else if (current.length() <= 0 && piece.contains(letterPattern())) {
            DLOG(WarnLevel, kModule, "[%lu] no meter specified; assuming 4/4 (gmn=\"%s\")", m_serial,
                 qUtf8Printable(gmn));
            current = MeasureInfo { 4, 4, {}, {} };
        }

        // A scheme replaces the inherited one and drops the inherited beats so they are derived
        // again. It holds for later measures until the next meter tag resets it to empty. Groups
        // that are zero or not numbers are skipped.
        match = schemePattern().match(piece);
        if (match.hasMatch()) {
            current.countingScheme.clear();
            current.beatList.clear();
            QString scheme = match.captured(1);
            scheme.remove(QLatin1Char(' '));
            const QStringList groups = scheme.split(QLatin1Char('+'));
            for (const QString& text : groups) {
                const int group = text.toInt();
                if (group == 0) {
                    DLOG(WarnLevel, kModule, "[%lu] syntax error while deriving counting scheme (gmn=\"%s\")",
                         m_serial, qUtf8Printable(gmn));
                    continue;
                }
                current.countingScheme.append(group);
            }
        }

        // Only empty after a new meter or scheme, so inherited measures reuse their beats.
        if (current.beatList.isEmpty())
            current.beatList = deriveBeats(current);
        m_measuresList.append(current);
    }

    // Reached only when every piece parsed; the aborting paths return without this signal.
    emit timeSignaturesChanged();
    QStringList forms;
    for (const MeasureInfo& measure : m_measuresList)
        forms << measure.toString();
    DLOG(TraceLevel, kModule, "[%lu] measures: %s", m_serial,
         qUtf8Printable(QStringLiteral("[ ") + forms.join(QStringLiteral(" | ")) + QStringLiteral(" ]")));
}

// Walks cumulative lengths, each measure covering [start, end). With two 3/4 measures, position
// 1.0 passes end 0.75 and stops at end 1.5, giving the second measure and offset 0.25. Past the
// last measure the result is false. The pointer refers into m_measuresList.
bool Score::positionToMeasure(double position, const MeasureInfo*& measure, double& offset) const
{
    double start = 0;
    for (const MeasureInfo& candidate : m_measuresList) {
        const double end = start + candidate.length();
        if (position < end) {
            measure = &candidate;
            offset = position - start;
            return true;
        }
        start = end;
    }
    return false;
}

// Keeps one syllable per note entry, index for index, so a rest, a tied continuation, or a note
// sharing the previous onset (a chord) gets null. Needs the measures, so it runs after
// analyzeMeasures. A note with no measure or beat stops the loop, keeping the syllables found so
// far and sending no signal.
void Score::analyzeRhythm()
{
    DLOG(TraceLevel, kModule, "[%lu] %s entered...", m_serial, "analyzeRhythm");
    if (!analysisAllowed())
        return;
    if (m_noteInfoList.isEmpty()) {
        DLOG(TraceLevel, kModule, "[%lu] score is empty; bailing out", m_serial);
        return;
    }
    if (m_measuresList.isEmpty()) {
        DLOG(TraceLevel, kModule, "[%lu] measure list is empty; bailing out", m_serial);
        return;
    }

    m_countingSyllables.clear();
    double lastOnset = -1;
    for (const NoteInfo& note : qAsConst(m_noteInfoList)) {
        if (note.note == Pitch::NONE) {
            m_countingSyllables.append(QString());
            continue;
        }
        const GuidoDate& date = note.timeSegment.first;
        const double position = date.denom ? double(date.num) / date.denom : 0.0;
        // Notes of one chord carry the same date, so the computed doubles compare equal.
        if (position == lastOnset) {
            m_countingSyllables.append(QString());
            continue;
        }
        lastOnset = position;

        const MeasureInfo* measure = nullptr;
        double offset = 0;
        if (!positionToMeasure(position, measure, offset)) {
            DLOG(WarnLevel, kModule,
                 "[%lu] syntax error while mapping note to measure; explicit bars missing? (gmn=\"%s\")",
                 m_serial, qUtf8Printable(gmnCode()));
            return;
        }

        const BeatInfo* beat = nullptr;
        double beatStart = 0;
        // The last beat takes any offset past the earlier ones, even beyond its own length. A
        // measure without beats finds none.
        for (int j = 0; j < measure->beatList.size(); ++j) {
            const BeatInfo& candidate = measure->beatList.at(j);
            const bool last = j == measure->beatList.size() - 1;
            if (beatStart <= offset && (last || offset < beatStart + candidate.length)) {
                beat = &candidate;
                break;
            }
            beatStart += candidate.length;
        }
        if (!beat) {
            DLOG(WarnLevel, kModule,
                 "[%lu] syntax error while mapping note to beat; explicit bars missing? (gmn=\"%s\")",
                 m_serial, qUtf8Printable(gmnCode()));
            return;
        }

        // In 4/4, a note at measure offset 0.375 falls in beat index 1, which starts at 0.25: q =
        // int(0.125 / 0.25 * 100) = 50, giving "&". At offset 0.25, q is 0 and the syllable is
        // "2".
        const int q = int(((offset - beatStart) / beat->length) * 100.0);
        m_countingSyllables.append(q == 0 ? QString::number(beat->index + 1)
                                          : syllableFor(q, beat->ternary));
    }
    emit beatsPerMeasureChanged();
}

// Keeps one entry per note, null for rests and tied continuations. A pitch class with no syllable
// under m_key and m_scaleType becomes "?". No signal is sent.
void Score::analyzeMelody()
{
    DLOG(TraceLevel, kModule, "[%lu] %s entered...", m_serial, "analyzeMelody");
    if (!analysisAllowed())
        return;
    if (m_noteInfoList.isEmpty()) {
        DLOG(TraceLevel, kModule, "[%lu] score is empty; bailing out", m_serial);
        return;
    }

    m_solfegeSyllableList.clear();
    for (const NoteInfo& note : qAsConst(m_noteInfoList)) {
        if (note.note == Pitch::NONE) {
            m_solfegeSyllableList.append(QString());
            continue;
        }
        const char* syllable = Music::noteToSolfege(m_key, m_scaleType, int(note.note));
        m_solfegeSyllableList.append(syllable ? QString::fromLatin1(syllable) : QStringLiteral("?"));
    }
}
