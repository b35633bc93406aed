// The Qt drawing device: each operation compared with what QPainter draws
// directly, and the state it keeps.

#include "gdeviceqt.h"
#include "gfontqt.h"
#include "gsystemqt.h"
#include "notationtesthelpers.h"

#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A fresh white canvas. Drawn and expected images both start from it, so QCOMPARE only sees
// differences in ink.
QImage blank(int w = 200, int h = 100)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

const VGColor kBlack(0, 0, 0, 255);
const VGColor kRed(255, 0, 0, 255);

// A device on a painter on an image, made and released together.
struct Surface
{
    // Members are declared in dependency order, so they are built image, painter, system, device
    // and destroyed in reverse.
    QImage image = blank();
    QPainter painter{&image};
    GSystemQt system{&painter};
    // The cast gives tests the concrete device type behind the interface pointer.
    std::unique_ptr<GDeviceQt> device{static_cast<GDeviceQt*>(system.CreateDisplayDevice())};

    Surface() { painter.setRenderHint(QPainter::Antialiasing, true); }
    // Painting is ended before the image is returned, so nothing queued is missing from it.
    QImage finish()
    {
        painter.end();
        return image;
    }
};

} // namespace

class TestGDeviceQt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void constructionState();
    void textAlignment_data();
    void textAlignment();
    void horizontalLineWithoutAntialiasing();
    void upperHalfArc();
    void penAndFillStacks();
    void rasterModes_data();
    void rasterModes();
    void invertModeBlocksCopies();
    void memoryDeviceAndCopies();
    void fonts();
    void imageData();
    void symbolsNeedAFontAndUseTheFontColor();
    void transformations();
    void deviceWithoutPainter();
};

void TestGDeviceQt::initTestCase()
{
    // The Guido2 family used by the symbol test only resolves once this substitution is in place.
    QVERIFY(NotationTest::installMusicFont());
}

void TestGDeviceQt::constructionState()
{
    Surface s;
    // A device with a painter starts with alignment 17, a black font colour, a 1-wide black pen, a
    // white brush and a transparent text background whose alpha is 0.
    QCOMPARE(s.device->GetFontAlign(), 17u);
    QVERIFY(s.device->GetFontColor() == kBlack);
    QCOMPARE(s.painter.pen().color(), QColor(Qt::black));
    QCOMPARE(s.painter.pen().widthF(), 1.0);
    QCOMPARE(s.painter.brush().color(), QColor(Qt::white));
    QCOMPARE(s.device->GetFontBackgroundColor().alpha, static_cast<unsigned char>(0));
    QCOMPARE(s.painter.backgroundMode(), Qt::TransparentMode);
    QCOMPARE(s.device->GetDPITag(), -1.0f);
    QVERIFY(s.device->IsValid());
    QCOMPARE(s.device->getVGSystem(), static_cast<VGSystem*>(&s.system));
    QCOMPARE(s.device->GetNativeContext(), static_cast<void*>(&s.painter));
    // Setting a background colour switches the painter to opaque mode, and the colour reads back
    // unchanged, alpha included.
    s.device->SetFontBackgroundColor(VGColor(1, 2, 3, 200));
    QCOMPARE(s.painter.backgroundMode(), Qt::OpaqueMode);
    QVERIFY(s.device->GetFontBackgroundColor() == VGColor(1, 2, 3, 200));
}

void TestGDeviceQt::textAlignment_data()
{
    QTest::addColumn<uint>("align");
    QTest::newRow("17: left end on the baseline") << 17u;
    QTest::newRow("centre, bottom") << uint(VGDevice::kAlignCenter | VGDevice::kAlignBottom);
    QTest::newRow("right, top") << uint(VGDevice::kAlignRight | VGDevice::kAlignTop);
}

void TestGDeviceQt::textAlignment()
{
    QFETCH(uint, align);
    // Fractional coordinates check that the device rounds to the same whole pixel the expected
    // drawing reaches through int().
    const float x = 100.7f, y = 50.2f;
    Surface s;
    std::unique_ptr<VGFont> font(s.system.CreateVGFont("DejaVu Sans", 20, 0));
    s.device->SetTextFont(font.get());
    s.device->SetFontAlign(align);
    s.device->DrawString(x, y, "Abc", 3);
    const QImage drawn = s.finish();

    QImage expected = blank();
    QPainter p(&expected);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The expected drawing uses the very QFont the device built, so the metrics match exactly.
    const QFont& qfont = *static_cast<GFontQt*>(font.get())->getNativeFont();
    p.setFont(qfont);
    QFontMetrics m(qfont);
    float ex = x, ey = y;
    // Alignment 17 should draw at the point as given. Other values move the baseline by the ascent
    // or descent and x by the full or half advance. For example, a 40-pixel advance with centre
    // alignment moves 100.7 to 80.7, drawn at 80.
    if (align != 17) {
        if (align & VGDevice::kAlignTop)
            ey += m.ascent();
        else if (align & VGDevice::kAlignBottom)
            ey -= m.descent();
        if (align & VGDevice::kAlignRight)
            ex -= m.horizontalAdvance(QStringLiteral("Abc"));
        else if (align & VGDevice::kAlignCenter)
            ex -= m.horizontalAdvance(QStringLiteral("Abc")) / 2.0f;
    }
    p.drawText(QPoint(int(ex), int(ey)), QStringLiteral("Abc"));
    p.end();
    QCOMPARE(drawn, expected);
    if (align == 17) {
        // Also checks that ink appeared, because two blank images would compare equal as well.
        QVERIFY(NotationTest::inkInside(drawn, QRectF(0, 0, 200, 100)) > 0);
    }
}

void TestGDeviceQt::horizontalLineWithoutAntialiasing()
{
    Surface s;
    s.device->SelectPenWidth(1.0f);
    // With width 1, y 20.5 covers exactly one pixel row, so any grey above or below it could only
    // come from antialiasing.
    s.device->Line(10, 20.5f, 150, 20.5f);
    // The painter's antialias hint must be back on after the horizontal line.
    QVERIFY(s.painter.testRenderHint(QPainter::Antialiasing));
    s.device->Line(10, 40, 150, 90);  // sloped: antialiased
    const QImage image = s.finish();
    // The horizontal line is pure black or white, never grey.
    for (int y = 15; y < 26; ++y) {
        const int gray = qGray(image.pixel(80, y));
        QVERIFY2(gray == 0 || gray == 255, qPrintable(QString::number(gray)));
    }
    // At least one mid-grey pixel (between 20 and 235) must appear on the sloped line, which shows
    // antialiasing applies to it.
    bool grey = false;
    for (int y = 40; y < 95 && !grey; ++y) {
        for (int x = 10; x < 150 && !grey; ++x) {
            const int gray = qGray(image.pixel(x, y));
            grey = gray > 20 && gray < 235;
        }
    }
    QVERIFY(grey);
}

void TestGDeviceQt::upperHalfArc()
{
    Surface s;
    // The arc runs from (100,50) to (0,50) on a 100 x 100 ellipse. QPainter angles are sixteenths
    // of a degree, so 2880 in the expected drawing is a 180-degree sweep from 3 o'clock.
    s.device->Arc(0, 0, 100, 100, 100, 50, 0, 50);
    const QImage drawn = s.finish();
    QImage expected = blank();
    QPainter p(&expected);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.drawArc(0, 0, 100, 100, 0, 2880);
    p.end();
    QCOMPARE(drawn, expected);
    // Ink above the centre row and none from y 56 down confirm it is the upper half.
    QVERIFY(NotationTest::inkInside(drawn, QRectF(0, 0, 101, 45)) > 0);
    QCOMPARE(NotationTest::inkInside(drawn, QRectF(0, 56, 101, 44)), 0);
}

void TestGDeviceQt::penAndFillStacks()
{
    Surface s;
    s.device->SelectPen(kRed, 3.0f);
    // Selecting only a colour after SelectPen must leave a 1-wide pen, not the width 3 set just
    // before.
    s.device->SelectPenColor(kBlack);
    QCOMPARE(s.painter.pen().widthF(), 1.0);

    s.device->SelectPen(kRed, 2.0f);
    // PushPen changes both colour and width, and PopPen restores both from the earlier selection.
    s.device->PushPen(kBlack, 5.0f);
    QCOMPARE(s.painter.pen().widthF(), 5.0);
    s.device->PopPen();
    QCOMPARE(s.painter.pen().color(), QColor(Qt::red));
    QCOMPARE(s.painter.pen().widthF(), 2.0);

    // Pushing a width alone applies it. Pushing a colour alone gives a 1-wide pen, which stays 1
    // after the colour pop until the width pop brings back 2.
    s.device->PushPenWidth(4.0f);
    QCOMPARE(s.painter.pen().widthF(), 4.0);
    s.device->PushPenColor(kBlack);
    QCOMPARE(s.painter.pen().widthF(), 1.0);
    s.device->PopPenColor();
    QCOMPARE(s.painter.pen().color(), QColor(Qt::red));
    QCOMPARE(s.painter.pen().widthF(), 1.0);
    s.device->PopPenWidth();
    QCOMPARE(s.painter.pen().widthF(), 2.0);

    s.device->SelectFillColor(kRed);
    // The pushed fill colour shows up in the brush, and popping it brings back the red selected
    // before, still as a solid pattern.
    s.device->PushFillColor(kBlack);
    QCOMPARE(s.painter.brush().color(), QColor(Qt::black));
    s.device->PopFillColor();
    QCOMPARE(s.painter.brush().color(), QColor(Qt::red));
    QCOMPARE(s.painter.brush().style(), Qt::SolidPattern);

    // Unbalanced pops change nothing.
    s.device->PopPen();
    s.device->PopFillColor();
    s.device->PopPenColor();
    s.device->PopPenWidth();
    // The red fill survives the extra pops.
    QCOMPARE(s.painter.brush().color(), QColor(Qt::red));

    // Filled shapes have no outline.
    s.device->SelectPen(kBlack, 6.0f);
    // The corners are fractional and a 6-wide black pen is selected. Pixel (18,40), just left of
    // the rectangle, staying white shows no outline was stroked, and (40,40) shows the red fill.
    s.device->Rectangle(20.9f, 20.9f, 60.5f, 60.5f);
    const QImage image = s.finish();
    QCOMPARE(QColor(image.pixel(40, 40)), QColor(Qt::red));
    QCOMPARE(QColor(image.pixel(18, 40)), QColor(Qt::white));
}

void TestGDeviceQt::rasterModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("composition");
    QTest::addColumn<int>("readBack");
    // Columns are the mode passed in, the composition the painter must get and the mode read back.
    // The "unknown" row falls back to source-over and reads back as the copy value.
    QTest::newRow("and") << 2 << int(QPainter::CompositionMode_Darken) << 2;
    QTest::newRow("xor") << 4 << int(QPainter::CompositionMode_Difference) << 4;
    QTest::newRow("or") << 16 << int(QPainter::CompositionMode_Lighten) << 16;
    QTest::newRow("copy") << 1 << int(QPainter::CompositionMode_SourceOver) << 1;
    QTest::newRow("unknown") << 0 << int(QPainter::CompositionMode_SourceOver) << 1;
}

void TestGDeviceQt::rasterModes()
{
    QFETCH(int, mode);
    QFETCH(int, composition);
    QFETCH(int, readBack);
    Surface s;
    s.device->SetRasterOpMode(VGDevice::VRasterOpMode(mode));
    QCOMPARE(int(s.painter.compositionMode()), composition);
    QCOMPARE(int(s.device->GetRasterOpMode()), readBack);
    // The mode is read back from the painter's composition, so a composition the device never sets
    // reads as 0.
    s.painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    QCOMPARE(int(s.device->GetRasterOpMode()), 0);
}

void TestGDeviceQt::invertModeBlocksCopies()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("src.png"));
    QImage red(10, 10, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(path));
    Surface s;
    std::unique_ptr<VGDevice> source(s.system.CreateMemoryDevice(path.toUtf8().constData()));
    QVERIFY(source);
    // QtTest fails the test if this exact warning is not emitted.
    QTest::ignoreMessage(QtWarningMsg, "GDeviceQt::SetRasterOpMode(kOpInvert) : not supported. Paint with "
                                       "white with VRasterOpMode=kOpXOr to invert the dest color.\n");
    s.device->SetRasterOpMode(VGDevice::kOpInvert);
    // The unsupported mode is still kept. While it is set, both copy forms return false and leave
    // (5,5) white.
    QCOMPARE(int(s.device->GetRasterOpMode()), 8);
    QVERIFY(!s.device->CopyPixels(source.get()));
    QVERIFY(!s.device->CopyPixels(0, 0, 10, 10, source.get(), 0, 0, 10, 10));
    s.device->SetRasterOpMode(VGDevice::kOpCopy);
    const QImage image = s.finish();
    QCOMPARE(QColor(image.pixel(5, 5)), QColor(Qt::white));
}

void TestGDeviceQt::memoryDeviceAndCopies()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("src.png"));
    QImage source(20, 10, QImage::Format_ARGB32);
    source.fill(Qt::blue);
    QVERIFY(source.save(path));
    Surface s;
    // A missing file gives no device at all rather than an invalid one.
    QVERIFY(!s.system.CreateMemoryDevice((dir.path() + QStringLiteral("/missing.png")).toUtf8().constData()));
    std::unique_ptr<VGDevice> memory(s.system.CreateMemoryDevice(path.toUtf8().constData()));
    QVERIFY(memory);
    QVERIFY(memory->IsValid());
    QVERIFY(memory->GetBitMapPixels());
    QVERIFY(s.device->CopyPixels(memory.get()));                              // at (0, 0), its size
    QVERIFY(s.device->CopyPixels(50, 50, memory.get(), 0, 0, 100, 100));     // limited to 20 x 10
    QVERIFY(s.device->CopyPixels(100, 0, 40, 20, memory.get()));             // scaled
    QVERIFY(s.device->CopyPixels(150, 50, 10, 10, memory.get(), 0, 0, 5, 5, 0.5f));
    const QImage image = s.finish();
    // Each copy's extent is checked at its edge. The first covers 0..19 x 0..9. The second,
    // clipped to the 20 x 10 source, ends at (69,59). The third, stretched to 40 x 20 from x 100,
    // ends at (139,19).
    QCOMPARE(QColor(image.pixel(19, 9)), QColor(Qt::blue));
    QCOMPARE(QColor(image.pixel(21, 5)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(69, 59)), QColor(Qt::blue));
    QCOMPARE(QColor(image.pixel(71, 59)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(139, 19)), QColor(Qt::blue));
    // The last copy at 0.5 blends blue over white, so red lands near 127 while blue stays high.
    const QColor half(image.pixel(155, 55));
    QVERIFY2(half.blue() > 200 && half.red() > 100 && half.red() < 160, qPrintable(half.name()));
}

void TestGDeviceQt::fonts()
{
    GSystemQt system(nullptr);
    // A null family name gives no font.
    QVERIFY(!system.CreateVGFont(nullptr, 12, 0));
    // As the checks show, properties 3 give a bold, italic font, the size becomes a pixel size,
    // and properties 0 give weight 50 and an upright font.
    std::unique_ptr<VGFont> font(system.CreateVGFont("DejaVu Sans", 30, 3));
    QVERIFY(font);
    QCOMPARE(QByteArray(font->GetName()), QByteArray("DejaVu Sans"));
    QCOMPARE(font->GetSize(), 30);
    QCOMPARE(font->GetProperties(), 3);
    const QFont& q = *static_cast<GFontQt*>(font.get())->getNativeFont();
    QVERIFY(q.bold());
    QVERIFY(q.italic());
    QCOMPARE(q.pixelSize(), 30);
    std::unique_ptr<VGFont> plain(system.CreateVGFont("DejaVu Sans", 30, 0));
    QCOMPARE(static_cast<GFontQt*>(plain.get())->getNativeFont()->weight(), 50);
    QVERIFY(!static_cast<GFontQt*>(plain.get())->getNativeFont()->italic());

    float w = -1, h = -1;
    // A null string sets both extents to 0 instead of leaving the -1 sentinels.
    font->GetExtent(nullptr, 0, &w, &h, nullptr);
    QCOMPARE(w, 0.0f);
    QCOMPARE(h, 0.0f);
    font->GetExtent("Hello", 2, &w, &h, nullptr);  // the count is not used
    QFontMetrics m(q);
    // The width is the advance of the whole string and the height is the font's line height.
    QCOMPARE(w, float(m.horizontalAdvance(QStringLiteral("Hello"))));
    QCOMPARE(h, float(m.height()));
    // The single-character overload measures that one character's advance.
    font->GetExtent('H', &w, &h, nullptr);
    QCOMPARE(w, float(m.horizontalAdvance(QLatin1Char('H'))));
}

void TestGDeviceQt::imageData()
{
    Surface s;
    s.device->SelectFillColor(kRed);
    s.device->Rectangle(0, 0, 50, 50);
    const char* data = nullptr;
    int length = 0;
    // On an image-backed device the canvas comes back PNG-encoded. Red at (10,10) after decoding
    // shows the rectangle drawn beforehand is included.
    const char* mime = s.device->GetImageData(data, length);
    QCOMPARE(QByteArray(mime), QByteArray("image/png"));
    QVERIFY(data && length > 0);
    QImage decoded;
    QVERIFY(decoded.loadFromData(reinterpret_cast<const uchar*>(data), length, "PNG"));
    QCOMPARE(QColor(decoded.pixel(10, 10)), QColor(Qt::red));
    s.device->ReleaseImageData(data);
    // Releasing a null pointer is also accepted.
    s.device->ReleaseImageData(nullptr);

    QPixmap pixmap(10, 10);
    QPainter painter(&pixmap);
    GSystemQt system(&painter);
    std::unique_ptr<VGDevice> device(system.CreateDisplayDevice());
    data = nullptr;
    length = -1;
    // A pixmap-backed painter has no QImage, so no data is returned, data and length stay as they
    // were (length -1), and no pixel pointer is given.
    QVERIFY(!device->GetImageData(data, length));
    QVERIFY(!data);
    QCOMPARE(length, -1);
    QVERIFY(!device->GetBitMapPixels());
}

void TestGDeviceQt::symbolsNeedAFontAndUseTheFontColor()
{
    Surface s;
    s.device->DrawMusicSymbol(50, 50, 0xE0A4);  // no music font: nothing
    std::unique_ptr<VGFont> font(s.system.CreateVGFont("Guido2", 80, 0));
    s.device->SetMusicFont(font.get());
    QCOMPARE(s.device->GetMusicFont(), font.get());
    // A black pen is set to show symbols ignore it: the pen is unchanged afterwards, and the glyph
    // comes out in the font colour.
    s.device->SelectPen(kBlack, 2.0f);
    s.device->SetFontColor(kRed);
    s.device->DrawMusicSymbol(100, 50, 0xE0A4);  // a black notehead, in red
    QCOMPARE(s.painter.pen().color(), QColor(Qt::black));
    QCOMPARE(s.painter.pen().widthF(), 2.0);
    const QImage image = s.finish();
    // No ink left of x 95 shows the first call, made without a music font, drew nothing.
    QCOMPARE(NotationTest::inkInside(image, QRectF(0, 0, 95, 100)), 0);
    // The inside of the glyph must be clearly red, not the pen's black.
    const QColor centre(image.pixel(110, 50));
    QVERIFY2(centre.red() > 200 && centre.green() < 60, qPrintable(centre.name()));
}

void TestGDeviceQt::transformations()
{
    Surface s;
    s.device->OffsetOrigin(10, 20);
    s.device->SetScale(2, 4);
    QCOMPARE(s.device->GetXScale(), 2.0f);
    QCOMPARE(s.device->GetYScale(), 4.0f);
    // The origin reads 5,5, which matches 10/2 and 20/4: the offset given before SetScale is
    // expressed in the later scaled units.
    QCOMPARE(s.device->GetXOrigin(), 5.0f);
    QCOMPARE(s.device->GetYOrigin(), 5.0f);
    float x = 3, y = 7;
    s.device->LogicalToDevice(&x, &y);
    // Logical to device gives x times scale minus origin: 3*2-5 = 1. The reverse conversion
    // returns exactly to 3,7.
    QCOMPARE(x, 3 * 2.0f - 5.0f);
    s.device->DeviceToLogical(&x, &y);
    QCOMPARE(x, 3.0f);
    QCOMPARE(y, 7.0f);
    s.device->UnsetScale();
    // UnsetScale brings the scale back to 1.
    QCOMPARE(s.device->GetXScale(), 1.0f);
    s.device->BeginDraw();
    s.device->SetScale(3, 3);
    s.device->EndDraw();
    // A scale set between BeginDraw and EndDraw is undone by EndDraw.
    QCOMPARE(s.device->GetXScale(), 1.0f);
    s.device->NotifySize(120, 80);
    // NotifySize values are stored and read back as the width and height.
    QCOMPARE(s.device->GetWidth(), 120);
    QCOMPARE(s.device->GetHeight(), 80);
}

void TestGDeviceQt::deviceWithoutPainter()
{
    GSystemQt system(nullptr);
    std::unique_ptr<VGDevice> device(system.CreateDisplayDevice());
    QVERIFY(!device->IsValid());
    // Without a painter, alignment reads 0 rather than the 17 a device with a painter starts with.
    QCOMPARE(device->GetFontAlign(), 0u);
    // Nothing may crash on a device without a painter.
    device->Line(0, 0, 10, 10);
    device->Rectangle(0, 0, 10, 10);
    device->SelectPen(kBlack, 1);
    device->PopPen();
    device->DrawString(0, 0, "x", 1);
    device->SetRasterOpMode(VGDevice::kOpXOr);
    // The raster mode call and a width of 0 round off the no-painter checks.
    QCOMPARE(device->GetWidth(), 0);
}

QTEST_MAIN(TestGDeviceQt)
#include "tst_gdeviceqt.moc"
