// The practice facade, its draw and the statistics facade over a small
// course built in memory: subjects "Rhythm" and "Ear" in three grades, one
// exercise no fixed order lists and one placed directly in a grade.

#include "frameworktesthelpers.h"

#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "lms.h"
#include "lmsquestion.h"
#include "lmsquestionassociation.h"
#include "lmsquestionfilter.h"
#include "logrecorder.h"
#include "practicedraw.h"
#include "practicegroup.h"
#include "practicegroupmodel.h"
#include "practiceitem.h"
#include "practiceitemmodel.h"
#include "qmlfacadecourseitem.h"
#include "qmlfacadepractice.h"
#include "qmlfacadequestioncontext.h"
#include "qmlfacadestats.h"
#include "roleitemmodel.h"
#include "statisticsengine.h"
#include "userinfo.h"
#include "usersession.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

using namespace didevevu;
using TestSupport::LogRecorder;

namespace {

// Function-local static, so it is built on its first call; initTestCase calls it first so it
// exists before the framework starts, and cleanup takes what it gathered after every test and
// requires that to be empty.
AssertRecorder& asserts()
{
    static AssertRecorder recorder;
    return recorder;
}

FrameworkManager* manager()
{
    return FrameworkManager::getInstance();
}

FrameworkModel* model()
{
    return FrameworkModel::getInstance();
}

// Raw SQLite handle for execRaw, used to wipe tables, rewrite timestamps and insert marks without
// going through the Database API.
sqlite3* db()
{
    return manager()->getDatabase()->getDb();
}

// One ElementState per course element, filled by attach and never freed; init resets every entry
// to UNLOCKED so locks set by one test do not leak into the next.
QHash<LmsElement*, ElementState*>& states()
{
    static QHash<LmsElement*, ElementState*> all;
    return all;
}

// Recurses through modules so every grade, subject and activity gets a state. Activities have no
// children and stop the recursion.
void attach(LmsElement* element)
{
    states().insert(element, new ElementState(element));
    if (auto* module = dynamic_cast<LmsModuleElement*>(element)) {
        for (LmsElement* child : module->getElementList())
            attach(child);
    }
}

// Paths are normalized element paths such as "grade1/rhythm", the form the tests use throughout.
LmsElement* element(const QString& path)
{
    return model()->getCourse()->findElementByNormalizedPath(path);
}

void setState(const QString& path, ElementState::state_e state)
{
    // Changes the state object attach created for that element, so the framework sees the new lock
    // without a reload of the course.
    states().value(element(path))->setState(state);
}

// An exercise with one question per tag list ("" for a question without tags).
LmsExerciseActivity* exercise(LmsModuleElement* parent, const QString& fsName, const QString& name,
                              const QStringList& tagLists)
{
    auto* activity = new LmsExerciseActivity(name, fsName, parent);
    for (const QString& tags : tagLists) {
        auto* question = new LmsQuestion(activity);
        question->setType(QStringLiteral("Imitation"));
        // Practice draws by tag whatever the difficulty.
        question->setDifficulty(1 + activity->getQuestionList().getCount() % 3);
        // An empty string leaves the question untagged; practice then reports it as the variant
        // "path@" with an empty tag.
        if (!tags.isEmpty())
            question->setTagList(tags);
        activity->getQuestionList().append(question);
    }
    return activity;
}

// Three grades: Rhythm in each, Ear in the first two, a loose exercise and an exam directly in
// Grade 1, and a quiz under Grade 1 Rhythm. "many" yields eight questions, four tagged a and four
// tagged b, so two variants with several questions each.
LmsCourse* buildCourse()
{
    auto* course = new LmsCourse(QStringLiteral("Course"));
    const QStringList many{"a", "a", "a", "a", "b", "b", "b", "b"};
    auto* grade1 = new LmsModuleElement(QStringLiteral("Grade 1"), QStringLiteral("00_grade1"), course);
    auto* rhythm1 = new LmsModuleElement(QStringLiteral("Rhythm"), QStringLiteral("00_rhythm"), grade1);
    exercise(rhythm1, "00_beat", "Exercise: Beat Tapping 1", {"a,b", "b", ""});
    // The double space and the word "Sight" are kept on purpose; groupsAndItems expects this
    // exercise under the item "Rhythm Tapping".
    exercise(rhythm1, "01_sight", "Exercise:  Rhythm Sight Tapping 1", {"a"});
    exercise(rhythm1, "02_odd", "Odd Item", {"a"});
    new LmsTestActivity(QStringLiteral("Quiz"), QStringLiteral("03_quiz"), rhythm1);
    auto* ear1 = new LmsModuleElement(QStringLiteral("Ear"), QStringLiteral("01_ear"), grade1);
    exercise(ear1, "00_zeta", "Exercise: Zeta", many);
    exercise(ear1, "01_alpha", "Exercise: Alpha 1", {"a"});
    exercise(grade1, "02_loose", "Exercise: Beat Tapping 3", {"a"});
    new LmsTestActivity(QStringLiteral("Exam"), QStringLiteral("03_exam"), grade1);
    auto* grade2 = new LmsModuleElement(QStringLiteral("Grade 2"), QStringLiteral("01_grade2"), course);
    auto* rhythm2 = new LmsModuleElement(QStringLiteral("Rhythm"), QStringLiteral("00_rhythm"), grade2);
    exercise(rhythm2, "00_beat", "Exercise: Beat Tapping 2", {"a"});
    exercise(rhythm2, "01_note", "Exercise: Note Tapping 1", many);
    auto* ear2 = new LmsModuleElement(QStringLiteral("Ear"), QStringLiteral("01_ear"), grade2);
    exercise(ear2, "00_alpha", "Exercise: Alpha 2", {"c"});
    auto* grade3 = new LmsModuleElement(QStringLiteral("Grade 3"), QStringLiteral("02_grade3"), course);
    auto* rhythm3 = new LmsModuleElement(QStringLiteral("Rhythm"), QStringLiteral("00_rhythm"), grade3);
    exercise(rhythm3, "00_meter", "Exercise: Meter Recognition 1", {"a"});
    return course;
}

int userId()
{
    // Only valid after login; init logs in for every test but beforeLogin.
    return model()->getUserSession()->getUserInfo()->id();
}

void answer(const QString& variant, double correctness, int times)
{
    // Each call stores one answer row, so times = 3 gives three answers for the same variant,
    // which progress() needs to reach full weight.
    for (int i = 0; i < times; ++i)
        QCOMPARE(manager()->getDatabase()->saveAnswer(userId(), Database::QuestionVariant(variant), correctness),
                 0);
}

void rawMark(const QString& path, double mark, const char* timestamp)
{
    // Written straight into the table so a test can choose the timestamp. The mark is formatted
    // with 17 significant digits so the stored double reads back unchanged, and ratingDelta is
    // fixed at 0.
    const QByteArray sql = QStringLiteral("INSERT INTO marks (user_id, path, mark, ratingDelta, timestamp) "
                                          "VALUES (%1, '%2', %3, 0, '%4')")
                               .arg(userId())
                               .arg(path)
                               .arg(mark, 0, 'g', 17)
                               .arg(QLatin1String(timestamp))
                               .toUtf8();
    QCOMPARE(execRaw(db(), sql.constData()), 0);
}

QmlFacadePractice* practice()
{
    // One facade shared by all tests and never deleted, so each test must reload it rather than
    // expect a fresh state.
    static QmlFacadePractice* facade = new QmlFacadePractice;
    return facade;
}

QmlFacadeStats* stats()
{
    // Shared like the practice facade; its models keep their last contents between tests.
    static QmlFacadeStats* facade = new QmlFacadeStats;
    return facade;
}

PracticeGroup* group(const QString& name)
{
    // Returns the first group with that name, or nullptr when load produced none.
    for (PracticeGroup* group : practice()->groups()) {
        if (group->name() == name)
            return group;
    }
    return nullptr;
}

PracticeItem* item(const QString& groupName, const QString& name)
{
    PracticeGroup* at = group(groupName);
    // A missing group iterates an empty list, so the result is nullptr instead of a dereference of
    // null.
    for (PracticeItem* item : at ? at->items() : QList<PracticeItem*>()) {
        if (item->name() == name)
            return item;
    }
    return nullptr;
}

QStringList names(const QList<PracticeItem*>& items)
{
    QStringList result;
    for (PracticeItem* item : items)
        result << item->name();
    return result;
}

QStringList paths(const QList<LmsExerciseActivity*>& activities)
{
    QStringList result;
    for (LmsExerciseActivity* activity : activities)
        result << activity->getNormalizedElementPath();
    return result;
}

void selectOnly(const QStringList& groupAndItems)
{
    // Items are keyed "Group/Item"; every item not in the list is deselected, so the selection is
    // exactly the list.
    for (PracticeGroup* group : practice()->groups()) {
        for (PracticeItem* item : group->items())
            item->setSelected(groupAndItems.contains(group->name() + "/" + item->name()));
    }
}

// Associations per source activity path, in list order.
QMap<QString, int> sourceCounts(const LmsQuestionActivity::AssociationList& list)
{
    // QMap keeps its keys sorted, so keys() compares in a fixed order whatever order the draw
    // produced.
    QMap<QString, int> counts;
    for (LmsQuestionAssociation* association : list.getAssociations())
        ++counts[association->getSource()->getNormalizedElementPath()];
    return counts;
}

QString rowText(RoleItemModel* model, int row)
{
    // A role the row lacks gives an empty string, so a placeholder row reads "|||" and a progress
    // row such as "1|||100" has only its first and last fields set.
    const QVariantMap data = model->get(row);
    QStringList parts;
    for (const char* role : {"timestamp", "grade", "subject", "value"})
        parts << data.value(QLatin1String(role)).toString();
    return parts.join(QLatin1Char('|'));
}

QStringList rowsOf(RoleItemModel* model)
{
    QStringList result;
    for (int row = 0; row < model->rowCount(); ++row)
        result << rowText(model, row);
    return result;
}

} // namespace

class PracticeFacadeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Must stay first: the rest run logged in.
    void beforeLogin();

    void groupsAndItems();
    void targetGradeEndsWalk();
    void lockedItems();
    void progress();
    void updateStats();
    void roleSelectedHonoured();

    void eligibleActivities();
    void weightExample();
    void shares_data();
    void shares();
    void oneEntryFillsShare();
    void noImmediateRepeat();
    void prepareFailsWithNothingDrawn();
    void contextMatchesAssociations();

    void ratingProgress_data();
    void ratingProgress();
    void skillOrder();
    void marks();
    void updateSignals();
};

// Order matters: plugins before initialize, and states attached before loadCourse so every element
// already has one when the course is loaded. The facade's activity must then exist as the Practice
// item whose page path ends in the practice page.
void PracticeFacadeTest::initTestCase()
{
    asserts();
    LogRecorder::instance();
    Lms::loadPlugins(QStringLiteral(LMS_PLUGIN_DIR));
    QCOMPARE(manager()->initialize(QStringLiteral("Vandrel Vol.1"), QStringLiteral("1.5.543-2")), RC_OK);
    LmsCourse* course = buildCourse();
    attach(course);
    QCOMPARE(manager()->loadCourse(course, 0), RC_OK);
    QVERIFY(practice()->activity());
    QCOMPARE(practice()->activity()->type(), QmlFacadeCourseItem::Practice);
    QVERIFY(QUrl(practice()->activity()->fsPath()).path().endsWith(QStringLiteral("/#practice#/page.qml")));
}

void PracticeFacadeTest::init()
{
    // Cleared first so each test only sees lines it produced.
    LogRecorder::instance().clear();
    // beforeLogin must run with nobody logged in, so it skips both the login and the table wipe.
    if (QByteArray(QTest::currentTestFunction()) == "beforeLogin")
        return;
    // The session outlives each test, so login happens only once, on the first test after
    // beforeLogin.
    if (!model()->getUserSession())
        QCOMPARE(manager()->login(QStringLiteral("user"), QStringLiteral("tolvexin"), nullptr), RC_OK);
    // Answers, marks and ratings are wiped so each test's statistics come only from what it stores
    // itself.
    for (const char* table : {"answers", "marks", "ratings"})
        QCOMPARE(execRaw(db(), QByteArray("DELETE FROM ").append(table).constData()), 0);
    for (ElementState* state : states())
        state->setState(ElementState::UNLOCKED);
    // The draw uses std::rand, so a fixed seed keeps the prepared lists the same from run to run.
    std::srand(7);
}

void PracticeFacadeTest::cleanup()
{
    QCOMPARE(asserts().take(), QStringList());
}

void PracticeFacadeTest::beforeLogin()
{
    // With no session, load still builds the model once but leaves every group empty, and every
    // call below logs "<operation>: nobody is logged in" and returns empty or neutral values.
    QSignalSpy modelSpy(practice(), &QmlFacadePractice::modelChanged);
    practice()->load();
    QCOMPARE(modelSpy.count(), 1);
    QCOMPARE(practice()->groups().size(), 3);
    for (PracticeGroup* group : practice()->groups())
        QVERIFY(group->items().isEmpty());
    QCOMPARE(practice()->model()->rowCount(), 3);
    QCOMPARE(practice()->model()->get(0).value("groupName").toString(), QStringLiteral("Rhythm"));

    QVERIFY(!practice()->prepare(10, true));
    practice()->updateStats();
    QCOMPARE(practice()->totalSessions(), 0);
    QCOMPARE(practice()->totalSkillPoints(), 0);
    QVERIFY(!practice()->lastPracticeDate().isValid());
    // -1 rather than 0 marks that no points are known.
    QCOMPARE(practice()->lastPracticePoints(), -1);

    // Each statistics model still holds one placeholder row, the progress one with zeros and the
    // mark ones with every field empty.
    QCOMPARE(rowsOf(stats()->progress()), QStringList{"0|||0"});
    QCOMPARE(stats()->skills()->rowCount(), 0);
    QCOMPARE(rowsOf(stats()->quizMarks()), QStringList{"|||"});
    QCOMPARE(rowsOf(stats()->examMarks()), QStringList{"|||"});

    const QStringList warnings = LogRecorder::instance().linesContaining(QStringLiteral("nobody is logged in"));
    for (const char* operation :
         {"load", "prepare", "updateStats", "lastPracticePoints", "progress", "skills", "quizMarks", "examMarks"})
        QVERIFY2(!warnings.filter(QLatin1String(operation) + QLatin1String(": nobody")).isEmpty(), operation);
}

void PracticeFacadeTest::groupsAndItems()
{
    // Group names come from a fixed list: Melody and Harmony appear though the course has no such
    // subject, and Ear, which the list lacks, follows Rhythm.
    practice()->load(QString(), 10, false);
    QStringList groupNames;
    for (PracticeGroup* group : practice()->groups())
        groupNames << group->name();
    QCOMPARE(groupNames, (QStringList{"Rhythm", "Ear", "Melody", "Harmony"}));
    // The fixed order, the renamed item, the unlisted one dropped.
    QCOMPARE(names(group("Rhythm")->items()),
             (QStringList{"Beat Tapping", "Note Tapping", "Rhythm Tapping", "Meter Recognition"}));
    // Creation order, grade suffix stripped.
    QCOMPARE(names(group("Ear")->items()), (QStringList{"Zeta", "Alpha"}));
    // The exercise placed directly in a grade joins nothing.
    QCOMPARE(paths(item("Rhythm", "Beat Tapping")->activities()),
             (QStringList{"grade1/rhythm/beat", "grade2/rhythm/beat"}));
    QCOMPARE(paths(item("Ear", "Alpha")->activities()), (QStringList{"grade1/ear/alpha", "grade2/ear/alpha"}));
    // An item spanning grades reports the grade of its last activity.
    QCOMPARE(item("Ear", "Alpha")->gradeName(), QStringLiteral("Grade 2"));

    // The group model mirrors the groups; each row carries its item model.
    QCOMPARE(practice()->model()->rowCount(), 4);
    // Row 1 is Ear; its item model lists Zeta then Alpha, so row 1 of that is Alpha, with no
    // answers yet and so progress 0.
    auto* itemModel = qvariant_cast<PracticeItemModel*>(practice()->model()->get(1).value("itemModel"));
    QVERIFY(itemModel);
    QCOMPARE(itemModel->get(1).value("itemName").toString(), QStringLiteral("Alpha"));
    QCOMPARE(itemModel->get(1).value("itemProgress").toDouble(), 0.0);

    // A reload empties the models that delegates may still hold.
    QPointer<PracticeItemModel> old = itemModel;
    // Reload empties the old item model at once but only schedules its deletion, so a delegate
    // still bound to it sees zero rows and a null item instead of a dangling pointer.
    practice()->load();
    QVERIFY(old);
    QCOMPARE(old->rowCount(), 0);
    QCOMPARE(old->itemAt(0), nullptr);
    // Processing deferred deletes destroys the old model, which the QPointer then shows as null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!old);
}

void PracticeFacadeTest::targetGradeEndsWalk()
{
    // The walk stops after the target grade: Meter Recognition, found only in Grade 3, is absent,
    // while Alpha keeps its activities from both earlier grades.
    practice()->load(QStringLiteral("Grade 2"));
    QCOMPARE(names(group("Rhythm")->items()), (QStringList{"Beat Tapping", "Note Tapping", "Rhythm Tapping"}));
    QCOMPARE(paths(item("Ear", "Alpha")->activities()), (QStringList{"grade1/ear/alpha", "grade2/ear/alpha"}));
}

void PracticeFacadeTest::lockedItems()
{
    // Recommendations come from poorly answered variants.
    for (const char* variant : {"grade1/rhythm/beat@a", "grade1/rhythm/sight@a", "grade2/rhythm/note@a", "grade2/rhythm/beat@a"})
        answer(variant, 0.0, 1);
    QList<StatisticsEngine::Recommendation> recommendations;
    // 100 caps how many recommendations are returned, enough to include all four variants answered
    // wrongly above.
    manager()->getStatisticsEngine()->getQuestionRecommendations(recommendations, 100);
    QStringList recommended;
    for (const auto& recommendation : recommendations)
        recommended << recommendation.variant.path;
    QVERIFY(recommended.contains("grade1/rhythm/beat"));
    QVERIFY(recommended.contains("grade1/rhythm/sight"));
    QVERIFY(recommended.contains("grade2/rhythm/note"));

    setState("grade1/rhythm", ElementState::LOCKED);
    // Locking the Grade 1 Rhythm subject locks all four of its exercises, including Sight, the
    // only activity of Rhythm Tapping.
    practice()->load(QString(), 100);
    // Locked by its first activity even though the later one is open.
    QVERIFY(item("Rhythm", "Beat Tapping")->locked());
    QVERIFY(item("Rhythm", "Rhythm Tapping")->locked());
    // Note Tapping exists only in Grade 2, which stays unlocked, and its variant was answered
    // wrongly, so it is both open and preselected.
    QVERIFY(!item("Rhythm", "Note Tapping")->locked());
    QVERIFY(item("Rhythm", "Note Tapping")->selected());
    // No unlocked activity: never preselected, however recommended.
    QVERIFY(!item("Rhythm", "Rhythm Tapping")->selected());

    // Preselected through the open later activity, though locked by its first.
    PracticeItem* beat = item("Rhythm", "Beat Tapping");
    QVERIFY(beat->selected());

    // The property stores what it is given, locked or not, and signals.
    PracticeItem* sight = item("Rhythm", "Rhythm Tapping");
    QVERIFY(sight->locked());
    QSignalSpy selected(sight, &PracticeItem::selectedChanged);
    sight->setSelected(true);
    QVERIFY(sight->selected());
    sight->setSelected(false);
    QVERIFY(!sight->selected());
    QCOMPARE(selected.count(), 2);
    PracticeItem* note = item("Rhythm", "Note Tapping");
    // Setting locked later does not clear an existing selection.
    note->setLocked(true);
    QVERIFY(note->selected());
    QVERIFY(note->locked());
}

void PracticeFacadeTest::progress()
{
    practice()->load();
    for (PracticeGroup* group : practice()->groups()) {
        for (PracticeItem* item : group->items())
            QCOMPARE(item->progress(), 0.0);
    }
    // Beat Tapping: @a, @b, @ of the first and @a of the second.
    answer("grade1/rhythm/beat@a", 1.0, 3);
    answer("grade2/rhythm/beat@a", 0.5, 4);
    practice()->load();
    // Worked value: grade1 @a scores 1.0 from three answers, grade2 @a 0.5 from four, and the
    // other two variants 0, so (1.0 + 0.5) / 4 = 0.375.
    QCOMPARE(item("Rhythm", "Beat Tapping")->progress(), (1.0 + 0.5) / 4);
    // Fewer than three answers count as if the rest were wrong.
    answer("grade1/ear/alpha@a", 1.0, 1);
    practice()->load();
    // One correct answer counts as 1/3; Alpha's other variant, grade2 @c, is unanswered, so (1/3 +
    // 0) / 2 = 1/6.
    QCOMPARE(item("Ear", "Alpha")->progress(), (1.0 / 3) / 2);
}

void PracticeFacadeTest::updateStats()
{
    Database* database = manager()->getDatabase();
    // The third argument marks a practice rating; 340 is stored as a non-practice rating.
    QCOMPARE(database->saveRating(userId(), 300, true), 0);
    QCOMPARE(database->saveRating(userId(), 320, true), 0);
    QCOMPARE(database->saveRating(userId(), 340, false), 0);
    QCOMPARE(execRaw(db(), "UPDATE ratings SET timestamp='2026-01-02 10:00:00' WHERE rating=300"), 0);
    QCOMPARE(execRaw(db(), "UPDATE ratings SET timestamp='2026-02-03 10:00:00' WHERE rating=320"), 0);
    QSignalSpy spy(practice(), &QmlFacadePractice::statsChanged);
    practice()->updateStats();
    QCOMPARE(spy.count(), 1);
    // 340 is both the highest and the latest rating, and it counts though it is not a practice
    // rating; sessions count only the two practice ratings, and the date comes from the later of
    // them.
    QCOMPARE(practice()->totalSkillPoints(), 340);
    QCOMPARE(practice()->totalSessions(), 2);
    QCOMPARE(practice()->lastPracticeDate(), QDate(2026, 2, 3));

    // Once the practice ratings are gone, no date stands beside 0 sessions.
    QCOMPARE(execRaw(db(), "DELETE FROM ratings WHERE practice=1"), 0);
    practice()->updateStats();
    QCOMPARE(practice()->totalSessions(), 0);
    QVERIFY(!practice()->lastPracticeDate().isValid());
}

void PracticeFacadeTest::roleSelectedHonoured()
{
    // Loading with false leaves every item unselected, so only the setData call below selects
    // anything.
    practice()->load(QString(), 10, false);
    auto* itemModel = qvariant_cast<PracticeItemModel*>(practice()->model()->get(0).value("itemModel"));
    QVERIFY(itemModel);
    QCOMPARE(itemModel->itemAt(1)->name(), QStringLiteral("Note Tapping"));
    QSignalSpy changed(itemModel, &QAbstractItemModel::dataChanged);
    QSignalSpy selected(itemModel->itemAt(1), &PracticeItem::selectedChanged);
    const QModelIndex index = itemModel->index(1, 0);
    // The name role cannot be written; only the selected role is accepted, and it emits exactly
    // one selectedChanged and one dataChanged.
    QVERIFY(!itemModel->setData(index, true, PracticeItemModel::ItemNameRole));
    QVERIFY(itemModel->setData(index, true, PracticeItemModel::ItemSelectedRole));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(changed.count(), 1);
    QVERIFY(itemModel->itemAt(1)->selected());
    QCOMPARE(itemModel->get(1).value("itemSelected").toBool(), true);

    // Note Tapping is the only selected item, so all five drawn questions come from its single
    // activity.
    QVERIFY(practice()->prepare(5, true));
    const QMap<QString, int> counts = sourceCounts(practice()->pseudoActivity()->getAssociationList());
    QCOMPARE(counts.keys(), QStringList{"grade2/rhythm/note"});
    QCOMPARE(counts.value("grade2/rhythm/note"), 5);
}

void PracticeFacadeTest::eligibleActivities()
{
    practice()->load(QString(), 10, false);
    const QList<LmsExerciseActivity*> beat = item("Rhythm", "Beat Tapping")->activities();

    // No answers: only the first unlocked activity, each tag weighing 1.0.
    auto eligible = PracticeDraw::findEligibleActivities(beat, {});
    QCOMPARE(eligible.size(), 1);
    QCOMPARE(eligible.first().tagOutcomes.keys(), (QStringList{"", "a", "b"}));
    const auto weights = PracticeDraw::variantWeightMap(eligible);
    QCOMPARE(weights.keys(), (QStringList{"grade1/rhythm/beat@", "grade1/rhythm/beat@a", "grade1/rhythm/beat@b"}));
    for (const auto& entry : weights)
        QCOMPARE(entry.weight, 1.0);

    // A mastered first activity lets the next one in.
    const QMap<QString, double> mastered{
        {"grade1/rhythm/beat@", 0.9}, {"grade1/rhythm/beat@a", 0.9}, {"grade1/rhythm/beat@b", 0.9}};
    // Outcomes of 0.9 on every variant of the first activity are enough to admit the second,
    // giving two eligible activities.
    eligible = PracticeDraw::findEligibleActivities(beat, mastered);
    QCOMPARE(eligible.size(), 2);

    // A locked subject is never a source.
    setState("grade1/rhythm", ElementState::LOCKED);
    // The locked subject's activity is skipped rather than blocking the walk, so Grade 2's
    // activity becomes the only source; locking both leaves none.
    eligible = PracticeDraw::findEligibleActivities(beat, {});
    QCOMPARE(eligible.size(), 1);
    QCOMPARE(eligible.first().activity->getNormalizedElementPath(), QStringLiteral("grade2/rhythm/beat"));
    setState("grade2/rhythm", ElementState::LOCKED);
    QVERIFY(PracticeDraw::findEligibleActivities(beat, {}).isEmpty());
}

void PracticeFacadeTest::weightExample()
{
    practice()->load(QString(), 10, false);
    const QList<LmsExerciseActivity*> beat = item("Rhythm", "Beat Tapping")->activities();
    // Outcomes are passed in directly, keyed by tag, so no answers are needed.
    PracticeDraw::EligibleActivityInfo a{beat.at(0), {{"x", 0.96}, {"y", 0.9}}};
    PracticeDraw::EligibleActivityInfo b{beat.at(1), {{"x", 1.0}, {"y", 0.97}}};
    const auto map = PracticeDraw::variantWeightMap({a, b});
    // Traced from the expected values: the first activity's y at 0.9 weighs 0.1 and the second's y
    // at 0.97 weighs 0.03, matching 1 minus the outcome; the second's x at 1.0 weighs 0.01 rather
    // than 0, and the first's x at 0.96 is absent from the map.
    QCOMPARE(map.keys(), (QStringList{"grade1/rhythm/beat@y", "grade2/rhythm/beat@x", "grade2/rhythm/beat@y"}));
    QVERIFY(qFuzzyCompare(map.value("grade1/rhythm/beat@y").weight, 0.1));
    QVERIFY(qFuzzyCompare(map.value("grade2/rhythm/beat@x").weight, 0.01));
    QVERIFY(qFuzzyCompare(map.value("grade2/rhythm/beat@y").weight, 0.03));
}

void PracticeFacadeTest::shares_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("expected");
    // Ten over three items gives 3, 3 and 4, the spare question going to Zeta.
    QTest::newRow("10 over 3") << 10 << QList<int>{3, 3, 4};
    // A count of 2 below the three selected items still gives each one question, so the total
    // drawn is 3.
    QTest::newRow("2 raised to 3") << 2 << QList<int>{1, 1, 1};
}

void PracticeFacadeTest::shares()
{
    QFETCH(int, count);
    QFETCH(QList<int>, expected);
    practice()->load(QString(), 10, false);
    selectOnly({"Rhythm/Beat Tapping", "Rhythm/Note Tapping", "Ear/Zeta"});
    QCOMPARE(practice()->getTotalSelectedItems(), 3);
    QVERIFY(practice()->prepare(count, true));
    const QMap<QString, int> counts = sourceCounts(practice()->pseudoActivity()->getAssociationList());
    QCOMPARE((QList<int>{counts.value("grade1/rhythm/beat"), counts.value("grade2/rhythm/note"),
                         counts.value("grade1/ear/zeta")}),
             expected);
}

void PracticeFacadeTest::oneEntryFillsShare()
{
    practice()->load(QString(), 10, false);
    PracticeDraw::VariantWeightMap map;
    // The trailing 0 is left at the value the other draw tests also give it.
    map.insert("grade1/rhythm/sight@a", {item("Rhythm", "Rhythm Tapping")->activities().first(), "a", 1.0, 0});
    LmsQuestionActivity list(QStringLiteral("list"), QStringLiteral("list"), nullptr);
    // A single entry takes the whole count, and draw returns how many associations it appended.
    QCOMPARE(PracticeDraw::draw(map, 20, list.getAssociationList()), 20);
    QCOMPARE(list.getAssociationList().getCount(), 20);
    for (LmsQuestionAssociation* association : list.getAssociationList().getAssociations())
        QCOMPARE(association->getFilter()->getTagList(), QStringList{"a"});
}

void PracticeFacadeTest::noImmediateRepeat()
{
    practice()->load(QString(), 10, false);
    LmsExerciseActivity* note = item("Rhythm", "Note Tapping")->activities().first();
    PracticeDraw::VariantWeightMap map;
    map.insert("grade2/rhythm/note@a", {note, "a", 0.9, 0});
    map.insert("grade2/rhythm/note@b", {note, "b", 0.1, 0});
    // Twenty seeds vary the draw; each must still return ten associations, and both the run limit
    // and at least three b draws must hold at weight 0.1 against 0.9.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::srand(seed);
        LmsQuestionActivity list(QStringLiteral("list"), QStringLiteral("list"), nullptr);
        QCOMPARE(PracticeDraw::draw(map, 10, list.getAssociationList()), 10);
        // Cap 3 per pass: a pass alternates a, b, a, b, a and ends when a
        // leaves it, so a run of one variant spans at most a pass boundary.
        QString previous;
        int run = 0;
        int bs = 0;
        for (LmsQuestionAssociation* association : list.getAssociationList().getAssociations()) {
            const QString tag = association->getFilter()->getTagList().value(0);
            run = tag == previous ? run + 1 : 1;
            previous = tag;
            bs += tag == QLatin1String("b");
            QVERIFY2(run <= 2, qPrintable(QString::number(seed)));
        }
        QVERIFY2(bs >= 3, qPrintable(QString::number(seed)));
    }
}

void PracticeFacadeTest::prepareFailsWithNothingDrawn()
{
    practice()->load(QString(), 10, false);
    // Nothing is selected after this load, so prepare fails, leaves the pseudo activity's
    // association list empty and logs why.
    QVERIFY(!practice()->prepare(10, true));
    QCOMPARE(practice()->pseudoActivity()->getAssociationList().getCount(), 0);
    QVERIFY(!LogRecorder::instance().linesContaining(QStringLiteral("no question could be drawn")).isEmpty());

    // A selected locked item is never drawn, not even from an open later
    // activity (Beat Tapping's in the second grade); the others take the
    // whole count.
    setState("grade1/rhythm", ElementState::LOCKED);
    practice()->load(QString(), 10, false);
    QVERIFY(item("Rhythm", "Beat Tapping")->locked());
    selectOnly({"Rhythm/Beat Tapping", "Rhythm/Rhythm Tapping", "Ear/Zeta"});
    QVERIFY(item("Rhythm", "Beat Tapping")->selected());
    QVERIFY(practice()->prepare(6, true));
    const QMap<QString, int> counts = sourceCounts(practice()->pseudoActivity()->getAssociationList());
    QCOMPARE(counts.keys(), QStringList{"grade1/ear/zeta"});
    QCOMPARE(counts.value("grade1/ear/zeta"), 6);

    // Only locked items selected: nothing to draw.
    selectOnly({"Rhythm/Beat Tapping"});
    // Selecting only a locked item behaves as if nothing were selected.
    QVERIFY(!practice()->prepare(4, true));
    QCOMPARE(practice()->pseudoActivity()->getAssociationList().getCount(), 0);
}

void PracticeFacadeTest::contextMatchesAssociations()
{
    practice()->load(QString(), 10, false);
    selectOnly({"Rhythm/Beat Tapping", "Rhythm/Note Tapping", "Ear/Zeta"});
    QVERIFY(practice()->prepare(10, true));
    const LmsQuestionActivity::AssociationList& list = practice()->pseudoActivity()->getAssociationList();
    // The question context is checked against the association list that prepare built: same count,
    // and each question taken from the source activity of its association at the same index.
    QmlFacadeQuestionContext* context = practice()->activity()->questionContext();
    QCOMPARE(list.getCount(), 10);
    QCOMPARE(context->count(), list.getCount());
    for (int i = 0; i < list.getCount(); ++i) {
        const QStringList filterTags = list.getAssociation(i)->getFilter()->getTagList();
        LmsQuestion* question = context->questions().at(i);
        QCOMPARE(question->getActivity(), list.getAssociation(i)->getSource());
        for (const QString& tag : filterTags)
            QVERIFY(question->getTagList(false).contains(tag));
    }
}

void PracticeFacadeTest::ratingProgress_data()
{
    QTest::addColumn<QList<int>>("ratings");
    QTest::addColumn<QStringList>("expected");
    // Even with no ratings the progress model holds its origin row "0|||0".
    QTest::newRow("none") << QList<int>{} << QStringList{"0|||0"};
    // Each rating adds a row numbered from 1 whose value is the rating; the practice flag, set
    // only for 250, does not change the rows.
    QTest::newRow("three") << QList<int>{100, 250, 400}
                           << QStringList{"0|||0", "1|||100", "2|||250", "3|||400"};
}

void PracticeFacadeTest::ratingProgress()
{
    QFETCH(QList<int>, ratings);
    QFETCH(QStringList, expected);
    for (int rating : ratings)
        QCOMPARE(manager()->getDatabase()->saveRating(userId(), rating, rating == 250), 0);
    QSignalSpy length(stats()->progress(), &RoleItemModel::lengthChanged);
    QCOMPARE(rowsOf(stats()->progress()), expected);
    // Reading the rows through the accessor emits lengthChanged exactly once, also in the "none"
    // case.
    QCOMPARE(length.count(), 1);
}

void PracticeFacadeTest::skillOrder()
{
    // Two correct answers on a Grade 1 Rhythm variant give Rhythm a positive skill rating.
    answer("grade1/rhythm/beat@a", 1.0, 2);
    QMap<QString, int> ratings;
    QCOMPARE(manager()->getStatisticsEngine()->getSubjectSkillRatings(ratings), 0);
    QVERIFY(ratings.value("Rhythm") > 0);
    // Rows carry only subject and value. Rhythm comes first with the engine's own rating, while
    // Melody and Harmony are listed at 0 and Ear does not appear.
    QCOMPARE(rowsOf(stats()->skills()),
             (QStringList{QStringLiteral("||Rhythm|%1").arg(ratings.value("Rhythm")), "||Melody|0", "||Harmony|0"}));
    QCOMPARE(stats()->skills()->get(0).value("subject").toString(), QStringLiteral("Rhythm"));
}

void PracticeFacadeTest::marks()
{
    rawMark("grade1/rhythm/quiz", 0.5, "2026-03-01 09:05:00");
    // A mark whose path names no element in the course is dropped from the rows, with a log line
    // naming that path.
    rawMark("grade9/rhythm/quiz", 0.7, "2026-03-02 09:05:00");
    rawMark("grade1/rhythm/quiz", -1, "2026-03-03 09:05:00");
    rawMark("grade1/rhythm/quiz", 0.29, "2026-03-04 09:05:00");
    rawMark("grade1/exam", 0.856, "2026-03-05 10:00:00");
    rawMark("grade1/exam", 1.0, "2026-03-06 11:30:00");
    rawMark("grade1/exam", 0.57, "2026-03-07 12:00:00");
    // Newest first after the empty placeholder row; the timestamp loses its seconds, the value
    // shows the mark as a whole percentage (0.29 as 29, 0.856 as 85), and the -1 mark appears as
    // -100.
    QCOMPARE(rowsOf(stats()->quizMarks()),
             (QStringList{"|||", "2026/03/04 09:05|Grade 1|Rhythm|29", "2026/03/03 09:05|Grade 1|Rhythm|-100",
                          "2026/03/01 09:05|Grade 1|Rhythm|50"}));
    QVERIFY(!LogRecorder::instance().linesContaining(QStringLiteral("could not find element grade9/rhythm/quiz"))
                 .isEmpty());
    // The exam sits directly in Grade 1, so its rows have a grade but an empty subject.
    QCOMPARE(rowsOf(stats()->examMarks()),
             (QStringList{"|||", "2026/03/07 12:00|Grade 1||57", "2026/03/06 11:30|Grade 1||100",
                          "2026/03/05 10:00|Grade 1||85"}));
}

void PracticeFacadeTest::updateSignals()
{
    QSignalSpy progress(stats(), &QmlFacadeStats::progressChanged);
    QSignalSpy skills(stats(), &QmlFacadeStats::skillsChanged);
    QSignalSpy quiz(stats(), &QmlFacadeStats::quizMarksChanged);
    QSignalSpy exam(stats(), &QmlFacadeStats::examMarksChanged);
    // A model that is none of the facade's own, so update must ignore it just as it ignores null.
    RoleItemModel foreign({{257, "timestamp"}});
    stats()->update(&foreign);
    stats()->update(nullptr);
    QCOMPARE(progress.count() + skills.count() + quiz.count() + exam.count(), 0);
    // Passing one of its own models emits only that model's signal, here quizMarksChanged.
    stats()->update(stats()->quizMarks());
    QCOMPARE(quiz.count(), 1);
    QCOMPARE(progress.count() + skills.count() + exam.count(), 0);
}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    // Both variables point into the temporary directory and are set before the application starts,
    // so whatever the framework stores under them goes there and is removed when dir is destroyed
    // after qExec returns.
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    qputenv("HOME", dir.filePath("home").toUtf8());
    QDir().mkpath(dir.filePath("data"));
    QDir().mkpath(dir.filePath("home"));
    QCoreApplication app(argc, argv);
    PracticeFacadeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_practicefacade.moc"
