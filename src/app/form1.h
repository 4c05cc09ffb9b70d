#pragma once

#include "app/chart_viewport.h"
#include "app/form1_look.h"
#include "chart/colour.h"
#include "common/errors.h"
#include "control/sky_readout.h"
#include "control/observation_log.h"
#include "observations/observation_store.h"
#include "regional/regional_settings.h"

#include <QColorDialog>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class NightMode;
class PeriodStatus;
class PhotoCommands;
class EntryPanel;
class SkyCommands;
class SkyPanel;

namespace Ui {
class TForm1;
}

// The main window: owns the controls and the window-level state, and routes every event to the
// handler of the same name, each run inside the exception guard.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // programFolder ends with a path separator; every file is that folder plus a bare name.
    explicit TForm1(const QString &programFolder, const RegionalSettings &regional = RegionalSettings::fromSystem(),
                    QWidget *parent = nullptr);
    ~TForm1() override;

    Ui::TForm1 *ui() const { return m_ui.get(); }
    QString StatusText() const;
    QString Memo2Text() const;
    const QImage *DisplayedPixels() const { return DisplayedBitmap() ? &DisplayedBitmap()->pixels : nullptr; }
    const Bitmap *DisplayedBitmap() const { return chart().loaded() ? &chart().displayed()->bitmap : nullptr; }
    ChartCanvas *Canvas() { return chart().canvas(); }
    QMenu *PopupMenu() const { return pm1; }
    QColorDialog *ColourDialog() const { return dlgColor2; }
    ObservationStore &Store() { return m_store; }
    // The loaded chart's projection; none without a (matching) projection file.
    const std::shared_ptr<const ChartProjection> &Projection() const { return chart().projection(); }
    SkyPanel *SkyPanelWidget() const { return grpSky; }
    PeriodStatus *PeriodPanel() const { return m_period; }
    PhotoCommands &Photographs() const { return *m_photos; }

    // Window-level state, read-only from outside.
    const Bitmap &CleanChart() const { return chart().clean(); }
    qint32 MinImageLeft() const { return m_view->minImageLeft(); }
    qint32 MinImageTop() const { return m_view->minImageTop(); }
    QPoint PanAnchor() const { return m_view->panAnchor(); }
    // The marked trail: its ends and the step of marking (0 before the start, 1 before the end).
    QPoint TrailStart() const { return m_log->marker().start(); }
    QPoint TrailEnd() const { return m_log->marker().end(); }
    quint8 MarkState() const { return m_log->marker().step(); }
    qint32 LastSeqNo() const { return m_log->lastSeqNo(); }
    TColor MarkerColor() const { return m_log->markerColour(); }
    QPoint PanelAnchor() const { return m_panelAnchor; }

    // Start-up and chart view.
    void FormCreate();
    void LoadChart();
    void CenterChartAt(int x, int y);
    void ShowCleanChart();
    void LoadShowerNames();

    // Event handlers.
    void Image1MouseDown(Qt::MouseButton button, QPoint pos);
    void Image1MouseMove(Qt::MouseButtons buttons, QPoint pos);
    // A double-click (or Space) at a point of the chart.
    void Image1DblClick(QPoint at);
    void Center1Click();
    void CancelDraw1Click();
    void Clear1Click();
    void SaveImage1Click();
    void Search1Click();
    void Donate1Click();
    void Help1Click();
    void About1Click();
    void grp1MouseDown(QPoint pos);
    void grp2MouseDown(QPoint pos);
    void grp1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void grp2MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void grpDonationClick();
    void btn1Click();
    void btn2Click();
    void MonthCalendar1Click();
    void Shape2MouseDown();
    void btn3Click();
    void btn4Click();
    void ApplicationEvents1Exception(const QString &message);

    // Sky commands.
    void SkyPanel1Click();
    void NewChart1Click();
    // Back to the chart from a photograph.
    void ShowChart1Click();
    void NightVision1Click();
    void Radiants1Click();
    void ObserverSettings1Click();
    void SharedDatabase1Click();
    void Observations1Click();
    // The shower table in use (the data folder's own, else the shipped one); loaded once.
    const QList<Shower> &Showers() { return m_showers.showers(); }
    void setNightBrightness(int percent);
    bool NightVisionOn() const;
    int NightBrightness() const;

    // Keyboard-first logging.
    void Image1KeyDown(QKeyEvent *event);
    // The chart view's zoom: steps in (positive) or out, 0 for 100 %, around a point of the view
    // (none: its middle).
    void zoomChart(int steps, std::optional<QPoint> viewPoint);
    double ChartZoom() const { return m_view->zoom(); }
    void EntryTimeStamp();
    // The clock the time-stamp key reads (UT); tests put a fixed one in.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Runs a handler; an escaping error goes to the exception log, the silent kind is dropped.
    template <class F>
    void guard(F &&handler) noexcept
    {
        try {
            handler();
        } catch (const SilentAbort &) {
        } catch (const VellumError &e) {
            ApplicationEvents1Exception(e.message());
        } catch (const std::exception &e) {
            ApplicationEvents1Exception(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            ApplicationEvents1Exception(QStringLiteral("Unknown error"));
        }
    }

protected:
    // Coming back to the window, the observer settings are read again: another program (the
    // tool, say) may have changed them meanwhile.
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildPopupMenu();
    void connectHandlers();
    // What was drawn on the chart is shown.
    void chartDrawn();
    // Another picture (the chart, a photograph) is shown: no trail or radiant of the last one stays.
    void pictureReplaced();
    void updateAssociation();
    void useAssociatedShower();
    ChartState &chart() const { return m_view->chart(); }
    ObserverSettings observerSettings() { return m_log->settings(); }
    void setStatus(const QString &text);
    void repaintStatus();
    void setMemo2Text(const QString &text);
    void dragPanel(QWidget *panel, QPoint anchor, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    QString filePath(const char *name) const { return m_programFolder + QLatin1String(name); }

    std::unique_ptr<Ui::TForm1> m_ui;
    QString m_programFolder;
    RegionalSettings m_regional;
    ObservationStore m_store;
    std::unique_ptr<ChartViewport> m_view;
    QLabel *m_statusPanel0 = nullptr;
    QLabel *m_statusPanel1 = nullptr;
    StatusPanels m_statusPanels;
    QMenu *pm1 = nullptr;
    QColorDialog *dlgColor2 = nullptr;
    QColor m_dlgColor2Colour = Qt::black;
    SkyPanel *grpSky = nullptr;
    std::unique_ptr<NightMode> m_night;
    std::unique_ptr<SkyCommands> m_sky;
    PeriodStatus *m_period = nullptr; // the period clock on the status bar
    std::unique_ptr<EntryPanel> m_entry;
    std::unique_ptr<PhotoCommands> m_photos;
    bool m_photoShown = false; // a photograph is in the view in place of the chart
    ShowerTable m_showers;
    bool m_folderRefused = false; // the program folder is another user's: nothing is written into it
    std::unique_ptr<ObservationLog> m_log; // the logging state and commands
    QPoint m_panelAnchor;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTimeUtc(); };
};
