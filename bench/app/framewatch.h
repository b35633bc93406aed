#pragma once

// Dates the frames a window shows. Each change of the GUI state that a frame
// must show is marked with a generation; a frame counts once it synchronised
// that generation (or a later one) and was swapped to the screen, so a frame
// already being rendered when the change came never counts as showing it.
// Works with the threaded, basic and software render loops: the window's
// signals are taken directly, on whichever thread emits them.

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>

class FrameWatch : public QObject
{
public:
    using Clock = std::chrono::steady_clock;

    explicit FrameWatch(QQuickWindow* window)
    {
        // The state a frame will show is read on the GUI thread just before
        // the frame is synchronised, and handed to the frame by the sync.
        connect(
            window, &QQuickWindow::afterAnimating, this,
            [this] {
                const bool shown = !m_condition || m_condition();
                m_prepared.store(shown ? m_generation.load() : 0);
            },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::afterSynchronizing, this, [this] { m_synced.store(m_prepared.load()); },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::frameSwapped, this,
            [this] {
                const quint64 synced = m_synced.load();
                if (synced == 0 || synced < m_target.load() || m_swappedGeneration.load() >= synced)
                    return;
                m_swappedAt.store(Clock::now().time_since_epoch().count());
                m_swappedGeneration.store(synced);
                QMetaObject::invokeMethod(this, [this] {
                    if (m_loop)
                        m_loop->quit();
                }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }

    // What a frame must show besides the marked changes; read on the GUI
    // thread before each frame.
    void setCondition(std::function<bool()> condition) { m_condition = std::move(condition); }

    // Marks a change the next frames must show; returns its generation.
    quint64 mark() { return ++m_generation; }

    // Runs the event loop until a frame showing `generation` is swapped; the
    // time of the swap, or nothing after timeoutMs.
    bool waitForFrame(quint64 generation, int timeoutMs, Clock::time_point* swapped)
    {
        m_target.store(generation);
        QEventLoop loop;
        m_loop = &loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(timeoutMs);
        while (m_swappedGeneration.load() < generation && timeout.isActive())
            loop.exec();
        m_loop = nullptr;
        if (m_swappedGeneration.load() < generation)
            return false;
        *swapped = Clock::time_point(Clock::duration(m_swappedAt.load()));
        return true;
    }

private:
    std::function<bool()> m_condition;
    QPointer<QEventLoop> m_loop;
    std::atomic<quint64> m_generation{0};
    std::atomic<quint64> m_target{0};
    std::atomic<quint64> m_prepared{0};
    std::atomic<quint64> m_synced{0};
    std::atomic<quint64> m_swappedGeneration{0};
    std::atomic<Clock::rep> m_swappedAt{0};
};
