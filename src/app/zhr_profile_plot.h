#pragma once

#include "app/night_look.h"
#include "observations/zhr.h"

#include <QWidget>

#include <functional>
#include <optional>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// A shower's ZHR profile against solar longitude: ZHR with error bars (triangles for upper
// limits), the observers per bin on the right axis, the UT dates along the top. Exported as PNG or
// SVG; drawn in dim red for night vision.
class ZhrProfilePlot : public QWidget, public NightAware {
    Q_OBJECT
public:
    // The bins of a shower's profile in a year (the window reads them from the database).
    using Source = std::function<QList<ZhrBin>(const Shower &shower, int year)>;
    ZhrProfilePlot(const QList<Shower> &showers, Source source, int year, QWidget *parent = nullptr);

    // Shows the profile of the shower with that code in that year; false for an unknown code.
    bool showProfile(const QString &code, int year);
    // What is drawn: the points (solar longitude, ZHR), the error bars' ends, the observers.
    QList<QPointF> zhrPoints() const;
    QList<std::pair<double, double>> errorBars() const; // low, high per point, in the same order
    QList<QPointF> observerPoints() const;
    QList<QPointF> upperLimitPoints() const;
    QString title() const;
    // Night vision: dim red on black at that brightness (percent), or the day look.
    void setNightVision(std::optional<int> brightnessPercent) override;
    // Writes the plot as PNG or SVG, by the file's suffix; throws VellumError when it cannot.
    void exportTo(const QString &path) const;

    QComboBox *shower;
    QSpinBox *year;
    QPushButton *exportButton, *closeButton;
    QLabel *message;
    std::function<QString()> choosePath;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void colour();
    // The points of every series of that name, in the chart's order.
    QList<QList<QPointF>> pointsOf(const QString &name) const;

    QList<Shower> m_showers;
    Source m_source;
    QList<ZhrBin> m_bins;
    QChart *m_chart;
    QChartView *m_view;
    std::optional<int> m_night;
};
