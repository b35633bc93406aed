#ifndef JACKDUMMYSERVER_H
#define JACKDUMMYSERVER_H

// A private JACK server on the dummy driver (real-time paced, no sound card),
// started for one test process under a unique name and stopped by its own
// process id. PortAudio's JACK host then offers the devices "system" and,
// with loopback ports, "loopback" (its output comes back on its input).

#include "audio.h"

#include <jack/jack.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <algorithm>

#include <csignal>
#include <sys/prctl.h>

// JACK binds a client's socket at a path made of its name and the user
// alone: clients of one name opened at the same moment, even on different
// servers, take each other's socket and fail. Test processes run side by
// side, so every client of theirs is named for its process.
inline QByteArray jackClientName(const char* role)
{
    return QByteArray(role) + '-' + QByteArray::number(QCoreApplication::applicationPid());
}

// jackd ends with the test that started it, also one that crashed or was
// killed by its time limit: a server left running holds one of JACK's slots.
// Asked to end, it gives its slot back; one killed outright keeps it.
class JackServerProcess : public QProcess
{
protected:
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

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
            if (reason->contains(QLatin1String("Too many servers")) && waitingForSlot.elapsed() < 120000) {
                reclaimKilledServersSlots();
                QThread::sleep(2);
            } else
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

        if (serverAnswers(loopback, playbackPorts))
            return true;
        m_process.waitForReadyRead(100);
        *reason = QStringLiteral("jackd did not come up (%1): ")
                      .arg(m_process.state() == QProcess::Running ? QStringLiteral("running")
                                                                   : QStringLiteral("exit %1").arg(m_process.exitCode())) +
                  QString::fromLocal8Bit(m_process.readAll());
        killServer();
        return false;
    }

    // Asks the server whether it is up with its ports registered (a server
    // that answers may not have them yet on a loaded machine, and PortAudio's
    // JACK host then offers no device). Not through JACK's command-line tools:
    // their clients have one fixed name (see jackClientName).
    bool serverAnswers(bool loopback, int playbackPorts)
    {
        QStringList wanted{QStringLiteral("system:capture_1")};
        if (playbackPorts > 0)
            wanted << QStringLiteral("system:playback_1");
        if (loopback)
            wanted << QStringLiteral("loopback:capture_1") << QStringLiteral("loopback:playback_1");
        const QByteArray clientName = jackClientName("arvolin-probe");
        const QByteArray serverName = m_name.toUtf8();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000 && m_process.state() == QProcess::Running) {
            jack_status_t status;
            jack_client_t* client = jack_client_open(clientName.constData(),
                                                     static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                                     &status, serverName.constData());
            if (client != nullptr) {
                const bool ready = std::all_of(wanted.cbegin(), wanted.cend(), [client](const QString& port) {
                    return jack_port_by_name(client, port.toUtf8().constData()) != nullptr;
                });
                jack_client_close(client);
                if (ready)
                    return true;
            }
            // also sees a server that quit (no slot left, say) at once
            m_process.waitForFinished(100);
        }
        return false;
    }

    // The slots of servers killed outright (with a test killed at its time
    // limit) stay taken until someone gives them back.
    static void reclaimKilledServersSlots()
    {
        const QString scripts = qEnvironmentVariable("ARVOLIN_SCRIPTS");
        if (!scripts.isEmpty())
            QProcess::execute(scripts + QStringLiteral("/jackserver.py"), {QStringLiteral("reclaim")});
    }

    void killServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    JackServerProcess m_process;
    QString m_name;
};

#endif // JACKDUMMYSERVER_H
