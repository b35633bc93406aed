/*
 * Writes a course directory of a chosen size: grade directories hold subject directories, which in
 * turn hold exercise directories, and each level has a _metadata.json. Module files come from
 * moduleMetadata, while each exercise's JSON is built up as text with its template, its questions
 * and its associations. Every directory name begins with a two-digit zero-padded index, so the
 * names sort in generation order.
 */
#ifndef GENERATEDCOURSE_H
#define GENERATEDCOURSE_H

// A course directory of any size for the benchmarks.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace benchcourse {

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    // mkpath creates any missing parent directories first. If the file cannot be opened, nothing
    // is written and no error is reported.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

inline QByteArray moduleMetadata(const QString& name)
{
    return QStringLiteral("{\"properties\": {\"elementName\": \"%1\", \"elementType\": \"module\"}}").arg(name).toUtf8();
}

// grades x subjects x activities x questions, every activity an exercise
// with a template, its questions and two associations.
inline void generateCourse(const QString& root, int grades, int subjects, int activities, int questions)
{
    for (int g = 0; g < grades; ++g) {
        // For g = 3 this gives root/03_grade_4: the index padded to two digits, then the one-based
        // grade number.
        const QString grade = QStringLiteral("%1/%2_grade_%3").arg(root).arg(g, 2, 10, QChar('0')).arg(g + 1);
        writeFile(grade + "/_metadata.json", moduleMetadata(QStringLiteral("Grade %1").arg(g + 1)));
        for (int s = 0; s < subjects; ++s) {
            // Unlike grades, subjects keep a zero-based number, so s = 3 gives 03_subject_3.
            const QString subject = QStringLiteral("%1/%2_subject_%3").arg(grade).arg(s, 2, 10, QChar('0')).arg(s);
            writeFile(subject + "/_metadata.json", moduleMetadata(QStringLiteral("Subject %1").arg(s)));
            for (int a = 0; a < activities; ++a) {
                QString text = QStringLiteral(
                    "{\"properties\": {\"elementName\": \"Exercise %1\", \"elementType\": \"exercise_activity\", "
                    "\"introText\": \"Tap along.\"},\n\"templates\": [{\"_type\": \"Imitation\", \"captureType\": 1}],\n"
                    "\"questions\": [\n").arg(a);
                // Difficulty cycles 1, 2, 3 and tags cycle tag0 to tag3. Every question but the
                // last ends with a comma, so with 20 questions q = 19 gets none and the array
                // stays valid JSON.
                for (int q = 0; q < questions; ++q) {
                    text += QStringLiteral("  {\"_type\": \"Imitation\", \"_uid\": %1, \"_difficulty\": %2, "
                                           "\"_tags\": \"tag%3\", \"question\": \"[ \\\\meter<\\\"4/4\\\"> c1/4 d1/4 e1/4 f1/4 ]\"}%4\n")
                                .arg(q).arg(q % 3 + 1).arg(q % 4).arg(q + 1 < questions ? "," : "");
                }
                text += QStringLiteral("],\n\"associations\": [{\"path\": \".\", \"difficulty\": 1, \"count\": 3}");
                // Exercise 0 has only the association on "." and every later exercise adds a
                // second one naming the exercise before it.
                if (a > 0)
                    text += QStringLiteral(", {\"path\": \"Exercise %1\", \"tags\": \"tag1\", \"difficulty\": 2, \"count\": 1}").arg(a - 1);
                text += QStringLiteral("]}\n");
                writeFile(QStringLiteral("%1/%2_exercise_%3/_metadata.json").arg(subject).arg(a, 2, 10, QChar('0')).arg(a),
                          text.toUtf8());
            }
        }
    }
}

} // namespace benchcourse

#endif // GENERATEDCOURSE_H
