#ifndef JACKDUMMYSERVER_H
#define JACKDUMMYSERVER_H

// A private JACK server on the dummy driver (real-time paced, no sound card),
// started for one test process under a unique name and stopped by its own
// process id. PortAudio's JACK host then offers the devices "system" and,
// with loopback ports, "loopback" (its output comes back on its input).

#include "audio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <algorithm>

class JackDummyServer
{
public:
    JackDummyServer() = default;
    JackDummyServer(const JackDummyServer&) = delete;
    JackDummyServer& operator=(const JackDummyServer&) = delete;
    ~JackDummyServer() { stop(); }

    // False (with the reason) when jackd is missing or does not come up.
    // playbackPorts 0 makes a server with inputs only; period is the frames
    // per process cycle.
    bool start(bool loopback, QString* reason, int playbackPorts = 2, int period = 512)
    {
        const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
        if (jackd.isEmpty()) {
            *reason = QStringLiteral("jackd is not installed");
            return false;
        }
        // On a loaded machine, or with other servers starting at the same
        // moment, a server may not come up in time: try again under a new name.
        // JACK runs only a few servers per user: while other tests hold them
        // all, wait for one to end rather than fail at once.
        QElapsedTimer waitingForSlot;
        waitingForSlot.start();
        for (int attempt = 0; attempt < 3;) {
            if (startOnce(jackd, loopback, playbackPorts, period, reason)) {
                qputenv("JACK_DEFAULT_SERVER", m_name.toUtf8());
                qputenv("JACK_NO_START_SERVER", "1");
                return true;
            }
            if (reason->contains(QLatin1String("Too many servers")) && waitingForSlot.elapsed() < 120000)
                QThread::sleep(2);
            else
                ++attempt;
        }
        return false;
    }

    // PortAudio's JACK host asserts (and aborts) when it is shut down after its
    // server has gone, so the audio layer is shut down first.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        Audio::terminate();
        killServer();
    }

    QString name() const { return m_name; }

private:
    bool startOnce(const QString& jackd, bool loopback, int playbackPorts, int period, QString* reason)
    {
        static int serial = 0;
        m_name = QStringLiteral("arvolin-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        QStringList args{QStringLiteral("-n"), m_name, QStringLiteral("--no-realtime")};
        if (loopback)
            args << QStringLiteral("-L") << QStringLiteral("2");
        args << QStringLiteral("-d") << QStringLiteral("dummy") << QStringLiteral("-r") << QStringLiteral("44100")
             << QStringLiteral("-p") << QString::number(period) << QStringLiteral("-C") << QStringLiteral("2")
             << QStringLiteral("-P") << QString::number(playbackPorts);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(jackd, args);
        if (!m_process.waitForStarted(5000)) {
            *reason = QStringLiteral("jackd did not start");
            return false;
        }

        const QString jackWait = QStandardPaths::findExecutable(QStringLiteral("jack_wait"));
        if (jackWait.isEmpty()) {
            QThread::msleep(1500);
            return true;
        }
        const int rc = QProcess::execute(jackWait, {QStringLiteral("-s"), m_name, QStringLiteral("-w"),
                                                    QStringLiteral("-t"), QStringLiteral("15")});
        if (rc == 0 && m_process.state() == QProcess::Running && portsListed(loopback, playbackPorts))
            return true;
        m_process.waitForReadyRead(100);
        *reason = QStringLiteral("jackd did not come up (%1): ")
                      .arg(m_process.state() == QProcess::Running ? QStringLiteral("running")
                                                                   : QStringLiteral("exit %1").arg(m_process.exitCode())) +
                  QString::fromLocal8Bit(m_process.readAll());
        killServer();
        return false;
    }

    // A server that answers may not have registered its ports yet on a loaded
    // machine, and PortAudio's JACK host then offers no device.
    bool portsListed(bool loopback, int playbackPorts)
    {
        const QString jackLsp = QStandardPaths::findExecutable(QStringLiteral("jack_lsp"));
        if (jackLsp.isEmpty())
            return true;
        QStringList wanted{QStringLiteral("system:capture_1")};
        if (playbackPorts > 0)
            wanted << QStringLiteral("system:playback_1");
        if (loopback)
            wanted << QStringLiteral("loopback:capture_1") << QStringLiteral("loopback:playback_1");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
        for (int poll = 0; poll < 150 && m_process.state() == QProcess::Running; ++poll) {
            QProcess lsp;
            lsp.setProcessEnvironment(environment);
            lsp.start(jackLsp, {QStringLiteral("-s"), m_name});
            if (lsp.waitForFinished(5000)) {
                const QStringList ports = QString::fromLocal8Bit(lsp.readAllStandardOutput()).split('\n');
                if (std::all_of(wanted.cbegin(), wanted.cend(), [&ports](const QString& port) { return ports.contains(port); }))
                    return true;
            }
            QThread::msleep(100);
        }
        return false;
    }

    void killServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess m_process;
    QString m_name;
};

#endif // JACKDUMMYSERVER_H
