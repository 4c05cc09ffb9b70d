#pragma once

#include "control/photo_view.h"
#include "photo/plate_solver.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ChartViewport;
class QLabel;
class QPushButton;
class QThread;

// The Sky menu's photograph commands: a photograph opened in the chart view in place of the
// chart, and solved in the background by the plate solver, its progress on the status line with
// a Cancel button beside it.
class PhotoCommands : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString &)> status; // the status line's message
        std::function<void(const QString &)> log;    // the exception log
        std::function<ObserverSettings()> settings;
        std::function<void()> pictureReplaced;       // the chart view shows another picture
    };
    // `messagePanel` is the status line's message panel: the Cancel button stands at its right end.
    PhotoCommands(QWidget *window, ChartViewport &view, QLabel *messagePanel, Hooks hooks);
    // A solve still running is cancelled and its processes ended.
    ~PhotoCommands() override;

    // Asks for a photograph and shows it.
    void open();
    // Shows a photograph in place of the chart; throws VellumError when it cannot be read.
    void show(const QString &path);
    // Asks for the field's width and solves the photograph shown, in the background.
    void solve();
    // Solves in the background as asked (its photo: the one shown).
    void startSolving(SolveRequest request);
    void cancelSolving();
    bool solving() const { return m_thread != nullptr; }
    // The photograph shown (none while the chart is) and the time it offers for a meteor.
    const PhotoView *shown() const;
    std::optional<QDateTime> meteorTime() const;
    // The chart's centre kept when the photograph was opened: the solver's position hint.
    void setChartCentre(std::optional<SkyPosition> centre) { m_chartCentre = centre; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The hint the solve dialog proposes for the photograph shown.
    FieldHint fieldHint() const;

signals:
    // A solve ended (solved or not, cancelled too).
    void solveEnded(bool solved);

private:
    void solveDone();
    const QList<CatalogueStar> &stars();

    QWidget *m_window;
    ChartViewport &m_view;
    QLabel *m_message;
    Hooks m_hooks;
    QPushButton *m_cancel;
    std::optional<PhotoView> m_photo;
    std::optional<QList<CatalogueStar>> m_stars;
    std::optional<SkyPosition> m_chartCentre;
    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    std::shared_ptr<SolveResult> m_result;
    QString m_solvingPath, m_solvingCamera;
};
