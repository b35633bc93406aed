// Every page of the shipped course loads and shows without a QML warning: the lesson pages with their
// examples drawn, the exercise, test and end pages. Runs on the offscreen platform without sound.

#include "debugging.h"
#include "qguidopainter.h"
#include "qmlfacade.h"
#include "score.h"

#include <QDirIterator>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <QtQuickTest>


// The engine's warnings (reference and type errors, binding loops) since the test last looked.
class PageWarnings : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE QStringList take()
    {
        QStringList taken;
        taken.swap(m_warnings);
        return taken;
    }

public slots:
    void record(const QList<QQmlError>& warnings)
    {
        for (const QQmlError& warning : warnings)
            m_warnings << warning.toString();
    }

private:
    QStringList m_warnings;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        Debugging::initialize();
        Debugging::setLoggingLevel(QsLogging::WarnLevel);
        QGuidoPainter::startGuidoEngine();
        QmlFacade::registerTypes();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QObject::connect(engine, &QQmlEngine::warnings, &m_warnings, &PageWarnings::record);
        engine->addImportPath(QStringLiteral(ARVOLIN_QML_DIR));
        QmlFacade::installRuntime(engine->rootContext());
        QStringList pages;
        QDirIterator it(QStringLiteral(ARVOLIN_CONTENT_DIR), {QStringLiteral("page.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            pages << QUrl::fromLocalFile(it.next()).toString();
        pages.sort();
        engine->rootContext()->setContextProperty(QStringLiteral("coursePages"), pages);
        engine->rootContext()->setContextProperty(QStringLiteral("pageWarnings"), &m_warnings);
    }

private:
    PageWarnings m_warnings;
};

QUICK_TEST_MAIN_WITH_SETUP(coursepages, Setup)

#include "tst_coursepages.moc"
