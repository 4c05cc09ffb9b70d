#pragma once

#include "sky/chart_projection.h"

#include <QDialog>

class QDoubleSpinBox;
class QSpinBox;

// Asks for a new chart's centre, field and size, proposing the given projection's values.
class NewChartDialog : public QDialog {
    Q_OBJECT
public:
    NewChartDialog(const ChartProjection &proposed, QWidget *parent);
    std::shared_ptr<const ChartProjection> projection() const;

    QDoubleSpinBox *ra, *dec, *field;
    QSpinBox *width, *height;
};
