/*
 * Gives each notation test one fixture chain: installMusicFont registers the font once, then a
 * Score turns GMN text into an abstract handle and a laid-out graphic handle, and owns both. The
 * page maps and render all work from that graphic handle. pageSize returns an empty QSizeF when
 * layout did not happen, and the other helpers fall back on that. inkInside and the date and
 * segment formatters check what render produces. readMidi works on its own: it turns an exported
 * file back into sorted notes plus tempo and end-of-track ticks.
 */
#ifndef NOTATIONTESTHELPERS_H
#define NOTATIONTESTHELPERS_H

// Shared by the notation engine tests: the music font, parsed and laid-out
// scores that free themselves, page rendering and a small MIDI file reader.

#include "gdeviceqt.h"
#include "gsystemqt.h"
#include "guidoengine.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace NotationTest {

// Registers Bravura and maps the family the engine asks for onto it.
inline bool installMusicFont()
{
    // -2 means "not tried yet". addApplicationFont returns -1 on failure, so a failed registration
    // is cached too and is never retried.
    static int id = -2;
    if (id == -2) {
        id = QFontDatabase::addApplicationFont(QStringLiteral(ARVOLIN_MUSIC_FONT));
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            // The substitution lets any QFont that asks for the Guido2 family resolve to the first
            // family the registered file provides.
            if (!families.isEmpty())
                QFont::insertSubstitution(QStringLiteral("Guido2"), families.first());
        }
    }
    // Every later call returns the cached outcome of the first one.
    return id >= 0;
}

// A parsed and laid-out score.
struct Score
{
    // Both handles are owned by the Score and freed in the destructor. gr stays null when parsing
    // fails or when layout is false.
    ARHandler ar = nullptr;
    GRHandler gr = nullptr;
    // Result of GuidoAR2GR. It stays guidoNoErr when layout was never attempted.
    GuidoErrCode layoutError = guidoNoErr;
    // errorLine, errorColumn and errorMessage are filled from the parser on every construction,
    // not only on failure.
    int errorLine = 0;
    int errorColumn = 0;
    QString errorMessage;

    Score(const QString& gmn, const GuidoPageFormat* format = nullptr, bool layout = true)
    {
        // The parser lives only for this construction and is closed once its error state has been
        // copied out.
        GuidoParser* parser = GuidoOpenParser();
        ar = GuidoString2AR(parser, gmn.toUtf8().constData());
        const char* message = nullptr;
        GuidoParserGetErrorCode(parser, &errorLine, &errorColumn, &message);
        // A null message from the parser becomes an empty QString rather than being passed to
        // fromUtf8.
        errorMessage = QString::fromUtf8(message ? message : "");
        GuidoCloseParser(parser);
        // With no abstract representation, or when only parsing is wanted, gr stays null and
        // layoutError stays guidoNoErr.
        if (!ar || !layout)
            return;
        // The page format is a library-wide default. It is saved here and restored after layout,
        // so a custom format affects only this score and not later ones.
        GuidoPageFormat saved;
        GuidoGetDefaultPageFormat(&saved);
        if (format)
            GuidoSetDefaultPageFormat(format);
        GuidoLayoutSettings settings;
        GuidoGetDefaultLayoutSettings(&settings);
        // Layout always uses the default settings. Only the page format can differ from one score
        // to another.
        layoutError = GuidoAR2GR(ar, &settings, &gr);
        GuidoSetDefaultPageFormat(&saved);
    }
    ~Score()
    {
        // The graphic handle is released before the abstract one it was built from, the reverse of
        // creation order.
        GuidoFreeGR(gr);
        GuidoFreeAR(ar);
    }
    // Copying is forbidden because a copy would free the same two handles a second time.
    Score(const Score&) = delete;
    Score& operator=(const Score&) = delete;

    // Pages count from 1. With no layout, or when the engine reports an error for that page, the
    // result is an empty QSizeF, which callers test with isEmpty.
    QSizeF pageSize(int page = 1) const
    {
        GuidoPageFormat f;
        if (!gr || GuidoGetPageFormat(gr, page, &f) != guidoNoErr)
            return QSizeF();
        return QSizeF(f.width, f.height);
    }

    Time2GraphicMap voiceMap(int voice = 1, int page = 1, QSizeF size = QSizeF()) const
    {
        Time2GraphicMap map;
        // An empty size falls back to the page's own size, so the map is built for the layout's
        // own dimensions unless the caller passes a display size.
        if (size.isEmpty())
            size = pageSize(page);
        GuidoGetVoiceMap(gr, page, float(size.width()), float(size.height()), voice, map);
        return map;
    }

    Time2GraphicMap staffMap(int staff = 1, int page = 1, QSizeF size = QSizeF()) const
    {
        Time2GraphicMap map;
        if (size.isEmpty())
            size = pageSize(page);
        GuidoGetStaffMap(gr, page, float(size.width()), float(size.height()), staff, map);
        return map;
    }

    // The page drawn at pixelsPerUnit on a white image, in the given colour.
    QImage render(int page, double pixelsPerUnit, const QColor& color = Qt::black) const
    {
        // For example, a 100 x 150 page at pixelsPerUnit 2 gives a 200 x 300 image. The minimum of
        // 1 keeps the image valid even when pageSize came back empty.
        const QSizeF size = pageSize(page) * pixelsPerUnit;
        QImage image(qMax(1, qRound(size.width())), qMax(1, qRound(size.height())),
                     QImage::Format_ARGB32);
        // A white background lets inkInside treat anything darker as drawn.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        GSystemQt system(&painter);
        std::unique_ptr<VGDevice> device(system.CreateDisplayDevice());
        // Alpha is forced to 255, so the alpha of the given colour is ignored. Pen, fill and font
        // colour all take the same colour, so lines, filled shapes and glyphs match.
        const VGColor c(static_cast<unsigned char>(color.red()), static_cast<unsigned char>(color.green()),
                        static_cast<unsigned char>(color.blue()), 255);
        device->SelectPenColor(c);
        device->SelectFillColor(c);
        device->SetFontColor(c);
        GuidoOnDrawDesc desc;
        desc.handle = gr;
        desc.hdc = device.get();
        desc.page = page;
        desc.updateRegion = GPaintStruct{true, 0, 0, 0, 0};
        desc.scrollx = 0;
        desc.scrolly = 0;
        desc.reserved = 0;
        // The engine is given the image's pixel size as its drawing area.
        desc.sizex = image.width();
        desc.sizey = image.height();
        desc.isprint = 0;
        // The result is kept in a mutable member so that a const render can still report what the
        // engine returned.
        lastDrawResult = GuidoOnDraw(&desc);
        painter.end();
        return image;
    }
    // Result of the most recent render; guidoNoErr before any render.
    mutable GuidoErrCode lastDrawResult = guidoNoErr;
};

inline QString dateString(const GuidoDate& d)
{
    // Prints the fraction unreduced: 2/4 stays "2/4" rather than becoming "1/2".
    return QStringLiteral("%1/%2").arg(d.num).arg(d.denom);
}

inline QString segmentString(const TimeSegment& s)
{
    // For example, a segment from 0/1 to 1/4 reads "0/1-1/4".
    return dateString(s.first) + QLatin1Char('-') + dateString(s.second);
}

// Pixels that are not (nearly) white inside a rectangle of the image.
inline int inkInside(const QImage& image, const QRectF& rect, int threshold = 160)
{
    int count = 0;
    // toAlignedRect rounds outward to whole pixels, and the intersection clips to the image. A
    // rectangle partly outside counts only the pixels that exist, and one wholly outside counts
    // zero. QRect bottom and right are inclusive, hence the <= in the loops.
    const QRect r = rect.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            // With the default threshold of 160 out of 255, light antialiasing fringes are not
            // counted as ink.
            if (qGray(image.pixel(x, y)) < threshold)
                ++count;
        }
    }
    return count;
}

// A note of a MIDI file read back: absolute ticks, channel, key, velocity.
struct MidiNote
{
    // on and off are absolute ticks counted from the start of the note's own track.
    long on;
    long off;
    int channel;
    int key;
    int velocity;
};

struct MidiFile
{
    // valid becomes true only after every track parsed and every note was closed. When it stays
    // false, the other fields may be partly filled.
    bool valid = false;
    int format = -1;
    int division = 0;
    long tempo = -1;  // microseconds per quarter, -1 when absent
    // Counts Set Tempo events; tempo keeps the value of the last one read.
    int tempoEvents = 0;
    // Tick of the last end-of-track event read, whichever track it was in.
    long endOfTrack = -1;
    QVector<MidiNote> notes;
};

// Reads format 0 and 1 files (all tracks merged); enough for the export.
inline MidiFile readMidi(const QString& path)
{
    MidiFile result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray data = file.readAll();
    // Reading bytes as unsigned lets the shifts below build big-endian values without sign
    // extension.
    auto u8 = [&](int i) { return static_cast<unsigned char>(data.at(i)); };
    // The header is 14 bytes: the tag, a 4-byte length that is skipped, then format, track count
    // and division as big-endian 16-bit values.
    if (data.size() < 14 || data.left(4) != "MThd")
        return result;
    // For example, bytes 00 01 give format 1.
    result.format = (u8(8) << 8) | u8(9);
    const int tracks = (u8(10) << 8) | u8(11);
    result.division = (u8(12) << 8) | u8(13);
    int pos = 14;
    for (int t = 0; t < tracks; ++t) {
        // Each track chunk starts with a 4-byte tag and a 4-byte big-endian length. A short or
        // mismatched chunk stops reading and leaves valid false.
        if (pos + 8 > data.size() || data.mid(pos, 4) != "MTrk")
            return result;
        const int length = (u8(pos + 4) << 24) | (u8(pos + 5) << 16) | (u8(pos + 6) << 8) | u8(pos + 7);
        int p = pos + 8;
        // end bounds this track's events, and the next chunk is expected to start exactly there.
        const int end = p + length;
        if (end > data.size())
            return result;
        // Ticks restart at 0 for each track, so notes from all tracks share one timeline measured
        // from the file start.
        long tick = 0;
        // The status is kept between events so that a data byte with the high bit clear reuses the
        // previous status byte (running status).
        unsigned char status = 0;
        QVector<MidiNote> open;
        while (p < end) {
            long delta = 0;
            // The delta is a variable-length value: 7 bits per byte, and a set high bit means
            // another byte follows. For example, 81 00 gives 128.
            do {
                delta = (delta << 7) | (u8(p) & 0x7F);
            } while (u8(p++) & 0x80 && p < end);
            tick += delta;
            // A byte with the high bit set is a new status. Otherwise it is the first data byte
            // under running status and is left for the branch below.
            if (u8(p) & 0x80)
                status = u8(p++);
            if (status == 0xFF) {
                const int type = u8(p++);
                const int len = u8(p++);
                // Set Tempo carries three bytes of microseconds per quarter. For example, 07 A1 20
                // gives 500000.
                if (type == 0x51 && len == 3) {
                    result.tempo = (u8(p) << 16) | (u8(p + 1) << 8) | u8(p + 2);
                    ++result.tempoEvents;
                }
                // End-of-track records the tick reached by the deltas up to and including this
                // event.
                if (type == 0x2F)
                    result.endOfTrack = tick;
                p += len;
            } else if ((status & 0xF0) == 0x90 || (status & 0xF0) == 0x80) {
                const int key = u8(p++);
                const int velocity = u8(p++);
                const int channel = status & 0x0F;
                // A note-on with velocity 0 is handled as a note-off, which MIDI allows.
                if ((status & 0xF0) == 0x90 && velocity > 0) {
                    open.append(MidiNote{tick, -1, channel, key, velocity});
                } else {
                    // Closes the earliest still-open note with the same key and channel, so
                    // overlapping repeats of one key pair first-in first-out.
                    for (int i = 0; i < open.size(); ++i) {
                        if (open[i].key == key && open[i].channel == channel) {
                            open[i].off = tick;
                            result.notes.append(open[i]);
                            open.remove(i);
                            break;
                        }
                    }
                }
            } else {
                return result;  // the export writes nothing else
            }
        }
        // A note still sounding at the end of its track makes the whole file invalid.
        if (!open.isEmpty())
            return result;
        pos = end;
    }
    // Sorting by start tick, then key, puts simultaneous notes lowest key first whatever track
    // they came from.
    std::sort(result.notes.begin(), result.notes.end(), [](const MidiNote& a, const MidiNote& b) {
        return a.on != b.on ? a.on < b.on : a.key < b.key;
    });
    result.valid = true;
    return result;
}

} // namespace NotationTest

#endif // NOTATIONTESTHELPERS_H
