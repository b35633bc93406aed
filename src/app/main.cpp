#include "arvolin.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Stand-in for the single-instance application object: until it exists a
    // plain application is made and the "Do I exist?" exchange answers "no".
    auto* app = new QApplication(argc, argv);
    if (Arvolin::askRunningInstance(app))
        exit(0);

    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));
    Arvolin::getInstance()->init(app, argc, argv);
    return 0;
}
