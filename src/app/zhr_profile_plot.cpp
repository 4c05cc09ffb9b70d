/*
 * Draws one shower's rates for one year, from bins that a callback supplies. The constructor, the
 * two selectors and setNightVision all lead to showProfile, which fetches the bins, throws away
 * every series and axis, builds new ones and ends with colour(). Series are told apart by their
 * names alone: the legend, the read-back methods and colour() depend on those constants.
 */
#include "app/zhr_profile_plot.h"

#include "chart/night_vision.h"
#include "common/errors.h"
#include "app/chart_export.h"
#include "chart/axis_ticks.h"

#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QScatterSeries>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Names of the series, so that what is drawn can be read back.
const QString ZhrName = QStringLiteral("ZHR"), BarName = QStringLiteral("error"),
              LimitName = QStringLiteral("upper limit"), ObserversName = QStringLiteral("observers");

// A bin's middle on the λ axis, unwrapped past 360 when the profile runs across 0.
double axisLambda(const ZhrBin &b, double first)
{
    // The remainder gives the short way round the circle: a bin from 359.5 to 0.5 has the width
    // remainder(-359, 360) = 1 and so the middle 360, not 180.
    const double middle = b.lambdaStart + std::remainder(b.lambdaEnd - b.lambdaStart, 360.0) / 2;
    // Adding 720 keeps the argument of fmod positive, so the result lies in the 360 degrees from
    // `first` on. With first = 358.5, a middle of 2 gives 364 - 2 = 362, right of a bin at 359.
    return first + std::fmod(middle - first + 720.0, 360.0);
}

} // namespace

// The parameter `year` hides the member of that name, so the spin box is written this->year
// throughout.
ZhrProfilePlot::ZhrProfilePlot(const QList<Shower> &showers, Source source, int year, QWidget *parent)
    : QWidget(parent), m_showers(showers), m_source(std::move(source))
{
    setObjectName(QStringLiteral("ZhrProfilePlot"));
    setWindowTitle(QStringLiteral("ZHR Profile"));
    // Closing also deletes the object, so whoever keeps a pointer to it must notice its
    // destruction.
    setAttribute(Qt::WA_DeleteOnClose);
    shower = new QComboBox(this);
    // The code is stored as the item's data; showProfile and the selection of GEM below find
    // entries by it, not by the text shown. ANT is left out of the choice.
    for (const Shower &s : showers)
        if (s.code != QLatin1String("ANT"))
            shower->addItem(QStringLiteral("%1 %2").arg(s.code, s.name), s.code);
    this->year = new QSpinBox(this);
    this->year->setRange(1, 9999);
    this->year->setValue(year);
    exportButton = new QPushButton(QStringLiteral("Export ..."), this);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    message = new QLabel(this);
    m_chart = new QChart;
    m_view = new QChartView(m_chart, this);
    // Its own night look, drawn by the chart on the view's viewport: neither is converted again.
    m_view->setProperty("nightView", QStringLiteral("own"));
    m_view->viewport()->setProperty("nightView", QStringLiteral("own"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setMinimumSize(640, 400);
    auto *top = new QHBoxLayout;
    top->addWidget(shower, 1);
    top->addWidget(this->year);
    top->addWidget(exportButton);
    top->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addWidget(message);
    // A public member, so callers can put another way of choosing a path in place of the dialog.
    // An empty string means cancelled, and the export button then does nothing.
    choosePath = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export the profile"), QString(),
                                            QStringLiteral("PNG image (*.png);;SVG drawing (*.svg)"));
    };
    // Reads the selectors at the time of the signal and captures only `this`, because it outlives
    // the constructor and its parameters.
    auto show = [this] { showProfile(shower->currentData().toString(), this->year->value()); };
    connect(shower, &QComboBox::currentIndexChanged, this, show);
    connect(this->year, &QSpinBox::valueChanged, this, show);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const QString path = choosePath();
        if (path.isEmpty())
            return;
        try {
            exportTo(path);
            message->setText(QStringLiteral("Written: %1").arg(path));
        } catch (const VellumError &e) {
            message->setText(e.message());
        }
    });
    // findData gives -1 when GEM is not in the list; the first entry is then taken.
    const int gem = shower->findData(QStringLiteral("GEM"));
    shower->setCurrentIndex(gem >= 0 ? gem : 0);
    // setCurrentIndex signals only a change. When the wanted entry was already current nothing has
    // been drawn yet, so the first drawing is asked for here.
    show();
}

// An unknown code returns before anything is touched, so the old plot stays. When the source
// throws, the result is still true: the error goes to the label and an empty profile is drawn.
bool ZhrProfilePlot::showProfile(const QString &code, int year)
{
    const Shower *chosen = FindShower(m_showers, code);
    if (!chosen)
        return false;
    {
        // Setting the selectors would otherwise emit their signals and enter this method again.
        // The blockers last only for this scope.
        const QSignalBlocker a(shower), b(this->year);
        shower->setCurrentIndex(shower->findData(chosen->code));
        this->year->setValue(year);
    }
    try {
        m_bins = m_source(*chosen, year);
        message->clear();
    } catch (const VellumError &e) {
        // Without this the bins of the profile shown before would be drawn under the new shower's
        // name.
        m_bins.clear();
        message->setText(e.message());
    }
    m_chart->removeAllSeries();
    // removeAllSeries deletes the series, but removeAxis hands the axis back to the caller, so it
    // has to be deleted here or each redraw would leave four behind.
    for (QAbstractAxis *axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    m_chart->legend()->setVisible(true);
    auto *x = new QValueAxis, *y = new QValueAxis, *right = new QValueAxis;
    auto *dates = new QCategoryAxis;
    x->setTitleText(QStringLiteral("solar longitude (J2000, degrees)"));
    y->setTitleText(QStringLiteral("ZHR"));
    right->setTitleText(ObserversName);
    // Puts each date at its bin's middle instead of centring it between two category limits.
    dates->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    dates->setGridLineVisible(false);
    right->setGridLineVisible(false);
    // At night no grid: only what carries information, in the step's red.
    x->setGridLineVisible(!m_night);
    y->setGridLineVisible(!m_night);
    // Axes have to be in the chart before attach() ties a series to them. No series is attached to
    // `dates`; its range is copied from the longitude axis further down.
    m_chart->addAxis(x, Qt::AlignBottom);
    m_chart->addAxis(dates, Qt::AlignTop);
    m_chart->addAxis(y, Qt::AlignLeft);
    m_chart->addAxis(right, Qt::AlignRight);
    auto attach = [&](QXYSeries *series, QValueAxis *vertical) {
        m_chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(vertical);
    };
    auto *points = new QScatterSeries;
    points->setName(ZhrName);
    points->setMarkerSize(7);
    auto *limits = new QScatterSeries;
    limits->setName(LimitName);
    limits->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    limits->setMarkerSize(9);
    auto *observers = new QLineSeries;
    observers->setName(ObserversName);
    observers->setPointsVisible(true); // seen also where a bin stands alone
    const double first = m_bins.isEmpty() ? chosen->beginLambda : m_bins.first().lambdaStart;
    // low > high after the loop means that there were no bins. `top` and `most` start at 1 so that
    // the vertical axes have a height even without data.
    double low = 1e9, high = -1e9, top = 1, most = 1;
    for (const ZhrBin &b : m_bins) {
        const double at = axisLambda(b, first);
        low = std::min(low, at);
        high = std::max(high, at);
        // A bin gives a rate with its bar, or an upper limit, or neither, but its observers are
        // plotted in each case. A bin with `zhr` must also carry `error`, which is read without a
        // test.
        if (b.zhr) {
            points->append(at, *b.zhr);
            auto *bar = new QLineSeries;
            bar->setName(BarName);
            // The bar stops at zero: 10 with an error of 14 runs from 0 to 24. The low end goes in
            // first, and errorBars() relies on that order.
            bar->append(at, std::max(0.0, *b.zhr - *b.error));
            bar->append(at, *b.zhr + *b.error);
            attach(bar, y);
            top = std::max(top, *b.zhr + *b.error);
        } else if (b.upperLimit) {
            limits->append(at, *b.upperLimit);
            top = std::max(top, *b.upperLimit);
        }
        observers->append(at, b.observers);
        most = std::max(most, double(b.observers));
    }
    attach(points, y);
    attach(limits, y);
    attach(observers, right);
    // Each bar is a series with a legend marker of its own, so without this the legend would
    // repeat the bar's name for every rate.
    for (QLegendMarker *marker : m_chart->legend()->markers())
        marker->setVisible(marker->label() != BarName);
    // Without bins the axis covers the shower's own period of activity. The difference is
    // normalized because that period may run across 0.
    if (low > high) {
        low = chosen->beginLambda;
        high = low + NormalizedRa(chosen->endLambda - chosen->beginLambda);
    }
    // Round ticks: whole numbers of observers, round rates and longitudes.
    const AxisTicks along = RoundTicks(low - 0.5, high + 0.5, 6);
    // The half degree at each side keeps the outer points off the frame. Bins from 258.2 to 263.9
    // ask for 257.7 to 264.4 and get an axis from 256 to 266 in steps of 2.
    SetAxisTicks(x, along);
    dates->setRange(along.low, along.high);
    // A date at most every fifth of the axis, so that the labels never overlap.
    std::optional<double> labelled;
    // The first bin gets a label, then each one far enough from the last labelled. This counts on
    // ascending bins: one lying further left would be passed over as too near.
    for (const ZhrBin &b : m_bins) {
        const double at = axisLambda(b, first);
        if (labelled && at - *labelled < (along.high - along.low) / 5)
            continue;
        dates->append(b.utMiddle.toString(QStringLiteral("yyyy-MM-dd HH:mm")), at);
        labelled = at;
    }
    SetAxisTicks(y, RoundTicks(0, top * 1.1, 6));
    SetAxisTicks(right, RoundTicks(0, most + 1, 5, true)); // the line clear of the frame
    int meteors = 0, periods = 0;
    for (const ZhrBin &b : m_bins) {
        meteors += b.meteors;
        periods += b.periods;
    }
    m_chart->setTitle(m_bins.isEmpty() ? QStringLiteral("%1 %2: no periods that qualify").arg(chosen->code).arg(year)
                                       : QStringLiteral("%1 %2: %3 meteors in %4 periods, bins of %5\u00B0")
                                             .arg(chosen->code)
                                             .arg(year)
                                             .arg(meteors)
                                             .arg(periods)
                                             .arg(m_bins.isEmpty() ? 0 : NormalizedRa(m_bins.first().lambdaEnd - m_bins.first().lambdaStart)));
    // Must come last, since the series and axes it colours were all made above.
    colour();
    return true;
}

QList<QList<QPointF>> ZhrProfilePlot::pointsOf(const QString &name) const
{
    QList<QList<QPointF>> found;
    // The cast holds because showProfile adds only line and scatter series, and both derive from
    // QXYSeries.
    for (QAbstractSeries *s : m_chart->series())
        if (s->name() == name)
            found.append(static_cast<QXYSeries *>(s)->points());
    return found;
}

// value(0) yields an empty list when the chart has no series of that name.
QList<QPointF> ZhrProfilePlot::zhrPoints() const { return pointsOf(ZhrName).value(0); }
QList<QPointF> ZhrProfilePlot::observerPoints() const { return pointsOf(ObserversName).value(0); }
QList<QPointF> ZhrProfilePlot::upperLimitPoints() const { return pointsOf(LimitName).value(0); }

QList<std::pair<double, double>> ZhrProfilePlot::errorBars() const
{
    QList<std::pair<double, double>> bars;
    for (const QList<QPointF> &ends : pointsOf(BarName))
        bars.append({ends[0].y(), ends[1].y()});
    return bars;
}

QString ZhrProfilePlot::title() const { return m_chart->title(); }

// Going through showProfile also asks the source for the bins again and clears the message label,
// such as the path of the last export.
void ZhrProfilePlot::setNightVision(std::optional<int> brightnessPercent)
{
    m_night = brightnessPercent;
    // Drawn anew: Qt Charts takes some colours only from axes as they are made.
    showProfile(shower->currentData().toString(), year->value());
}

void ZhrProfilePlot::colour()
{
    // Day: the chart's own look. Night: black, with every line and text in the step's red.
    auto tone = [this](const QColor &day) { return m_night ? NightVision::Colour(day, *m_night) : day; };
    const QColor ink = tone(Qt::black), paper = m_night ? QColor(Qt::black) : QColor(Qt::white);
    m_chart->setBackgroundBrush(paper);
    m_chart->setBackgroundPen(QPen(paper));
    m_chart->setPlotAreaBackgroundVisible(false);
    m_chart->setTitleBrush(ink);
    m_chart->legend()->setLabelColor(ink);
    for (QAbstractAxis *axis : m_chart->axes()) {
        axis->setLabelsColor(ink);
        axis->setTitleBrush(ink);
        axis->setLinePenColor(ink);
        // The light grey needs no night tone, because showProfile hides the grid lines at night.
        axis->setGridLineColor(QColor(220, 220, 220));
        axis->setShadesVisible(false);
    }
    // The observers dashed, in their own hue by day and a dimmer red than the rates at night.
    const QColor zhr = tone(QColor(0, 70, 200)), observers = m_night ? NightVision::Colour(QColor(90, 90, 90), *m_night)
                                                                     : QColor(200, 110, 0);
    for (QAbstractSeries *s : m_chart->series()) {
        auto *xy = static_cast<QXYSeries *>(s);
        const bool isObservers = s->name() == ObserversName;
        const QColor c = isObservers ? observers : zhr;
        xy->setPen(QPen(c, isObservers ? 2 : 1.5, isObservers ? Qt::DashLine : Qt::SolidLine));
        // The pen gives a marker only its outline; the filling is a brush and is set through
        // setColor.
        if (auto *scatter = qobject_cast<QScatterSeries *>(s)) {
            scatter->setColor(c);
            scatter->setBorderColor(c);
        }
    }
    m_view->setBackgroundBrush(paper);
}

void ZhrProfilePlot::exportTo(const QString &path) const { ExportChartView(m_view, m_chart->title(), path); }

void ZhrProfilePlot::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}
