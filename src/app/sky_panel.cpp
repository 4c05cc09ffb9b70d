#include "app/sky_panel.h"

#include "sky/sky_text.h"

#include <QVBoxLayout>

namespace {
const QString NoProjection = QStringLiteral("This chart has no projection: sky positions are not known.");

QString positionText(SkyPosition p) { return QStringLiteral("RA %1  Dec %2").arg(RaText(p.ra), DecText(p.dec)); }
} // namespace

SkyPanel::SkyPanel(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("grpSky"));
    setTitle(QString());
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QGroupBox#grpSky { background-color: #ffffff; border: 2px groove #d4d0c8; }"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    m_pointer = new QLabel(this);
    m_pointer->setObjectName(QStringLiteral("LabelSkyPointer"));
    m_trail = new QLabel(this);
    m_trail->setObjectName(QStringLiteral("LabelSkyTrail"));
    for (QLabel *label : {m_pointer, m_trail}) {
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(m_pointer);
    layout->addWidget(m_trail, 1, Qt::AlignTop);
    resize(361, 97);
    hide();
    setHasProjection(false);
}

void SkyPanel::setHasProjection(bool has)
{
    m_hasProjection = has;
    m_pointer->setText(has ? QStringLiteral("Pointer: move over the chart") : NoProjection);
    m_trail->clear();
}

void SkyPanel::showPointer(std::optional<SkyPosition> position)
{
    if (!m_hasProjection)
        return;
    m_pointer->setText(position ? QStringLiteral("Pointer  ") + positionText(*position) : QStringLiteral("Pointer: off the chart"));
}

void SkyPanel::showTrail(SkyPosition start, SkyPosition end)
{
    if (!m_hasProjection)
        return;
    m_trail->setText(QStringLiteral("Start  %1\nEnd    %2\nLength %3\u00B0, direction %4\u00B0 (from north through east)")
                         .arg(positionText(start), positionText(end))
                         .arg(AngularDistance(start, end), 0, 'f', 1)
                         .arg(PositionAngle(start, end), 0, 'f', 1));
}

void SkyPanel::clearTrail() { m_trail->clear(); }
