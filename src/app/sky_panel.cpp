/*
 * Draws a small movable panel of sky read-outs from a cached picture. The text setters lead to
 * changed(), which fits the height, keeps the panel inside its parent and drops the picture;
 * paintEvent() builds a new one only when there is none. The layout is worked out in changed(),
 * resizeEvent() and paintEvent() separately, so their numbers must agree. The position goes to the
 * user's settings when the panel is hidden or destroyed, and is read back at the first show.
 */
#include "app/sky_panel.h"

#include "chart/night_vision.h"

#include "sky/sky_text.h"

#include <QEvent>
#include <QSettings>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {
const QString NoProjection = QStringLiteral("This chart has no projection: sky positions are not known.");

QString positionText(SkyPosition p) { return QStringLiteral("RA %1  Dec %2").arg(RaText(p.ra), DecText(p.dec)); }
} // namespace

SkyPanel::SkyPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("grpSky"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    m_dayPalette = white;
    // Not marked opaque: the chart beneath is then painted as one rectangle, the fast way, and
    // the panel's picture is laid over it.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    m_use = new QPushButton(QStringLiteral("Use"), this);
    m_use->setObjectName(QStringLiteral("btnUseShower"));
    m_use->setToolTip(QStringLiteral("Put the shower's name into the entry panel"));
    m_use->hide();
    resize(361, 150);
    hide();
    // Comes last, since it runs changed(), which reads the button and the width.
    setHasProjection(false);
}

namespace {
const char *const PlaceKey = "skyPanel/position";
}

SkyPanel::~SkyPanel()
{
    // Hiding done by the base destructor no longer reaches this class's hideEvent(), so a panel
    // still visible saves its place here.
    if (isVisible())
        keepPlace();
}

void SkyPanel::keepPlace() const
{
    // Before the first show the position is not one the user chose, and saving it would overwrite
    // the kept one.
    if (m_placed)
        QSettings().setValue(QLatin1String(PlaceKey), pos());
}

QPoint SkyPanel::insideView(QPoint at) const
{
    const QWidget *view = parentWidget();
    if (!view)
        return at;
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow; a
    // panel larger than the view sits at 0. In a view 800 wide, a panel 361 wide stops at x = 439.
    return {std::clamp(at.x(), 0, std::max(0, view->width() - width())),
            std::clamp(at.y(), 0, std::max(0, view->height() - height()))};
}

void SkyPanel::showEvent(QShowEvent *event)
{
    if (!m_placed) {
        m_placed = true;
        const QWidget *view = parentWidget();
        const QVariant kept = QSettings().value(QLatin1String(PlaceKey));
        if (kept.canConvert<QPoint>() && kept.isValid())
            move(insideView(kept.toPoint()));
        else if (view)
            move(insideView({view->width() - width() - 8, view->height() - height() - 8}));
    }
    QWidget::showEvent(event);
}

void SkyPanel::hideEvent(QHideEvent *event)
{
    keepPlace();
    QWidget::hideEvent(event);
}

void SkyPanel::moveEvent(QMoveEvent *event)
{
    // Dragged against an edge, it stops there: its text is never cut by the view.
    if (const QPoint inside = insideView(pos()); inside != pos()) {
        // This sends another move event, whose position is already inside, so the handler goes no
        // deeper.
        move(inside);
        return;
    }
    QWidget::moveEvent(event);
}

void SkyPanel::clearNotes()
{
    if (!m_notes.isEmpty())
        showNotes(QString());
}

void SkyPanel::setTexts(const QString &pointer, const QString &trail)
{
    // Pointer moves that give the same text cost no new layout or picture.
    if (pointer == m_pointer && trail == m_trail)
        return;
    m_pointer = pointer;
    m_trail = trail;
    changed();
}

void SkyPanel::changed()
{
    // Tall enough for every line it holds, wrapped as the paint wraps them, and kept inside the
    // chart's view (moved up when it would reach below it).
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.lineSpacing(), inner = width() - 16;
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs | Qt::TextWordWrap;
    auto height = [&](const QString &text, int wide) {
        return text.isEmpty() ? 0 : metrics.boundingRect(QRect(0, 0, wide, 1 << 20), flags, text).height();
    };
    // The top margin is 6, the four lines are the pointer's one and the trail's three, and 12
    // covers the gaps. With a line spacing of 14 this gives 6 + 56 + 12 = 74, and 82 with the 8
    // added below. A visible button takes 70 from the association's width: 60 for itself and 10
    // clear.
    int needed = 6 + 4 * line + 12 + height(m_association, inner - (m_use->isVisible() ? 70 : 0));
    if (!m_notes.isEmpty())
        needed += 4 + height(m_notes, inner);
    needed = std::max(76, needed + 8);
    if (const QWidget *view = parentWidget()) {
        needed = std::min(needed, view->height());
        // Moved for the new height before taking it, as a resize sends no move event to correct
        // the place. In a view 600 high, a panel at y = 440 that needs 180 goes up to 420.
        move(std::clamp(x(), 0, std::max(0, view->width() - width())), std::clamp(y(), 0, std::max(0, view->height() - needed)));
    }
    resize(width(), needed);
    m_picture = QPixmap();
    update();
}

void SkyPanel::showAssociation(const QString &text, bool withShower)
{
    m_association = text;
    // Set before changed(), which wraps the association narrower when the button is visible.
    m_use->setVisible(withShower);
    changed();
}

void SkyPanel::showNotes(const QString &text)
{
    m_notes = text;
    changed();
}

void SkyPanel::setHasProjection(bool has)
{
    m_hasProjection = has;
    setTexts(has ? QStringLiteral("Pointer: move over the chart") : NoProjection, QString());
}

void SkyPanel::showPointer(std::optional<SkyPosition> position)
{
    if (!m_hasProjection)
        return;
    setTexts(position ? QStringLiteral("Pointer\t") + positionText(*position) : QStringLiteral("Pointer: off the chart"),
             m_trail);
}

void SkyPanel::showTrail(SkyPosition start, SkyPosition end)
{
    if (!m_hasProjection)
        return;
    setTexts(m_pointer, QStringLiteral("Start\t%1\nEnd\t%2\nLength\t%3\u00B0, direction %4\u00B0 (from north through east)")
                            .arg(positionText(start), positionText(end))
                            .arg(AngularDistance(start, end), 0, 'f', 1)
                            .arg(PositionAngle(start, end), 0, 'f', 1));
}

void SkyPanel::clearTrail()
{
    m_association.clear();
    m_use->hide();
    setTexts(m_pointer, QString());
}

void SkyPanel::resizeEvent(QResizeEvent *)
{
    m_use->setGeometry(width() - 8 - 60, 6 + 4 * fontMetrics().lineSpacing() + 10, 60, 20);
    m_picture = QPixmap();
}

void SkyPanel::setNightVision(std::optional<int> brightnessPercent)
{
    // Worked out from the day palette, not the present one, so a second call does not dim colours
    // already dimmed. The palette change reaches changeEvent(), which drops the picture.
    setPalette(brightnessPercent ? NightVision::Palette(m_dayPalette, *brightnessPercent) : m_dayPalette);
}

void SkyPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        m_picture = QPixmap(); // night vision, or back to day
    QWidget::changeEvent(event);
}

void SkyPanel::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // Sized in device pixels but drawn in logical ones: at a ratio of 2, a panel of 361 by 150
        // gets a picture of 722 by 300, and its text stays sharp.
        m_picture = QPixmap(size() * ratio);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(palette().color(QPalette::Window));
        QPainter p(&m_picture);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = rect();
        frame.lineWidth = 2;
        frame.frameShape = QFrame::Box;
        frame.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QRect inside = rect().adjusted(8, 6, -8, -6);
        const int line = fontMetrics().lineSpacing();
        // Captions in one column, values in the next.
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
        p.drawText(inside, flags | Qt::TextWordWrap, m_pointer);
        p.drawText(inside.adjusted(0, line + 6, 0, 0), flags, m_trail);
        const QRect below = inside.adjusted(0, 4 * line + 12, m_use->isVisible() ? -70 : 0, 0);
        p.drawText(below, flags | Qt::TextWordWrap, m_association);
        // The notes start 4 below the association as it was really wrapped, the same gap that
        // changed() counts.
        const QRect notes = inside.adjusted(0, 4 * line + 12 + p.boundingRect(below, flags | Qt::TextWordWrap, m_association).height() + 4, 0, 0);
        p.drawText(notes, flags | Qt::TextWordWrap, m_notes);
    }
    QPainter(this).drawPixmap(0, 0, m_picture);
}
