#ifndef NOTEINPUTSOURCE_H
#define NOTEINPUTSOURCE_H

#include <QObject>
#include <QString>

#include <atomic>

class NoteInput;

// Something the student plays into: the keyboard or the microphone. A source
// may be registered with several inputs; while one of them is started, the
// source points back to it and hands its events to it.
class NoteInputSource : public QObject
{
    Q_OBJECT

public:
    explicit NoteInputSource(const QString& name, QObject* parent = nullptr);
    // Unregisters the source from the input that started it, if any.
    ~NoteInputSource() override;

    QString name() const { return m_name; }

    // The input that started the source; null while not started. Read from
    // the audio and detector threads as well as the main thread.
    NoteInput* input() const { return mp_input.load(); }
    void setInput(NoteInput* input) { mp_input.store(input); }
    // Clears the back pointer only when it still points to that input.
    void releaseInput(NoteInput* input);

    virtual bool isConfigured() const { return true; }
    virtual bool isAvailable() const { return true; }
    virtual void start() {}
    virtual void stop() {}

private:
    const QString m_name;
    std::atomic<NoteInput*> mp_input;
};

#endif // NOTEINPUTSOURCE_H
