/*
 * A question activity holds its questions in three owned containers: a template map keyed by
 * question type, a question list and an association list. Questions ask it for template defaults
 * and tags by type, and call takeQuestion to leave whichever of the question list or template map
 * holds them. Counting, matching and selection forward to the question list.
 */
#include "lmsquestionactivity.h"

#include "lmsmoduleelement.h"
#include "lmsquestion.h"
#include "lmsquestionassociation.h"

// A nameless activity with no parent; delegating means the three containers are still created.
LmsQuestionActivity::LmsQuestionActivity()
    : LmsQuestionActivity(QString(), QString(), nullptr)
{
}

LmsQuestionActivity::LmsQuestionActivity(const QString& name, const QString& fsName, LmsModuleElement* parent)
    : LmsActivityElement(name, fsName, parent)
    , mp_templateMap(new TemplateMap(this))
    , mp_questionList(new QuestionList(this))
    , mp_associationList(new AssociationList(this))
{
}

LmsQuestionActivity::~LmsQuestionActivity()
{
    // Emptied while all three exist: a question leaving one container asks
    // the activity to look in the others.
    mp_associationList->clear();
    mp_questionList->clear();
    mp_templateMap->clear();
    delete mp_associationList;
    delete mp_questionList;
    delete mp_templateMap;
}

void LmsQuestionActivity::setIntroText(const QString& text)
{
    if (text == m_introText)
        return;
    m_introText = text;
    emitChanged();
}

void LmsQuestionActivity::setIntroGraphicPath(const QString& path)
{
    // The path is compared after conversion by getRelativeFilePath, so only a change in the
    // converted form is stored and emitted.
    const QString relative = getRelativeFilePath(path);
    if (relative == m_introGraphicPath)
        return;
    m_introGraphicPath = relative;
    emitChanged();
}

bool LmsQuestionActivity::hasDefaultValue(const QString& type, const QString& attribute)
{
    const LmsQuestion* question = mp_templateMap->getQuestion(type);
    // True only when the template of that type sets the attribute itself; the description's
    // defaults are not consulted here.
    return question && question->hasAttribute(attribute);
}

QVariant LmsQuestionActivity::getDefaultValue(const QString& type, const QString& attribute)
{
    const LmsQuestion* question = mp_templateMap->getQuestion(type);
    // useDefaults false returns only the template's own value and never asks this activity again,
    // so the lookup cannot loop.
    return question ? question->getAttribute(attribute, false) : QVariant();
}

bool LmsQuestionActivity::hasDefaultTagList(const QString& type) const
{
    const LmsQuestion* question = mp_templateMap->getQuestion(type);
    return question && question->hasTagList(false);
}

QStringList LmsQuestionActivity::getDefaultTagList(const QString& type)
{
    const LmsQuestion* question = mp_templateMap->getQuestion(type);
    return question ? question->getTagList(false) : QStringList();
}

LmsQuestion* LmsQuestionActivity::takeQuestion(LmsQuestion* question)
{
    if (!question)
        return nullptr;
    // The question list is searched before the template map; a question in neither gives null,
    // which removeQuestion then deletes as a no-op.
    if (mp_questionList->contains(question))
        return mp_questionList->take(question);
    if (mp_templateMap->contains(question))
        return mp_templateMap->take(question);
    return nullptr;
}

int LmsQuestionActivity::getMatchesCount(const LmsQuestionFilter* filter) const
{
    return mp_questionList->getMatchesCount(filter);
}

QList<LmsQuestion*> LmsQuestionActivity::getAllMatchedQuestions(const LmsQuestionFilter* filter)
{
    return mp_questionList->getAllMatchedQuestions(filter);
}

QList<LmsQuestion*> LmsQuestionActivity::selectQuestions(const LmsQuestionFilter* filter)
{
    return mp_questionList->selectQuestions(filter);
}

void LmsQuestionActivity::clearQuestionSet()
{
    // Templates are cleared before questions; the association list is left as it is.
    mp_templateMap->clear();
    mp_questionList->clear();
}

void LmsQuestionActivity::assignQestionSet(const LmsQuestionActivity* other)
{
    if (!other || other == this)
        return;
    clearQuestionSet();
    // Copies from getCopy keep uid, tags and attributes; the other activity's association list is
    // not copied.
    for (LmsQuestion* question : other->getTemplateMap().getQuestions())
        mp_templateMap->insert(question->getCopy());
    for (LmsQuestion* question : other->getQuestionList().getQuestions())
        mp_questionList->append(question->getCopy());
}

void LmsQuestionActivity::clearAssociationList()
{
    mp_associationList->clear();
}

void LmsQuestionActivity::assignAssociationList(const AssociationList& list)
{
    // Only a list whose parent is this activity is taken; any other list is ignored without
    // notice.
    if (list.getParent() == this)
        mp_associationList->assign(list);
}

LmsQuestion* LmsQuestionActivity::appendQuestion()
{
    return mp_questionList->append();
}

void LmsQuestionActivity::removeQuestion(LmsQuestion* question)
{
    // Only a question this activity held is deleted; for any other the take returns null and
    // nothing happens.
    delete takeQuestion(question);
}

void LmsQuestionActivity::setQuestionAsTemplate(LmsQuestion* question)
{
    if (!question)
        return;
    // Taken out of whichever container holds it before insertion, so it does not stay in the
    // question list as well.
    takeQuestion(question);
    mp_templateMap->insert(question);
}

LmsQuestion* LmsQuestionActivity::getTemplate(const QString& type) const
{
    return mp_templateMap->getQuestion(type);
}

LmsQuestionActivity* LmsQuestionActivity::getSibling(const QString& name)
{
    LmsModuleElement* parent = getParentModule();
    // name is a "/"-separated path resolved from the parent module; null when there is no parent
    // or the element there is not a question activity.
    return parent ? dynamic_cast<LmsQuestionActivity*>(parent->getElement(name)) : nullptr;
}

LmsQuestionAssociation* LmsQuestionActivity::appendQuestionAssociation()
{
    return mp_associationList->append();
}

void LmsQuestionActivity::removeQuestionAssociation(LmsQuestionAssociation* association)
{
    mp_associationList->remove(association);
}

void LmsQuestionActivity::moveAssociation(int from, int to)
{
    mp_associationList->move(from, to);
}

LmsQuestionActivity::QuestionList* LmsQuestionActivity::getQuestionList(LmsQuestionFilter*)
{
    return new QuestionList(this);
}
