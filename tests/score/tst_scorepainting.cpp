/*
 * Checks the notation painter and the Score item built on it by drawing into white QImages and
 * counting dark pixels, with no stored reference images. Painter tests get a QGuidoPainter from
 * createGuidoPainter and hold it in PainterPtr, whose deleter returns it through
 * destroyGuidoPainter. Score tests call setGMNCode, then read sizes and note rectangles and paint.
 * initTestCase registers the music font and starts the engine, and every later slot depends on
 * both. Several tests take one drawing as the reference and require later drawings (other page
 * numbers, other threads, after a failed text) to match it pixel for pixel.
 */
#include "qguidopainter.h"
#include "qpagemanager.h"
#include "score.h"
#include "scoretestsupport.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Two 4/4 bars: four quarters, then a half, a quarter rest and a quarter. The tests below expect
// this melody to ink more than 500 pixels.
const char* const kMelody = "[ \\meter<\"4/4\"> c1/4 d e f | g/2 _/4 c2/4 ]";

// Counts pixels darker than mid-grey (qGray below 128). On a white-filled image these are the
// pixels the score inked. An image with no pixels gives 0.
int inkedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++count;
    return count;
}

// Draws one page onto a new white ARGB32 image, with the target rect covering the whole image and
// an empty QRect as the last argument.
QImage drawPage(const QGuidoPainter& painter, int page, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter qpainter(&image);
    painter.draw(&qpainter, page, QRect(QPoint(0, 0), size), QRect());
    return image;
}

// Painters are returned to destroyGuidoPainter instead of being deleted, so a QVERIFY that returns
// early still releases them.
struct PainterDeleter
{
    void operator()(QGuidoPainter* painter) const { QGuidoPainter::destroyGuidoPainter(painter); }
};
using PainterPtr = std::unique_ptr<QGuidoPainter, PainterDeleter>;

} // namespace

// QtTest runs the private slots in declaration order. Each _data slot supplies rows to the slot of
// the same name.
class TestScorePainting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyPainter();
    void scoreDrawsIntoAnImage();
    void drawClampsThePage();
    void drawIsSafeOnSeveralThreads();
    void failedTextKeepsTheDrawing();
    void scoreColour();
    void systemsDistanceHasAFloor();
    void gmnFile();
    void scalingFactor_data();
    void scalingFactor();
    void compactDropsTheMargins();
    void noteRectanglesFollowTheNotes();
    void wrongNoteFarBelowLiesInItsRectangle();
    void scoreKeepsItsMusicWhenATextFails_data();
    void scoreKeepsItsMusicWhenATextFails();

private:
    // Gives access to the process-wide LogRecorder singleton.
    ScoreTest::LogRecorder& log() { return ScoreTest::LogRecorder::instance(); }
};

void TestScorePainting::initTestCase()
{
    // Glyphs of their true size, as the application draws them: without the
    // music font they are boxes.
    QVERIFY2(QFontDatabase::addApplicationFont(QStringLiteral(ARVOLIN_MUSIC_FONT)) >= 0, ARVOLIN_MUSIC_FONT);
    ScoreTest::startEngine(QsLogging::WarnLevel);
    // Every later slot creates painters or Scores, and these need the engine to be running
    // already.
    QVERIFY(QGuidoPainter::isGuidoEngineStarted());
}

void TestScorePainting::emptyPainter()
{
    PainterPtr painter(QGuidoPainter::createGuidoPainter());
    QVERIFY(painter);
    // A painter with no text counts as valid and has one page of size 0x0. Drawing it leaves a
    // 200x100 image entirely white.
    QVERIFY(painter->isGMNValid());
    QCOMPARE(painter->pageCount(), 1);
    QCOMPARE(painter->pageSizeMM(1), QSizeF(0, 0));
    QCOMPARE(inkedPixels(drawPage(*painter, 1, QSize(200, 100))), 0);
}

void TestScorePainting::scoreDrawsIntoAnImage()
{
    Score score;
    QVERIFY(score.setGMNCode(kMelody));
    // The item's size is the first page's size multiplied by the scaling factor. boundingRect
    // rounds that size to whole pixels and places it at the origin.
    const QSizeF size = score.page1Size() * score.scalingFactor();
    QVERIFY(size.width() > 50 && size.height() > 20);
    QCOMPARE(QSizeF(score.width(), score.height()), size);
    QCOMPARE(score.boundingRect(), QRectF(0, 0, qRound(size.width()), qRound(size.height())));

    QImage image(size.toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    score.paint(&painter);
    painter.end();
    QVERIFY(inkedPixels(image) > 500);
}

// Page numbers start at 1. Page 0 and negative pages draw page 1, and pages beyond pageCount draw
// the last page, so each out-of-range image must equal the in-range one exactly.
void TestScorePainting::drawClampsThePage()
{
    PainterPtr painter(QGuidoPainter::createGuidoPainter());
    QVERIFY(painter->setGMNCode(kMelody, nullptr));
    const QSize size(400, 200);
    const QImage first = drawPage(*painter, 1, size);
    QCOMPARE(drawPage(*painter, 0, size), first);
    QCOMPARE(drawPage(*painter, -3, size), first);
    const int last = painter->pageCount();
    QCOMPARE(drawPage(*painter, last + 5, size), drawPage(*painter, last, size));
}

// Qt Quick paints on its render thread; several painters may draw at once.
void TestScorePainting::drawIsSafeOnSeveralThreads()
{
    PainterPtr painter(QGuidoPainter::createGuidoPainter());
    QVERIFY(painter->setGMNCode(kMelody, nullptr));
    const QSize size(400, 200);
    const QImage reference = drawPage(*painter, 1, size);
    QVERIFY(inkedPixels(reference) > 500);

    // Four threads each draw page 1 ten times through one shared painter. Any image that differs
    // from the single-threaded reference counts as a mismatch.
    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
                if (drawPage(*painter, 1, size) != reference)
                    ++mismatches;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(mismatches.load(), 0);
}

// A failed text makes setGMNCode return false but is still stored. The painter stays valid and
// keeps its last good drawing, and the failure message gives a position in the text.
void TestScorePainting::failedTextKeepsTheDrawing()
{
    PainterPtr painter(QGuidoPainter::createGuidoPainter());
    QVERIFY(painter->setGMNCode(kMelody, nullptr));
    const QImage before = drawPage(*painter, 1, QSize(400, 200));
    QVERIFY(!painter->setGMNCode("[ c1/4 d", nullptr));
    QCOMPARE(painter->gmnCode(), QString("[ c1/4 d"));
    QVERIFY(painter->isGMNValid());
    QCOMPARE(drawPage(*painter, 1, QSize(400, 200)), before);
    QVERIFY(painter->getLastFailureMessage().contains("(line 1, col"));
}

void TestScorePainting::scoreColour()
{
    PainterPtr painter(QGuidoPainter::createGuidoPainter());
    QVERIFY(painter->setGMNCode(kMelody, nullptr));
    painter->setScoreColor(QColor(200, 0, 0));
    const QImage image = drawPage(*painter, 1, QSize(400, 200));
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The score colour is 200,0,0. Antialiased edges blend toward white, so the test
            // accepts red above 150 with green and blue below 60.
            if (c.red() > 150 && c.green() < 60 && c.blue() < 60)
                ++red;
        }
    QVERIFY(red > 200);
}

void TestScorePainting::systemsDistanceHasAFloor()
{
    PainterPtr painter(QGuidoPainter::createGuidoPainter());
    painter->setSystemsDistance(0.5f);
    // Distances below 1 are raised to 1, so 0.5 reads back as 1.0.
    QCOMPARE(painter->getSystemsDistance(), 1.0f);
}

void TestScorePainting::gmnFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("melody.gmn");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A line is read up to its first NUL byte.
    file.write(QByteArray("[ c1/4 d e f ]\n% rest of the line", 33) + QByteArray("\0junk\n", 6));
    file.close();

    PainterPtr painter(QGuidoPainter::createGuidoPainter());
    // The file holds 33 bytes of text, then a NUL and junk. gmnCode must end at the NUL. A missing
    // file makes setGMNFile return false.
    QVERIFY(painter->setGMNFile(path));
    QCOMPARE(painter->fileName(), path);
    QCOMPARE(painter->gmnCode(), QString("[ c1/4 d e f ]\n% rest of the line"));
    QVERIFY(!painter->setGMNFile(dir.filePath("missing.gmn")));
}

void TestScorePainting::scalingFactor_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<bool>("taken");
    // 10 and 0.5 are accepted. 10.5 and -1 are refused, and 2 equals the starting factor, so none
    // of the last three rows emits scalingFactorChanged.
    QTest::newRow("10") << 10.0 << true;
    QTest::newRow("0.5") << 0.5 << true;
    QTest::newRow("10.5") << 10.5 << false;
    QTest::newRow("-1") << -1.0 << false;
    QTest::newRow("2 (unchanged)") << 2.0 << false;
}

void TestScorePainting::scalingFactor()
{
    QFETCH(double, factor);
    QFETCH(bool, taken);

    Score score;
    QVERIFY(score.setGMNCode(kMelody));
    QSignalSpy changed(&score, &Score::scalingFactorChanged);
    score.setScalingFactor(factor);
    QCOMPARE(changed.count(), taken ? 1 : 0);
    // After a refused factor the score keeps its starting 2.0. Width and height follow page1Size
    // times the current factor in every row.
    const double expected = taken ? factor : 2.0;
    QCOMPARE(score.scalingFactor(), expected);
    QCOMPARE(QSizeF(score.width(), score.height()), score.page1Size() * expected);
}

void TestScorePainting::compactDropsTheMargins()
{
    Score score;
    QVERIFY(score.setGMNCode(kMelody));
    const QSizeF normal = score.page1Size();
    const QVariantList normalRects = score.noteBoundingRects();
    QSignalSpy compact(&score, &Score::compactChanged);
    QSignalSpy rects(&score, &Score::noteBoundingRectsChanged);

    // Setting the value the score already has emits nothing.
    score.setCompact(false);
    QCOMPARE(compact.count(), 0);

    // Switching compact on emits compactChanged and noteBoundingRectsChanged once each. It sets
    // the left margin to zero, narrows the page and moves the first note to the left. Switching it
    // off restores the original page size.
    score.setCompact(true);
    QCOMPARE(compact.count(), 1);
    QCOMPARE(rects.count(), 1);
    const GuidoPageFormat format = score.guidoPageFormat();
    QCOMPARE(format.marginleft, 0.0f);
    QVERIFY(score.page1Size().width() < normal.width());
    QCOMPARE(QSizeF(score.width(), score.height()), score.page1Size() * 2.0);
    QVERIFY(score.noteBoundingRects().first().toRectF().left() < normalRects.first().toRectF().left());

    score.setCompact(false);
    QCOMPARE(score.page1Size(), normal);
}

void TestScorePainting::noteRectanglesFollowTheNotes()
{
    Score score;
    QVERIFY(score.setGMNCode(kMelody));
    const QVariantList rects = score.noteBoundingRects();
    // There is one rectangle per note. Each must be non-empty and overlap the item, and their
    // centres must run strictly left to right.
    QCOMPARE(rects.size(), score.noteInfoList().size());
    const QRectF item(0, 0, score.width(), score.height());
    // The comparison starts at -1, left of the item's origin.
    double previousCentre = -1;
    for (const QVariant& value : rects) {
        const QRectF rect = value.toRectF();
        QVERIFY(rect.width() > 0 && rect.height() > 0);
        QVERIFY(item.intersects(rect));
        QVERIFY(rect.center().x() > previousCentre);
        previousCentre = rect.center().x();
    }
}

// A sung G3 with a sharp where C4 was asked for, as the input score shows it:
// two ledger lines below the staff. The head, its sharp and its ledger lines
// lie inside the note's rectangle, clear of the 2-pixel frame drawn on it,
// and on the score.
void TestScorePainting::wrongNoteFarBelowLiesInItsRectangle()
{
    Score score;
    score.setCompact(true);
    // The question page's size: a staff of 56 pixels.
    score.setScalingFactor(56 / 9.6);
    // Only the third note is red, so rects.at(2) is its rectangle and all red pixels in the image
    // belong to it.
    QVERIFY(score.setGMNCode(QStringLiteral("[ \\meter<\"4/4\"> e1/4 d1/4 \\noteFormat<color=\"red\"> g#0/4 "
                                            "\\noteFormat<color=\"black\"> e1/4 ]")));
    const QVariantList rects = score.noteBoundingRects();
    QCOMPARE(rects.size(), 4);
    QImage image(QSizeF(score.width(), score.height()).toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        score.paint(&painter);
    }
    const QRectF box = rects.at(2).toRectF();
    // The frame drawn on the rectangle is 2 pixels wide, so the note must fit inside the rectangle
    // shrunk by 2 on every side.
    const QRectF inside = box.adjusted(2, 2, -2, -2);

    // The staff lines: rows inked across most of the width.
    QList<int> staffRows;
    for (int y = 0; y < image.height(); ++y) {
        int inked = 0;
        for (int x = 0; x < image.width(); ++x)
            inked += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        if (inked > image.width() * 0.8 && (staffRows.isEmpty() || staffRows.last() != y - 1))
            staffRows << y;
    }
    QCOMPARE(staffRows.size(), 5);
    // The first and last staff lines are four spaces apart. For example, lines at rows 20 and 76
    // give a space of 14 pixels.
    const double space = (staffRows.last() - staffRows.first()) / 4.0;

    // The red pixels: the head and its sharp.
    QRect red;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Green and blue may reach 110 here, above the 60 used in scoreColour. The |=
            // operation grows one box that encloses every red pixel.
            if (c.red() > 150 && c.green() < 110 && c.blue() < 110)
                red |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!red.isEmpty());
    // A G3 head hangs from the second ledger line, between 2 and 3 spaces below the staff.
    QVERIFY2(red.bottom() > staffRows.last() + 2.7 * space, qPrintable(QString::number(red.bottom())));
    // Head and sharp side by side: more than two spaces wide.
    QVERIFY2(red.width() > 2 * space, qPrintable(QString::number(red.width())));
    QVERIFY2(inside.contains(QRectF(red)), qPrintable(QStringLiteral("red %1,%2 %3x%4 box %5,%6 %7x%8")
                                                          .arg(red.x()).arg(red.y()).arg(red.width()).arg(red.height())
                                                          .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    // The red ink stops above the last row of the image, so the note is not cut off by the item's
    // height.
    QVERIFY(red.bottom() < image.height() - 1);

    // The ledger lines, in the note's colour: rows below the staff holding a
    // run of ink longer than one and a half spaces (head and sharp are
    // narrower), each run wholly inside the rectangle.
    QList<int> ledgers;
    // The scan starts two rows below the last staff line so that it skips that line's own rows.
    for (int y = staffRows.last() + 2; y < image.height(); ++y) {
        int first = -1, last = -1, runStart = -1;
        // x runs up to width inclusive, and that last step counts as blank, so a run that reaches
        // the right edge is still closed. Only the last long run in a row is kept.
        for (int x = 0; x <= image.width(); ++x) {
            // The threshold here is 200, lighter than the 128 used for staff lines, so pale edge
            // pixels of a ledger line count as ink.
            const bool inked = x < image.width() && qGray(image.pixel(x, y)) < 200;
            if (inked && runStart < 0)
                runStart = x;
            if (!inked && runStart >= 0) {
                if (x - runStart > 1.5 * space) {
                    first = runStart;
                    last = x - 1;
                }
                runStart = -1;
            }
        }
        if (first < 0)
            continue;
        // Adjacent rows with a long run merge into one entry that holds the lowest row, so a
        // ledger line several pixels thick counts once.
        if (ledgers.isEmpty() || ledgers.last() != y - 1)
            ledgers << y;
        else
            ledgers.last() = y;
        // Testing last+1 and y+1 checks the far corner of the run's last pixel, so the whole run
        // must lie within the inner rectangle.
        QVERIFY2(inside.contains(QPointF(first, y)) && inside.contains(QPointF(last + 1, y + 1)),
                 qPrintable(QStringLiteral("ledger line at %1 from %2 to %3").arg(y).arg(first).arg(last)));
    }
    // Exactly two ledger lines. Each is compared with the staff space within 2 pixels.
    QCOMPARE(ledgers.size(), 2);
    // One space apart, the first one space below the staff.
    QVERIFY(qAbs(ledgers.at(1) - ledgers.at(0) - space) <= 2);
    QVERIFY(qAbs(ledgers.at(0) - staffRows.last() - space) <= 2);
}

void TestScorePainting::scoreKeepsItsMusicWhenATextFails_data()
{
    QTest::addColumn<QString>("failing");
    // Three refused texts: a voice left open, text that is not music, and a tag missing its
    // closing bracket.
    QTest::newRow("unclosed voice") << QStringLiteral("[ c1/4 d");
    QTest::newRow("not music") << QStringLiteral("this is no score");
    QTest::newRow("bad tag") << QStringLiteral("[ \\meter<\"4/4\" c1/4 ]");
}

// What the student sees stays as it was: the same pixels at the same size, the
// note rectangles on the same notes.
void TestScorePainting::scoreKeepsItsMusicWhenATextFails()
{
    QFETCH(QString, failing);
    Score score;
    QVERIFY(score.setGMNCode(kMelody));
    const QSizeF size(score.width(), score.height());
    const QRectF bounds = score.boundingRect();
    const QVariantList rects = score.noteBoundingRects();
    QVERIFY(!rects.isEmpty());
    // Paints the score into a white image of the size captured before the failure.
    auto painted = [&score, &size]() {
        QImage image(size.toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        score.paint(&painter);
        return image;
    };
    const QImage before = painted();
    QVERIFY(inkedPixels(before) > 500);
    // The spies are created after the reference paint, so they record only what the failing text
    // causes.
    QSignalSpy geometry(&score, &QGuidoQuickPaintedItem::geometryHasChanged);
    QSignalSpy rectsChanged(&score, &Score::noteBoundingRectsChanged);

    // The refused text must change nothing: size, bounds, note rectangles and pixels stay the
    // same, and neither geometryHasChanged nor noteBoundingRectsChanged is emitted.
    QVERIFY(!score.setGMNCode(failing));
    QCOMPARE(QSizeF(score.width(), score.height()), size);
    QCOMPARE(score.boundingRect(), bounds);
    QCOMPARE(score.noteBoundingRects(), rects);
    QCOMPARE(painted(), before);
    QCOMPARE(geometry.count(), 0);
    QCOMPARE(rectsChanged.count(), 0);

    // The same music set again after the failure is taken as before.
    QVERIFY(score.setGMNCode(kMelody));
    QCOMPARE(QSizeF(score.width(), score.height()), size);
    QCOMPARE(score.noteBoundingRects(), rects);
    QCOMPARE(painted(), before);
}

QTEST_MAIN(TestScorePainting)
#include "tst_scorepainting.moc"
