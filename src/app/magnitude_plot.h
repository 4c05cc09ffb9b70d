#pragma once

#include "observations/imo_report.h"

#include <QWidget>

class QBarSet;
class QChart;
class QChartView;
class QComboBox;
class QPushButton;

// The magnitude distribution of each shower of a session: bars per magnitude class, with the
// count, the mean magnitude and the population index r (from 30 meteors on) in the title.
// Exported as PNG or SVG; Escape or Close closes it.
class MagnitudePlot : public QWidget {
    Q_OBJECT
public:
    MagnitudePlot(const SessionReport &report, QWidget *parent = nullptr);

    // Shows the shower with that code (one of the session's); false when it has none.
    bool showShower(const QString &code);
    QString shownShower() const;
    // The bars shown, one per magnitude class from -6 to +7.
    QList<double> barValues() const;
    QString title() const;
    // Writes the plot as PNG or SVG, by the file's suffix; throws VellumError when it cannot.
    void exportTo(const QString &path) const;

    QComboBox *shower;
    QPushButton *exportButton, *closeButton;
    // Asks where to write the plot; a file dialog unless replaced.
    std::function<QString()> choosePath;

protected:
    void keyPressEvent(QKeyEvent *event) override; // Escape closes

private:
    SessionReport m_report;
    QChart *m_chart;
    QChartView *m_view;
};
