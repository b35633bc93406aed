/*
 * Holds the directory for debug records in a shared static, builds the info and capture file paths
 * from it, and writes the three-line info file. currentActivityPath follows the course facade to
 * the current activity's element.
 */
#include "questionrecord.h"

#include "arvolin.h"
#include "lmselement.h"
#include "privatefile.h"
#include "qmlfacadecourse.h"
#include "qmlfacadecourseitem.h"

namespace {

QString& recordDirectory()
{
    // This function-local static is created on first use and is shared by directory() and
    // setDirectory().
    static QString directory = QStringLiteral("/tmp");
    return directory;
}

} // namespace

bool QuestionRecord::enabled()
{
    return Arvolin::isDebugMode();
}

QString QuestionRecord::directory()
{
    return recordDirectory();
}

void QuestionRecord::setDirectory(const QString& directory)
{
    recordDirectory() = directory;
}

QString QuestionRecord::infoPath()
{
    return directory() + QStringLiteral("/qz_question_info.txt");
}

QString QuestionRecord::capturePath()
{
    return directory() + QStringLiteral("/qz_question_capture.wav");
}

QString QuestionRecord::currentActivityPath()
{
    QmlFacadeCourseItem* activity = QmlFacadeCourse::instance()->currentActivity();
    // If either the activity or its element is missing, the result is an empty string.
    LmsElement* element = activity ? activity->element() : nullptr;
    return element ? element->getNormalizedElementPath() : QString();
}

bool QuestionRecord::writeInfo(const QString& path, const QString& typeName, const QString& gmn)
{
    FILE* file = openPrivateFile(infoPath());
    if (file == nullptr)
        return false;
    // Each field is followed by a newline, so the file holds exactly three lines in UTF-8.
    const QByteArray text = (QStringLiteral("Path: ") + path + QStringLiteral("\nType: ") + typeName
                             + QStringLiteral("\nGMN: ") + gmn + QLatin1Char('\n'))
                                .toUtf8();
    // The write counts only when every byte went out. fclose runs either way, and its failure also
    // makes the result false.
    const bool written = std::fwrite(text.constData(), 1, size_t(text.size()), file) == size_t(text.size());
    return std::fclose(file) == 0 && written;
}
