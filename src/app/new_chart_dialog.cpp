/*
 * Fills a form from the proposed projection and turns its values back into a projection when
 * asked. Each number box has its own range, which leaves the total pixel count as the one check
 * made on OK. projection() and radiantsDate() read the controls at the moment of the call, so they
 * can be asked after the dialog has closed, as long as it still exists.
 */
#include "app/new_chart_dialog.h"

#include "chart/bitmap_file.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

NewChartDialog::NewChartDialog(const ChartProjection &proposed, QDate radiantsDate, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NewChartDialog"));
    setWindowTitle(QStringLiteral("New Chart"));
    auto number = [this](const char *name, double low, double high, int decimals, double value) {
        auto *box = new QDoubleSpinBox(this);
        box->setObjectName(QLatin1String(name));
        // The range must be set before the value: a box starts with a maximum of 99.99 and would
        // cut a right ascension of 250 down to it. Proposed values outside the given range are
        // likewise brought to its nearest end.
        box->setRange(low, high);
        box->setDecimals(decimals);
        box->setValue(value);
        return box;
    };
    ra = number("NewChartRa", 0, 359.99, 2, proposed.centre().ra);
    // Stepping up from the top of the range goes on at 0, as right ascension is a circle.
    ra->setWrapping(true);
    dec = number("NewChartDec", -90, 90, 2, proposed.centre().dec);
    field = number("NewChartField", 1, 150, 1, proposed.field());
    auto whole = [this](const char *name, int value) {
        auto *box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        box->setRange(100, 16000);
        box->setValue(value);
        return box;
    };
    width = whole("NewChartWidth", proposed.width());
    height = whole("NewChartHeight", proposed.height());
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Centre right ascension (degrees)"), ra);
    form->addRow(QStringLiteral("Centre declination (degrees)"), dec);
    form->addRow(QStringLiteral("Field across the width (degrees)"), field);
    form->addRow(QStringLiteral("Width (pixels)"), width);
    form->addRow(QStringLiteral("Height (pixels)"), height);
    radiants = new QCheckBox(QStringLiteral("Radiants of the showers active on"), this);
    radiants->setObjectName(QStringLiteral("NewChartRadiants"));
    radiants->setChecked(true);
    radiantsOn = new QDateEdit(radiantsDate.isValid() ? radiantsDate : QDate::currentDate(), this);
    radiantsOn->setObjectName(QStringLiteral("NewChartRadiantsDate"));
    radiantsOn->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    radiantsOn->setCalendarPopup(true);
    connect(radiants, &QCheckBox::toggled, radiantsOn, &QWidget::setEnabled);
    form->addRow(radiants, radiantsOn);
    form->addRow(new QLabel(QStringLiteral("The present chart and its projection are kept as SkyChart.N.BMP and "
                                           "SkyChart.N.projection."),
                            this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Sides that are each within range can still multiply to as much as 256,000,000 pixels, so
        // the product is checked too. Above the limit the dialog stays open with its values.
        if (qint64(width->value()) * height->value() <= MaxBitmapPixels)
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

std::shared_ptr<const ChartProjection> NewChartDialog::projection() const
{
    return MakeChartProjection({ra->value(), dec->value(), field->value(), width->value(), height->value()});
}

std::optional<QDate> NewChartDialog::radiantsDate() const
{
    // The date box keeps its date while unticked, so the tick alone decides whether there is one.
    return radiants->isChecked() ? std::optional(radiantsOn->date()) : std::nullopt;
}
