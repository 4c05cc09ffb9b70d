#pragma once

#include "observations/observer_settings.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

// Edits the observer's settings: name, IMO code, site and the time scale of typed times.
class ObserverSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ObserverSettingsDialog(const ObserverSettings &settings, QWidget *parent);
    ObserverSettings settings() const;

    QLineEdit *name, *code;
    QCheckBox *siteKnown;
    QDoubleSpinBox *latitude, *longitude, *elevation;
    QSpinBox *offset;
};
