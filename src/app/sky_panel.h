#pragma once

#include "app/night_look.h"
#include "sky/sphere.h"

#include <QPixmap>
#include <QPushButton>
#include <QWidget>
#include <optional>

// The floating Sky panel: the sky position under the pointer and that of the last marked trail.
// It lies over the chart and is repainted with it on every drag step, so it paints a picture of
// itself made only when its text changes.
class SkyPanel : public QWidget, public NightAware {
    Q_OBJECT
public:
    explicit SkyPanel(QWidget *parent);
    ~SkyPanel() override;

    // Without a projection every read-out says so plainly.
    void setHasProjection(bool has);
    void showPointer(std::optional<SkyPosition> position);
    void showTrail(SkyPosition start, SkyPosition end);
    void clearTrail();

    // The association of the trail (or why there is none) and, below it, further notes such as
    // the radiants found. The button that puts the shower's name into the entry panel shows
    // only with a shower.
    void showAssociation(const QString &text, bool withShower);
    void showNotes(const QString &text);
    // The notes belong to trails drawn on the chart: gone with them.
    void clearNotes();
    QPushButton *useShowerButton() const { return m_use; }

    QString pointerText() const { return m_pointer; }
    QString trailText() const { return m_trail; }
    QString associationText() const { return m_association; }
    QString notesText() const { return m_notes; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    // First shown where the user left it last time, else in the view's lower right corner, clear
    // of the entry panel (upper right) and the search panel (lower left); always whole inside the view.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

public:
    // Night vision: its white paper and black text in dim red (drawn by itself, fast while dragging).
    void setNightVision(std::optional<int> brightnessPercent) override;

private:
    QPalette m_dayPalette;
    void setTexts(const QString &pointer, const QString &trail);
    void changed();

    QString m_pointer, m_trail, m_association, m_notes;
    QPushButton *m_use = nullptr;
    QPixmap m_picture;
    bool m_hasProjection = false;
    bool m_placed = false;
    void keepPlace() const;
    QPoint insideView(QPoint at) const;
};
