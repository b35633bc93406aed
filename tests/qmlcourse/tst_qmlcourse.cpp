// The course pages driven as a student drives them: the framework with its
// own data directory, the built course.dat, the sample course loaded from
// ":/qml/content", the built-in user logged in, and a private JACK dummy
// server for the questions, which run in real time.

#include "audio.h"
#include "database.h"
#include "debugging.h"
#include "elementstate.h"
#include "frameworkmanager.h"
#include "jackdummyserver.h"
#include "lms.h"
#include "lmscourse.h"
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
#include <QtQuickTest>

#include <sqlite3.h>

namespace {

void attachStates(LmsElement* element)
{
    new ElementState(element);
    if (LmsModuleElement* module = dynamic_cast<LmsModuleElement*>(element)) {
        for (LmsElement* child : module->getElementList())
            attachStates(child);
    }
}

} // namespace

// Counts the stored rows of one learner-records table for the QML test.
class Records : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE int count(const QString& table) const
    {
        static const QStringList tables{"answers", "marks", "ratings", "element_state"};
        if (!tables.contains(table))
            return -1;
        sqlite3* db = didevevu::FrameworkManager::getInstance()->getDatabase()->getDb();
        sqlite3_stmt* statement = nullptr;
        const QByteArray sql = "SELECT count(*) FROM " + table.toLatin1();
        int result = -1;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            result = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        return result;
    }
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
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

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // As the application's view: the course pages import modules from the resource file.
        engine->addImportPath(QStringLiteral(":/qml"));
        QmlFacade::installRuntime(engine->rootContext());
        engine->rootContext()->setContextProperty(QStringLiteral("records"), &m_records);
        engine->rootContext()->setContextProperty(QStringLiteral("audioDeviceAvailable"), m_deviceAvailable);
    }

    void cleanupTestCase()
    {
        Audio::terminate();
        m_server.stop();
    }

private:
    QTemporaryDir m_temp;
    JackDummyServer m_server;
    Records m_records;
    bool m_deviceAvailable = false;
};

QUICK_TEST_MAIN_WITH_SETUP(qmlcourse, Setup)

#include "tst_qmlcourse.moc"
