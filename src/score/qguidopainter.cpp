/*
 * Wraps the notation engine for one score: text, a file or a stream is parsed into music, laid out
 * under the painter's page format and layout settings, and the result is drawn page by page on a
 * QPainter. The engine itself is process-wide, and startGuidoEngine must run before
 * createGuidoPainter returns anything. Each painter owns its parser and its current music and
 * layout handles. layOut is where new handles replace them, and it swaps them only after a
 * successful layout, so a text that fails leaves the last good score showing.
 */
#include "qguidopainter.h"

#include "gsystemqt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Process-wide drawing system and device handed to the engine at start; every painter shares them,
// and only startGuidoEngine and stopGuidoEngine set them.
GSystemQt* QGuidoPainter::mSys = nullptr;
VGDevice* QGuidoPainter::mDev = nullptr;

void QGuidoPainter::startGuidoEngine()
{
    // A second call keeps the running engine instead of initialising it again.
    if (mSys)
        return;
    mSys = new GSystemQt(nullptr);
    mDev = mSys->CreateDisplayDevice();
    GuidoInitDesc desc { mDev, nullptr, "Guido2", "Times New Roman" };
    GuidoInit(&desc);
}

bool QGuidoPainter::isGuidoEngineStarted()
{
    return mSys != nullptr;
}

void QGuidoPainter::stopGuidoEngine()
{
    delete mDev;
    delete mSys;
    mDev = nullptr;
    mSys = nullptr;
}

QGuidoPainter* QGuidoPainter::createGuidoPainter()
{
    // The constructor is private, so creation goes through here and no painter exists without a
    // started engine.
    return isGuidoEngineStarted() ? new QGuidoPainter : nullptr;
}

void QGuidoPainter::destroyGuidoPainter(QGuidoPainter* painter)
{
    delete painter;
}

QGuidoPainter::QGuidoPainter()
{
    // Settings and format start from the engine's defaults. The parser lives as long as the
    // painter and is closed in the destructor after the handles are freed.
    GuidoGetDefaultLayoutSettings(&m_layoutSettings);
    GuidoGetDefaultPageFormat(&m_pageFormat);
    m_parser = GuidoOpenParser();
}

QGuidoPainter::~QGuidoPainter()
{
    releaseHandles();
    GuidoCloseParser(m_parser);
}

bool QGuidoPainter::setGMNCode(const QString& gmnCode, const char* dataPath)
{
    m_gmnCode = gmnCode;
    // A text of only whitespace counts as blank.
    if (gmnCode.trimmed().isEmpty()) {
        // Nothing to show: no music and no layout, and no error either.
        releaseHandles();
        m_lastErrorCode = guidoNoErr;
        m_lastParseFailed = false;
        return true;
    }
    return setGMNData(gmnCode, dataPath);
}

bool QGuidoPainter::setGMNFile(const QString& fileName)
{
    m_fileName = fileName;
    QString text;
    QFile file(fileName);
    // When the file cannot be opened, the text stays empty, yet the name is kept and the empty
    // text still goes to setGMNData.
    if (file.open(QIODevice::ReadOnly)) {
        // Each line is decoded up to its first NUL byte.
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            text += QString::fromUtf8(line.constData(), int(qstrnlen(line.constData(), uint(line.size()))));
        }
    }
    m_gmnCode = text;
    // The file's own directory becomes the first symbol path, so names in the score are looked up
    // next to the file.
    const QByteArray directory = QFileInfo(fileName).absoluteDir().absolutePath().toUtf8();
    return setGMNData(text, directory.constData());
}

bool QGuidoPainter::setGMNData(const QString& gmnCode, const char* dataPath)
{
    const QByteArray utf8 = gmnCode.toUtf8();
    ARHandler ar = GuidoString2AR(m_parser, utf8.constData());
    m_lastParseFailed = ar == nullptr;
    // On a syntax error nothing is freed and m_lastErrorCode keeps its last layout value; only
    // m_lastParseFailed records the failure.
    if (!ar)
        return false;
    setPathsToARHandler(ar, dataPath);
    return layOut(ar);
}

bool QGuidoPainter::setGMNStream(GuidoStream* stream)
{
    m_stream = stream;
    ARHandler ar = GuidoStream2AR(m_parser, stream);
    m_lastParseFailed = ar == nullptr;
    if (!ar)
        return false;
    setPathsToARHandler(ar, nullptr);
    return layOut(ar);
}

void QGuidoPainter::setARHandler(ARHandler ar)
{
    if (!ar)
        return;
    // Unlike setGMNData, this frees the current music before the layout, so if layOut fails here
    // the painter is left with no music at all.
    releaseHandles();
    m_gmnCode.clear();
    m_lastParseFailed = false;
    layOut(ar);
}

void QGuidoPainter::setPathsToARHandler(ARHandler ar, const char* dataPath)
{
    // Search order: the data directory when one is given, then HOME, or /tmp when HOME is unset.
    std::vector<std::string> paths;
    if (dataPath)
        paths.emplace_back(dataPath);
    const char* home = std::getenv("HOME");
    paths.emplace_back(home ? home : "/tmp");
    GuidoSetSymbolPath(ar, paths);
}

// Takes ownership of ar. On a layout error the new music is freed and the
// previous music and layout stay in place.
void QGuidoPainter::releaseHandles()
{
    if (m_grHandle)
        GuidoFreeGR(m_grHandle);
    if (m_arHandle)
        GuidoFreeAR(m_arHandle);
    m_grHandle = nullptr;
    m_arHandle = nullptr;
}

bool QGuidoPainter::layOut(ARHandler ar)
{
    GuidoPageFormat defaultFormat;
    // GuidoAR2GR takes no page format, so m_pageFormat is installed as the engine's default only
    // for that call and the previous default is put back right after, leaving it unchanged for
    // other painters.
    GuidoGetDefaultPageFormat(&defaultFormat);
    GuidoSetDefaultPageFormat(&m_pageFormat);
    GRHandler gr = nullptr;
    m_lastErrorCode = GuidoAR2GR(ar, &m_layoutSettings, &gr);
    GuidoSetDefaultPageFormat(&defaultFormat);

    // A failed layout frees the new layout, if one was made, and the new music; the old handles
    // are not touched.
    if (m_lastErrorCode != guidoNoErr) {
        if (gr)
            GuidoFreeGR(gr);
        GuidoFreeAR(ar);
        return false;
    }

    releaseHandles();
    m_grHandle = gr;
    m_arHandle = ar;
    // The music and layout are kept even when resizing fails; only the return value reports it.
    if (m_resizePageToMusic)
        m_lastErrorCode = GuidoResizePageToMusic(m_grHandle);
    return m_lastErrorCode == guidoNoErr;
}

int QGuidoPainter::pageCount() const
{
    // Without a layout one page is reported, so a page list built from this count always has at
    // least one entry.
    return m_grHandle ? GuidoGetPageCount(m_grHandle) : 1;
}

int QGuidoPainter::heightForWidth(int width, int page) const
{
    if (!m_grHandle)
        return width;
    GuidoPageFormat format;
    if (GuidoGetPageFormat(m_grHandle, page, &format) != guidoNoErr || format.width <= 0
        || format.height <= 0)
        return width;
    // Keeps the page's proportions: for a 210 x 297 format and a width of 200, the ratio is 0.707
    // and the height int(282.86) = 282.
    return int(width / (format.width / format.height));
}

QSizeF QGuidoPainter::pageSizeMM(int page) const
{
    if (!m_grHandle)
        return QSizeF(0, 0);
    GuidoPageFormat format;
    if (GuidoGetPageFormat(m_grHandle, page, &format) != guidoNoErr)
        return QSizeF(0, 0);
    // GuidoUnit2CM gives centimetres; the factor 10 turns them into millimetres.
    return QSizeF(GuidoUnit2CM(format.width) * 10, GuidoUnit2CM(format.height) * 10);
}

void QGuidoPainter::draw(QPainter* painter, int page, const QRect& drawRect, const QRect& redrawRect) const
{
    if (!m_grHandle || !painter)
        return;

    painter->save();
    // Only the redraw region may change: the engine draws the whole page.
    painter->setClipRect(redrawRect.isNull() ? drawRect : drawRect.intersected(redrawRect));
    painter->translate(drawRect.topLeft());

    GSystemQt system(painter);
    std::unique_ptr<VGDevice> device(system.CreateDisplayDevice());

    GuidoOnDrawDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.handle = m_grHandle;
    desc.hdc = device.get();
    // Clamped into the laid-out pages: page 0 draws page 1, and page 5 of 3 draws page 3.
    desc.page = std::max(1, std::min(page, pageCount()));
    desc.scrollx = 0;
    desc.scrolly = 0;
    desc.reserved = 0;
    desc.sizex = drawRect.width();
    desc.sizey = drawRect.height();
    desc.isprint = false;

    GuidoPageFormat format;
    if (redrawRect.isNull() || GuidoGetPageFormat(m_grHandle, desc.page, &format) != guidoNoErr
        || format.width <= 0 || format.height <= 0) {
        desc.updateRegion.erase = true;
    } else {
        // The drawn page keeps its proportions inside drawRect; the region is
        // the redraw rectangle in engine units.
        const float W = format.width;
        const float H = format.height;
        // g is height over width, cut to three decimals. For 210 x 297 it is 1.414. With a 400 x
        // 600 drawRect, o = 565.6 fits, so the page is drawn 400 x 565. With 400 x 500 it does not
        // fit, and the width becomes trunc(500 / 1.414) = 353.
        const double g = std::trunc(1000.0 * H / W) / 1000.0;
        const double o = desc.sizex * g;
        double drawnWidth = desc.sizex;
        double drawnHeight = desc.sizey;
        if (desc.sizey >= o) {
            drawnHeight = std::trunc(o);
        } else {
            drawnWidth = g > 0 ? std::trunc(desc.sizey / g) : desc.sizex;
        }
        // Pixels per engine unit on each axis, used to map the redraw rectangle back into engine
        // coordinates measured from the page origin.
        const double tx = drawnWidth / W;
        const double ty = drawnHeight / H;
        desc.updateRegion.erase = false;
        if (tx > 0 && ty > 0) {
            desc.updateRegion.left = int((redrawRect.left() - drawRect.left()) / tx);
            desc.updateRegion.top = int((redrawRect.top() - drawRect.top()) / ty);
            // QRect::right() and bottom() are inclusive, so the +1 reaches the rectangle's far
            // edge.
            desc.updateRegion.right = int((redrawRect.right() - drawRect.left() + 1) / tx);
            desc.updateRegion.bottom = int((redrawRect.bottom() - drawRect.top() + 1) / ty);
        } else {
            desc.updateRegion.erase = true;
        }
    }

    // The pen, fill and font colours are all set to the score colour, alpha included, before the
    // engine draws.
    const VGColor color(static_cast<unsigned char>(m_scoreColor.red()),
                        static_cast<unsigned char>(m_scoreColor.green()),
                        static_cast<unsigned char>(m_scoreColor.blue()),
                        static_cast<unsigned char>(m_scoreColor.alpha()));
    device->SelectPenColor(color);
    device->SelectFillColor(color);
    device->SetFontColor(color);

    GuidoOnDraw(&desc);

    // The device is released while the clip and translation are still in force; then the state
    // saved at the top is restored.
    device.reset();
    painter->restore();
}

QString QGuidoPainter::getLastErrorMessage() const
{
    QString message = QString::fromUtf8(GuidoGetErrorString(GuidoErrCode(m_lastErrorCode)));
    // Only a parse error code gets the parser's line and column appended.
    if (m_lastErrorCode == guidoErrParse) {
        int line = 0;
        int col = 0;
        getLastParseErrorLine(line, col);
        message += QString(" (line %1, col %2)").arg(line).arg(col);
    }
    return message;
}

QString QGuidoPainter::getLastFailureMessage() const
{
    if (!m_lastParseFailed)
        return getLastErrorMessage();
    int line = 0;
    int col = 0;
    const char* text = nullptr;
    const GuidoErrCode code = GuidoParserGetErrorCode(m_parser, &line, &col, &text);
    // The parser's own text comes first; an empty or missing one falls back to the engine's string
    // for the parser's code.
    const QString message = text && *text ? QString::fromUtf8(text)
                                          : QString::fromUtf8(GuidoGetErrorString(code));
    return QString("%1 (line %2, col %3)").arg(message).arg(line).arg(col);
}

int QGuidoPainter::getLastParseErrorLine(int& line, int& col) const
{
    return GuidoParserGetErrorCode(m_parser, &line, &col, nullptr);
}

void QGuidoPainter::setGuidoLayoutSettings(const GuidoLayoutSettings& settings)
{
    m_layoutSettings = settings;
    // The resize flag follows the settings' field, so a later layOut resizes, or does not, to
    // match.
    m_resizePageToMusic = settings.resizePage2Music != 0;
    // An existing layout is updated in place from the kept music, without parsing again.
    if (m_grHandle) {
        GuidoUpdateGR(m_grHandle, &m_layoutSettings);
        if (m_resizePageToMusic)
            GuidoResizePageToMusic(m_grHandle);
    }
}

void QGuidoPainter::setSystemsDistance(float distance)
{
    // The equality test uses the value before clamping; the stored distance is at least 1, so 0.5
    // becomes 1.
    if (distance == m_layoutSettings.systemsDistance)
        return;
    GuidoLayoutSettings settings = m_layoutSettings;
    settings.systemsDistance = std::max(distance, 1.0f);
    setGuidoLayoutSettings(settings);
}

void QGuidoPainter::setResizePageToMusic(bool on)
{
    if (on == m_resizePageToMusic)
        return;
    m_resizePageToMusic = on;
    // The resize is applied only in layOut, so the stored text is parsed and laid out again, here
    // with no data directory.
    setGMNData(m_gmnCode, nullptr);
}

void QGuidoPainter::setGuidoPageFormat(const GuidoPageFormat& format)
{
    m_pageFormat = format;
    // The format is read only during layOut, so the stored text is parsed and laid out again.
    setGMNData(m_gmnCode, nullptr);
}
