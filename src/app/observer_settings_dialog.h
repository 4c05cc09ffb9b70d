#pragma once

#include "observations/observer_settings.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

// Edits the observer's settings: name, IMO code and VMDB id, site and the time scale of typed
// times, the camera's clock offset and sensor width; the rest (the ZHR's limits) stays as it was.
class ObserverSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ObserverSettingsDialog(const ObserverSettings &settings, QWidget *parent);
    ObserverSettings settings() const;

    QLineEdit *name, *code;
    QCheckBox *siteKnown;
    QDoubleSpinBox *latitude, *longitude, *elevation;
    QSpinBox *offset;
    QSpinBox *observerId; // 0: not known
    QDoubleSpinBox *cameraClockOffset, *sensorWidth; // seconds; millimetres (0: not known)

private:
    ObserverSettings m_base;
};
