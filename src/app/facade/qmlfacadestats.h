#ifndef QMLFACADESTATS_H
#define QMLFACADESTATS_H

#include <QObject>
#include <QString>

class RoleItemModel;

// The statistics pages' tables: rating progress, skill per subject, quiz
// and exam marks. Every read rebuilds its model from the learner records;
// update(model) asks the pages to read it again.
class QmlFacadeStats : public QObject
{
    Q_OBJECT
    Q_PROPERTY(RoleItemModel* progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(RoleItemModel* skills READ skills NOTIFY skillsChanged)
    Q_PROPERTY(RoleItemModel* quizMarks READ quizMarks NOTIFY quizMarksChanged)
    Q_PROPERTY(RoleItemModel* examMarks READ examMarks NOTIFY examMarksChanged)

public:
    enum Roles {
        TimestampRole = 257,
        GradeRole = 258,
        SubjectRole = 259,
        ValueRole = 260
    };

    explicit QmlFacadeStats(QObject* parent = nullptr);

    RoleItemModel* progress();
    RoleItemModel* skills();
    RoleItemModel* quizMarks();
    RoleItemModel* examMarks();

    Q_INVOKABLE void update(RoleItemModel* model);

    // A stored mark as a whole percentage; the small offset keeps marks such
    // as 0.29, whose product lands just below the integer, from losing one.
    static int markPercent(double mark);

signals:
    void progressChanged();
    void skillsChanged();
    void quizMarksChanged();
    void examMarksChanged();

private:
    void fillMarks(RoleItemModel* model, const char* pattern, bool quiz);

    RoleItemModel* mp_progress;
    RoleItemModel* mp_skills;
    RoleItemModel* mp_quizMarks;
    RoleItemModel* mp_examMarks;
};

#endif // QMLFACADESTATS_H
