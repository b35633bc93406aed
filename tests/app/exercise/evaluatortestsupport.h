#ifndef EVALUATORTESTSUPPORT_H
#define EVALUATORTESTSUPPORT_H

// Answer scores made from GMN text, and a record of the grades an evaluator
// emits in the compact form "index:GRADE", a "*" marking a skipped entry.

#include "assertrecorder.h"
#include "debugging.h"
#include "evaluator.h"
#include "qguidopainter.h"
#include "score.h"

#include <QSignalSpy>
#include <QStringList>
#include <QtTest>

#include <memory>

namespace EvaluatorTest {

inline const char* gradeName(Evaluator::accuracy_e accuracy)
{
    static const char* const names[] = {"NONE",     "PERFECT",   "EARLY",    "LATE",    "VERY_EARLY",
                                        "VERY_LATE", "LOW",      "HIGH",     "VERY_LOW", "VERY_HIGH",
                                        "WRONG",     "NEUTRAL",  "PLACEHOLDER"};
    return names[accuracy];
}

inline void startEngine()
{
    Debugging::setLoggingLevel(QsLogging::ErrorLevel);
    QGuidoPainter::startGuidoEngine();
}

// A score holding the text, which must be accepted.
inline std::unique_ptr<Score> answer(const QString& gmn)
{
    auto score = std::make_unique<Score>();
    if (!score->setGMNCode(gmn))
        qWarning("answer text refused: %s", qPrintable(gmn));
    return score;
}

// The grades an evaluator emitted, as "index:GRADE" joined by blanks; the
// aspect shown is the one the mode grades (pitch for both).
class GradeLog
{
public:
    explicit GradeLog(Evaluator& evaluator)
        : m_evaluator(evaluator), m_spy(&evaluator, &Evaluator::inputEvaluated)
    {
    }

    QString take()
    {
        QStringList grades;
        for (const QList<QVariant>& args : qAsConst(m_spy)) {
            const int index = args.at(0).toInt();
            const auto entry = qvariant_cast<Evaluator::EvaluationEntry>(args.at(1));
            const Evaluator::accuracy_e shown =
                m_evaluator.mode() == Evaluator::RHYTHM ? entry.rhythmAccuracy : entry.pitchAccuracy;
            grades << QString("%1:%2%3").arg(index).arg(gradeName(shown)).arg(entry.skipped ? "*" : "");
        }
        m_spy.clear();
        return grades.join(' ');
    }

    QList<QPair<int, Evaluator::EvaluationEntry>> entries() const
    {
        QList<QPair<int, Evaluator::EvaluationEntry>> result;
        for (const QList<QVariant>& args : m_spy)
            result.append({args.at(0).toInt(), qvariant_cast<Evaluator::EvaluationEntry>(args.at(1))});
        return result;
    }

private:
    Evaluator& m_evaluator;
    QSignalSpy m_spy;
};

using TestSupport::AssertRecorder;

// The colour tags the evaluator writes around a graded note.
inline QString green(const QString& note)
{
    return "\\noteFormat<color=\"green\"> " + note + " \\noteFormat<color=\"black\">";
}

inline QString red(const QString& note)
{
    return "\\noteFormat<color=\"red\"> " + note + " \\noteFormat<color=\"black\">";
}

} // namespace EvaluatorTest

#endif // EVALUATORTESTSUPPORT_H
