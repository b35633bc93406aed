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

#include <mutex>

namespace {

std::mutex g_mutex;
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_warnings << text;
    }
    if (g_previous)
        g_previous(type, context, text);
}

} // namespace

// Hands the test the course's pages and the warnings logged since the last look.
class PageWarnings : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE QStringList take()
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        QStringList taken;
        taken.swap(g_warnings);
        return taken;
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
        QGuidoPainter::startGuidoEngine();
        QmlFacade::registerTypes();
        g_previous = qInstallMessageHandler(recordWarnings);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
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
