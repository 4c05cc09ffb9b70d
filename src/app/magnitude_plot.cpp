/*
 * Draws one shower's meteor counts per magnitude class as a bar chart, with the mean and the
 * population index in the title. The constructor fills the list of showers; choosing one calls
 * showShower, which rebuilds series, axes and title from the report. The chart itself then holds
 * the shown state: barValues and title read it back, and the export takes its caption from there.
 */
#include "app/magnitude_plot.h"

#include "common/errors.h"
#include "app/chart_export.h"
#include "chart/axis_ticks.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QSvgGenerator>
#include <QValueAxis>
#include <QVBoxLayout>

namespace {

// The result points into the report's own list, so it is valid only while that list is unchanged;
// an unknown code gives null.
const ShowerCount *countOf(const SessionReport &report, const QString &code)
{
    for (const ShowerCount &c : report.totals)
        if (c.code == code)
            return &c;
    return nullptr;
}

} // namespace

MagnitudePlot::MagnitudePlot(const SessionReport &report, QWidget *parent) : QWidget(parent), m_report(report)
{
    setObjectName(QStringLiteral("MagnitudePlot"));
    setWindowTitle(QStringLiteral("Magnitude Distribution"));
    // Closing deletes the window, so a pointer kept elsewhere dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    shower = new QComboBox(this);
    // The item's text carries the count, as in "ABC (12)", while its data holds the bare code
    // "ABC" that the lookups use.
    for (const ShowerCount &c : report.totals)
        if (c.number > 0)
            shower->addItem(QStringLiteral("%1 (%2)").arg(c.code).arg(c.number), c.code);
    exportButton = new QPushButton(QStringLiteral("Export ..."), this);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    m_chart = new QChart;
    m_chart->legend()->hide();
    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setMinimumSize(560, 360);
    auto *top = new QHBoxLayout;
    top->addWidget(shower, 1);
    top->addWidget(exportButton);
    top->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    choosePath = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export the plot"), QString(),
                                            QStringLiteral("PNG image (*.png);;SVG drawing (*.svg)"));
    };
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(shower, &QComboBox::currentIndexChanged, this,
            [this] { showShower(shower->currentData().toString()); });
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const QString path = choosePath();
        if (!path.isEmpty())
            exportTo(path);
    });
    // The items were added before the signal was connected, so the first shower has to be drawn
    // explicitly.
    if (shower->count() > 0)
        showShower(shower->itemData(0).toString());
    else
        m_chart->setTitle(QStringLiteral("No meteors counted in the session's periods"));
}

bool MagnitudePlot::showShower(const QString &code)
{
    const ShowerCount *c = countOf(m_report, code);
    // An unknown or uncounted shower leaves the present plot untouched.
    if (!c || c->number == 0)
        return false;
    // When this changes the selection, the signal calls showShower again with the same code; that
    // inner call finds the index already set, so the nesting stops there.
    shower->setCurrentIndex(shower->findData(code));
    m_chart->removeAllSeries();
    // Removing the series leaves the axes in the chart; without this loop each choice would add
    // another pair.
    for (QAbstractAxis *axis : m_chart->axes()) {
        m_chart->removeAxis(axis); // gives it back to us
        delete axis;
    }
    auto *bars = new QBarSet(code);
    QStringList classes;
    double highest = 0;
    for (int m = MagnitudeDistribution::Brightest; m <= MagnitudeDistribution::Faintest; ++m) {
        *bars << c->magnitudes.count(m);
        highest = std::max(highest, c->magnitudes.count(m));
        classes << QString::number(m);
    }
    auto *series = new QBarSeries;
    series->append(bars);
    m_chart->addSeries(series);
    auto *x = new QBarCategoryAxis;
    x->append(classes);
    x->setTitleText(QStringLiteral("magnitude"));
    auto *y = new QValueAxis;
    // The upper bound passed on is at least 1, so the axis keeps a height when the classes are
    // empty: a highest count of 0.5 gives 0 to 1, one of 7 gives 0 to 7.
    SetAxisTicks(y, RoundTicks(0, std::max(1.0, highest), 5, true)); // whole numbers of meteors
    y->setTitleText(QStringLiteral("meteors"));
    m_chart->addAxis(x, Qt::AlignBottom);
    m_chart->addAxis(y, Qt::AlignLeft);
    // A series can only be attached to axes the chart already holds, hence after addAxis.
    series->attachAxis(x);
    series->attachAxis(y);
    const std::optional<double> mean = c->magnitudes.mean();
    const std::optional<double> r = PopulationIndex(c->magnitudes, m_report.lm);
    const double usable = MeteorsBrighterThan(c->magnitudes, m_report.lm);
    // Without an index the title says why: too few meteors is tested first, and only with enough
    // of them are the classes named as the cause.
    const QString rText = r ? QStringLiteral("r = ") + QString::number(*r, 'f', 2)
                          : usable < MeteorsForR
                              ? QStringLiteral("too few meteors for r (%1 brighter than Lm, %2 needed)").arg(usable).arg(MeteorsForR)
                              : QStringLiteral("r: too few magnitude classes");
    // Two lines, so that the title fits the plot's width.
    m_chart->setTitle(QStringLiteral("%1: %2 meteors, mean magnitude %3 (Lm %4)<br>%5")
                          .arg(code)
                          .arg(c->number)
                          .arg(mean ? QString::number(*mean, 'f', 2) : QStringLiteral("-"),
                               QString::number(m_report.lm, 'f', 2), rText.toHtmlEscaped()));
    return true;
}

void MagnitudePlot::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString MagnitudePlot::shownShower() const { return shower->currentData().toString(); }

QList<double> MagnitudePlot::barValues() const
{
    // Values run from the brightest class to the faintest, so index i is magnitude Brightest + i;
    // the list is empty when no shower was drawn.
    QList<double> values;
    for (QAbstractSeries *s : m_chart->series())
        if (auto *bars = qobject_cast<QBarSeries *>(s))
            for (QBarSet *set : bars->barSets())
                for (int i = 0; i < set->count(); ++i)
                    values.append(set->at(i));
    return values;
}

// Works on a copy of the title, so the chart keeps its break.
QString MagnitudePlot::title() const { return m_chart->title().replace(QLatin1String("<br>"), QLatin1String("\n")); }

// The caption becomes a single line, the break between its two parts turned into a comma.
void MagnitudePlot::exportTo(const QString &path) const { ExportChartView(m_view, title().replace(u'\n', QLatin1String(", ")), path); }
