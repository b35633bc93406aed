#ifndef SCORE_H
#define SCORE_H

#include "audiosequencer.h"
#include "guidodate.h"
#include "metronome.h"
#include "music.h"
#include "pitch.h"
#include "qguidoquickpainteditem.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QVariantList>

class AudioBuffer;
class ScoreMarkerListener;

// One exercise score: GMN text in the system's dialect, drawn by the notation
// engine, with the system's own tags read and the music analysed into timed
// notes, measures, beats and counting and solfege syllables. The score plays
// itself on its own time line, or lays its sounds on another one.
class Score : public QGuidoQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString gmnCode READ gmnCode WRITE setGMNCode NOTIFY gmnCodeChanged)
    Q_PROPERTY(int tempo READ tempo WRITE setTempo NOTIFY tempoChanged)
    Q_PROPERTY(float duration READ durationForQml NOTIFY durationChanged)
    Q_PROPERTY(int noteCount READ noteCount NOTIFY noteCountChanged)
    Q_PROPERTY(int beatsPerMeasure READ beatsPerMeasure NOTIFY beatsPerMeasureChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(double scalingFactor READ scalingFactor WRITE setScalingFactor NOTIFY scalingFactorChanged)
    Q_PROPERTY(QVariantList noteBoundingRects READ noteBoundingRects NOTIFY noteBoundingRectsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool playbackEnabled READ playbackEnabled NOTIFY playbackEnabledChanged)
    Q_PROPERTY(bool playbackPercussive READ playbackPercussive NOTIFY playbackPercussiveChanged)
    Q_PROPERTY(bool playbackRhythmSyllables READ playbackRhythmSyllables WRITE setPlaybackRhythmSyllables
                   NOTIFY playbackRhythmSyllablesChanged)
    Q_PROPERTY(bool playbackSolfegeSyllables READ playbackSolfegeSyllables WRITE setPlaybackSolfegeSyllables
                   NOTIFY playbackSolfegeSyllablesChanged)
    Q_PROPERTY(Metronome::Mode metronomeMode READ metronomeMode WRITE setMetronomeMode NOTIFY metronomeChanged)
    Q_PROPERTY(bool metronomeCountIn READ metronomeCountIn WRITE setMetronomeCountIn NOTIFY metronomeChanged)
    Q_PROPERTY(bool metronomeScore READ metronomeScore WRITE setMetronomeScore NOTIFY metronomeChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(int currentNoteIndex READ currentNoteIndex NOTIFY currentNoteIndexChanged)
    Q_PROPERTY(bool autoRemoveMidi READ autoRemoveMidi WRITE setAutoRemoveMidi NOTIFY autoRemoveMidiChanged)

public:
    struct NoteInfo
    {
        Pitch::Note note = Pitch::NONE;  // NONE for a rest or a tied continuation
        int octave = 0;                  // 1 is the octave of middle C; 0 for a rest
        double start = 0;                // seconds at the score's tempo
        double end = 0;
        TimeSegment timeSegment;         // whole notes
    };

    struct BeatInfo
    {
        int index = 0;          // from 0 within the measure
        double length = 0;      // whole notes
        bool ternary = false;
        QString toString() const;
    };

    struct MeasureInfo
    {
        int numerator = 0;
        int denominator = 0;
        QList<int> countingScheme;  // group sizes; empty for the default
        QList<BeatInfo> beatList;
        // Whole notes; 0 for a measure without a meter.
        double length() const;
        QString toString() const;
    };

    explicit Score(QQuickItem* parent = nullptr);
    ~Score() override;

    // Starts the notation engine and loads the syllable sounds from the
    // "sounds" folder of the score directory; once per process, on the main
    // thread. An empty directory means the installed one.
    static void initialize(const QString& scorePath, bool loadFont);
    static QMap<QString, AudioBuffer*> m_rhythmSyllables;
    static QMap<QString, AudioBuffer*> m_solfegeSyllables;

    // Rewrites the system's markers, parses and lays out the text, reads the
    // tags and analyses the music. True when the text is in force.
    bool setGMNCode(const QString& gmnCode) override;

    // The C major scale's syllable of a pitch class ("do2" for C of octave
    // 2); null for a pitch class outside the scale. The key is not used.
    static QString noteToSolfege(int key, Pitch::Note note, int octave);

    unsigned long serial() const { return m_serial; }
    int key() const { return m_key; }
    Music::ScaleType scaleType() const { return m_scaleType; }
    int tempo() const { return m_tempo; }
    double duration() const { return m_duration; }
    float durationForQml() const { return static_cast<float>(m_duration); }
    int noteCount() const { return m_noteInfoList.size(); }
    // False after a text was refused: the music is still that of the text before.
    Q_INVOKABLE bool textAccepted() const { return m_lastSetSucceeded; }
    // Beats of the first measure; 0 while the score has no measure.
    int beatsPerMeasure() const;
    const QList<NoteInfo>& noteInfoList() const { return m_noteInfoList; }
    const QList<MeasureInfo>& measureInfoList() const { return m_measuresList; }
    const QList<QString>& countingSyllables() const { return m_countingSyllables; }
    const QList<QString>& solfegeSyllables() const { return m_solfegeSyllableList; }

    // Quarter notes per minute; a value below 1 is refused with a warning.
    void setTempo(int bpm);

    Metronome::Mode metronomeMode() const { return m_metronome.mode(); }
    void setMetronomeMode(Metronome::Mode mode);
    bool metronomeCountIn() const { return m_metronomeCountIn; }
    void setMetronomeCountIn(bool yes);
    bool metronomeScore() const { return m_metronomeScore; }
    void setMetronomeScore(bool yes);
    Metronome& metronome() { return m_metronome; }

    bool playbackEnabled() const { return m_playbackEnabled; }
    void setPlaybackEnabled(bool yes);
    bool playbackPercussive() const { return m_playbackPercussive; }
    void setPlaybackPercussive(bool yes);
    bool playbackRhythmSyllables() const { return m_playbackRhythmSyllables; }
    // Signals every time, changed or not.
    void setPlaybackRhythmSyllables(bool yes);
    bool playbackSolfegeSyllables() const { return m_playbackSolfegeSyllables; }
    void setPlaybackSolfegeSyllables(bool yes);

    // Lays count-in, metronome, the rendered music, the syllables and one
    // marker per note on the sequencer from offset (seconds, absolute) on.
    void sequence(AudioSequencer& sequencer, double offset);

    // Playback on the score's own sequencer.
    Q_INVOKABLE virtual bool prepare();
    Q_INVOKABLE virtual bool play();
    Q_INVOKABLE virtual void stop();

    bool playing() const { return m_playing; }
    int currentNoteIndex() const { return m_currentNoteIndex; }
    // Where the music began in the last sequence(), after any count-in.
    double sequenceOffset() const { return m_sequenceOffset; }
    // The note sounding at a time-line position; only while the score plays.
    void setCurrentNoteByTimeOffset(double position);

    bool autoRemoveMidi() const { return m_autoRemoveMidi; }
    // Signals every time, changed or not.
    void setAutoRemoveMidi(bool yes);

    // Geometry: page 1 drawn at scaling factor x its size in millimetres.
    bool compact() const { return m_compact; }
    void setCompact(bool yes);
    double scalingFactor() const { return m_scalingFactor; }
    void setScalingFactor(double factor);
    QSizeF page1Size() const { return m_page1Size; }
    QVariantList noteBoundingRects() const { return m_noteBoundingRects; }
    void rescale();
    void acquireBoundingRects();

    // Shows at the next drawing; no signal, no repaint.
    QColor color() const;
    void setColor(const QColor& color);

    // "S" for a rest, the name and octave ("C#1") for a note, "?" outside the list.
    Q_INVOKABLE QString noteAtIndex(int idx) const;
    // A QRectF, or an invalid value outside the list.
    Q_INVOKABLE QVariant noteBoundingRectAtIdx(int idx) const;
    Q_INVOKABLE QString countingSyllableAtIndex(int idx) const;
    Q_INVOKABLE QString solfegeSyllableAtIndex(int idx) const;

    // The analyses, run in this order after every successful text.
    void acquireNoteInfoList();
    void calculateDuration();
    void analyzeMeasures();
    void analyzeRhythm();
    void analyzeMelody();

    // The measure holding a position in whole notes and the position's offset
    // from the measure's start.
    bool positionToMeasure(double position, const MeasureInfo*& measure, double& offset) const;
    double guidoDateToAudioTime(const GuidoDate& date) const;

signals:
    void gmnCodeChanged();
    void tempoChanged();
    void durationChanged();
    void beatsPerMeasureChanged();
    void noteCountChanged();
    void timeSignaturesChanged();
    void compactChanged();
    void scalingFactorChanged();
    void colorChanged();
    void noteBoundingRectsChanged();
    void metronomeChanged();
    void playbackEnabledChanged();
    void playbackPercussiveChanged();
    void playbackRhythmSyllablesChanged();
    void playbackSolfegeSyllablesChanged();
    void playingChanged();
    void currentNoteIndexChanged();
    void autoRemoveMidiChanged();

public slots:
    void onPlaybackFinished();

protected:
    // Called once at the end of every playback that play() started.
    virtual void onStopped();

private:
    QString postProcessGmn(const QString& gmn) const;
    // A blank text: no music shown, no notes, measures or syllables.
    bool clearMusic(const QString& gmn);
    bool hasMusic() const;
    void handleCustomTags(const QString& gmn);
    bool analysisAllowed();
    QList<BeatInfo> deriveBeats(const MeasureInfo& measure) const;
    double sequenceMetronome(AudioSequencer& sequencer, double offset);
    bool sequenceMusic(AudioSequencer& sequencer, double offset);
    void sequenceSyllables(AudioSequencer& sequencer, double offset);

    const unsigned long m_serial;
    int m_key = 0;
    Music::ScaleType m_scaleType = Music::Major;
    int m_tempo = 100;
    double m_duration = 0;
    QList<NoteInfo> m_noteInfoList;
    QList<MeasureInfo> m_measuresList;
    QList<QString> m_countingSyllables;
    QList<QString> m_solfegeSyllableList;
    bool m_compact = false;
    double m_scalingFactor = 2.0;
    QSizeF m_page1Size = QSizeF(-1, -1);
    QVariantList m_noteBoundingRects;
    bool m_playbackEnabled = true;
    bool m_playbackPercussive = false;
    bool m_playbackRhythmSyllables = false;
    bool m_playbackSolfegeSyllables = false;
    bool m_metronomeScore = false;
    bool m_metronomeCountIn = false;
    Metronome m_metronome;
    bool m_playing = false;
    int m_currentNoteIndex = -1;
    bool m_autoRemoveMidi = true;
    AudioSequencer m_sequencer;
    double m_sequenceOffset = 0;
    ScoreMarkerListener* mp_markerListener;
    // Whether the text now held by the painter is the one in force; a failed
    // text set again must be parsed again rather than reported as a success.
    bool m_lastSetSucceeded = true;
};

#endif // SCORE_H
