#ifndef QGUIDOPAINTER_H
#define QGUIDOPAINTER_H

#include "guidoengine.h"

#include <QColor>
#include <QRect>
#include <QSizeF>
#include <QString>

class GSystemQt;
class QPainter;
class VGDevice;

// One notation-engine context per score: parser, parsed music, layout, page
// format, layout settings, colour and last error; draws one page on a QPainter.
class QGuidoPainter
{
public:
    // The engine is started once per process, before any painter is made.
    static void startGuidoEngine();
    static bool isGuidoEngineStarted();
    static void stopGuidoEngine();

    // Null while the engine is not started.
    static QGuidoPainter* createGuidoPainter();
    static void destroyGuidoPainter(QGuidoPainter* painter);

    // The text is kept as gmnCode() whether it parses or not.
    bool setGMNCode(const QString& gmnCode, const char* dataPath);
    bool setGMNFile(const QString& fileName);
    // Parses and lays out; a syntax error or a layout error keeps the previous
    // music and layout.
    bool setGMNData(const QString& gmnCode, const char* dataPath);
    bool setGMNStream(GuidoStream* stream);
    void setARHandler(ARHandler ar);
    void setPathsToARHandler(ARHandler ar, const char* dataPath);

    // The last layout's error code is 0 (a syntax error does not change it).
    bool isGMNValid() const { return m_lastErrorCode == guidoNoErr; }
    int pageCount() const;
    int heightForWidth(int width, int page) const;
    // Millimetres; (0, 0) without a layout.
    QSizeF pageSizeMM(int page) const;

    // Draws page `page` into drawRect; a null redrawRect redraws the whole page.
    // Makes its own drawing system and device, so it may run on Qt Quick's
    // render thread while the owner's thread waits.
    void draw(QPainter* painter, int page, const QRect& drawRect, const QRect& redrawRect) const;

    const QString& gmnCode() const { return m_gmnCode; }
    const QString& fileName() const { return m_fileName; }
    QString getLastErrorMessage() const;
    // Why the last parse-and-layout failed: the parser's message and position
    // after a syntax error (the stored error code still describes the layout),
    // otherwise getLastErrorMessage().
    QString getLastFailureMessage() const;
    // The parser's code for its last parse, with the line and column.
    int getLastParseErrorLine(int& line, int& col) const;

    void setGuidoLayoutSettings(const GuidoLayoutSettings& settings);
    GuidoLayoutSettings guidoLayoutSettings() const { return m_layoutSettings; }
    void setSystemsDistance(float distance);
    float getSystemsDistance() const { return m_layoutSettings.systemsDistance; }
    void setResizePageToMusic(bool on);
    bool isResizePageToMusic() const { return m_resizePageToMusic; }
    void setGuidoPageFormat(const GuidoPageFormat& format);
    GuidoPageFormat guidoPageFormat() const { return m_pageFormat; }
    void setScoreColor(const QColor& color) { m_scoreColor = color; }
    QColor getScoreColor() const { return m_scoreColor; }

    ARHandler arHandle() const { return m_arHandle; }
    GRHandler grHandle() const { return m_grHandle; }

private:
    QGuidoPainter();
    ~QGuidoPainter();
    QGuidoPainter(const QGuidoPainter&) = delete;
    QGuidoPainter& operator=(const QGuidoPainter&) = delete;

    bool layOut(ARHandler ar);
    void releaseHandles();

    static GSystemQt* mSys;
    static VGDevice* mDev;

    GRHandler m_grHandle = nullptr;
    ARHandler m_arHandle = nullptr;
    QString m_fileName;
    QString m_gmnCode;
    GuidoStream* m_stream = nullptr;
    int m_lastErrorCode = guidoNoErr;
    bool m_lastParseFailed = false;
    bool m_resizePageToMusic = true;
    GuidoLayoutSettings m_layoutSettings;
    GuidoPageFormat m_pageFormat;
    QColor m_scoreColor = QColor(0, 0, 0, 255);
    GuidoParser* m_parser = nullptr;
};

#endif // QGUIDOPAINTER_H
