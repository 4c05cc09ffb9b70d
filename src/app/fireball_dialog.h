#pragma once

#include "sky/fireball_search.h"
#include "sky/showers.h"
#include "sky/trajectory.h"

#include <QDialog>
#include <QWidget>

#include <optional>

class ObservationStore;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The trajectory drawn: the ground track with the stations, in km east and north of the first
// station, and the height along the path, each station's part on its own line.
class TrajectoryPicture : public QWidget {
public:
    explicit TrajectoryPicture(QWidget *parent);
    void setTrajectory(std::optional<Trajectory> trajectory);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<Trajectory> m_trajectory;
};

// Sky, "Fireball Trajectory ...": the candidate groups of a night, a group's (or typed keys')
// trajectory with its stations, its picture, and its export as CSV or KML.
class FireballDialog : public QDialog {
    Q_OBJECT
public:
    FireballDialog(ObservationStore &store, QList<Shower> showers, QWidget *parent);

    // The buttons' work; the status line says what happened.
    void findGroups();
    void solve();
    void exportTo(const QString &path); // .kml as KML, anything else as CSV with the stations
    const std::optional<Trajectory> &trajectory() const { return m_trajectory; }

    QDateEdit *night;          // the UT night from noon of this date to noon of the next
    QSpinBox *within;          // seconds
    QPushButton *findButton, *solveButton, *exportButton, *closeButton;
    QTableWidget *groups;      // keys, stations, first UT, smallest Q, begin and end heights
    QLineEdit *keys;           // the observations to solve, space-separated
    QLabel *summary, *status;
    QTableWidget *stations;    // key, station, UT, begin and end heights, length, speed, range
    TrajectoryPicture *picture;

private:
    void showTrajectory();

    ObservationStore &m_store;
    QList<Shower> m_showers;
    QList<FireballCandidate> m_groups;
    std::optional<Trajectory> m_trajectory;
};
