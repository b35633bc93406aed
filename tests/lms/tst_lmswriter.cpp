/*
 * Checks the course writer by loading course trees from temporary directories, changing them in
 * memory, saving, and comparing both the files on disk and a fresh reload against expected values.
 * Helpers in the anonymous namespace do three jobs: they build fixture trees (element,
 * threeActivities), take byte snapshots of a directory (snapshot), and reduce a loaded tree to
 * text lines keyed by position (describe), so that two loads still compare after their directories
 * were renamed. init installs captureWarnings and cleanup restores the previous handler, so
 * g_warnings holds only the current test's warnings. In these tests save returns 0 on success and
 * 1 when it refuses or fails.
 */
#include "lms.h"
#include "lmscourse.h"
#include "lmsexerciseactivity.h"
#include "lmsfilesystem.h"
#include "lmslearningactivity.h"
#include "lmsquestion.h"
#include "lmsquestionassociation.h"
#include "lmsquestionfilter.h"
#include "lmstestactivity.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QResource>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Holds warning and critical message texts from init to cleanup. Tests assert that it is empty,
// count its entries, or filter it for a phrase, so an unexpected writer warning fails those
// checks.
QStringList g_warnings;

// While this handler is installed it only records text. Debug and info messages are dropped, and
// warnings are collected instead of being printed.
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings << text;
}

// A file that cannot be opened gives empty bytes. The "new child takes an old name" row relies on
// this: it expects "" as the page of a child that has no page.qml.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent directories are created first, so fixtures can write deep paths in one call. A failing
// QVERIFY here records the failure and returns from this helper only; the calling test keeps
// running.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing or malformed file yields a null document, whose object() is empty, so later value
// lookups simply return undefined.
QJsonObject readJson(const QString& path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

// Every file below root (links not followed) with its bytes, and every directory.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> files;
    // Hidden lists dot files. System lists broken symlinks. Without FollowSymlinks the iterator
    // does not descend through a link to a directory.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        it.next();
        // Keys are relative to root, so snapshots of the same tree in different places, or before
        // and after renames, compare key by key.
        const QString path = base.relativeFilePath(it.filePath());
        // The link test comes first because isDir is also true for a link to a directory.
        // Recording only the target keeps the snapshot from reading through the link. Directories
        // get a trailing "/" and an empty value, so an empty directory still shows and cannot
        // clash with a file key.
        if (it.fileInfo().isSymLink())
            files.insert(path, "-> " + it.fileInfo().symLinkTarget().toUtf8());
        else if (it.fileInfo().isDir())
            files.insert(path + "/", QByteArray());
        else
            files.insert(path, readAll(it.filePath()));
    }
    return files;
}

void copyTree(const QString& from, const QString& to)
{
    const QDir source(from);
    // System is not passed here, so broken links in the source are not copied. QDirIterator
    // returns a directory before its contents, so mkpath runs before the files inside it are
    // copied.
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString target = to + "/" + source.relativeFilePath(it.filePath());
        if (it.fileInfo().isDir())
            QVERIFY(QDir().mkpath(target));
        else
            QVERIFY(QFile::copy(it.filePath(), target));
    }
}

QString render(const QVariant& value)
{
    // The value is wrapped in a one-element array because fromVariant needs an array or object at
    // the top level. A map {"a":1} renders as [{"a":1}]. Compact output keeps the result on one
    // line.
    return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{value}).toJson(QJsonDocument::Compact));
}

// One line per fact of the tree, to compare two loads.
// Own attributes come back as text; the description converts them when resolved.
QString asText(const QMap<QString, QVariant>& attributes)
{
    QStringList parts;
    // QMap iterates by key, so the text is stable. A string stays one value even if it could
    // convert to a list. For example, {"captureType":"2","numbers":[1,2.5]} gives
    // "captureType=2;numbers=1,2.5".
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        QStringList values;
        for (const QVariant& value : it.value().canConvert<QVariantList>() && it.value().type() != QVariant::String
                 ? it.value().toList() : QVariantList{it.value()})
            values << value.toString();
        parts << it.key() + "=" + values.join(",");
    }
    return parts.join(";");
}

// Elements are named by their position, so that a tree and its renamed copy compare.
void describe(const LmsModuleElement* module, const QString& prefix, QStringList& lines)
{
    // Each line starts with a position path such as "0/2" rather than a directory name. This is
    // why a reload after renames produces identical lines.
    int index = 0;
    for (const LmsElement* element : module->getElementList()) {
        const QString at = prefix + QString::number(index++);
        lines << QStringLiteral("%1 name=%2").arg(at, element->getName());
        // Modules record their two icon paths and recurse with the prefix "at/". The continue
        // keeps them out of the activity branch below.
        if (const auto* sub = qobject_cast<const LmsModuleElement*>(element)) {
            lines << QStringLiteral("%1 module icons=%2|%3").arg(at, sub->getEnabledIconPath(), sub->getDisabledIconPath());
            describe(sub, at + "/", lines);
            continue;
        }
        const auto* activity = dynamic_cast<const LmsActivityElement*>(element);
        lines << QStringLiteral("%1 activity type=%2").arg(at).arg(activity->getActivityType());
        // Only question activities carry an intro, templates, questions and associations. Other
        // activities stop after their type line.
        const auto* questions = dynamic_cast<const LmsQuestionActivity*>(element);
        if (!questions)
            continue;
        lines << QStringLiteral("%1 intro=%2|%3").arg(at, questions->getIntroText(), questions->getIntroGraphicPath());
        // Templates are listed with getTagList(false) and their own attributes as text. Questions
        // use getTagList(true) and the resolved attribute map as JSON, so a change in what a
        // question inherits from a template shows up in its line.
        for (const LmsQuestion* t : questions->getTemplateMap().getQuestions())
            lines << QStringLiteral("%1 template %2 tags=%3 own=%4")
                         .arg(at, t->getType(), t->getTagList(false).join("|"), asText(t->getAttributeMap()));
        for (const LmsQuestion* q : questions->getQuestionList().getQuestions())
            lines << QStringLiteral("%1 question %2 uid=%3 tags=%4 difficulty=%5 resolved=%6")
                         .arg(at, q->getType())
                         .arg(q->getUid())
                         .arg(q->getTagList(true).join("|"))
                         .arg(q->getDifficulty())
                         .arg(render(q->getResolvedAttributeMap()));
        // The source is written as its path, or "none" when unset, and every filter field is
        // printed. Two loads therefore compare only if each association resolves to an element at
        // the same path.
        for (const LmsQuestionAssociation* a : questions->getAssociationList().getAssociations()) {
            const LmsQuestionFilter* f = a->getFilter();
            lines << QStringLiteral("%1 association source=%2 uid=%3 type=%4 tags=%5 difficulty=%6 count=%7")
                         .arg(at, a->getSource() ? a->getSource()->getPath() : QStringLiteral("none"))
                         .arg(f->getUid())
                         .arg(f->getType(), f->getTagList().join("|"))
                         .arg(f->getDifficulty())
                         .arg(f->getCount());
        }
    }
}

QStringList describe(const LmsModuleElement* module)
{
    QStringList lines;
    describe(module, QString(), lines);
    return lines;
}

// Directory of every element below the course, in tree order.
QStringList directories(LmsModuleElement* module)
{
    QStringList paths;
    // The order is pre-order: each element's path, then its subtree. The old and new lists
    // therefore line up index by index as long as the tree shape is unchanged, and movedPath
    // relies on that.
    for (LmsElement* element : module->getElementList()) {
        paths << element->getFsRelativePath();
        if (auto* sub = qobject_cast<LmsModuleElement*>(element))
            paths << directories(sub);
    }
    return paths;
}

// A file's path after its element directories were renamed from old to now.
QString movedPath(const QString& path, const QStringList& old, const QStringList& now)
{
    // This picks the longest old directory that the path starts with, followed by "/", so a file
    // moves with its innermost element. For example, with old {"03_x","03_x/00_y"}, the path
    // "03_x/00_y/p.qml" picks "03_x/00_y" and gets that index's new prefix. The "/" keeps "03_x"
    // from matching "03_xy/…". Directory keys like "03_x/" map as well, and paths under no element
    // stay unchanged.
    int best = -1;
    for (int i = 0; i < old.size(); ++i) {
        if (path.startsWith(old[i] + "/") && (best < 0 || old[i].size() > old[best].size()))
            best = i;
    }
    return best < 0 ? path : now[best] + path.mid(old[best].size());
}

// Lists the directory names of the direct children as the elements report them. Tests use it to
// check that memory agrees with disk after a save, and that a refused save renamed nothing.
QStringList childNames(const LmsModuleElement* module)
{
    QStringList names;
    for (const LmsElement* element : module->getElementList())
        names << element->getFsName();
    return names;
}

void element(const QString& dir, const QString& type, const QString& name, const QString& extra = QString())
{
    // Writes a minimal _metadata.json. A non-empty extra is spliced in as further top-level
    // members after "properties", for example ", \"templates\": [...]". Name and type are inserted
    // without escaping.
    writeAll(dir + "/_metadata.json",
             QStringLiteral("{\"properties\": {\"elementName\": \"%1\", \"elementType\": \"%2\"}%3}")
                 .arg(name, type, extra.isEmpty() ? QString() : ", " + extra)
                 .toUtf8());
}

// A course of three learning activities a, b, c, each with its own page.
void threeActivities(const QString& root)
{
    const QStringList names{"a", "b", "c"};
    for (int i = 0; i < names.size(); ++i) {
        // Produces 00_a, 01_b and 02_c. The literal "0" before the index gives two digits only
        // while i is below 10.
        const QString dir = QStringLiteral("%1/0%2_%3").arg(root).arg(i).arg(names[i]);
        element(dir, "learning_activity", names[i]);
        writeAll(dir + "/page.qml", "page of " + names[i].toUtf8());
    }
}

} // namespace

// QtTest runs the private slots in declaration order. Each slot with a _data companion runs once
// per row, and init and cleanup run around every test call.
class TestLmsWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sampleCourseRoundTrip();
    void directoryNames_data();
    void directoryNames();
    void childrenMove_data();
    void childrenMove();
    void strayDirectories();
    void strayDirectoryWithHiddenFile();
    void removeDirectoryKeepsLinkTargets_data();
    void removeDirectoryKeepsLinkTargets();
    void questionSetFile();
    void unknownKeysKept();
    void unreadableTreeRefused_data();
    void unreadableTreeRefused();
    void resourceCourseRefused();
    void failedWriteReported();
    void failedRenameKeepsTheCourse_data();
    void failedRenameKeepsTheCourse();
    void icons_data();
    void icons();

private:
    // Holds the handler that was active before init, so cleanup can put it back. If it is null,
    // reinstalling restores Qt's default handler.
    QtMessageHandler m_previousHandler = nullptr;
};

void TestLmsWriter::initTestCase()
{
    // LMS_CONTENT_DIR is a macro supplied by the build. Plugins come from its lms subdirectory,
    // and at least one element type must be registered before any test runs.
    Lms::loadPlugins(QStringLiteral(LMS_CONTENT_DIR "/lms"));
    QVERIFY(!Lms::getTypeList().isEmpty());
}

void TestLmsWriter::init()
{
    g_warnings.clear();
    // The handler is installed per test, so each test starts with an empty g_warnings and earlier
    // tests cannot leak messages into it.
    m_previousHandler = qInstallMessageHandler(captureWarnings);
}

void TestLmsWriter::cleanup()
{
    qInstallMessageHandler(m_previousHandler);
}

void TestLmsWriter::sampleCourseRoundTrip()
{
    // The sample is copied so that saving never writes into the content directory itself.
    QTemporaryDir tmp;
    const QString root = tmp.filePath("course");
    copyTree(QStringLiteral(LMS_CONTENT_DIR), root);
    const QMap<QString, QByteArray> before = snapshot(root);

    LmsCourse course("Course");
    QCOMPARE(course.load(root, false), 0);
    const QStringList tree = describe(&course);
    // This guards that the sample is large enough for the round trip to exercise modules,
    // activities and question sets.
    QVERIFY(tree.size() > 100);
    const QStringList oldDirectories = directories(&course);
    // Forcing the modified flag makes save rewrite the whole tree. Afterwards the flag must be
    // cleared and the in-memory tree must be unchanged.
    course.setModified(true);
    QCOMPARE(course.save(), 0);
    QVERIFY(!course.isModified());
    QCOMPARE(describe(&course), tree);
    const QStringList newDirectories = directories(&course);
    // The sample's directory names differ from the writer's own naming, so saving must rename at
    // least one element directory.
    QVERIFY(oldDirectories != newDirectories);

    LmsCourse reread("Course");
    QCOMPARE(reread.load(root, false), 0);
    QCOMPARE(describe(&reread), tree);
    QCOMPARE(directories(&reread), newDirectories);

    // Every other file moved with its element, bytes unchanged.
    const QMap<QString, QByteArray> first = snapshot(root);
    QMap<QString, QByteArray> expected;
    // Each file of the copied sample is expected at its moved path. Metadata files are rewritten,
    // so their expected bytes are taken from the new snapshot. Every other file must keep its
    // bytes.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QString moved = movedPath(it.key(), oldDirectories, newDirectories);
        expected.insert(moved, it.key().endsWith("_metadata.json") ? first.value(moved) : it.value());
    }
    // Every element directory after the save is expected as a directory key.
    for (const QString& dir : newDirectories)
        expected[dir + "/"] = QByteArray();
    // Comparing the key lists first gives a readable path diff before the full byte comparison.
    QCOMPARE(first.keys(), expected.keys());
    QVERIFY(first == expected);
    // Directories that are not elements, such as "#practice#" and "lms", must stay at their place
    // under the root.
    QVERIFY(first.contains("#practice#/page.qml") && first.contains("lms/ImitationQuestion.json"));

    // Saving a freshly reloaded, unchanged course must leave the disk byte for byte as it was.
    QCOMPARE(reread.save(), 0);
    QCOMPARE(snapshot(root), first);
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
}

void TestLmsWriter::directoryNames_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Each row passes an index and an element name. Index 3 becomes the prefix "03_". Letters are
    // lower-cased, and every other character, such as "&", spaces or "!", becomes "_". The
    // non-ASCII "Ü" becomes one "_", and an empty name leaves just "00_".
    QTest::newRow("punctuation") << 3 << "Intervals & Chords!" << "03_intervals___chords_";
    QTest::newRow("digits kept") << 2 << "Melodic Intervals 2" << "02_melodic_intervals_2";
    QTest::newRow("not ASCII") << 12 << QString::fromUtf8("Übung") << "12__bung";
    QTest::newRow("empty") << 0 << "" << "00_";
}

void TestLmsWriter::directoryNames()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(LmsFilesystem::directoryName(index, name), expected);
}

void TestLmsWriter::childrenMove_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("addNewA");
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<QStringList>("pages");
    // moveElement(0, 2) on a,b,c yields b,a,c, so a lands before the element that was at index 2.
    // moveElement(2, 0) yields c,a,b. Pages must follow their activities into the renumbered
    // directories.
    QTest::newRow("swap two") << 0 << 2 << false << QStringList{"00_b", "01_a", "02_c"}
                              << QStringList{"page of b", "page of a", "page of c"};
    QTest::newRow("last to the front") << 2 << 0 << false << QStringList{"00_c", "01_a", "02_b"}
                                       << QStringList{"page of c", "page of a", "page of b"};
    // The new child's directory name is the one the old "a" still holds.
    QTest::newRow("new child takes an old name") << 3 << 0 << true << QStringList{"00_a", "01_a", "02_b", "03_c"}
                                                 << QStringList{"", "page of a", "page of b", "page of c"};
}

void TestLmsWriter::childrenMove()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, addNewA);
    QFETCH(QStringList, dirs);
    QFETCH(QStringList, pages);
    QTemporaryDir tmp;
    threeActivities(tmp.path());
    LmsCourse course("Course");
    QCOMPARE(course.load(tmp.path(), false), 0);
    if (addNewA)
        new LmsLearningActivity("a", QString(), &course);
    course.moveElement(from, to);

    QCOMPARE(course.save(), 0);
    QCOMPARE(childNames(&course), dirs);
    // The disk must hold exactly the children's directories, with nothing temporary or stray left
    // over. entryList sorts by name, which matches index order thanks to the two-digit prefix.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), dirs);
    for (int i = 0; i < dirs.size(); ++i)
        QCOMPARE(QString::fromUtf8(readAll(tmp.filePath(dirs[i] + "/page.qml"))), pages[i]);

    LmsCourse reread("Course");
    QCOMPARE(reread.load(tmp.path(), false), 0);
    QCOMPARE(childNames(&reread), dirs);
    QVERIFY(g_warnings.isEmpty());
}

void TestLmsWriter::strayDirectories()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    element(root + "/00_a", "learning_activity", "a");
    writeAll(root + "/common/picture.png", "common");
    writeAll(root + "/lms/ImitationQuestion.json", "{}");
    writeAll(root + "/#practice#/page.qml", "practice");
    // "07_Upper" is not a name the writer produces and belongs to no element, yet the expectation
    // keeps it unchanged.
    writeAll(root + "/07_Upper/file.txt", "not an element name");
    LmsCourse course("Course");
    QCOMPARE(course.load(root, false), 0);
    // Left by an element removed since the course was read.
    element(root + "/05_orphan", "learning_activity", "orphan");
    writeAll(root + "/05_orphan/deep/file.txt", "gone");
    // This snapshot includes the orphan. Removing every key under "05_orphan/", including its
    // directory key, leaves what must survive. keys() returns a copy, so removing entries inside
    // the loop is fine.
    QMap<QString, QByteArray> expected = snapshot(root);
    for (const QString& key : expected.keys()) {
        if (key.startsWith("05_orphan/"))
            expected.remove(key);
    }
    // The metadata of 00_a is rewritten, so only its presence is checked, not its bytes.
    expected.remove("00_a/_metadata.json");

    QCOMPARE(course.save(), 0);
    QMap<QString, QByteArray> after = snapshot(root);
    QVERIFY(after.contains("00_a/_metadata.json"));
    after.remove("00_a/_metadata.json");
    QCOMPARE(after, expected);
}

// The writer moves stray directories into a directory of its own and removes
// that whole: a hidden file in one leaves nothing behind, save after save.
void TestLmsWriter::strayDirectoryWithHiddenFile()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    threeActivities(root);
    writeAll(root + "/.kept", "the course's own hidden file");
    LmsCourse course("Course");
    QCOMPARE(course.load(root, false), 0);
    const QStringList expected{".kept", "00_a", "01_b", "02_c"};
    // Two saves, each with a new stray that holds hidden files at two depths. After each save only
    // the course's own .kept and the three element directories may remain.
    for (const QString& stray : QStringList{"05_orphan", "06_other"}) {
        element(root + "/" + stray, "learning_activity", "orphan");
        writeAll(root + "/" + stray + "/.hidden", "hidden");
        writeAll(root + "/" + stray + "/deep/.hidden", "hidden too");
        QCOMPARE(course.save(), 0);
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System), expected);
    }
    // A hidden file at the course root is not a stray directory and must keep its bytes.
    QCOMPARE(readAll(root + "/.kept"), QByteArray("the course's own hidden file"));
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
}

void TestLmsWriter::removeDirectoryKeepsLinkTargets_data()
{
    QTest::addColumn<bool>("linkIsTheDirectory");
    QTest::newRow("the directory is a link") << true;
    QTest::newRow("a link inside the directory") << false;
}

void TestLmsWriter::removeDirectoryKeepsLinkTargets()
{
    QFETCH(bool, linkIsTheDirectory);
    QTemporaryDir tmp;
    const QString target = tmp.filePath("target");
    writeAll(target + "/kept.txt", "kept");
    writeAll(target + "/sub/kept.txt", "kept too");
    // 03_stray is created only after the load, so the course does not know it and the save treats
    // it as stray.
    const QString stray = tmp.filePath("course/03_stray");
    QVERIFY(QDir().mkpath(tmp.filePath("course")));
    LmsCourse course("Course");
    QCOMPARE(course.load(tmp.filePath("course"), false), 0);
    if (linkIsTheDirectory) {
        QVERIFY(QFile::link(target, stray));
    } else {
        writeAll(stray + "/own.txt", "own");
        // A link to a directory and a broken link, both inside the stray. Removing the stray must
        // delete the links without following them.
        QVERIFY(QFile::link(target, stray + "/04_link"));
        QVERIFY(QFile::link(tmp.filePath("nowhere"), stray + "/broken"));
    }
    const QMap<QString, QByteArray> targetBefore = snapshot(target);
    // The target holds three entries: kept.txt, sub/ and sub/kept.txt.
    QCOMPARE(targetBefore.size(), 3);

    QCOMPARE(course.save(), 0);
    // exists() follows links, so a dangling link at the stray path would pass that check.
    // isSymLink also catches a link left behind.
    QVERIFY(!QFileInfo(stray).exists() && !QFileInfo(stray).isSymLink());
    QCOMPARE(snapshot(target), targetBefore);
}

void TestLmsWriter::questionSetFile()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    LmsCourse course("Course");
    // Loading an empty directory gives an empty course to build on. Children created with the
    // course as parent are appended in order, so Source becomes 00_source and Quiz becomes
    // 01_quiz.
    QCOMPARE(course.load(root, false), 0);
    auto* source = new LmsExerciseActivity("Source", QString(), &course);
    auto* test = new LmsTestActivity("Quiz", QString(), &course);
    test->setIntroText("Listen.");

    auto* templ = new LmsQuestion(nullptr);
    templ->setType("ImitationQuestion");
    templ->setTagList(QStringLiteral("easy, short"));
    templ->setAttribute("captureType", 2);
    test->getTemplateMap().insert(templ);

    auto* question = new LmsQuestion(nullptr);
    question->setType("ImitationQuestion");
    question->setDifficulty(7);
    question->setAttribute("captureType", 3);
    question->setAttribute("numbers", QVariantList{1, 2.5});
    question->setAttribute("words", QStringList{"x", "y"});
    question->setAttribute("map", QVariantMap{{"a", 1}, {"b", QVariantList{true}}});
    question->setAttribute("flag", false);
    test->getQuestionList().append(question);

    auto* byUid = new LmsQuestionAssociation;
    // The quiz is its own source and is expected to be written with path ".". The uid filter also
    // sets a type, and the expected JSON for it holds only path and uid.
    byUid->setSource(test);
    auto* uidFilter = new LmsQuestionFilter;
    uidFilter->setUid(2);
    uidFilter->setType("ignored");
    byUid->setFilter(uidFilter);
    test->getAssociationList().append(byUid);
    auto* byType = new LmsQuestionAssociation;
    byType->setSource(source);
    auto* typeFilter = new LmsQuestionFilter;
    typeFilter->setType("ImitationQuestion");
    typeFilter->setTagList(QStringList{"a", "b"});
    typeFilter->setDifficulty(4);
    typeFilter->setCount(6);
    byType->setFilter(typeFilter);
    test->getAssociationList().append(byType);
    // An association without a source is expected to be left out of the file, which is why the
    // array has two entries.
    auto* sourceless = new LmsQuestionAssociation;
    sourceless->setFilter(new LmsQuestionFilter);
    test->getAssociationList().append(sourceless);

    QCOMPARE(course.save(), 0);
    const QJsonObject file = readJson(root + "/01_quiz/_metadata.json");
    QCOMPARE(file.value("properties").toObject(),
             QJsonObject({{"elementName", "Quiz"}, {"elementType", "test_activity"}, {"introText", "Listen."},
                          {"introGraphic", ""}}));
    // Attribute values are stored as text: 2 becomes "2", false becomes "false", and list and map
    // members are converted one by one. The template's tags keep the text they were set with,
    // while the filter's tag list {"a","b"} is written as "a, b". The single question gets _uid 0.
    QCOMPARE(file.value("templates").toArray(),
             QJsonArray({QJsonObject({{"_type", "ImitationQuestion"}, {"_tags", "easy, short"}, {"captureType", "2"}})}));
    QCOMPARE(file.value("questions").toArray(),
             QJsonArray({QJsonObject({{"_type", "ImitationQuestion"},
                                      {"_uid", 0},
                                      {"_difficulty", 7},
                                      {"captureType", "3"},
                                      {"flag", "false"},
                                      {"map", QJsonObject({{"a", "1"}, {"b", QJsonArray({"true"})}})},
                                      {"numbers", QJsonArray({"1", "2.5"})},
                                      {"words", QJsonArray({"x", "y"})}})}));
    QCOMPARE(file.value("associations").toArray(),
             QJsonArray({QJsonObject({{"path", "."}, {"uid", 2}}),
                         QJsonObject({{"path", "Source"}, {"type", "ImitationQuestion"}, {"tags", "a, b"},
                                      {"difficulty", 4}, {"count", 6}})}));
    // Attributes in name order, after the question's own keys.
    const QByteArray text = readAll(root + "/01_quiz/_metadata.json");
    // QJsonObject sorts its keys, so comparing objects cannot see the order of members. The raw
    // text is searched instead, to check that the leading underscore keys come before the
    // attributes and that the attributes are in name order.
    QVERIFY(text.indexOf("\"_difficulty\"") < text.indexOf("\"captureType\": \"3\""));
    QVERIFY(text.indexOf("\"flag\"") < text.indexOf("\"map\""));

    LmsCourse reread("Course");
    QCOMPARE(reread.load(root, false), 0);
    auto* back = dynamic_cast<LmsTestActivity*>(reread.getElementList().at(1));
    QVERIFY(back);
    // After the reload, the first question's resolved attributes must compare equal to those of
    // the question built in memory.
    QCOMPARE(back->getQuestionList().getQuestion(0)->getResolvedAttributeMap(), question->getResolvedAttributeMap());
    // The association's "Source" path must resolve back to the reloaded first element.
    QCOMPARE(back->getAssociationList().getAssociation(1)->getSource(), reread.getElementList().at(0));
}

void TestLmsWriter::unknownKeysKept()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    // The module's introText and the top-level "extra" member, which holds a null inside an array,
    // are read but have no setter here. They must still be written back.
    writeAll(root + "/00_grade/_metadata.json",
             "{\"properties\": {\"elementName\": \"Grade\", \"elementType\": \"module\", \"introText\": \"kept\"},"
             " \"extra\": [1, {\"x\": null}]}");
    element(root + "/00_grade/00_lesson", "learning_activity", "Lesson", "\"templates\": [{\"_type\": \"Kept\"}]");
    LmsCourse course("Course");
    QCOMPARE(course.load(root, false), 0);
    // Renaming moves the module to 00_grade_one, so the kept keys have to survive a directory move
    // as well as a rewrite.
    course.getElementList().first()->setName("Grade One");

    QCOMPARE(course.save(), 0);
    const QJsonObject module = readJson(root + "/00_grade_one/_metadata.json");
    QCOMPARE(module.value("properties").toObject().value("introText").toString(), QString("kept"));
    QCOMPARE(module.value("properties").toObject().value("elementName").toString(), QString("Grade One"));
    QCOMPARE(module.value("extra").toArray(), QJsonArray({1, QJsonObject({{"x", QJsonValue()}})}));
    const QJsonObject lesson = readJson(root + "/00_grade_one/00_lesson/_metadata.json");
    QCOMPARE(lesson.value("templates").toArray(), QJsonArray({QJsonObject({{"_type", "Kept"}})}));
}

void TestLmsWriter::unreadableTreeRefused_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("children");
    QTest::addColumn<QString>("name");
    // Each row builds a tree the writer must refuse: 101 children in one module, an empty name, a
    // blank name two modules deep, or activities three modules below the course.
    QTest::newRow("101 children") << 1 << 101 << "child";
    QTest::newRow("empty name") << 1 << 1 << "";
    QTest::newRow("blank name") << 2 << 1 << "   ";
    QTest::newRow("module below a subject") << 3 << 1 << "child";
}

void TestLmsWriter::unreadableTreeRefused()
{
    QFETCH(int, levels);
    QFETCH(int, children);
    QFETCH(QString, name);
    QTemporaryDir tmp;
    const QString root = tmp.path();
    threeActivities(root);
    LmsCourse course("Course");
    QCOMPARE(course.load(root, false), 0);
    element(root + "/05_orphan", "learning_activity", "orphan");
    LmsModuleElement* module = &course;
    // Each level nests a new module inside the previous one, so levels 3 gives Course/Level
    // 0/Level 1/Level 2. The children all go into the innermost module.
    for (int level = 0; level < levels; ++level)
        module = new LmsModuleElement(QStringLiteral("Level %1").arg(level), QString(), module);
    for (int i = 0; i < children; ++i)
        new LmsLearningActivity(name, QString(), module);
    const QMap<QString, QByteArray> before = snapshot(root);
    const QStringList names = childNames(&course);

    // The refusal must happen before anything is touched. There must be exactly one warning, the
    // course must stay modified, the disk must be unchanged (the stray 05_orphan included), and
    // the children's names must be the same as before.
    QCOMPARE(course.save(), 1);
    QCOMPARE(g_warnings.size(), 1);
    QVERIFY(course.isModified());
    QCOMPARE(snapshot(root), before);
    QCOMPARE(childNames(&course), names);
}

void TestLmsWriter::resourceCourseRefused()
{
    // LMS_CONTENT_RCC names a compiled resource file from the build, which provides
    // ":/qml/content".
    QVERIFY(QResource::registerResource(QStringLiteral(LMS_CONTENT_RCC)));
    {
        // The courses live in an inner scope so that they are destroyed before the resource is
        // unregistered.
        LmsCourse course("Course");
        QCOMPARE(course.load(QStringLiteral(":/qml/content"), false), 0);
        // A course read from resources loads with either value of the second argument, but saving
        // it is refused with exactly one warning. The entry count then checks that the resource
        // tree is intact.
        QCOMPARE(course.save(), 1);
        QCOMPARE(g_warnings.size(), 1);
        LmsCourse fromResources("Course");
        QCOMPARE(fromResources.load(QStringLiteral(":/qml/content"), true), 0);
        QCOMPARE(fromResources.save(), 1);
        QCOMPARE(snapshot(":/qml/content").size(), snapshot(QStringLiteral(LMS_CONTENT_DIR)).size());
    }
    QVERIFY(QResource::unregisterResource(QStringLiteral(LMS_CONTENT_RCC)));
}

// The first metadata file that cannot be written fails the save; the later
// children are left alone.
void TestLmsWriter::failedWriteReported()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    LmsCourse course("Course");
    QCOMPARE(course.load(root, false), 0);
    // "a" is given the directory name "00_a", which its index also yields. The directory created
    // at its metadata path makes opening that file for writing fail.
    new LmsLearningActivity("a", QStringLiteral("00_a"), &course);
    new LmsLearningActivity("b", QString(), &course);
    QVERIFY(QDir().mkpath(root + "/00_a/_metadata.json"));

    QCOMPARE(course.save(), 1);
    QVERIFY(!g_warnings.isEmpty());
    QVERIFY(course.isModified());
    // The failure stops the save before the second child's metadata is written.
    QVERIFY(!QFileInfo::exists(root + "/01_b/_metadata.json"));
}

// A file where a directory is to be moved (no directory of the course can be
// there) makes a rename fail, at the first step or at the last.
void TestLmsWriter::failedRenameKeepsTheCourse_data()
{
    QTest::addColumn<QString>("obstacle");
    // The row names say which step each file blocks: "NEW_01_a" the move of the moved activity to
    // a temporary name, and "00_b" the move to a final name.
    QTest::newRow("move to the temporary name") << "NEW_01_a";
    QTest::newRow("move to the final name") << "00_b";
}

void TestLmsWriter::failedRenameKeepsTheCourse()
{
    QFETCH(QString, obstacle);
    QTemporaryDir tmp;
    const QString root = tmp.path();
    threeActivities(root);
    LmsCourse course("Course");
    QCOMPARE(course.load(root, false), 0);
    // Left by an element removed since the course was read: moved aside
    // first, so it must come back too.
    element(root + "/03_orphan", "learning_activity", "orphan");
    writeAll(root + "/03_orphan/page.qml", "page of orphan");
    writeAll(root + "/" + obstacle, "in the way");
    // This second load reads the orphan as an element, so readBefore describes the disk, orphan
    // included, as it was before the failed save.
    LmsCourse onDisk("Course");
    QCOMPARE(onDisk.load(root, false), 0);
    const QStringList readBefore = describe(&onDisk);
    QCOMPARE(readBefore.filter("orphan").isEmpty(), false);
    const QMap<QString, QByteArray> before = snapshot(root);
    // Moving a before c gives b,a,c. On disk that requires 01_b → 00_b and 00_a → 01_a.
    course.moveElement(0, 2);
    const QStringList moved = describe(&course);

    QCOMPARE(course.save(), 1);
    QVERIFY(!g_warnings.filter("could not rename").isEmpty());
    // After the failure every file is back in place, including the orphan that had been moved
    // aside and the obstacle. In memory the children keep their old directory names in the new
    // order.
    QCOMPARE(snapshot(root), before);
    QCOMPARE(childNames(&course), (QStringList{"01_b", "00_a", "02_c"}));
    LmsCourse reread("Course");
    QCOMPARE(reread.load(root, false), 0);
    QCOMPARE(describe(&reread), readBefore);

    // With the obstacle gone the same tree saves.
    QVERIFY(QFile::remove(root + "/" + obstacle));
    // The same in-memory course saves once nothing is in the way. The orphan is removed, and a
    // reload matches the moved tree.
    QCOMPARE(course.save(), 0);
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"00_b", "01_a", "02_c"}));
    LmsCourse saved("Course");
    QCOMPARE(saved.load(root, false), 0);
    QCOMPARE(describe(&saved), moved);
}

void TestLmsWriter::icons_data()
{
    QTest::addColumn<QString>("iconPath");
    QTest::addColumn<QByteArray>("expected");
    // Paths that name the existing icon file, given bare, as "./", as an absolute path or through
    // a link, must keep it as "OLD". Another existing file is copied in as "NEW". A missing file
    // leaves the old icon in place.
    QTest::newRow("bare name") << "_enabled_icon.png" << QByteArray("OLD");
    QTest::newRow("dot path") << "./_enabled_icon.png" << QByteArray("OLD");
    QTest::newRow("absolute path") << "@/00_grade/_enabled_icon.png" << QByteArray("OLD");
    QTest::newRow("through a link") << "@/link.png" << QByteArray("OLD");
    QTest::newRow("another file") << "@/new.png" << QByteArray("NEW");
    QTest::newRow("relative, elsewhere") << "../new.png" << QByteArray("NEW");
    QTest::newRow("missing file") << "@/none.png" << QByteArray("OLD");
}

void TestLmsWriter::icons()
{
    QFETCH(QString, iconPath);
    QFETCH(QByteArray, expected);
    QTemporaryDir tmp;
    const QString root = tmp.path();
    element(root + "/00_grade", "module", "Grade");
    writeAll(root + "/00_grade/_enabled_icon.png", "OLD");
    writeAll(root + "/new.png", "NEW");
    QVERIFY(QFile::link(root + "/00_grade/_enabled_icon.png", root + "/link.png"));
    LmsCourse course("Course");
    QCOMPARE(course.load(root, false), 0);
    auto* grade = qobject_cast<LmsModuleElement*>(course.getElementList().first());
    // The loaded icon path is the bare file name inside the element directory.
    QCOMPARE(grade->getEnabledIconPath(), QString("_enabled_icon.png"));
    // "@" stands for the temporary root, which is only known at run time.
    grade->setEnabledIconPath(QString(iconPath).replace("@", root));

    QCOMPARE(course.save(), 0);
    QCOMPARE(readAll(root + "/00_grade/_enabled_icon.png"), expected);
    // For a missing file the resulting path is not checked. In every other row it must go back to
    // the element's own file name.
    if (!iconPath.contains("none"))
        QCOMPARE(grade->getEnabledIconPath(), QString("_enabled_icon.png"));
    // The chosen file must be copied, not moved, and no second icon file may appear in the element
    // directory.
    QCOMPARE(readAll(root + "/new.png"), QByteArray("NEW"));
    QCOMPARE(QDir(root + "/00_grade").entryList(QDir::Files | QDir::Hidden),
             QStringList({"_enabled_icon.png", "_metadata.json"}));
}

// The GUI-less main runs the slots without a GUI application. The moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestLmsWriter)
#include "tst_lmswriter.moc"
