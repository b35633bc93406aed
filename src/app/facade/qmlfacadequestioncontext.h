#ifndef QMLFACADEQUESTIONCONTEXT_H
#define QMLFACADEQUESTIONCONTEXT_H

#include <QList>
#include <QObject>
#include <QVariantMap>

class LmsQuestion;
class LmsQuestionActivity;
class QmlFacadeCourseItem;

// How an activity's page runs its questions: load() selects them through the
// activity's associations, start() notes the skill rating, question(i) gives
// a question's attributes, and the outcomes and the final mark go to the
// learner records. mark and ratingDelta read the newest stored mark.
class QmlFacadeQuestionContext : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double mark READ mark NOTIFY markChanged)
    Q_PROPERTY(double ratingDelta READ ratingDelta NOTIFY markChanged)
    Q_PROPERTY(int count READ count)

public:
    // activity is null for modules and learning activities.
    QmlFacadeQuestionContext(QmlFacadeCourseItem* item, LmsQuestionActivity* activity);

    Q_INVOKABLE void load();
    Q_INVOKABLE void start();
    Q_INVOKABLE QVariantMap question(int idx);
    Q_INVOKABLE void submitQuestionOutcome(int idx, double mark);
    Q_INVOKABLE void submitMark(double mark);

    double mark();
    double ratingDelta();
    int count() const { return m_questionList.size(); }

    LmsQuestionActivity* activity() const { return mp_activity; }
    const QList<LmsQuestion*>& questions() const { return m_questionList; }

signals:
    void markChanged();
    void completed();

private:
    bool usable(const char* operation, bool needsUser) const;
    bool inList(int idx) const;
    void contentError(const char* what, int association) const;
    // The newest valid mark of the activity; false when there is none.
    bool newestMark(double& mark, int& ratingDelta);

    QmlFacadeCourseItem* mp_item;
    LmsQuestionActivity* mp_activity;
    QList<LmsQuestion*> m_questionList;
    int m_startRating = 0;
};

#endif // QMLFACADEQUESTIONCONTEXT_H
