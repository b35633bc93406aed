// A process on either side of the single-instance exchange, driven by
// tst_singleinstance:
//   singleinstancehelper serve ID   first instance: prints "first" and every
//                                   message; "quit" ends it. A later one
//                                   prints "second" and ends.
//   singleinstancehelper send ID TEXT TIMEOUT   prints "ack" or "noack".
#include "qtsinglecoreapplication.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString id = QString::fromLocal8Bit(argv[2]);
    QtSingleCoreApplication app(id, argc, argv);

    if (mode == QLatin1String("send")) {
        const bool ok = app.sendMessage(QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt());
        std::printf("%s\n", ok ? "ack" : "noack");
        return ok ? 0 : 1;
    }
    if (app.sendMessage(QStringLiteral("Do I exist?"), 5000)) {
        std::printf("second\n");
        return 0;
    }
    QObject::connect(&app, &QtSingleCoreApplication::messageReceived, [](const QString& message) {
        std::printf("message:%s\n", qUtf8Printable(message));
        std::fflush(stdout);
        if (message == QLatin1String("quit"))
            QCoreApplication::quit();
    });
    std::printf("first\n");
    std::fflush(stdout);
    return app.exec();
}
