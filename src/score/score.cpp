#include "score.h"

#include "debugging.h"
#include "qguidopainter.h"
#include "qpagemanager.h"
#include "scoremarkerlistener.h"

#include <QRectF>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

unsigned long g_score_index_counter = 0;

const char* const kModule = "score";

const QLatin1String kPercussionStaff("\\staffFormat<\"1-line\"> \\clef<\"\">");

// The patterns of the system's tags. They are searched anywhere in the text,
// comments and arguments of other tags included; the tag's backslash is
// optional, so "percussive" alone switches the percussion score on.
const QRegularExpression& keyPattern()
{
    static const QRegularExpression pattern(QStringLiteral("key<(-?\\d+)>"));
    return pattern;
}

const QRegularExpression& solfegePattern()
{
    static const QRegularExpression pattern(QStringLiteral("solfege<\"?(\\w+)\"?>"));
    return pattern;
}

const QRegularExpression& bpmPattern()
{
    static const QRegularExpression pattern(QStringLiteral("bpm<(\\d+)>"));
    return pattern;
}

const QRegularExpression& metronomePattern()
{
    static const QRegularExpression pattern(QStringLiteral("metronome<\"?(\\w+)\"?>"));
    return pattern;
}

// The text with its comments ("%" to the end of the line, nested "(* *)")
// and its quoted tag arguments blanked out, character for character, so that
// positions still match. Neither holds a voice's brackets or tags. Quotes are
// read as the parser reads them: a comment mark inside quotes opens no
// comment, a quote inside a comment opens nothing, \" and \\ are escapes, and
// an unterminated quote runs to the end of the text.
QString blankCommentsAndQuotes(const QString& text)
{
    QString result = text;
    const auto at = [&text](int i) { return i < text.size() ? text.at(i) : QChar(); };
    int depth = 0;
    bool toLineEnd = false;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (toLineEnd) {
            toLineEnd = c != QLatin1Char('\n');
            if (toLineEnd)
                result[i] = QLatin1Char(' ');
        } else if (depth > 0) {
            result[i] = QLatin1Char(' ');
            const bool opens = c == QLatin1Char('(') && at(i + 1) == QLatin1Char('*');
            const bool closes = c == QLatin1Char('*') && at(i + 1) == QLatin1Char(')');
            if (opens || closes) {
                depth += opens ? 1 : -1;
                result[++i] = QLatin1Char(' ');
            }
        } else if (quoted) {
            result[i] = QLatin1Char(' ');
            const QChar next = at(i + 1);
            if (c == QLatin1Char('\\') && (next == QLatin1Char('"') || next == QLatin1Char('\\')))
                result[++i] = QLatin1Char(' ');
            else if (c == QLatin1Char('"'))
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            result[i] = QLatin1Char(' ');
        } else if (c == QLatin1Char('%')) {
            toLineEnd = true;
            result[i] = QLatin1Char(' ');
        } else if (c == QLatin1Char('(') && at(i + 1) == QLatin1Char('*')) {
            depth = 1;
            result[i] = result[i + 1] = QLatin1Char(' ');
            ++i;
        }
    }
    return result;
}

// Whether the one-line staff stands in text[from, to) as tags of the music,
// not inside a comment or a quoted argument. music is the text blanked by
// blankCommentsAndQuotes; a match whose first character is not blanked is
// read from there on exactly as written.
bool hasPercussionStaff(const QString& text, const QString& music, int from, int to)
{
    for (int found = text.indexOf(kPercussionStaff, from);
         found >= 0 && found + kPercussionStaff.size() <= to;
         found = text.indexOf(kPercussionStaff, found + 1)) {
        if (music.at(found) == text.at(found))
            return true;
    }
    return false;
}

// A voice that has the one-line staff already (the evaluator's coloured copy
// of an answer this rewrite made, or an author's own) must not get a second.
// A voice runs from its bracket to the next closing or opening one; what a
// comment or a quoted argument holds is no part of it.
void addPercussionStaff(QString& text)
{
    const QString prefix = QLatin1String("[ ") + kPercussionStaff + QLatin1Char(' ');
    const QString blankedPrefix = blankCommentsAndQuotes(prefix);
    QString music = blankCommentsAndQuotes(text);
    int open = music.indexOf(QLatin1Char('['));
    while (open >= 0) {
        const int close = music.indexOf(QLatin1Char(']'), open + 1);
        const int next = music.indexOf(QLatin1Char('['), open + 1);
        int end = music.size();
        if (close >= 0)
            end = close;
        if (next >= 0 && next < end)
            end = next;
        if (hasPercussionStaff(text, music, open, end)) {
            open = next;
            continue;
        }
        text.replace(open, 1, prefix);
        music.replace(open, 1, blankedPrefix);
        open = next < 0 ? -1 : next + prefix.size() - 1;
    }
}

} // namespace

QString Score::BeatInfo::toString() const
{
    return QString("%1:%2:%3")
        .arg(index)
        .arg(QString::number(length, 'g', QLocale::FloatingPointShortest))
        .arg(ternary ? "T" : "S");
}

double Score::MeasureInfo::length() const
{
    return numerator > 0 && denominator > 0 ? double(numerator) / denominator : 0.0;
}

QString Score::MeasureInfo::toString() const
{
    QStringList scheme;
    for (int group : countingScheme)
        scheme << QString::number(group);
    QStringList beats;
    for (const BeatInfo& beat : beatList)
        beats << beat.toString();
    return QString("%1/%2 (countingScheme:\"%3\" beatList=\"%4\")")
        .arg(numerator)
        .arg(denominator)
        .arg(countingScheme.isEmpty() ? QString("default") : scheme.join("+"))
        .arg(beats.join(" "));
}

Score::Score(QQuickItem* parent)
    : QGuidoQuickPaintedItem(parent)
    , m_serial(++g_score_index_counter)
    , m_sequencer(44100, 2)
    , mp_markerListener(new ScoreMarkerListener(this))
{
    connect(&m_sequencer, &AudioSequencer::finished, this, &Score::onPlaybackFinished);
    DLOG(TraceLevel, kModule, "[%lu] created", m_serial);
    setAntialiasing(true);
    setScalingFactor(2.0);
    setTempo(100);
}

Score::~Score()
{
    // The time line goes first: stopping it must not call back into a score
    // being destroyed, nor post markers to a listener that is gone.
    disconnect(&m_sequencer, nullptr, this, nullptr);
    m_sequencer.reset();
    delete mp_markerListener;
    DLOG(TraceLevel, kModule, "[%lu] destroyed score object", m_serial);
}

QString Score::postProcessGmn(const QString& gmn) const
{
    QString result = gmn;
    result.replace(QLatin1String("<b>"), QLatin1String("\\noteFormat<color=\"0x1b7edb\"> "));
    result.replace(QLatin1String("</b>"), QLatin1String("\\noteFormat<color=\"black\"> "));
    const bool percussive = result.contains(QLatin1String("percussive"));
    if (percussive) {
        // Percussion is drawn as a1 on a one-line staff without a clef.
        addPercussionStaff(result);
        result.replace(QLatin1String(" x"), QLatin1String(" a1"));
    } else if (result.contains(QLatin1String(" x"))) {
        DLOG(WarnLevel, kModule, "[%lu] percussive note(s) in non-percussive mode", m_serial);
    }
    return result;
}

bool Score::setGMNCode(const QString& gmnCode)
{
    DLOG(DebugLevel, kModule, "[%lu] %s(gmn=\"%s\")", m_serial, "setGMNCode", qUtf8Printable(gmnCode));
    const QString gmn = postProcessGmn(gmnCode);
    if (gmn != gmnCode)
        DLOG(TraceLevel, kModule, "[%lu] postProcessedGmn=\"%s\"", m_serial, qUtf8Printable(gmn));

    if (m_lastSetSucceeded && gmn == this->gmnCode())
        return true;
    if (gmn.trimmed().isEmpty())
        return clearMusic(gmn);

    // The painter keeps its music when a text fails; so must the item: its
    // pages stay at the scaled size and its note rectangles stay where they are.
    if (!guidoPainter()->setGMNCode(gmn, nullptr)) {
        m_lastSetSucceeded = false;
        DLOG(WarnLevel, kModule, "[%lu] could not set GMN code \"%s\" (%s)", m_serial,
             qUtf8Printable(gmn), qUtf8Printable(guidoPainter()->getLastFailureMessage()));
        return false;
    }
    m_lastSetSucceeded = true;
    updateGuidoPagesSizes();
    guidoItemUpdate();

    m_page1Size = pageManager()->pageSize(1);
    handleCustomTags(gmn);
    acquireNoteInfoList();
    calculateDuration();
    analyzeMeasures();
    analyzeRhythm();
    analyzeMelody();
    rescale();
    emit gmnCodeChanged();
    return true;
}

bool Score::clearMusic(const QString& gmn)
{
    QGuidoQuickPaintedItem::setGMNCode(gmn);
    m_lastSetSucceeded = true;
    m_page1Size = pageManager()->pageSize(1);
    m_noteInfoList.clear();
    m_measuresList.clear();
    m_countingSyllables.clear();
    m_solfegeSyllableList.clear();
    m_noteBoundingRects.clear();
    m_duration = 0;
    // As any text without tags: no key, no percussion, no overlays.
    handleCustomTags(gmn);
    setSize(QSizeF(0, 0));
    emit noteCountChanged();
    emit durationChanged();
    emit timeSignaturesChanged();
    emit beatsPerMeasureChanged();
    emit noteBoundingRectsChanged();
    emit gmnCodeChanged();
    return true;
}

bool Score::hasMusic() const
{
    // A blank text parses to nothing: the maps and pages it would be read from do not exist.
    return !gmnCode().trimmed().isEmpty() && isGMNValid();
}

QString Score::noteToSolfege(int, Pitch::Note note, int octave)
{
    static const char* const syllables[] = {"do", "re", "mi", "fa", "sol", "la", "ti"};
    static const int steps[] = {0, 2, 2, 1, 2, 2, 2, 1};
    int pitchClass = 0;
    for (int degree = 0; degree < 7; ++degree) {
        pitchClass += steps[degree];
        if (note == pitchClass) {
            if (degree == 0 && octave == 2)
                return QStringLiteral("do2");
            return QLatin1String(syllables[degree]);
        }
    }
    return QString();
}

void Score::handleCustomTags(const QString& gmn)
{
    DLOG(TraceLevel, kModule, "[%lu] %s entered...", m_serial, "handleCustomTags");

    QRegularExpressionMatch match = keyPattern().match(gmn);
    if (match.hasMatch()) {
        m_key = match.captured(1).toInt();
        DLOG(TraceLevel, kModule, "[%lu] key=%d", m_serial, m_key);
    } else {
        m_key = 0;
        DLOG(TraceLevel, kModule, "[%lu] key=0 (default)", m_serial);
    }

    match = solfegePattern().match(gmn);
    if (match.hasMatch()) {
        const QString word = match.captured(1);
        if (word == QLatin1String("major"))
            m_scaleType = Music::Major;
        else if (word == QLatin1String("minor"))
            m_scaleType = Music::Minor;
        else
            DLOG(WarnLevel, kModule, "[%lu] unknown scale type %s", m_serial, qUtf8Printable(word));
        DLOG(TraceLevel, kModule, "[%lu] scaleType=\"%s\"", m_serial, qUtf8Printable(word));
    }

    match = bpmPattern().match(gmn);
    if (match.hasMatch())
        setTempo(match.captured(1).toInt());

    setPlaybackPercussive(gmn.contains(QLatin1String("percussive")));
    setPlaybackRhythmSyllables(gmn.contains(QLatin1String("countingOverlay")));
    setPlaybackSolfegeSyllables(gmn.contains(QLatin1String("solfegeOverlay")));

    match = metronomePattern().match(gmn);
    if (match.hasMatch()) {
        const QString word = match.captured(1);
        if (word == QLatin1String("monotone"))
            setMetronomeMode(Metronome::ModeMonotone);
        else if (word == QLatin1String("accented"))
            setMetronomeMode(Metronome::ModeAccented);
        else if (word == QLatin1String("talking"))
            setMetronomeMode(Metronome::ModeTalking);
        else
            DLOG(WarnLevel, kModule, "[%lu] unknown metronome mode %s", m_serial, qUtf8Printable(word));
        setMetronomeScore(true);
        DLOG(TraceLevel, kModule, "[%lu] metronome=\"%s\"", m_serial, qUtf8Printable(word));
    }

    if (gmn.contains(QLatin1String("countIn")))
        setMetronomeCountIn(true);
}

void Score::setTempo(int bpm)
{
    DLOG(TraceLevel, kModule, "[%lu] %s(bpm=%d)", m_serial, "setTempo", bpm);
    // Times are beats x 60 / tempo: a tempo below 1 would make them infinite.
    if (bpm < 1) {
        DLOG(WarnLevel, kModule, "[%lu] ignoring tempo %d; keeping %d", m_serial, bpm, m_tempo);
        return;
    }
    m_tempo = bpm;
    emit tempoChanged();
    if (hasMusic()) {
        acquireNoteInfoList();
        calculateDuration();
    }
}

void Score::setMetronomeMode(Metronome::Mode mode)
{
    DLOG(TraceLevel, kModule, "[%lu] %s(mode=%d)", m_serial, "setMetronomeMode", int(mode));
    m_metronome.setMode(mode);
    emit metronomeChanged();
}

void Score::setMetronomeCountIn(bool yes)
{
    DLOG(TraceLevel, kModule, "[%lu] %s(yes=%d)", m_serial, "setMetronomeCountIn", int(yes));
    if (yes == m_metronomeCountIn)
        return;
    m_metronomeCountIn = yes;
    emit metronomeChanged();
}

void Score::setMetronomeScore(bool yes)
{
    DLOG(TraceLevel, kModule, "[%lu] %s(yes=%d)", m_serial, "setMetronomeScore", int(yes));
    if (yes == m_metronomeScore)
        return;
    m_metronomeScore = yes;
    emit metronomeChanged();
}

void Score::setPlaybackEnabled(bool yes)
{
    if (yes == m_playbackEnabled)
        return;
    m_playbackEnabled = yes;
    emit playbackEnabledChanged();
}

void Score::setPlaybackPercussive(bool yes)
{
    if (yes == m_playbackPercussive)
        return;
    m_playbackPercussive = yes;
    emit playbackPercussiveChanged();
}

void Score::setPlaybackRhythmSyllables(bool yes)
{
    m_playbackRhythmSyllables = yes;
    emit playbackRhythmSyllablesChanged();
}

void Score::setPlaybackSolfegeSyllables(bool yes)
{
    m_playbackSolfegeSyllables = yes;
    emit playbackSolfegeSyllablesChanged();
}

void Score::setScalingFactor(double factor)
{
    DLOG(TraceLevel, kModule, "[%lu] %s(factor=%lf)", m_serial, "setScalingFactor", factor);
    if (std::isnan(factor)) {
        // Taken, it would size the item NaN x NaN.
        DLOG(WarnLevel, kModule, "[%lu] scaling factor is not a number; ignored", m_serial);
        return;
    }
    if (factor == m_scalingFactor || factor < 0 || factor > 10)
        return;
    m_scalingFactor = factor;
    if (hasMusic())
        rescale();
    emit scalingFactorChanged();
}

void Score::setCompact(bool yes)
{
    DLOG(TraceLevel, kModule, "[%lu] %s(yes=%d)", m_serial, "setCompact", int(yes));
    if (yes == m_compact)
        return;
    GuidoPageFormat format;
    if (yes) {
        format = guidoPageFormat();
        format.marginleft = 0;
        format.margintop = 0;
        format.marginright = 0;
        format.marginbottom = 0;
    } else {
        GuidoGetDefaultPageFormat(&format);
    }
    setGuidoPageFormat(format);
    if (hasMusic()) {
        m_page1Size = pageManager()->pageSize(1);
        rescale();
    }
    m_compact = yes;
    emit compactChanged();
}

void Score::rescale()
{
    DLOG(TraceLevel, kModule, "[%lu] %s entered...", m_serial, "rescale");
    if (!hasMusic()) {
        DLOG(WarnLevel, kModule, "[%lu] gmn not valid; bailing out", m_serial);
        return;
    }
    if (m_scalingFactor == 0 || pageCount() == 0)
        return;
    const QSizeF size = m_page1Size * m_scalingFactor;
    pageManager()->setPages({ size });
    guidoItemUpdate();
    acquireBoundingRects();
    setSize(size);
}

void Score::acquireBoundingRects()
{
    DLOG(TraceLevel, kModule, "[%lu] %s entered...", m_serial, "acquireBoundingRects");
    if (!hasMusic()) {
        DLOG(WarnLevel, kModule, "[%lu] gmn not valid; bailing out", m_serial);
        return;
    }
    m_noteBoundingRects.clear();
    const QSizeF page = pageManager()->pageSize(1);
    DLOG(TraceLevel, kModule, "[%lu] page size: %lf x %lf", m_serial, page.width(), page.height());

    GRHandler gr = guidoPainter()->grHandle();
    Time2GraphicMap staffMap;
    int rc = GuidoGetStaffMap(gr, 1, float(page.width()), float(page.height()), 1, staffMap);
    if (rc != guidoNoErr) {
        DLOG(ErrorLevel, kModule, "[%lu] GuidoGetStaffMap failed (rc=%d gmn=\"%s\")", m_serial, rc,
             qUtf8Printable(gmnCode()));
        return;
    }
    Time2GraphicMap voiceMap;
    rc = GuidoGetVoiceMap(gr, 1, float(page.width()), float(page.height()), 1, voiceMap);
    if (staffMap.size() < voiceMap.size())
        DLOG(WarnLevel, kModule,
             "[%lu] GUIDO bug - staff map (size=%d) is smaller than voice map (size=%d). Will attempt to work around it.",
             m_serial, int(staffMap.size()), int(voiceMap.size()));
    if (rc != guidoNoErr) {
        DLOG(ErrorLevel, kModule, "[%lu] GuidoGetVoiceMap failed (rc=%d gmn=\"%s\")", m_serial, rc,
             qUtf8Printable(gmnCode()));
        return;
    }

    const bool paired = staffMap.size() == voiceMap.size();
    for (size_t i = 0; i < voiceMap.size(); ++i) {
        const FloatRect& note = voiceMap[i].second;
        double bandTop = 0;
        double bandHeight = 0;
        // The event's column begins with its accidentals.
        double columnLeft = note.left;
        if (paired) {
            bandTop = staffMap[i].second.top;
            bandHeight = staffMap[i].second.bottom - staffMap[i].second.top;
            columnLeft = staffMap[i].second.left;
        } else if (!staffMap.empty()) {
            // The staff segment whose centre is nearest to the note's.
            const double noteCentre = note.top + note.height() / 2.0;
            double best = -1;
            for (const auto& entry : staffMap) {
                const FloatRect& staff = entry.second;
                const double distance = std::fabs(staff.top + staff.height() / 2.0 - noteCentre);
                if (best < 0 || distance < best) {
                    best = distance;
                    bandTop = staff.top;
                    bandHeight = staff.height();
                    columnLeft = staff.left;
                }
            }
        }
        if (int(bandTop) == 0 && int(bandHeight) == 0) {
            bandTop = note.top;
            bandHeight = 4.0 * note.height();
        }
        const double w = note.right - note.left;
        QRectF rect(note.left - w / 2, bandTop - bandHeight / 2, 2 * w, 2 * bandHeight);
        // A note far above or below the staff, with its ledger lines and an
        // accidental (which reaches about a staff space beyond the head), stays
        // inside, clear of a frame drawn on the rectangle's edge.
        const double space = note.bottom - note.top;
        const double columnStart = std::min(double(note.left), std::max(columnLeft, note.left - 3 * w));
        rect |= QRectF(QPointF(columnStart - w / 4, note.top - 1.5 * space),
                       QPointF(note.right + w / 2, note.bottom + 1.5 * space));
        m_noteBoundingRects.append(QVariant::fromValue(rect));
        DLOG(TraceLevel, kModule,
             "[%lu]   idx=%-3d [ staff: (%.2lf, %.2lf), (%.2lf, %.2lf) | note: (%.2lf, %.2lf), (%.2lf, %.2lf) ]",
             m_serial, int(i), rect.left(), rect.top(), rect.right(), rect.bottom(), double(note.left),
             double(note.top), double(note.right), double(note.bottom));
    }
    emit noteBoundingRectsChanged();
}

int Score::beatsPerMeasure() const
{
    return m_measuresList.isEmpty() ? 0 : m_measuresList.first().beatList.size();
}

QColor Score::color() const
{
    return guidoPainter()->getScoreColor();
}

void Score::setColor(const QColor& color)
{
    guidoPainter()->setScoreColor(color);
}

QString Score::noteAtIndex(int idx) const
{
    if (idx < 0 || idx >= m_noteInfoList.size())
        return QStringLiteral("?");
    const NoteInfo& info = m_noteInfoList.at(idx);
    if (info.note == Pitch::NONE)
        return QStringLiteral("S");
    return QString::fromLatin1(Pitch::noteToStr(info.note)) + QString::number(info.octave);
}

QVariant Score::noteBoundingRectAtIdx(int idx) const
{
    if (idx < 0 || idx >= m_noteBoundingRects.size())
        return QVariant();
    return m_noteBoundingRects.at(idx);
}

QString Score::countingSyllableAtIndex(int idx) const
{
    if (idx < 0 || idx >= m_countingSyllables.size())
        return QStringLiteral("?");
    return m_countingSyllables.at(idx);
}

QString Score::solfegeSyllableAtIndex(int idx) const
{
    if (idx < 0 || idx >= m_solfegeSyllableList.size())
        return QStringLiteral("?");
    return m_solfegeSyllableList.at(idx);
}
