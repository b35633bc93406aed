#ifndef QSLOGDEST_H
#define QSLOGDEST_H

#include <QFile>
#include <QString>
#include <QTextStream>

namespace QsLogging {

class Destination
{
public:
    virtual ~Destination() = default;
    virtual void write(const QString& line) = 0;
};

class FileDestination : public Destination
{
public:
    // The file is emptied when the destination is made. A file that cannot be
    // opened is reported once, here, and the destination writes nothing: a
    // write to a closed device would raise a Qt warning that re-enters the
    // logger while its write mutex is held.
    explicit FileDestination(const QString& path);
    void write(const QString& line) override;
    bool isOpen() const { return m_file.isOpen(); }

private:
    QFile m_file;
    QTextStream m_stream;
};

class DebugOutputDestination : public Destination
{
public:
    void write(const QString& line) override;
};

struct DestinationFactory
{
    static Destination* MakeFileDestination(const QString& path);
    static Destination* MakeDebugOutputDestination();
};

} // namespace QsLogging

struct QsDebugOutput
{
    static void output(const QString& line);
};

#endif // QSLOGDEST_H
