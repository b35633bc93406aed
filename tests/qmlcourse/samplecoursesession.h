#ifndef SAMPLECOURSESESSION_H
#define SAMPLECOURSESESSION_H

// What the application sets up before its first page, for a Qt Quick Test
// process of its own: the framework with a data directory of its own, the
// built course.dat, the sample course loaded from ":/qml/content", the
// built-in user logged in, and a private JACK dummy server for the
// questions, which run in real time.

#include "testskip.h"
#include "audio.h"
#include "elementstate.h"
#include "frameworkmanager.h"
#include "jackdummyserver.h"
#include "lms.h"
#include "lmscourse.h"
#include "lmsmoduleelement.h"
#include "midisynth.h"
#include "noteinputmanager.h"
#include "qguidopainter.h"
#include "qmlfacade.h"
#include "qmlfacadecourse.h"
#include "score.h"
#include "settings.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QResource>
#include <QTemporaryDir>

class SampleCourseSession
{
public:
    // From the test's applicationAvailable(); any failure ends the process.
    void start()
    {
        QDir().mkpath(m_temp.filePath(QStringLiteral("data")));
        QDir().mkpath(m_temp.filePath(QStringLiteral("home")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_temp.filePath(QStringLiteral("data"))));
        qputenv("HOME", QFile::encodeName(m_temp.filePath(QStringLiteral("home"))));
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        const QString buildDir = QString::fromLocal8Bit(qgetenv("ARVOLIN_BUILD_DIR"));
        const QString resources = buildDir + QStringLiteral("/Resources");

        QString reason;
        m_deviceAvailable = m_server.start(false, &reason);
        // Without the opt-out the tests that play must not pass as skips.
        if (!m_deviceAvailable && !TestSupport::missingDeviceMaySkip())
            qFatal("no audio device: %s", qPrintable(reason));
        if (!m_deviceAvailable)
            qWarning("no audio device: %s", qPrintable(reason));
        didevevu::FrameworkManager* manager = didevevu::FrameworkManager::getInstance();
        if (manager->initialize(QStringLiteral("Vandrel Vol.1"), QStringLiteral("1.0")) != RC_OK)
            qFatal("the framework did not start");
        Audio::initialize();
        QGuidoPainter::startGuidoEngine();
        Score::initialize(resources + QStringLiteral("/score"), false);
        MidiSynth::instance()->initialize(resources + QStringLiteral("/TimGM6mb.sf2"));
        NoteInputManager::getInstance()->initialize();

        if (!QResource::registerResource(resources + QStringLiteral("/course.dat")))
            qFatal("course.dat could not be registered");
        Lms::loadPlugins(QStringLiteral(":/qml/content/lms"));
        LmsCourse* course = new LmsCourse(QStringLiteral("Course"));
        if (course->load(QStringLiteral(":/qml/content"), false) != LmsCourse::LoadSuccess)
            qFatal("the sample course did not load");
        attachStates(course);
        manager->loadCourse(course, 0);
        // Clapping answered from the keyboard, as the stored defaults say.
        Settings::instance()->load();
        QmlFacade::registerTypes();
        if (manager->login(QStringLiteral("user"), QStringLiteral("tolvexin"), nullptr) != RC_OK)
            qFatal("the built-in user could not log in");
        QmlFacadeCourse::instance()->initialize();
    }

    // From the test's qmlEngineAvailable(): the "runtime" map as the
    // application's view has it, and whether questions can sound.
    void installRuntime(QQmlEngine* engine)
    {
        // The course pages import modules from the resource file.
        engine->addImportPath(QStringLiteral(":/qml"));
        QmlFacade::installRuntime(engine->rootContext());
        engine->rootContext()->setContextProperty(QStringLiteral("audioDeviceAvailable"), m_deviceAvailable);
    }

    // From the test's cleanupTestCase().
    void stop()
    {
        Audio::terminate();
        m_server.stop();
    }

private:
    static void attachStates(LmsElement* element)
    {
        new ElementState(element);
        if (LmsModuleElement* module = dynamic_cast<LmsModuleElement*>(element)) {
            for (LmsElement* child : module->getElementList())
                attachStates(child);
        }
    }

    QTemporaryDir m_temp;
    JackDummyServer m_server;
    bool m_deviceAvailable = false;
};

#endif // SAMPLECOURSESESSION_H
