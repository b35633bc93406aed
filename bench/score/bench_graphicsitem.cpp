/*
 * Times how long a graphics item takes to accept new score code and be drawn again. Each iteration
 * replaces the item's code and renders the scene into one image sized by the first layout.
 */
#include "benchmelody.h"
#include "debugging.h"
#include "qguidographicsitem.h"
#include "qguidopainter.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// New code for the item, then one render of the scene at the item's size.
void setCodeAndRender(benchmark::State& state)
{
    // The texts differ only by a trailing space. The loop alternates them, starting with the one
    // not set before it, so each call receives code different from the previous call.
    const QString texts[2] = { benchMelody(int(state.range(0)), true), benchMelody(int(state.range(0)), true) + " " };
    QGraphicsScene scene;
    auto* item = new QGuidoGraphicsItem;
    scene.addItem(item);
    if (!item->setGMNCode(texts[1], QString())) {
        state.SkipWithError("the score did not parse");
        return;
    }
    // The image size comes from this first layout, while each render inside the loop uses the
    // item's current bounding rectangle as its source.
    const QSize size = item->boundingRect().size().toSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        item->setGMNCode(texts[i++ & 1], QString());
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter, QRectF(QPointF(0, 0), size), item->boundingRect());
    }
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
}

} // namespace

BENCHMARK(setCodeAndRender)->Arg(32)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // This is set before the application is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Debugging::setLoggingLevel(QsLogging::WarnLevel);
    QGuidoPainter::startGuidoEngine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
