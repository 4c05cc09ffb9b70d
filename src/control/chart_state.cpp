/*
 * Keeps the displayed pixels, a clean copy, the projection and the photograph's path in step.
 * load() and showPhotograph() replace all four, drawing changes the displayed pixels, and
 * showClean() rebuilds those from the clean copy. A new DisplayedChart is made each time, so
 * pointers from displayed() or canvas() do not outlive these calls.
 */
#include "control/chart_state.h"

#include "common/errors.h"
#include "skychart/star_chart.h"

QString ChartState::load(const QString &chartPath)
{
    // Read before any member changes: if it throws, the previous chart stays complete.
    const Bitmap chart = ReadBitmapFile(chartPath);
    m_chart = std::make_unique<DisplayedChart>(chart);
    // The same file, converted to 32 bits; the pixels are shared until something draws.
    m_clean = ConvertTo32(chart);
    // Dropped before the new one is read, so a failure below cannot leave the previous chart's
    // projection here.
    m_projection.reset();
    m_photoPath.clear();
    // A chart without a (matching) projection works as ever; a broken file is logged, not fatal.
    try {
        CheckProjectionBelongsToChart(chartPath);
        std::shared_ptr<const ChartProjection> read = ReadChartProjectionFile(ProjectionFilePath(chartPath));
        // A projection of another size is left out without a message.
        if (read && read->width() == m_chart->bitmap.width() && read->height() == m_chart->bitmap.height())
            m_projection = std::move(read);
    } catch (const VellumError &e) {
        return e.message();
    }
    return {};
}

void ChartState::showPhotograph(const QImage &pixels, const QString &path,
                                std::shared_ptr<const ChartProjection> projection)
{
    Bitmap photo;
    photo.pixels = pixels.format() == QImage::Format_RGB32 ? pixels : pixels.convertToFormat(QImage::Format_RGB32);
    photo.format.bitsPerPixel = 32;
    m_chart = std::make_unique<DisplayedChart>(photo);
    m_clean = photo;
    m_projection = std::move(projection);
    m_photoPath = path;
}

void ChartState::addPhotographSolution(std::shared_ptr<const ChartProjection> projection,
                                       const std::function<void(QImage &)> &drawOver)
{
    if (!m_chart || m_photoPath.isEmpty())
        return;
    // Drawn into the clean copy as well, so the additions survive showClean().
    drawOver(m_clean.pixels);
    drawOver(m_chart->bitmap.pixels);
    m_projection = std::move(projection);
}

void ChartState::showClean()
{
    if (!m_clean.isNull())
        m_chart = std::make_unique<DisplayedChart>(m_clean);
}

std::optional<SkyTrailEnds> ChartState::skyTrail(QPoint start, QPoint end) const
{
    if (!m_projection)
        return std::nullopt;
    return SkyTrailEnds{m_projection->pixelToSky(start), m_projection->pixelToSky(end)};
}

void ChartState::exportImage(const QString &path)
{
    if (!m_chart)
        throw VellumError(QStringLiteral("No chart is loaded"));
    // The stamp is drawn on the displayed pixels themselves, so it stays visible after the export
    // until the displayed chart is rebuilt.
    ChartCanvas &c = m_chart->canvas;
    c.fontName = QStringLiteral("Tahoma");
    c.fontSize = 12;
    const int w = m_chart->bitmap.width(), h = m_chart->bitmap.height();
    c.textOut(w - 300, h - 100, QStringLiteral("Vellumsky "));
    c.textOut(w - 300, h - 80, QStringLiteral("By : Torvane"));
    WriteBitmapFile(path, m_chart->bitmap);
}
