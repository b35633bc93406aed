// Qt Quick Tests of the QML interface: every tst_*.qml in this folder runs
// with the registered types and the "runtime" object, on a private JACK
// dummy server. The sound file is made with sox when the test starts.

#include "audio.h"
#include "audioplayer.h"
#include "debugging.h"
#include "jackdummyserver.h"
#include "midisynth.h"
#include "qguidopainter.h"
#include "qmlfacade.h"
#include "score.h"
#include "testskip.h"

#include <QKeyEvent>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

// Key events the QML test functions cannot make: a key held down repeats.
class KeyEvents : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void autoRepeat(QQuickItem* item, int key)
    {
        if (!item || !item->window())
            return;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(item->window(), &press);
    }
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        Debugging::initialize();
        Debugging::setLoggingLevel(QsLogging::WarnLevel);
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        const QString buildDir = QString::fromLocal8Bit(qgetenv("ARVOLIN_BUILD_DIR"));
        m_soundPath = m_temp.filePath(QStringLiteral("half.ogg"));
        const int rc = QProcess::execute(QStringLiteral("sox"),
                                         {"-n", "-r", "44100", "-c", "2", m_soundPath, "synth", "0.5", "sine", "440"});
        if (rc != 0)
            qWarning("sox could not make %s", qPrintable(m_soundPath));

        QString reason;
        m_deviceAvailable = m_server.start(false, &reason);
        // Without the opt-out the tests that play must not pass as skips.
        if (!m_deviceAvailable && !TestSupport::missingDeviceMaySkip())
            qFatal("no audio device: %s", qPrintable(reason));
        if (!m_deviceAvailable)
            qWarning("no audio device: %s", qPrintable(reason));
        Audio::initialize();
        QGuidoPainter::startGuidoEngine();
        Score::initialize(buildDir + QStringLiteral("/Resources/score"), false);
        MidiSynth::instance()->initialize(buildDir + QStringLiteral("/Resources/TimGM6mb.sf2"));
        QmlFacade::registerTypes();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QmlFacade::installRuntime(engine->rootContext());
        engine->rootContext()->setContextProperty(QStringLiteral("testSoundPath"), m_soundPath);
        engine->rootContext()->setContextProperty(QStringLiteral("testDeviceAvailable"), m_deviceAvailable);
        engine->rootContext()->setContextProperty(QStringLiteral("keyEvents"), &m_keyEvents);
    }

    void cleanupTestCase()
    {
        if (AudioPlayer::mp_instance)
            AudioPlayer::mp_instance->sequencer().reset();
        m_server.stop();
    }

private:
    QTemporaryDir m_temp;
    QString m_soundPath;
    JackDummyServer m_server;
    KeyEvents m_keyEvents;
    bool m_deviceAvailable = false;
};

QUICK_TEST_MAIN_WITH_SETUP(qml, Setup)

#include "tst_qml.moc"
