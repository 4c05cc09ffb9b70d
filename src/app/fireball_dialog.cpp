/*
 * Finds groups of plots that may show one fireball, solves a trajectory from chosen observation
 * keys and shows it as text, table and drawing. Choosing a group copies its keys to the key field
 * and runs solve(), the same way typed keys go; solve() then hands over to showTrajectory(). The
 * result in m_trajectory is shared by the display and the export, so a change to it must be
 * followed by showTrajectory(). Errors of type VellumError end up in the status label.
 */
#include "app/fireball_dialog.h"

#include "common/errors.h"
#include "common/whole_file.h"
#include "observations/observation_store.h"
#include "observations/sessions.h"
#include "observations/trajectory_files.h"
#include "sky/vector_math.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace vector_math;

namespace {

// Kilometres east and north of a site, on its horizon.
struct LocalPlane {
    // The two axes are unit vectors in the same earth-fixed frame as the origin, so a dot product
    // with them keeps the unit of the positions.
    Vector3 origin, east, north;
    explicit LocalPlane(const Site &site) : origin(SitePosition(site))
    {
        const double rad = 1 / DegreesPerRadian;
        const double sl = std::sin(site.longitude * rad), cl = std::cos(site.longitude * rad);
        const double sp = std::sin(site.latitude * rad), cp = std::cos(site.latitude * rad);
        // Check: at latitude 0 and longitude 0 east is (0, 1, 0) and north is (0, 0, 1).
        east = {-sl, cl, 0};
        north = {-sp * cl, -sp * sl, cp};
    }
    QPointF at(double latitude, double longitude) const
    {
        // The point is taken at height 0, and its offset along the vertical is dropped. The result
        // is a flat projection on the horizon plane, not a distance along the ground.
        const Vector3 p = SitePosition(Site{latitude, longitude, 0});
        const Vector3 d{p.x - origin.x, p.y - origin.y, p.z - origin.z};
        return {dot(d, east), dot(d, north)};
    }
};

// A read-only table in which a click on a cell selects its whole row, one row at a time; the
// parent owns it.
QTableWidget *table(QWidget *parent, const QStringList &headers)
{
    auto *t = new QTableWidget(0, int(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return t;
}

// Replaces all rows. The table owns its items and deletes the old ones; an empty list leaves just
// the headers.
void fill(QTableWidget *t, const QList<QStringList> &rows)
{
    t->clearContents();
    t->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            t->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    t->resizeColumnsToContents();
}

QString km(double value) { return QString::number(value, 'f', 1); }

// Round steps for an axis over a span: 1, 2 or 5 times a power of ten, about five of them.
double axisStep(double span)
{
    // The lower bound keeps the logarithm finite for a span of 0. Example: a span of 12 gives raw
    // 2.4 and power 1; 1 and 2 are too small, so the step is 5.
    const double raw = std::max(span, 1e-6) / 5;
    const double power = std::pow(10, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw)
            return m * power;
    // Reached when raw lies between 5 and 10 times the power: a span of 37 gives raw 7.4 and the
    // step 10.
    return 10 * power;
}

} // namespace

TrajectoryPicture::TrajectoryPicture(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TrajectoryPicture"));
    setMinimumSize(520, 220);
}

void TrajectoryPicture::setTrajectory(std::optional<Trajectory> trajectory)
{
    // The widget keeps its own trajectory, so it can repaint at any time without asking the
    // dialog.
    m_trajectory = std::move(trajectory);
    update();
}

// Draws two panels side by side: on the left a map of the ground track and the stations, on the
// right each station's heights against the distance along the path. Everything is worked out anew
// from m_trajectory on each paint, so a resize needs no further handling.
void TrajectoryPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Text));
    if (!m_trajectory) {
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No trajectory yet"));
        return;
    }
    // Needs at least one station, with its site set: the first station is the origin of the map
    // and names it in the title.
    const Trajectory &t = *m_trajectory;
    p.setRenderHint(QPainter::Antialiasing);
    const int gap = 12, title = p.fontMetrics().height() + 4;
    // The 30 pixels at the left leave room for the height labels and the 20 below for the numbers
    // under the axis. Both panels use the same margins so that they line up.
    const QRectF left(gap + 30, gap + title, width() / 2.0 - 2 * gap - 30, height() - 2 * gap - title - 20);
    const QRectF right(width() / 2.0 + gap + 30, gap + title, width() / 2.0 - 2 * gap - 30, height() - 2 * gap - title - 20);
    p.drawText(QPointF(gap, gap + p.fontMetrics().ascent()),
               QStringLiteral("Ground track, km east and north of %1").arg(t.stations.first().sight.station));
    p.drawText(QPointF(width() / 2.0 + gap, gap + p.fontMetrics().ascent()), QStringLiteral("Height (km) along the path (km)"));

    // The map: one scale for both axes, everything on it.
    const LocalPlane plane(*t.stations.first().sight.site);
    // The order matters below: 0 is the path's begin, 1 its end, and the stations follow from 2
    // on.
    QList<QPointF> points{plane.at(t.begin.latitude, t.begin.longitude), plane.at(t.end.latitude, t.end.longitude)};
    for (const StationPath &s : t.stations)
        points.append(plane.at(s.sight.site->latitude, s.sight.site->longitude));
    double west = points.first().x(), east = west, south = points.first().y(), north = south;
    for (const QPointF &q : points) {
        west = std::min(west, q.x());
        east = std::max(east, q.x());
        south = std::min(south, q.y());
        north = std::max(north, q.y());
    }
    const QRectF bounds(QPointF(west, south), QPointF(east, north));
    // The span is at least 1 km, so the scale stays finite when all points coincide, and 15 % is
    // added as a margin. Example: points spread over 100 × 60 km give a span of 115 km; in a panel
    // 230 pixels on its shorter side that is 2 pixels per km.
    const double span = std::max({bounds.width(), bounds.height(), 1.0}) * 1.15;
    const double scale = std::min(left.width(), left.height()) / span;
    const QPointF middle = bounds.center();
    // Puts the middle of the points at the middle of the panel. North is subtracted because screen
    // y grows downwards.
    auto onMap = [&](const QPointF &q) {
        return QPointF(left.center().x() + (q.x() - middle.x()) * scale, left.center().y() - (q.y() - middle.y()) * scale);
    };
    p.drawRect(left);
    p.setPen(QPen(palette().color(QPalette::Text), 2.5));
    p.drawLine(onMap(points[0]), onMap(points[1]));
    p.drawEllipse(onMap(points[0]), 3, 3); // where it began
    p.setPen(palette().color(QPalette::Text));
    for (qsizetype i = 0; i < t.stations.size(); ++i) {
        // Skips the path's two ends, which come first in the list.
        const QPointF at = onMap(points[2 + i]);
        p.drawRect(QRectF(at - QPointF(3, 3), QSizeF(6, 6)));
        p.drawText(at + QPointF(6, -4), QString::number(t.stations[i].sight.key));
    }
    // The same step is used for the caption here and for the grid drawn at the end, so the two
    // agree.
    const double mapStep = axisStep(span);
    p.drawText(QPointF(left.left(), left.bottom() + p.fontMetrics().ascent() + 4),
               QStringLiteral("grid square %1 km").arg(mapStep));

    // Heights: each station's begin to end, against the distance from the path's begin.
    double longest = t.lengthKm, lowest = t.end.heightKm, highest = t.begin.heightKm;
    // Distance along the path is the offset from its begin projected on the direction of motion.
    // This puts the points of all stations on one common axis, though each saw its own begin and
    // end.
    auto along = [&](const AirPoint &a) {
        return dot({a.ecef.x - t.begin.ecef.x, a.ecef.y - t.begin.ecef.y, a.ecef.z - t.begin.ecef.z}, t.motion);
    };
    for (const StationPath &s : t.stations) {
        // A station may have followed the meteor past the common end, so the axis is stretched to
        // take it in.
        longest = std::max(longest, along(s.end));
        lowest = std::min(lowest, s.end.heightKm);
        highest = std::max(highest, s.begin.heightKm);
    }
    // The added 1 keeps the step sensible when the heights or distances hardly differ. Example:
    // heights from 82 to 97 km give axisStep(16) = 5, and the axis runs from 80 to 100.
    const double hStep = axisStep(highest - lowest + 1), xStep = axisStep(longest + 1);
    const double hLow = std::floor(lowest / hStep) * hStep, hHigh = std::ceil(highest / hStep) * hStep;
    const double xHigh = std::ceil(longest / xStep) * xStep;
    // The lower bounds on the divisors guard against an axis of no length. Height is subtracted
    // from the bottom edge, so that up is up.
    auto onPlot = [&](double x, double h) {
        return QPointF(right.left() + x / std::max(xHigh, 1e-6) * right.width(),
                       right.bottom() - (h - hLow) / std::max(hHigh - hLow, 1e-6) * right.height());
    };
    p.drawRect(right);
    // The small tolerance keeps the topmost label when repeated adding overshoots the end by a
    // rounding error.
    for (double h = hLow; h <= hHigh + 1e-9; h += hStep)
        p.drawText(QPointF(right.left() - 28, onPlot(0, h).y() + 4), QString::number(h));
    for (double x = 0; x <= xHigh + 1e-9; x += xStep)
        p.drawText(QPointF(onPlot(x, hLow).x() - 6, right.bottom() + p.fontMetrics().ascent() + 2), QString::number(x));
    p.setPen(QPen(palette().color(QPalette::Text), 2));
    for (const StationPath &s : t.stations) {
        // Each line carries its station's observation key, the same number as on the map, so the
        // two panels can be matched.
        const QPointF b = onPlot(along(s.begin), s.begin.heightKm), e = onPlot(along(s.end), s.end.heightKm);
        p.drawLine(b, e);
        p.drawText(b + QPointF(4, -4), QString::number(s.sight.key));
    }
    // Grid squares on the map.
    p.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
    // The clip stays on the painter from here to the end, so the grid has to be drawn last: the
    // right panel would be cut away after this.
    p.setClipRect(left);
    // Lines start at a multiple of the step, counted from the first station, so one line of each
    // direction family passes through it if it is in range. With a step of 20 and a left limit of
    // -47 the first line is at -60, and the clip trims what lies outside.
    const double first = std::floor((middle.x() - span) / mapStep) * mapStep;
    for (double e = first; e <= middle.x() + span; e += mapStep)
        p.drawLine(onMap({e, middle.y() - span}), onMap({e, middle.y() + span}));
    const double firstN = std::floor((middle.y() - span) / mapStep) * mapStep;
    for (double n = firstN; n <= middle.y() + span; n += mapStep)
        p.drawLine(onMap({middle.x() - span, n}), onMap({middle.x() + span, n}));
}

// The store is held by reference and must outlive the dialog; the showers are the dialog's own.
FireballDialog::FireballDialog(ObservationStore &store, QList<Shower> showers, QWidget *parent)
    : QDialog(parent), m_store(store), m_showers(std::move(showers))
{
    setObjectName(QStringLiteral("FireballDialog"));
    setWindowTitle(QStringLiteral("Fireball Trajectory"));
    // Last night: the UT date whose noon started it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Example: at 03:00 UT on the 13th the night is that of the 12th, and at 15:00 UT it is that
    // of the 13th.
    night = new QDateEdit(now.time().hour() < 12 ? now.date().addDays(-1) : now.date(), this);
    night->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    night->setCalendarPopup(true);
    within = new QSpinBox(this);
    within->setRange(1, 3600);
    within->setValue(60);
    within->setSuffix(QStringLiteral(" s"));
    findButton = new QPushButton(QStringLiteral("Find Groups"), this);
    groups = table(this, {QStringLiteral("Keys"), QStringLiteral("Stations"), QStringLiteral("First UT"),
                          QStringLiteral("Smallest Q"), QStringLiteral("Begin km"), QStringLiteral("End km")});
    groups->setObjectName(QStringLiteral("groups"));
    keys = new QLineEdit(this);
    keys->setObjectName(QStringLiteral("keys"));
    keys->setPlaceholderText(QStringLiteral("observation keys, e.g. 12 40 77"));
    solveButton = new QPushButton(QStringLiteral("Trajectory"), this);
    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("summary"));
    summary->setWordWrap(true);
    // Room for three lines is held even while the label is empty, so that a wrapped summary of
    // that length does not push the widgets below it.
    summary->setMinimumHeight(summary->fontMetrics().lineSpacing() * 3 + 4);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stations = table(this, {QStringLiteral("Key"), QStringLiteral("Station"), QStringLiteral("UT"),
                            QStringLiteral("Begin km"), QStringLiteral("End km"), QStringLiteral("Length km"),
                            QStringLiteral("Speed km/s"), QStringLiteral("Range km")});
    stations->setObjectName(QStringLiteral("stations"));
    picture = new TrajectoryPicture(this);
    exportButton = new QPushButton(QStringLiteral("Export ..."), this);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("UT night of"), this));
    top->addWidget(night);
    top->addWidget(new QLabel(QStringLiteral("plots within"), this));
    top->addWidget(within);
    top->addWidget(findButton);
    top->addStretch();
    auto *solveRow = new QHBoxLayout;
    solveRow->addWidget(new QLabel(QStringLiteral("Observations"), this));
    solveRow->addWidget(keys, 1);
    solveRow->addWidget(solveButton);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(exportButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    // The stretch factors give the picture two parts of the spare height and each table one.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(groups, 1);
    layout->addLayout(solveRow);
    layout->addWidget(summary);
    layout->addWidget(stations, 1);
    layout->addWidget(picture, 2);
    layout->addLayout(buttons);
    layout->addWidget(status);
    resize(860, 760);

    // Return belongs to the field it is typed in, not to a default button.
    for (QPushButton *button : {findButton, solveButton, exportButton, closeButton})
        button->setAutoDefault(false);
    connect(findButton, &QPushButton::clicked, this, [this] { findGroups(); });
    connect(solveButton, &QPushButton::clicked, this, [this] { solve(); });
    connect(keys, &QLineEdit::returnPressed, this, [this] { solve(); });
    connect(groups, &QTableWidget::itemSelectionChanged, this, [this] {
        // The row number is used as the index into m_groups, so the table must keep the order in
        // which findGroups() filled it; sorting it would pick the wrong group. The range check
        // covers rows left over after the list was emptied.
        const int row = groups->currentRow();
        if (row < 0 || row >= m_groups.size())
            return;
        QStringList list;
        for (qint64 key : m_groups[row].keys)
            list.append(QString::number(key));
        keys->setText(list.join(u' '));
        // Setting the text from code does not emit returnPressed, so solving has to be started
        // here.
        solve();
    });
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Trajectory"), QString(),
                                                          QStringLiteral("KML (*.kml);;CSV (*.csv)"));
        if (!path.isEmpty())
            exportTo(path);
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // There is nothing to export until showTrajectory() has a result.
    exportButton->setEnabled(false);
}

void FireballDialog::findGroups()
{
    // A night runs from noon to noon UT, so plots on both sides of midnight fall into one search.
    // For the 12th this is from 12:00 on the 12th to 12:00 on the 13th.
    const QDateTime from(night->date(), QTime(12, 0), Qt::UTC);
    try {
        m_groups = FindFireballs(m_store.SightingsBetween(from, from.addDays(1)), within->value());
    } catch (const VellumError &e) {
        // The old rows stay in the table, but with the list empty the selection handler ignores
        // them.
        m_groups.clear();
        status->setText(e.message());
        return;
    }
    QList<QStringList> rows;
    for (const FireballCandidate &c : m_groups) {
        QStringList list;
        for (qint64 key : c.keys)
            list.append(QString::number(key));
        rows.append({list.join(u' '), QString::number(c.stations), UtText(c.first), QString::number(c.minQ, 'f', 1),
                     km(c.beginKm), km(c.endKm)});
    }
    // Filling the table can change the selection. Without the blocker that could overwrite the key
    // field and start a solve that nobody asked for.
    const QSignalBlocker quiet(groups);
    fill(groups, rows);
    status->setText(m_groups.isEmpty() ? QStringLiteral("No group of plots from different stations meets that night.")
                                       : QStringLiteral("%1 group(s) found; choose one.").arg(m_groups.size()));
}

void FireballDialog::solve()
{
    QList<qint64> chosen;
    // Spaces, commas and semicolons all separate, also in a row: "12, 40;77" gives 12, 40 and 77.
    // A word that is no number returns before the previous trajectory is dropped, so that one
    // stays on show.
    for (const QString &word : keys->text().split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 key = word.toLongLong(&ok);
        if (!ok) {
            status->setText(QStringLiteral("\"%1\" is no observation key").arg(word));
            return;
        }
        // A key typed twice is used once, so that one sighting does not enter the solution as two.
        if (!chosen.contains(key))
            chosen.append(key);
    }
    // Dropped before solving: if the store or the solver throws, no earlier result is left
    // standing beside the new keys.
    m_trajectory.reset();
    try {
        m_trajectory = SolveTrajectory(m_store.Sightings(chosen), &m_showers);
        status->setText(QStringLiteral("Trajectory from %1 stations.").arg(m_trajectory->stations.size()));
    } catch (const VellumError &e) {
        status->setText(e.message());
    }
    // Runs after a failure too, to clear the summary, the table and the picture.
    showTrajectory();
}

void FireballDialog::showTrajectory()
{
    // The button follows the result, so a failed solve takes the export away again.
    exportButton->setEnabled(m_trajectory.has_value());
    picture->setTrajectory(m_trajectory);
    if (!m_trajectory) {
        summary->clear();
        fill(stations, {});
        return;
    }
    const Trajectory &t = *m_trajectory;
    // Each arg() fills the lowest marker still left, so the calls must stay in the order of the
    // numbers. Shower, speed and note bring their own separators along; when one is missing, its
    // marker becomes an empty text and no stray comma remains.
    summary->setText(QStringLiteral("Radiant RA %1°, Dec %2° (J2000, as seen from the first station)%3. Begin %4 km at "
                                    "%5° %6°, end %7 km at %8° %9°, length %10 km%11. Q %12° to %13°.%14")
                         .arg(t.radiant.ra, 0, 'f', 2)
                         .arg(t.radiant.dec, 0, 'f', 2)
                         .arg(t.shower.isEmpty() ? QString() : QStringLiteral(", ") + t.shower)
                         .arg(km(t.begin.heightKm))
                         .arg(t.begin.latitude, 0, 'f', 3)
                         .arg(t.begin.longitude, 0, 'f', 3)
                         .arg(km(t.end.heightKm))
                         .arg(t.end.latitude, 0, 'f', 3)
                         .arg(t.end.longitude, 0, 'f', 3)
                         .arg(km(t.lengthKm))
                         .arg(t.speedKmS ? QStringLiteral(", speed %1 km/s").arg(*t.speedKmS, 0, 'f', 1) : QString())
                         .arg(t.minQ, 0, 'f', 1)
                         .arg(t.maxQ, 0, 'f', 1)
                         .arg(t.note.isEmpty() ? QString() : QStringLiteral(" ") + t.note));
    QList<QStringList> rows;
    // The cells follow the order of the headers given in the constructor. A station without a
    // speed gets an empty cell, not a 0.
    for (const StationPath &s : t.stations)
        rows.append({QString::number(s.sight.key), s.sight.station, UtText(s.sight.ut), km(s.begin.heightKm),
                     km(s.end.heightKm), km(s.lengthKm), s.speedKmS ? QString::number(*s.speedKmS, 'f', 1) : QString(),
                     km(s.rangeKm)});
    fill(stations, rows);
}

void FireballDialog::exportTo(const QString &path)
{
    if (!m_trajectory)
        return;
    try {
        // The path's ending picks the format, not the filter chosen in the file dialog:
        // "trail.KML" gives KML, while "trail" or "trail.txt" gives CSV.
        const bool kml = path.endsWith(QLatin1String(".kml"), Qt::CaseInsensitive);
        // The text is complete before the writing starts, so an error while building it leaves an
        // existing file untouched.
        WriteFileWhole(path, (kml ? TrajectoryKml(*m_trajectory, QStringLiteral("Meteor %1").arg(keys->text()))
                                  : TrajectoryCsv(*m_trajectory, true))
                                 .toUtf8());
        status->setText(QStringLiteral("Written to %1").arg(path));
    } catch (const VellumError &e) {
        status->setText(e.message());
    }
}
