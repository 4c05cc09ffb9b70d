#pragma once

#include "sky/sphere.h"

#include <QGroupBox>
#include <QLabel>
#include <optional>

// The floating Sky panel: the sky position under the pointer and that of the last marked trail.
class SkyPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit SkyPanel(QWidget *parent);

    // Without a projection every read-out says so plainly.
    void setHasProjection(bool has);
    void showPointer(std::optional<SkyPosition> position);
    void showTrail(SkyPosition start, SkyPosition end);
    void clearTrail();

    QString pointerText() const { return m_pointer->text(); }
    QString trailText() const { return m_trail->text(); }

private:
    QLabel *m_pointer;
    QLabel *m_trail;
    bool m_hasProjection = false;
};
