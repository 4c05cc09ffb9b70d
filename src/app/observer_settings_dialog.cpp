/*
 * Fills a form from the given ObserverSettings and reads the form back into a new one. The
 * constructor keeps the given settings in m_base and creates the editors; settings() starts from
 * that copy and overwrites what the form edits. OK and Cancel only close the dialog, so a caller
 * that honours Cancel must check the dialog's result before using settings().
 */
#include "app/observer_settings_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

#include <limits>

ObserverSettingsDialog::ObserverSettingsDialog(const ObserverSettings &s, QWidget *parent) : QDialog(parent), m_base(s)
{
    setObjectName(QStringLiteral("ObserverSettingsDialog"));
    setWindowTitle(QStringLiteral("Observer Settings"));
    name = new QLineEdit(s.observerName, this);
    code = new QLineEdit(s.imoCode, this);
    siteKnown = new QCheckBox(QStringLiteral("The site is known"), this);
    siteKnown->setChecked(s.site.has_value());
    // Range and decimals are set before the value because the box clamps and rounds what it is
    // given: under Qt's defaults of 0 to 99.99 with two decimals, a longitude of -123.4567 would
    // become 0.
    auto number = [this](double low, double high, int decimals, double value, const QString &suffix) {
        auto *box = new QDoubleSpinBox(this);
        box->setRange(low, high);
        box->setDecimals(decimals);
        box->setValue(value);
        box->setSuffix(suffix);
        return box;
    };
    const Site site = s.site.value_or(Site{});
    latitude = number(-90, 90, 4, site.latitude, QStringLiteral("\u00B0 (north +)"));
    // A longitude counted eastward to 360 is brought into the box's range: 350 is shown as -10,
    // where clamping would make it 180.
    longitude = number(-180, 180, 4, site.longitude > 180 ? site.longitude - 360 : site.longitude,
                       QStringLiteral("\u00B0 (east +)"));
    elevation = number(-500, 9000, 0, site.elevation, QStringLiteral(" m"));
    offset = new QSpinBox(this);
    offset->setRange(-14 * 60, 14 * 60);
    offset->setValue(s.utcOffsetMinutes);
    offset->setSuffix(QStringLiteral(" min"));
    observerId = new QSpinBox(this);
    observerId->setObjectName(QStringLiteral("observerId"));
    observerId->setRange(0, std::numeric_limits<int>::max());
    // The text replaces the box's minimum, so 0 has to stay the lower bound of the range.
    observerId->setSpecialValueText(QStringLiteral("not known"));
    observerId->setValue(s.imoObserverId);
    cameraClockOffset = number(-86400, 86400, 1, s.cameraClockOffsetSeconds, QStringLiteral(" s"));
    cameraClockOffset->setObjectName(QStringLiteral("cameraClockOffset"));
    sensorWidth = number(0, 200, 1, s.cameraSensorWidthMm, QStringLiteral(" mm"));
    sensorWidth->setObjectName(QStringLiteral("sensorWidth"));
    sensorWidth->setSpecialValueText(QStringLiteral("not known"));
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Observer name"), name);
    form->addRow(QStringLiteral("IMO observer code"), code);
    form->addRow(QStringLiteral("VMDB observer id (imo_observer_id)"), observerId);
    form->addRow(siteKnown);
    form->addRow(QStringLiteral("Latitude"), latitude);
    form->addRow(QStringLiteral("Longitude"), longitude);
    form->addRow(QStringLiteral("Elevation"), elevation);
    form->addRow(QStringLiteral("Typed times: UT plus (0: UT, as the IMO asks)"), offset);
    form->addRow(QStringLiteral("Camera clock: add to a photograph's time"), cameraClockOffset);
    form->addRow(QStringLiteral("Camera sensor width"), sensorWidth);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // toggled fires only on a change, and the check box was set before these connections, so the
    // starting state is applied by hand.
    for (QWidget *w : {static_cast<QWidget *>(latitude), static_cast<QWidget *>(longitude), static_cast<QWidget *>(elevation)}) {
        connect(siteKnown, &QCheckBox::toggled, w, &QWidget::setEnabled);
        w->setEnabled(siteKnown->isChecked());
    }
}

ObserverSettings ObserverSettingsDialog::settings() const
{
    ObserverSettings s = m_base;
    // Cleared first, so an unchecked box yields no site even when m_base had one.
    s.site.reset();
    s.imoObserverId = observerId->value();
    s.observerName = name->text().trimmed();
    s.imoCode = code->text().trimmed().toUpper();
    // The site comes back at the boxes' precision: a latitude of 51.47786 returns as 51.4779.
    if (siteKnown->isChecked())
        s.site = Site{latitude->value(), longitude->value(), elevation->value()};
    s.utcOffsetMinutes = offset->value();
    s.cameraClockOffsetSeconds = cameraClockOffset->value();
    s.cameraSensorWidthMm = sensorWidth->value();
    return s;
}
