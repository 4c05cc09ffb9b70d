#pragma once

#include "sky/chart_projection.h"

#include <QDialog>

#include <QDate>

#include <optional>

class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QSpinBox;

// Asks for a new chart's centre, field and size, proposing the given projection's values, and
// whether to draw the radiants of the showers active on a date (the entry panel's by default).
class NewChartDialog : public QDialog {
    Q_OBJECT
public:
    NewChartDialog(const ChartProjection &proposed, QDate radiantsDate, QWidget *parent);
    std::shared_ptr<const ChartProjection> projection() const;
    // The date whose radiants are drawn (0h UT), none when not asked.
    std::optional<QDate> radiantsDate() const;

    QDoubleSpinBox *ra, *dec, *field;
    QSpinBox *width, *height;
    QCheckBox *radiants;
    QDateEdit *radiantsOn;
};
