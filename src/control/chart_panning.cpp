/*
 * Computes image positions for centring and dragging, without touching the view.
 */
#include "control/chart_panning.h"

QPoint CenteredImagePosition(QSize viewOuterSize, int x, int y)
{
    return QPoint(viewOuterSize.width() / 2 - x, viewOuterSize.height() / 2 - y);
}

QPoint PanStep(QPoint imagePos, QPoint mouse, QPoint anchor, int minImageLeft, int minImageTop)
{
    const qint64 newLeft = qint64(imagePos.x()) + mouse.x() - anchor.x();
    const qint64 newTop = qint64(imagePos.y()) + mouse.y() - anchor.y();
    // Each axis keeps its old value unless the new one fits: with a limit of -100, -99 is taken
    // but -100 and 0 are not.
    QPoint result = imagePos;
    if (newLeft < 0 && newLeft > minImageLeft)
        result.setX(int(newLeft));
    if (newTop < 0 && newTop > minImageTop)
        result.setY(int(newTop));
    return result;
}
