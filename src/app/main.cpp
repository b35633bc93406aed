#include "arvolin.h"
#include "qtsingleapplication.h"

#include <QCoreApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    Arvolin::catchTerminationSignals();
    // Only takes effect before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    auto* app = new QtSingleApplication(QStringLiteral(ARVOLIN_APP_NAME), argc, argv);
    if (app->sendMessage(QStringLiteral("Do I exist?"), 5000))
        exit(0);

    // Beside the executable: a relative path would load plug-ins from wherever
    // the program is started.
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));
    Arvolin::getInstance()->init(app, argc, argv);
    return 0;
}
