#ifndef LMSQUESTIONACTIVITY_H
#define LMSQUESTIONACTIVITY_H

#include "lmsactivityelement.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariant>

class LmsQuestion;
class LmsQuestionAssociation;
class LmsQuestionFilter;

// One candidate while selecting questions.
struct QuestionSelectEntry
{
    LmsQuestion* question = nullptr;
    QDateTime lastSelected; // invalid when never selected
    int random = 0;
};

// Earlier last selection first; equal times are ordered by the random number.
bool questionSelectLessThan(const QuestionSelectEntry& a, const QuestionSelectEntry& b);

// An activity that carries a question set: one template per question type,
// the questions, and the associations that draw questions from activities.
class LmsQuestionActivity : public LmsActivityElement
{
public:
    // At most one template per type, iterated in type order; owns its templates.
    class TemplateMap
    {
    public:
        explicit TemplateMap(LmsQuestionActivity* activity);
        ~TemplateMap();
        TemplateMap(const TemplateMap&) = delete;
        TemplateMap& operator=(const TemplateMap&) = delete;

        // Makes question the template of its type, deleting an earlier one.
        void insert(LmsQuestion* question);
        bool contains(const QString& type) const;
        bool contains(LmsQuestion* question) const;
        LmsQuestion* getQuestion(const QString& type) const;
        LmsQuestion* getQuestion(int index) const;
        QList<LmsQuestion*> getQuestions() const;
        QStringList getTypes() const;
        int getCount() const;
        int getIndexOf(LmsQuestion* question) const;
        LmsQuestion* take(const QString& type);
        LmsQuestion* take(LmsQuestion* question);
        void remove(const QString& type);
        void remove(LmsQuestion* question);
        void clear();
        LmsQuestionActivity* getParent() const { return mp_activity; }

    private:
        LmsQuestionActivity* mp_activity;
        QMap<QString, LmsQuestion*> m_templates;
    };

    // The activity's questions in order, numbered from 0; owns its questions.
    class QuestionList
    {
    public:
        explicit QuestionList(LmsQuestionActivity* activity);
        ~QuestionList();
        QuestionList(const QuestionList&) = delete;
        QuestionList& operator=(const QuestionList&) = delete;

        // Takes question out of wherever it was and numbers it after the largest uid.
        LmsQuestion* append(LmsQuestion* question);
        // A new question of the first registered type; null when there is none.
        LmsQuestion* append();
        QList<LmsQuestion*> getQuestions() const { return m_questions; }
        LmsQuestion* getQuestion(int index) const;
        int getCount() const { return m_questions.count(); }
        int getIndexOf(LmsQuestion* question) const { return m_questions.indexOf(question); }
        bool contains(LmsQuestion* question) const { return m_questions.contains(question); }
        int getNextUid() const;
        LmsQuestion* take(int index);
        LmsQuestion* take(LmsQuestion* question);
        void remove(int index);
        void remove(LmsQuestion* question);
        void clear();
        LmsQuestionActivity* getParent() const { return mp_activity; }

        int getMatchesCount(const LmsQuestionFilter* filter) const;
        QList<LmsQuestion*> getAllMatchedQuestions(const LmsQuestionFilter* filter) const;
        // The least recently selected matches first, random among equals;
        // stamps each chosen question with the current time.
        QList<LmsQuestion*> selectQuestions(const LmsQuestionFilter* filter);
        // Last selection time of a question of this list; invalid when never selected.
        QDateTime getLastSelected(LmsQuestion* question) const { return m_lastSelected.value(question); }

    private:
        LmsQuestionActivity* mp_activity;
        QList<LmsQuestion*> m_questions;
        QMap<LmsQuestion*, QDateTime> m_lastSelected;
    };

    // Owns its associations and, through them, their filters.
    class AssociationList
    {
    public:
        explicit AssociationList(LmsQuestionActivity* activity);
        // A deep copy: same sources, copied filters.
        AssociationList(const AssociationList& other);
        ~AssociationList();
        AssociationList& operator=(const AssociationList&) = delete;

        LmsQuestionAssociation* append(LmsQuestionAssociation* association);
        // A new association drawing from the owning activity with a default filter.
        LmsQuestionAssociation* append();
        QList<LmsQuestionAssociation*> getAssociations() const { return m_associations; }
        LmsQuestionAssociation* getAssociation(int index) const;
        int getCount() const { return m_associations.count(); }
        int getIndexOf(LmsQuestionAssociation* association) const { return m_associations.indexOf(association); }
        LmsQuestionActivity* getParent() const { return mp_activity; }
        LmsQuestionAssociation* take(int index);
        LmsQuestionAssociation* take(LmsQuestionAssociation* association);
        void remove(int index);
        void remove(LmsQuestionAssociation* association);
        void move(int from, int to);
        void clear();
        void assign(const AssociationList& other);

    private:
        LmsQuestionActivity* mp_activity;
        QList<LmsQuestionAssociation*> m_associations;
    };

    LmsQuestionActivity();
    LmsQuestionActivity(const QString& name, const QString& fsName, LmsModuleElement* parent);
    ~LmsQuestionActivity() override;

    QString getIntroText() const { return m_introText; }
    void setIntroText(const QString& text);
    QString getIntroGraphicPath() const { return m_introGraphicPath; }
    void setIntroGraphicPath(const QString& path);

    TemplateMap& getTemplateMap() { return *mp_templateMap; }
    const TemplateMap& getTemplateMap() const { return *mp_templateMap; }
    QuestionList& getQuestionList() { return *mp_questionList; }
    const QuestionList& getQuestionList() const { return *mp_questionList; }
    AssociationList& getAssociationList() { return *mp_associationList; }
    const AssociationList& getAssociationList() const { return *mp_associationList; }

    // Defaults from the template of a type: its own attributes and tags only.
    bool hasDefaultValue(const QString& type, const QString& attribute);
    QVariant getDefaultValue(const QString& type, const QString& attribute);
    bool hasDefaultTagList(const QString& type) const;
    QStringList getDefaultTagList(const QString& type);

    // Takes question out of the question list or the template map; null when in neither.
    LmsQuestion* takeQuestion(LmsQuestion* question);

    int getMatchesCount(const LmsQuestionFilter* filter) const;
    QList<LmsQuestion*> getAllMatchedQuestions(const LmsQuestionFilter* filter);
    QList<LmsQuestion*> selectQuestions(const LmsQuestionFilter* filter);

    // Editing operations.
    void clearQuestionSet();
    void assignQestionSet(const LmsQuestionActivity* other);
    void clearAssociationList();
    void assignAssociationList(const AssociationList& list);
    LmsQuestion* appendQuestion();
    void removeQuestion(LmsQuestion* question);
    void setQuestionAsTemplate(LmsQuestion* question);
    LmsQuestion* getTemplate(const QString& type) const;
    LmsQuestionActivity* getSibling(const QString& name);
    LmsQuestionAssociation* appendQuestionAssociation();
    void removeQuestionAssociation(LmsQuestionAssociation* association);
    void moveAssociation(int from, int to);
    // A new, empty list bound to this activity; the caller owns it.
    QuestionList* getQuestionList(LmsQuestionFilter* filter);

private:
    QString m_introText;
    QString m_introGraphicPath;
    TemplateMap* mp_templateMap;
    QuestionList* mp_questionList;
    AssociationList* mp_associationList;
};

#endif // LMSQUESTIONACTIVITY_H
