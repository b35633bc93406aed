#ifndef SCOREPLAYBACKSUPPORT_H
#define SCOREPLAYBACKSUPPORT_H

// Fixtures of the playback tests: the build tree's score sounds and soundfont,
// a private temporary directory for the MIDI renderings, a score that counts
// its stops, and readable forms of a time line.

#include "audiobuffer.h"
#include "audiosequencer.h"
#include "metronome.h"
#include "score.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

namespace ScoreTest {

inline QString buildDir()
{
    return QString::fromLocal8Bit(qgetenv("ARVOLIN_BUILD_DIR"));
}

inline QString scoreAssetsDir()
{
    return buildDir() + "/Resources/score";
}

inline QString soundfontPath()
{
    return buildDir() + "/Resources/TimGM6mb.sf2";
}

// Points QDir::tempPath() at a directory of the test's own.
class PrivateTempDir
{
public:
    PrivateTempDir() { qputenv("TMPDIR", QFile::encodeName(m_dir.path())); }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QStringList midiFiles() const
    {
        return QDir(m_dir.path()).entryList({ QStringLiteral("brisol_qz_*") }, QDir::Files);
    }
    void clear()
    {
        for (const QString& name : midiFiles())
            QFile::remove(QDir(m_dir.path()).filePath(name));
    }

private:
    QTemporaryDir m_dir;
};

class CountingScore : public Score
{
public:
    int stops = 0;

protected:
    void onStopped() override { ++stops; }
};

inline QString at(double position)
{
    return QString::number(position, 'f', 3);
}

// Every output region in the order it was added, as "what@position": "click"
// for a metronome click, "count:1" or "solfege:Do" for a syllable, "music"
// for anything else (the rendering).
inline QStringList outputsOf(const AudioSequencer& sequencer)
{
    Metronome metronome;
    metronome.setMode(Metronome::ModeAccented);
    const AudioBuffer* tick = metronome.bufferForBeat(0);
    const AudioBuffer* tock = metronome.bufferForBeat(1);
    QStringList outputs;
    for (const auto& region : sequencer.outputRegions()) {
        AudioBuffer* buffer = region->buffer();
        QString what = QStringLiteral("music");
        if (buffer == nullptr)
            what = QStringLiteral("null");
        else if (buffer == tick || buffer == tock)
            what = QStringLiteral("click");
        else if (!Score::m_rhythmSyllables.key(buffer).isEmpty())
            what = "count:" + Score::m_rhythmSyllables.key(buffer);
        else if (!Score::m_solfegeSyllables.key(buffer).isEmpty())
            what = "solfege:" + Score::m_solfegeSyllables.key(buffer);
        outputs << what + "@" + at(region->position());
    }
    return outputs;
}

inline QStringList outputsNamed(const AudioSequencer& sequencer, const QString& prefix)
{
    return outputsOf(sequencer).filter(QRegularExpression("^" + QRegularExpression::escape(prefix)));
}

inline const AudioBuffer* musicOf(const AudioSequencer& sequencer)
{
    const QStringList outputs = outputsOf(sequencer);
    for (int i = 0; i < outputs.size(); ++i) {
        if (outputs.at(i).startsWith(QLatin1String("music@")))
            return sequencer.outputRegions().at(size_t(i))->buffer();
    }
    return nullptr;
}

// Every marker in the order it was added, as "id@position".
inline QStringList markersOf(const AudioSequencer& sequencer)
{
    QStringList markers;
    for (const auto& region : sequencer.markerRegions())
        markers << QString::number(region->id()) + "@" + at(region->position());
    return markers;
}

} // namespace ScoreTest

#endif // SCOREPLAYBACKSUPPORT_H
