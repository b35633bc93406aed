/*
 * Tests the course tree of modules and activities: name and path normalization, lookups,
 * collecting elements by type, depth, modification tracking, reordering and file paths.
 * TreeFixture builds a small course whose file-system names carry numeric prefixes. Each element
 * joins its parent's list from its constructor. Modification flags and change signals travel
 * upward from an element to its parent module and on to the course, while clearing the course's
 * flag clears the whole tree. Loading a course sets the root directory against which the file path
 * helpers resolve.
 */
#include "lmscourse.h"
#include "lmsexerciseactivity.h"
#include "lmslearningactivity.h"
#include "lmsmoduleelement.h"
#include "lmstestactivity.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// course > [grade1 "Grade 1" > [rhythm "Rhythm" > [intro, tap], exam], grade2]
class TreeFixture
{
public:
    // Each element is created with new and a parent, which appends it to that parent's list. The
    // fixture keeps raw pointers for the tests and never deletes them itself.
    TreeFixture()
        : course(QStringLiteral("Course"))
    {
        grade1 = new LmsModuleElement(QStringLiteral("Grade 1"), QStringLiteral("01_grade1"), &course);
        rhythm = new LmsModuleElement(QStringLiteral("Rhythm"), QStringLiteral("02_rhythm"), grade1);
        intro = new LmsLearningActivity(QStringLiteral("Intro"), QStringLiteral("00_intro"), rhythm);
        tap = new LmsExerciseActivity(QStringLiteral("Intervals"), QStringLiteral("01_tap"), rhythm);
        exam = new LmsTestActivity(QStringLiteral("Exam"), QStringLiteral("03_exam"), grade1);
        grade2 = new LmsModuleElement(QStringLiteral("Grade 2"), QStringLiteral("02_grade2"), &course);
        // Construction marks the parents modified, so the flag is cleared and tests can count
        // modifications from a clean state.
        course.setModified(false);
    }

    LmsCourse course;
    LmsModuleElement* grade1;
    LmsModuleElement* rhythm;
    LmsLearningActivity* intro;
    LmsExerciseActivity* tap;
    LmsTestActivity* exam;
    LmsModuleElement* grade2;
};

class TestLmsTree : public QObject
{
    Q_OBJECT

private slots:
    void normalizedName_data();
    void normalizedName();
    void normalizedPath_data();
    void normalizedPath();
    void paths();
    void normalizedLookup_data();
    void normalizedLookup();
    void displayLookup_data();
    void displayLookup();
    void collectionByType();
    void depthAndTypes();
    void constructionAppendsAndMarksModified();
    void modifiedPropagation();
    void setNameTrimsAndSignalsOnce();
    void moveAndRemoveCheckBounds();
    void loadUnchangedPath();
    void commonFilePaths();
};

void TestLmsTree::normalizedName_data()
{
    QTest::addColumn<QString>("fsName");
    QTest::addColumn<QString>("normalized");
    // At most one leading run of digits followed by an underscore is removed, and "_x" shows that
    // the run may be empty. A name of digits only, or one using digits from another script, stays
    // as it is.
    QTest::newRow("prefix") << "03_intervals" << "intervals";
    QTest::newRow("no prefix") << "intervals" << "intervals";
    QTest::newRow("bare underscore") << "_x" << "x";
    QTest::newRow("only first prefix") << "12_3_a" << "3_a";
    QTest::newRow("digits only") << "12" << "12";
    QTest::newRow("other digits") << QString::fromUtf8("\u0663_a") << QString::fromUtf8("\u0663_a");
}

void TestLmsTree::normalizedName()
{
    QFETCH(QString, fsName);
    QFETCH(QString, normalized);
    LmsModuleElement module(QStringLiteral("m"), fsName, nullptr);
    QCOMPARE(module.getNormalizedElementName(), normalized);
}

void TestLmsTree::normalizedPath_data()
{
    QTest::addColumn<QStringList>("fsNames");
    QTest::addColumn<QString>("normalized");
    // Normalized names are joined with slashes, and each slash-separated part loses one leading
    // prefix. A backslash followed by a prefix becomes a slash; otherwise the backslash is kept,
    // as the backslash rows show.
    QTest::newRow("prefixes") << QStringList{"01_grade1", "02_rhythm", "00_intro"} << "grade1/rhythm/intro";
    QTest::newRow("none") << QStringList{"a", "b_1", "12", "3x"} << "a/b_1/12/3x";
    QTest::newRow("only first per part") << QStringList{"01_02_a", "03_04_b"} << "02_a/04_b";
    QTest::newRow("bare underscores") << QStringList{"_a", "__b"} << "a/_b";
    QTest::newRow("slash inside a name") << QStringList{"a/1_b/c", "2_d"} << "a/b/c/d";
    QTest::newRow("backslash with prefix") << QStringList{"x\\05_y"} << "x/y";
    QTest::newRow("backslash then slash prefix") << QStringList{"x\\05_06_y"} << "x/y";
    QTest::newRow("backslash without prefix") << QStringList{"x\\y", "z\\"} << "x\\y/z\\";
    QTest::newRow("digits at the end") << QStringList{"a", "07"} << "a/07";
    QTest::newRow("other digits") << QStringList{QString::fromUtf8("\u0663_a"), QString::fromUtf8("\uff11_b")}
                                  << QString::fromUtf8("\u0663_a/\uff11_b");
}

void TestLmsTree::normalizedPath()
{
    QFETCH(QStringList, fsNames);
    QFETCH(QString, normalized);
    LmsCourse course(QStringLiteral("Course"));
    LmsModuleElement* parent = &course;
    LmsElement* element = nullptr;
    for (const QString& fsName : fsNames) {
        // Nests each name below the previous one, so the last element's path contains them all.
        auto* module = new LmsModuleElement(QStringLiteral("m"), fsName, parent);
        element = parent = module;
    }
    QCOMPARE(element->getNormalizedElementPath(), normalized);
}

void TestLmsTree::paths()
{
    TreeFixture f;
    LmsActivityElement* activity = new LmsLearningActivity(QStringLiteral("Intro"), QStringLiteral("00_intro"), f.grade1);
    // getFsRelativePath keeps the prefixes and leaves out the course, while the normalized path
    // drops the prefixes.
    QCOMPARE(activity->getFsRelativePath(), QStringLiteral("01_grade1/00_intro"));
    QCOMPARE(activity->getNormalizedElementPath(), QStringLiteral("grade1/intro"));
    QCOMPARE(activity->getNormalizedElementName(), QStringLiteral("intro"));
    QCOMPARE(f.tap->getNormalizedElementPath(), QStringLiteral("grade1/rhythm/tap"));
    // The course contributes no part, so its own normalized path is empty.
    QCOMPARE(f.course.getNormalizedElementPath(), QString());

    // Display paths join names with " / " and leave out the course's name for its descendants. The
    // course alone gives its own name.
    QCOMPARE(f.course.getPath(), QStringLiteral("Course"));
    QCOMPARE(f.grade1->getPath(), QStringLiteral("Grade 1"));
    QCOMPARE(f.tap->getPath(), QStringLiteral("Grade 1 / Rhythm / Intervals"));
    // A relative path starts below the given ancestor. A null element gives an empty string.
    QCOMPARE(f.tap->getRelativePath(f.grade1), QStringLiteral("Rhythm / Intervals"));
    QCOMPARE(f.grade1->getElementRelativePath(f.tap), QStringLiteral("Rhythm / Intervals"));
    QCOMPARE(f.grade1->getElementRelativePath(nullptr), QString());

    // Loading a directory that does not exist still reports success, and the course root becomes
    // that directory for absolute file-system paths.
    QCOMPARE(f.course.load(QStringLiteral("/no/such/course"), false), int(LmsCourse::LoadSuccess));
    // The load above found nothing and emptied the course; rebuild a child.
    LmsModuleElement* grade = new LmsModuleElement(QStringLiteral("G"), QStringLiteral("01_g"), &f.course);
    QCOMPARE(grade->getFsAbsolutePath(), QStringLiteral("/no/such/course/01_g"));
    QCOMPARE(f.course.getFsPath(true), QString());
}

void TestLmsTree::normalizedLookup_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("found"); // display path, empty for none
    // Lookups take prefix-free names joined by single slashes. Empty parts from extra slashes, a
    // path that continues below an activity, and unknown names all give null.
    QTest::newRow("grade") << "grade1" << "Grade 1";
    QTest::newRow("activity") << "grade1/rhythm/tap" << "Grade 1 / Rhythm / Intervals";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("double slash") << "grade1//tap" << "";
    QTest::newRow("leading slash") << "/grade1" << "";
    QTest::newRow("trailing slash") << "grade1/" << "";
    QTest::newRow("below an activity") << "grade1/rhythm/tap/more" << "";
    QTest::newRow("unknown") << "grade3" << "";
}

void TestLmsTree::normalizedLookup()
{
    QFETCH(QString, path);
    QFETCH(QString, found);
    TreeFixture f;
    LmsElement* element = f.course.findElementByNormalizedPath(path);
    QCOMPARE(element ? element->getPath() : QString(), found);
}

void TestLmsTree::displayLookup_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("found");
    // getElement searches below grade1 by display names, trims spaces around each part and
    // compares case-sensitively. "Rhythm" alone is found as a direct child.
    QTest::newRow("spaces trimmed") << "  Rhythm  /  Intervals " << "Grade 1 / Rhythm / Intervals";
    QTest::newRow("module") << "Rhythm" << "Grade 1 / Rhythm";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("below an activity") << "Exam / x" << "";
    QTest::newRow("case matters") << "rhythm" << "";
}

void TestLmsTree::displayLookup()
{
    QFETCH(QString, path);
    QFETCH(QString, found);
    TreeFixture f;
    LmsElement* element = f.grade1->getElement(path);
    QCOMPARE(element ? element->getPath() : QString(), found);
}

void TestLmsTree::collectionByType()
{
    TreeFixture f;
    QList<LmsElement*> all;
    // Collects depth-first in list order, so a module's descendants come before its next sibling.
    // The course itself is not included.
    f.course.findElementsByType(all);
    QStringList names;
    for (LmsElement* element : all)
        names << element->getName();
    QCOMPARE(names, QStringList({"Grade 1", "Rhythm", "Intro", "Intervals", "Exam", "Grade 2"}));

    QList<LmsQuestionActivity*> questionActivities;
    questionActivities.append(nullptr); // appended to, not cleared
    // Only elements that are LmsQuestionActivity are added, after whatever the list already held.
    // That means tap and exam, but not intro.
    f.course.findElementsByType(questionActivities);
    QCOMPARE(questionActivities.count(), 3);
    QCOMPARE(questionActivities.at(1), static_cast<LmsQuestionActivity*>(f.tap));
    QCOMPARE(questionActivities.at(2), static_cast<LmsQuestionActivity*>(f.exam));

    QList<LmsExerciseActivity*> exercises;
    // The second argument limits the search to grade2's subtree, which holds no exercises.
    f.course.findElementsByType(exercises, f.grade2);
    QVERIFY(exercises.isEmpty());

    // Null entries in a child list are skipped.
    f.grade2->getElementList().append(nullptr);
    QList<LmsModuleElement*> modules;
    f.course.findElementsByType(modules);
    QCOMPARE(modules.count(), 3);
    // The null entry is cleared again before the fixture goes away.
    f.grade2->getElementList().clear();
}

void TestLmsTree::depthAndTypes()
{
    TreeFixture f;
    // Depth counts from 1 at the course.
    QCOMPARE(f.course.getDepth(), 1);
    QCOMPARE(f.grade1->getDepth(), 2);
    QCOMPARE(f.rhythm->getDepth(), 3);
    QCOMPARE(f.grade1->getElementType(), LmsElement::ElementTypeModule);
    QCOMPARE(f.tap->getElementType(), LmsElement::ElementTypeActivity);
    QCOMPARE(f.intro->getActivityType(), LmsActivityElement::ActivityTypeLearning);
    QCOMPARE(f.tap->getActivityType(), LmsActivityElement::ActivityTypeExercise);
    QCOMPARE(f.exam->getActivityType(), LmsActivityElement::ActivityTypeTest);
    // A default-constructed base question activity has no activity type.
    QCOMPARE(LmsQuestionActivity().getActivityType(), LmsActivityElement::ActivityTypeNone);
    // A module with children has dependencies. An empty module and an activity without children do
    // not.
    QVERIFY(f.grade1->hasDependencies());
    QVERIFY(!f.grade2->hasDependencies());
    QVERIFY(!f.tap->hasDependencies());
    QCOMPARE(f.tap->getCourse(), &f.course);
    // The course has no course above it.
    QCOMPARE(f.course.getCourse(), static_cast<LmsCourse*>(nullptr));
}

void TestLmsTree::constructionAppendsAndMarksModified()
{
    TreeFixture f;
    QSignalSpy gradeChanged(f.grade1, &LmsElement::changed);
    QSignalSpy courseElementChanged(&f.course, &LmsModuleElement::elementChanged);
    QSignalSpy courseModified(&f.course, &LmsCourse::modified);

    // Constructing with a parent appends the element at the end and signals once at each level:
    // grade1 emits changed, the course emits elementChanged and modified. The new element itself
    // is not marked modified.
    LmsElement* added = new LmsLearningActivity(QStringLiteral("New"), QStringLiteral("04_new"), f.grade1);
    QCOMPARE(f.grade1->getElementList().last(), added);
    QCOMPARE(added->getParentModule(), f.grade1);
    QCOMPARE(gradeChanged.count(), 1);
    QCOMPARE(courseElementChanged.count(), 1);
    QCOMPARE(courseElementChanged.at(0).at(0).toInt(), 0); // grade1's index in the course
    QVERIFY(!added->isModified());
    QVERIFY(f.grade1->isModified());
    QCOMPARE(courseModified.count(), 1);
}

void TestLmsTree::modifiedPropagation()
{
    TreeFixture f;
    QSignalSpy courseModified(&f.course, &LmsCourse::modified);
    // Marking a leaf modified marks every ancestor up to the course, but not siblings such as
    // grade2. The course emits modified only when its flag changes, so marking intro later adds no
    // signal.
    f.tap->setModified(true);
    QVERIFY(f.rhythm->isModified());
    QVERIFY(f.grade1->isModified());
    QVERIFY(f.course.isModified());
    QVERIFY(!f.grade2->isModified());
    QCOMPARE(courseModified.count(), 1);

    f.intro->setModified(true);
    QCOMPARE(courseModified.count(), 1);

    // Clearing the course's flag clears it through the whole tree and emits modified a second
    // time.
    f.course.setModified(false);
    QCOMPARE(courseModified.count(), 2);
    QVERIFY(!f.grade1->isModified());
    QVERIFY(!f.rhythm->isModified());
    QVERIFY(!f.tap->isModified());
    QVERIFY(!f.intro->isModified());
}

void TestLmsTree::setNameTrimsAndSignalsOnce()
{
    TreeFixture f;
    QSignalSpy tapChanged(f.tap, &LmsElement::changed);
    QSignalSpy rhythmElementChanged(f.rhythm, &LmsModuleElement::elementChanged);
    // setName trims the name, emits changed once, marks tap modified, and makes rhythm report
    // tap's index 1 through elementChanged.
    f.tap->setName(QStringLiteral("  Tapping  "));
    QCOMPARE(f.tap->getName(), QStringLiteral("Tapping"));
    QCOMPARE(tapChanged.count(), 1);
    QCOMPARE(rhythmElementChanged.count(), 1);
    QCOMPARE(rhythmElementChanged.at(0).at(0).toInt(), 1);
    QVERIFY(f.tap->isModified());
    // A name that equals the current one after trimming emits nothing.
    f.tap->setName(QStringLiteral("Tapping "));
    QCOMPARE(tapChanged.count(), 1);
}

void TestLmsTree::moveAndRemoveCheckBounds()
{
    TreeFixture f;
    auto names = [&f]() {
        QStringList list;
        for (LmsElement* element : f.grade1->getElementList())
            list << element->getName();
        return list;
    };
    // Appended as the third child, at index 2.
    new LmsLearningActivity(QStringLiteral("C"), QStringLiteral("02_c"), f.grade1);
    QCOMPARE(names(), QStringList({"Rhythm", "Exam", "C"}));
    f.grade1->moveElement(0, 2); // to is lowered by one after taking out
    QCOMPARE(names(), QStringList({"Exam", "Rhythm", "C"}));
    f.grade1->moveElement(2, 0);
    QCOMPARE(names(), QStringList({"C", "Exam", "Rhythm"}));
    // A target past the end moves the element to the end.
    f.grade1->moveElement(0, 99);
    QCOMPARE(names(), QStringList({"Exam", "Rhythm", "C"}));
    // A source index out of range, negative or too large, changes nothing.
    f.grade1->moveElement(7, 0);
    f.grade1->moveElement(-1, 0);
    QCOMPARE(names(), QStringList({"Exam", "Rhythm", "C"}));

    QSignalSpy changed(f.grade1, &LmsElement::changed);
    // Removing at an out-of-range index changes nothing and emits no signal.
    f.grade1->removeElement(3);
    f.grade1->removeElement(-1);
    QCOMPARE(changed.count(), 0);
    f.grade1->removeElement(1); // deletes the subject with its activities
    QCOMPARE(names(), QStringList({"Exam", "C"}));
    QCOMPARE(changed.count(), 1);
}

void TestLmsTree::loadUnchangedPath()
{
    LmsCourse course(QStringLiteral("Course"));
    // An empty path gives LoadUnchanged.
    QCOMPARE(course.load(QString(), false), int(LmsCourse::LoadUnchanged));
    QTemporaryDir dir;
    QCOMPARE(course.load(dir.path(), false), int(LmsCourse::LoadSuccess));
    new LmsModuleElement(QStringLiteral("G"), QStringLiteral("00_g"), &course);
    QVERIFY(course.isModified());
    // Loading the same directory again gives LoadUnchanged. It reads nothing, keeps the child
    // added in between, and clears the modified flag.
    QCOMPARE(course.load(dir.path(), false), int(LmsCourse::LoadUnchanged));
    QCOMPARE(course.getElementList().count(), 1); // nothing read
    QVERIFY(!course.isModified());

    // With the second argument true, the course's path prefix becomes ":/".
    QCOMPARE(course.load(dir.path() + "/x", true), int(LmsCourse::LoadSuccess));
    QCOMPARE(course.getPathPrefix(), QStringLiteral(":/"));
}

void TestLmsTree::commonFilePaths()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("common/pics"));
    QFile shared(dir.path() + "/common/pics/clef.png");
    QVERIFY(shared.open(QIODevice::WriteOnly));
    shared.close();

    LmsCourse course(QStringLiteral("Course"));
    course.load(dir.path(), false);
    QVERIFY(QDir(dir.path()).mkpath("01_g/00_a"));
    LmsModuleElement* grade = new LmsModuleElement(QStringLiteral("G"), QStringLiteral("01_g"), &course);
    LmsExerciseActivity* activity = new LmsExerciseActivity(QStringLiteral("A"), QStringLiteral("00_a"), grade);

    // A file under the course's common directory is stored as "common:" plus its path inside that
    // directory, and a path already in that form is kept. A file in the activity's own directory
    // becomes a bare name.
    QCOMPARE(activity->getRelativeFilePath(dir.path() + "/common/pics/clef.png"), QStringLiteral("common:pics/clef.png"));
    QCOMPARE(activity->getRelativeFilePath(QStringLiteral("common:x.png")), QStringLiteral("common:x.png"));
    QCOMPARE(activity->getRelativeFilePath(dir.path() + "/01_g/00_a/intro.png"), QStringLiteral("intro.png"));
    // getAbsoluteFilePath maps both stored forms back to full paths under the course root.
    QCOMPARE(activity->getAbsoluteFilePath(QStringLiteral("common:pics/clef.png")),
             QDir(dir.path()).absoluteFilePath("common/pics/clef.png"));
    QCOMPARE(activity->getAbsoluteFilePath(QStringLiteral("intro.png")),
             QDir(dir.path()).absoluteFilePath("01_g/00_a/intro.png"));

    // The intro graphic path is stored in the same relative form that getRelativeFilePath
    // produces.
    activity->setIntroGraphicPath(dir.path() + "/common/pics/clef.png");
    QCOMPARE(activity->getIntroGraphicPath(), QStringLiteral("common:pics/clef.png"));
}

QTEST_GUILESS_MAIN(TestLmsTree)
#include "tst_lmstree.moc"
