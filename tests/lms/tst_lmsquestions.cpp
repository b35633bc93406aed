/*
 * Tests how questions, templates, associations and filters behave inside an exercise activity.
 * initTestCase registers one question type, Drill, from a description written into m_descriptions,
 * and later cases depend on that registration. Questions are created free and then handed to an
 * activity's question list or template map, which attach them, renumber them and drop them again
 * when they are deleted. An attribute value resolves from the question itself, then from its
 * activity's template of the same type, then from the description's default. Selection returns
 * matching questions, choosing those picked least recently first.
 */
#include "lmsexerciseactivity.h"
#include "lmsplugins.h"
#include "lmsquestion.h"
#include "lmsquestionassociation.h"
#include "lmsquestionfilter.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// Creates a question with no parent. A uid of -1 is what templates carry. A null tags string
// leaves the tag list unset, while an empty string sets an empty own tag list, which the tags test
// relies on.
LmsQuestion* makeQuestion(const QString& type, int uid = -1, const QString& tags = QString(), int difficulty = 5)
{
    LmsQuestion* question = new LmsQuestion(nullptr);
    question->setType(type);
    question->setUid(uid);
    if (!tags.isNull())
        question->setTagList(tags);
    question->setDifficulty(difficulty);
    return question;
}

// Collects uids in list order, so a list's numbering can be compared in one step.
QList<int> uidsOf(const QList<LmsQuestion*>& questions)
{
    QList<int> uids;
    for (const LmsQuestion* question : questions)
        uids << question->getUid();
    return uids;
}

} // namespace

class TestLmsQuestions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void appendRenumbers();
    void templatesReplaceAndTakeFromList();
    void questionsMoveBetweenActivities();
    void deletedQuestionLeavesItsContainer();
    void defaultsWithoutTemplate();
    void appendWithoutRegisteredType();
    void associationListDefaultsAndCopies();
    void setFilterFreesTheOldOne();
    void questionSetCopy();
    void attributeResolution();
    void resolvedAttributeMap();
    void tags();
    void matchFilter_data();
    void matchFilter();
    void selectionLeastRecentFirst();
    void selectionCounts();
    void selectionForgetsQuestionsThatLeave();

private:
    // Lives as long as the test object, so the description stays on disk.
    // appendWithoutRegisteredType loads it again after switching to an empty directory.
    QTemporaryDir m_descriptions;
};

void TestLmsQuestions::initTestCase()
{
    QFile file(m_descriptions.filePath("DrillQuestion.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Declares Drill with integer, boolean and string attributes. "flag" has no default, and
    // "ignored" has an empty type, which resolvedAttributeMap expects to be left out of the
    // resolved map.
    file.write(R"({
        "_type": "Drill",
        "count": { "type": "Integer", "default": 3 },
        "tempo": { "type": "Integer", "default": 80 },
        "flag": { "type": "Boolean" },
        "label": { "type": "String", "default": "plain" },
        "ignored": { "type": "" }
    })");
    file.close();
    LmsPlugins::load(m_descriptions.path());
    QCOMPARE(LmsPlugins::getTypeList(), QStringList("Drill"));
}

void TestLmsQuestions::appendRenumbers()
{
    LmsExerciseActivity activity(QStringLiteral("A"), QStringLiteral("00_a"), nullptr);
    auto& list = activity.getQuestionList();
    // append numbers questions by position whatever uid they bring, so 7, 7 and 2 become 0, 1 and
    // 2. It also attaches each question to the list's activity.
    LmsQuestion* q7 = list.append(makeQuestion("Drill", 7));
    list.append(makeQuestion("Drill", 7));
    list.append(makeQuestion("Drill", 2));
    QCOMPARE(uidsOf(list.getQuestions()), QList<int>({0, 1, 2}));
    QCOMPARE(q7->getActivity(), static_cast<LmsQuestionActivity*>(&activity));

    QSignalSpy changed(q7, &LmsQuestion::changed);
    // Appending a question that is already in this list returns it without renumbering and without
    // emitting changed.
    QCOMPARE(list.append(q7), q7); // already there: nothing changes
    QCOMPARE(uidsOf(list.getQuestions()), QList<int>({0, 1, 2}));
    QCOMPARE(changed.count(), 0);
    // getNextUid equals the count. A uid past the end and a negative index both return null.
    QCOMPARE(list.getNextUid(), 3);
    QCOMPARE(list.getQuestion(3), static_cast<LmsQuestion*>(nullptr));
    QCOMPARE(list.take(-1), static_cast<LmsQuestion*>(nullptr));
}

void TestLmsQuestions::templatesReplaceAndTakeFromList()
{
    LmsExerciseActivity activity(QStringLiteral("A"), QStringLiteral("00_a"), nullptr);
    auto& templates = activity.getTemplateMap();
    // A QPointer turns null when its object is deleted, which is how the test sees that insert
    // deletes the template it replaces.
    QPointer<LmsQuestion> first = makeQuestion("Drill");
    templates.insert(first);
    LmsQuestion* second = makeQuestion("Drill");
    templates.insert(second);
    QVERIFY(first.isNull()); // the earlier template of the type is deleted
    QCOMPARE(templates.getQuestion("Drill"), second);
    QCOMPARE(templates.getCount(), 1);

    // A question of the list becomes a template: it leaves the list, uid -1.
    LmsQuestion* listed = activity.getQuestionList().append(makeQuestion("Other", 4));
    // Inserting a listed question moves it out of the list into the map, sets its uid to -1 and
    // keeps it attached to the activity. Its type, Other, then sits after Drill at index 1.
    templates.insert(listed);
    QCOMPARE(activity.getQuestionList().getCount(), 0);
    QCOMPARE(listed->getUid(), -1);
    QCOMPARE(listed->getActivity(), static_cast<LmsQuestionActivity*>(&activity));
    QCOMPARE(templates.getTypes(), QStringList({"Drill", "Other"}));
    QCOMPARE(templates.getQuestion(1), listed);
    QCOMPARE(templates.getIndexOf(listed), 1);

    // takeQuestion detaches without deleting, so the caller owns listed and must delete it. A
    // second take finds nothing and returns null.
    QCOMPARE(activity.takeQuestion(listed), listed);
    QCOMPARE(listed->getActivity(), static_cast<LmsQuestionActivity*>(nullptr));
    QCOMPARE(activity.takeQuestion(listed), static_cast<LmsQuestion*>(nullptr));
    delete listed;

    // Inserting the template that is already there keeps it.
    templates.insert(second);
    QCOMPARE(templates.getQuestion("Drill"), second);
    // Removing by type name empties the map.
    templates.remove(QStringLiteral("Drill"));
    QCOMPARE(templates.getCount(), 0);
}

void TestLmsQuestions::questionsMoveBetweenActivities()
{
    LmsExerciseActivity a(QStringLiteral("A"), QStringLiteral("00_a"), nullptr);
    LmsExerciseActivity b(QStringLiteral("B"), QStringLiteral("01_b"), nullptr);
    LmsQuestion* q = a.getQuestionList().append(makeQuestion("Drill"));
    a.getQuestionList().append(makeQuestion("Drill"));
    b.getQuestionList().append(makeQuestion("Drill"));

    // Appending a question that belongs to another activity first takes it out of that activity's
    // list. It then gets the next uid in b's list, which is 1.
    b.getQuestionList().append(q);
    QCOMPARE(a.getQuestionList().getCount(), 1);
    QCOMPARE(b.getQuestionList().getCount(), 2);
    QCOMPARE(q->getActivity(), static_cast<LmsQuestionActivity*>(&b));
    QCOMPARE(q->getUid(), 1);

    // From b's list into a's templates.
    a.getTemplateMap().insert(q);
    QCOMPARE(b.getQuestionList().getCount(), 1);
    QCOMPARE(a.getTemplate("Drill"), q);

    // The remaining listed Drill of a becomes the template, so a's list is left empty.
    a.setQuestionAsTemplate(a.getQuestionList().getQuestion(0)); // replaces q, which is deleted
    QCOMPARE(a.getQuestionList().getCount(), 0);
    QCOMPARE(a.getTemplateMap().getCount(), 1);
    // removeQuestion also works on a template, removing it from the map.
    a.removeQuestion(a.getTemplate("Drill"));
    QCOMPARE(a.getTemplateMap().getCount(), 0);
}

void TestLmsQuestions::deletedQuestionLeavesItsContainer()
{
    LmsExerciseActivity activity(QStringLiteral("A"), QStringLiteral("00_a"), nullptr);
    LmsQuestion* listed = activity.getQuestionList().append(makeQuestion("Drill"));
    LmsQuestion* kept = activity.getQuestionList().append(makeQuestion("Drill"));
    LmsQuestion* pattern = makeQuestion("Drill");
    activity.getTemplateMap().insert(pattern);
    // Deleting questions directly, without their container, must remove them from both the list
    // and the map, so neither keeps a dangling pointer.
    delete listed;
    delete pattern;
    QCOMPARE(activity.getQuestionList().getQuestions(), QList<LmsQuestion*>({kept}));
    QCOMPARE(activity.getTemplateMap().getCount(), 0);
}

void TestLmsQuestions::defaultsWithoutTemplate()
{
    LmsExerciseActivity activity(QStringLiteral("A"), QStringLiteral("00_a"), nullptr);
    // With no template for the type, the activity reports no default value and no default tag
    // list, even though the description declares a default tempo.
    QVERIFY(!activity.getDefaultValue("Drill", "tempo").isValid());
    QVERIFY(!activity.hasDefaultValue("Drill", "tempo"));
    QVERIFY(activity.getDefaultTagList("Drill").isEmpty());
    QVERIFY(!activity.hasDefaultTagList("Drill"));
}

void TestLmsQuestions::appendWithoutRegisteredType()
{
    QTemporaryDir empty;
    // With an empty registry there is no type to create, so appendQuestion returns null and leaves
    // the list alone. The second load restores Drill for the tests that follow, and the created
    // question takes uid 0.
    LmsPlugins::load(empty.path());
    LmsExerciseActivity activity(QStringLiteral("A"), QStringLiteral("00_a"), nullptr);
    QCOMPARE(activity.appendQuestion(), static_cast<LmsQuestion*>(nullptr));
    QCOMPARE(activity.getQuestionList().getCount(), 0);

    LmsPlugins::load(m_descriptions.path());
    LmsQuestion* created = activity.appendQuestion();
    QVERIFY(created);
    QCOMPARE(created->getType(), QStringLiteral("Drill"));
    QCOMPARE(created->getUid(), 0);
}

void TestLmsQuestions::associationListDefaultsAndCopies()
{
    LmsExerciseActivity activity(QStringLiteral("A"), QStringLiteral("00_a"), nullptr);
    LmsExerciseActivity other(QStringLiteral("B"), QStringLiteral("01_b"), nullptr);
    auto& list = activity.getAssociationList();
    // append() without an argument creates an association whose source is this activity and which
    // carries a default filter: uid -1, difficulty 5, count 0.
    LmsQuestionAssociation* own = list.append();
    QCOMPARE(own->getSource(), static_cast<LmsQuestionActivity*>(&activity));
    QVERIFY(own->getFilter());
    QCOMPARE(own->getFilter()->getUid(), -1);
    QCOMPARE(own->getFilter()->getDifficulty(), 5);
    QCOMPARE(own->getFilter()->getCount(), 0);

    // An association built directly has no filter, and its copy below must keep that null.
    LmsQuestionAssociation* bare = list.append(new LmsQuestionAssociation());
    bare->setSource(&other);
    own->getFilter()->setTagList(QStringLiteral("a, b"));

    // The copy constructor copies each association and its filter into new objects, while keeping
    // the same parent activity.
    LmsQuestionActivity::AssociationList copy(list);
    QCOMPARE(copy.getCount(), 2);
    QCOMPARE(copy.getParent(), static_cast<LmsQuestionActivity*>(&activity));
    QVERIFY(copy.getAssociation(0) != own);
    QVERIFY(copy.getAssociation(0)->getFilter() != own->getFilter());
    QCOMPARE(copy.getAssociation(0)->getFilter()->getTagList(), QStringList({"a", "b"}));
    QCOMPARE(copy.getAssociation(1)->getSource(), static_cast<LmsQuestionActivity*>(&other));
    QCOMPARE(copy.getAssociation(1)->getFilter(), static_cast<LmsQuestionFilter*>(nullptr));

    // The list is [own, bare]; moving index 0 to 2 puts own after bare, at index 1.
    list.move(0, 2);
    QCOMPARE(list.getAssociation(1), own);
    list.assign(list); // a list assigned to itself keeps its associations
    QCOMPARE(list.getCount(), 2);

    other.assignAssociationList(copy); // another activity's list: ignored
    QCOMPARE(other.getAssociationList().getCount(), 0);
    // Assigning a list whose parent is this activity replaces the contents with copies, and the
    // copied filter keeps its tags.
    activity.assignAssociationList(copy);
    QCOMPARE(list.getCount(), 2);
    QCOMPARE(list.getAssociation(0)->getFilter()->getTagList(), QStringList({"a", "b"}));

    // take hands the association to the caller, which deletes it. remove with an index out of
    // range does nothing.
    delete list.take(0);
    list.remove(5);
    QCOMPARE(list.getCount(), 1);
    activity.clearAssociationList();
    QCOMPARE(list.getCount(), 0);
}

void TestLmsQuestions::setFilterFreesTheOldOne()
{
    // Leaks or double frees here show under AddressSanitizer.
    LmsQuestionAssociation association;
    LmsQuestionFilter* filter = new LmsQuestionFilter();
    // Setting the same filter twice must not free it, and setting a new filter must free the old
    // one.
    association.setFilter(filter);
    association.setFilter(filter);
    association.setFilter(new LmsQuestionFilter());
    QVERIFY(association.getFilter() != nullptr);

    LmsQuestionAssociation copy;
    // assign and getCopy each give the copy a filter of its own. The unique_ptr frees the copy
    // that getCopy returns.
    copy.assign(&association);
    QVERIFY(copy.getFilter() != association.getFilter());
    std::unique_ptr<LmsQuestionAssociation> second(association.getCopy());
    QVERIFY(second->getFilter() != association.getFilter());
}

void TestLmsQuestions::questionSetCopy()
{
    LmsExerciseActivity source(QStringLiteral("A"), QStringLiteral("00_a"), nullptr);
    LmsExerciseActivity target(QStringLiteral("B"), QStringLiteral("01_b"), nullptr);
    LmsQuestion* pattern = makeQuestion("Drill", -1, "x");
    pattern->setAttribute("tempo", 100);
    source.getTemplateMap().insert(pattern);
    source.getQuestionList().append(makeQuestion("Drill", 0, "a", 2));
    source.getQuestionList().append(makeQuestion("Drill", 0, "b", 3));
    target.getQuestionList().append(makeQuestion("Drill"));

    // Replaces target's question set with copies of source's list and templates. target's own
    // earlier question is dropped, and source keeps its two questions.
    target.assignQestionSet(&source);
    QCOMPARE(target.getQuestionList().getCount(), 2);
    QCOMPARE(target.getTemplateMap().getCount(), 1);
    LmsQuestion* copied = target.getQuestionList().getQuestion(1);
    QVERIFY(copied != source.getQuestionList().getQuestion(1));
    QCOMPARE(copied->getTagList(false), QStringList("b"));
    QCOMPARE(copied->getDifficulty(), 3);
    // The tempo of 100 exists only on the template, so this shows that the template was copied too
    // and that the copied question resolves against target.
    QCOMPARE(copied->getAttribute("tempo", true), QVariant(100));
    QCOMPARE(source.getQuestionList().getCount(), 2);

    target.clearQuestionSet();
    // clearQuestionSet empties both the list and the template map.
    QCOMPARE(target.getQuestionList().getCount() + target.getTemplateMap().getCount(), 0);
}

void TestLmsQuestions::attributeResolution()
{
    LmsExerciseActivity activity(QStringLiteral("A"), QStringLiteral("00_a"), nullptr);
    LmsQuestion* pattern = makeQuestion("Drill");
    pattern->setAttribute("tempo", 90);
    activity.getTemplateMap().insert(pattern);
    LmsQuestion* question = activity.getQuestionList().append(makeQuestion("Drill"));

    QCOMPARE(question->getAttribute("tempo", true), QVariant(90)); // template
    // With false, only the question's own value is consulted, and the question has none.
    QVERIFY(!question->getAttribute("tempo", false).isValid());
    QCOMPARE(pattern->getAttribute("tempo", true), QVariant(90)); // own
    QCOMPARE(pattern->getAttribute("label", true), QVariant("plain")); // description
    question->setAttribute("tempo", 120);
    QCOMPARE(question->getAttribute("tempo", true), QVariant(120)); // own
    // An attribute the description does not declare resolves to an invalid value.
    QVERIFY(!question->getAttribute("unknown", true).isValid());

    // A template ignores other templates: it resolves its own value, then the description's.
    pattern->clearAttributes();
    QCOMPARE(pattern->getAttribute("tempo", true).toDouble(), 80.0);

    // A free question has no defaults.
    LmsQuestion free(nullptr);
    free.setType("Drill");
    QVERIFY(!free.getAttribute("tempo", true).isValid());
    // hasAttributeDefault and getAttributeDefault read the description directly, so they work
    // without an activity.
    QVERIFY(free.hasAttributeDefault("tempo"));
    QCOMPARE(free.getAttributeDefault("tempo").toDouble(), 80.0);
}

void TestLmsQuestions::resolvedAttributeMap()
{
    LmsExerciseActivity activity(QStringLiteral("A"), QStringLiteral("00_a"), nullptr);
    LmsQuestion* question = activity.getQuestionList().append(makeQuestion("Drill"));
    // An undeclared attribute is left out of the resolved map. The string "true" is converted to
    // the attribute's declared Boolean type.
    question->setAttribute("undeclared", 1);
    question->setAttribute("flag", QStringLiteral("true"));

    const QVariantMap map = question->getResolvedAttributeMap();
    QCOMPARE(map.keys(), QStringList({"_type", "count", "flag", "label", "tempo"}));
    // The JSON default 3 arrives as a double and comes out as Int, following the declared Integer
    // type.
    QCOMPARE(map.value("count").userType(), int(QMetaType::Int));
    QCOMPARE(map.value("count").toInt(), 3);
    QCOMPARE(map.value("flag").userType(), int(QMetaType::Bool));
    QCOMPARE(map.value("flag").toBool(), true);
    QCOMPARE(map.value("_type"), QVariant("Drill"));
    QCOMPARE(map.value("label"), QVariant("plain"));

    // With flag's own value invalid and no default in the description, the map still gives false
    // for the Boolean attribute.
    question->setAttribute("flag", QVariant());
    QCOMPARE(question->getResolvedAttributeMap().value("flag"), QVariant(false));

    // A type with no description resolves to an empty map, even when the question holds an own
    // value.
    LmsQuestion* unknown = activity.getQuestionList().append(makeQuestion("Nothing"));
    unknown->setAttribute("count", 1);
    QVERIFY(unknown->getResolvedAttributeMap().isEmpty());
}

void TestLmsQuestions::tags()
{
    LmsExerciseActivity activity(QStringLiteral("A"), QStringLiteral("00_a"), nullptr);
    LmsQuestion* pattern = makeQuestion("Drill", -1, "steps, leaps");
    activity.getTemplateMap().insert(pattern);
    LmsQuestion* plain = activity.getQuestionList().append(makeQuestion("Drill"));
    // Passing "" sets an empty own tag list, which differs from having none. getTagList(true) then
    // returns one empty string instead of falling back to the template's tags.
    LmsQuestion* emptyTags = activity.getQuestionList().append(makeQuestion("Drill", 0, ""));

    QVERIFY(plain->getTagList(false).isEmpty());
    QCOMPARE(plain->getTagList(true), QStringList({"steps", "leaps"}));
    QVERIFY(plain->hasDefaultTagList());
    QCOMPARE(emptyTags->getTagList(true), QStringList(""));
    QVERIFY(emptyTags->hasTagList(false));

    QSignalSpy changed(plain, &LmsQuestion::changed);
    plain->setTagList(QStringList());
    QCOMPARE(changed.count(), 0); // equal to the own tags: no change, flag stays clear
    QVERIFY(!plain->hasTagList(false));
    // The string is split on commas and each tag is trimmed.
    plain->setTagList(QStringLiteral(" a ,b"));
    QCOMPARE(plain->getTagList(false), QStringList({"a", "b"}));
    // unsetTagList drops the own tags, so the template's tags apply again.
    plain->unsetTagList();
    QCOMPARE(plain->getTagList(true), QStringList({"steps", "leaps"}));

    LmsQuestionFilter filter;
    // A string of blanks gives an empty tag list, not one empty tag.
    filter.setTagList(QStringLiteral("   "));
    QVERIFY(filter.getTagList().isEmpty());
}

void TestLmsQuestions::matchFilter_data()
{
    // Each row varies one criterion against the same question and gives the expected result.
    QTest::addColumn<int>("filterUid");
    QTest::addColumn<QString>("filterType");
    QTest::addColumn<QString>("filterTags");
    QTest::addColumn<int>("filterDifficulty");
    QTest::addColumn<bool>("matches");
    // The question: uid 3, type Drill, own tags "steps", "Leaps", difficulty 2.
    QTest::newRow("uid only") << 3 << "Other" << "x" << 9 << true;
    QTest::newRow("other uid") << 4 << "" << "" << 0 << false;
    // Difficulty 0 here and -1 below both let the question's difficulty 2 pass, while 5 rejects
    // it.
    QTest::newRow("type") << -1 << "Drill" << "" << 0 << true;
    QTest::newRow("other type") << -1 << "Other" << "" << 0 << false;
    QTest::newRow("difficulty") << -1 << "" << "" << 2 << true;
    QTest::newRow("default difficulty") << -1 << "" << "" << 5 << false;
    QTest::newRow("any difficulty") << -1 << "" << "" << -1 << true;
    // Filter tags are trimmed and compared case-sensitively, and every one of them must be among
    // the question's tags.
    QTest::newRow("tags with blanks") << -1 << "" << " steps , Leaps " << 0 << true;
    QTest::newRow("tag case") << -1 << "" << "leaps" << 0 << false;
    QTest::newRow("missing tag") << -1 << "" << "steps, skips" << 0 << false;
}

void TestLmsQuestions::matchFilter()
{
    QFETCH(int, filterUid);
    QFETCH(QString, filterType);
    QFETCH(QString, filterTags);
    QFETCH(int, filterDifficulty);
    QFETCH(bool, matches);
    LmsQuestion question(nullptr);
    question.setType("Drill");
    question.setUid(3);
    question.setTagList(QStringLiteral("steps, Leaps"));
    question.setDifficulty(2);

    LmsQuestionFilter filter;
    filter.setUid(filterUid);
    filter.setType(filterType);
    filter.setTagList(filterTags);
    filter.setDifficulty(filterDifficulty);
    filter.setCount(10);
    QCOMPARE(question.matchFilter(&filter), matches);
    // After matching, a filter with a uid holds count 1, while the others keep the 10 set above.
    QCOMPARE(filter.getCount(), filterUid >= 0 ? 1 : 10);
    // A null filter never matches.
    QVERIFY(!question.matchFilter(nullptr));
}

void TestLmsQuestions::selectionLeastRecentFirst()
{
    LmsExerciseActivity activity(QStringLiteral("A"), QStringLiteral("00_a"), nullptr);
    for (int i = 0; i < 5; ++i)
        activity.getQuestionList().append(makeQuestion("Drill", 0, QString(), 1));
    LmsQuestionFilter filter;
    filter.setDifficulty(1);
    filter.setCount(2);

    // Repeats the scenario on fresh activities for 20 rounds, so the ordering checks must hold
    // every time.
    for (int round = 0; round < 20; ++round) {
        LmsExerciseActivity fresh(QStringLiteral("A"), QStringLiteral("00_a"), nullptr);
        for (int i = 0; i < 5; ++i)
            fresh.getQuestionList().append(makeQuestion("Drill", 0, QString(), 1));
        // Five equal questions, two per selection: the first two selections must pick four
        // different questions, leaving one that was never chosen. The third selection must take
        // that one first, then one from the first, oldest pair.
        const QList<LmsQuestion*> first = fresh.selectQuestions(&filter);
        QThread::msleep(3); // selection stamps to the millisecond
        const QList<LmsQuestion*> second = fresh.selectQuestions(&filter);
        QThread::msleep(3);
        const QList<LmsQuestion*> third = fresh.selectQuestions(&filter);
        QCOMPARE(first.count(), 2);
        QCOMPARE(second.count(), 2);
        QSet<LmsQuestion*> seen;
        for (LmsQuestion* q : first + second)
            seen.insert(q);
        QCOMPARE(seen.count(), 4);
        QVERIFY(!seen.contains(third.at(0))); // the one never chosen comes first
        QVERIFY(first.contains(third.at(1))); // then one of the oldest pair
    }
}

void TestLmsQuestions::selectionCounts()
{
    LmsExerciseActivity activity(QStringLiteral("A"), QStringLiteral("00_a"), nullptr);
    for (int i = 0; i < 3; ++i)
        activity.getQuestionList().append(makeQuestion("Drill", 0, QString(), 1));
    activity.getQuestionList().append(makeQuestion("Drill", 0, QString(), 2));

    LmsQuestionFilter filter;
    filter.setDifficulty(1);
    filter.setCount(10);
    // Only the three questions of difficulty 1 match. A count of 10 returns all three, and the
    // sort removes any reliance on the order they come in.
    QCOMPARE(activity.getMatchesCount(&filter), 3);
    QList<int> uids = uidsOf(activity.selectQuestions(&filter));
    std::sort(uids.begin(), uids.end());
    QCOMPARE(uids, QList<int>({0, 1, 2}));

    // A count of 0 selects nothing.
    filter.setCount(0);
    QVERIFY(activity.selectQuestions(&filter).isEmpty());

    // A uid filter returns that one question, even though its difficulty 2 differs from the
    // filter's 1.
    filter.setUid(3);
    QCOMPARE(uidsOf(activity.selectQuestions(&filter)), QList<int>({3}));
    QVERIFY(activity.selectQuestions(nullptr).isEmpty());
    // A null filter selects nothing and counts no matches.
    QCOMPARE(activity.getMatchesCount(nullptr), 0);
}

void TestLmsQuestions::selectionForgetsQuestionsThatLeave()
{
    LmsExerciseActivity activity(QStringLiteral("A"), QStringLiteral("00_a"), nullptr);
    auto& list = activity.getQuestionList();
    LmsQuestion* q = list.append(makeQuestion("Drill", 0, QString(), 1));
    LmsQuestionFilter filter;
    filter.setDifficulty(1);
    filter.setCount(1);
    // Selecting stamps q with its selection time.
    QCOMPARE(activity.selectQuestions(&filter), QList<LmsQuestion*>({q}));
    QVERIFY(list.getLastSelected(q).isValid());
    // Taking q out of the list also forgets its stamp, and appending it again does not bring the
    // stamp back.
    QCOMPARE(list.take(q), q);
    QVERIFY(!list.getLastSelected(q).isValid());
    list.append(q);
    QVERIFY(!list.getLastSelected(q).isValid());
}

QTEST_GUILESS_MAIN(TestLmsQuestions)
#include "tst_lmsquestions.moc"
