#ifndef QUESTIONRECORD_H
#define QUESTIONRECORD_H

#include <QString>

// In debug mode a microphone attempt leaves a description of its question and
// a recording of the student's turn in a fixed directory, for looking into
// what the detector heard.
class QuestionRecord
{
public:
    // The application's debug flag.
    static bool enabled();

    // "/tmp"; tests redirect it.
    static QString directory();
    static void setDirectory(const QString& directory);
    static QString infoPath();
    static QString capturePath();

    // The normalized path of the course's current activity; empty before the
    // first login.
    static QString currentActivityPath();

    // Three lines: "Path: ", "Type: " and "GMN: ". False, quietly, when the
    // file cannot be opened (as a private file: never through a link).
    static bool writeInfo(const QString& path, const QString& typeName, const QString& gmn);

private:
    QuestionRecord() = delete;
};

#endif // QUESTIONRECORD_H
