// The course pages driven as a student drives them: the framework with its
// own data directory, the built course.dat, the sample course loaded from
// ":/qml/content", the built-in user logged in, and a private JACK dummy
// server for the questions, which run in real time.

#include "frameworkmanager.h"
#include "frameworktesthelpers.h"
#include "samplecoursesession.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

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
        return ::count(didevevu::FrameworkManager::getInstance()->getDatabase()->getDb(), table);
    }
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_session.start(); }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        m_session.installRuntime(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("records"), &m_records);
    }

    void cleanupTestCase() { m_session.stop(); }

private:
    SampleCourseSession m_session;
    Records m_records;
};

QUICK_TEST_MAIN_WITH_SETUP(qmlcourse, Setup)

#include "tst_qmlcourse.moc"
