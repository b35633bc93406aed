#ifndef QMLFACADEPRACTICE_H
#define QMLFACADEPRACTICE_H

#include "lmsquestionactivity.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class PracticeGroup;
class PracticeGroupModel;
class QmlFacadeCourseItem;

// Practice outside the course order: the course's exercises grouped by
// subject into practice items, each with the student's progress, and a
// session drawn from the selected items into the pseudo activity
// "#practice#", which runs like any exercise through its course item.
class QmlFacadePractice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PracticeGroupModel* model READ model NOTIFY modelChanged)
    Q_PROPERTY(QmlFacadeCourseItem* activity READ activity NOTIFY activityChanged)
    Q_PROPERTY(int totalSessions READ totalSessions NOTIFY statsChanged)
    Q_PROPERTY(int totalSkillPoints READ totalSkillPoints NOTIFY statsChanged)
    Q_PROPERTY(int lastPracticePoints READ lastPracticePoints NOTIFY statsChanged)
    Q_PROPERTY(QDate lastPracticeDate READ lastPracticeDate NOTIFY statsChanged)

public:
    // Needs the course in the framework model; without one it stays empty.
    explicit QmlFacadePractice(QObject* parent = nullptr);
    ~QmlFacadePractice() override;

    PracticeGroupModel* model() const { return mp_model; }
    QmlFacadeCourseItem* activity() const { return mp_activity; }
    int totalSessions() const { return m_totalSessions; }
    int totalSkillPoints() const { return m_totalSkillPoints; }
    int lastPracticePoints() const;
    QDate lastPracticeDate() const { return m_lastPracticeDate; }

    Q_INVOKABLE void load(const QString& targetGrade = QString(), int count = 10, bool selectRecommended = true);
    // False when nothing could be drawn.
    Q_INVOKABLE bool prepare(int count, bool intelligent);
    Q_INVOKABLE void updateStats();

    const QList<PracticeGroup*>& groups() const { return m_groups; }
    PracticeGroup* findGroup(const QString& name);
    void reset();
    int getTotalSelectedItems() const;
    LmsQuestionActivity* pseudoActivity() const { return mp_pseudoActivity; }

signals:
    void modelChanged();
    void activityChanged();
    void statsChanged();

private:
    void walkCourse(const QString& targetGrade, int count, bool selectRecommended);
    void computeProgress();
    void dumpModel() const;
    void buildRoleItemModel();
    void prepareAssociations(int count, LmsQuestionActivity::AssociationList& list);
    void dumpAssociations(const LmsQuestionActivity::AssociationList& list) const;

    QList<PracticeGroup*> m_groups;
    PracticeGroupModel* mp_model = nullptr;
    LmsQuestionActivity* mp_pseudoActivity = nullptr;
    QmlFacadeCourseItem* mp_activity = nullptr;
    int m_totalSessions = 0;
    int m_totalSkillPoints = 0;
    QDate m_lastPracticeDate;
};

#endif // QMLFACADEPRACTICE_H
