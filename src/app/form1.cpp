/*
 * Builds the main window and passes mouse, key, menu and button events to the helper objects that
 * do the work. A double-click on the chart goes to the observation log, which marks a trail end;
 * when the trail is complete the entry panel opens, and its Save button hands the typed fields
 * back to the same log. A search draws its trails on that same chart and lists them in the memo.
 * Whatever replaces the picture ends in pictureReplaced, which drops marks and notes that belonged
 * to the old one. Problems given as text go to ApplicationEvents1Exception, which shows them in
 * the memo and then tries to log them to a file. The constructor's order matters, because later
 * helpers are given earlier ones.
 */
#include "app/form1.h"

#include "app/chart_menu.h"
#include "app/entry_panel.h"
#include "app/exception_log.h"
#include "app/form1_look.h"
#include "app/new_chart_dialog.h"
#include "app/night_mode.h"
#include "app/panel_events.h"
#include "app/period_status.h"
#include "app/photo_commands.h"
#include "app/sky_commands.h"
#include "app/sky_panel.h"
#include "control/start_up.h"
#include "control/trail_search.h"
#include "observations/data_folder.h"
#include "observations/entry_checks.h"
#include "regional/memo_text.h"
#include "regional/text_forms.h"
#include "sky/chart_projection.h"
#include "skychart/star_chart.h"
#include "ui_form1.h"

#include <QDesktopServices>
#include <QDir>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QSettings>
#include <QShortcut>
#include <QUrl>

#include <cmath>
#include <cstdio>

namespace {

// Ends in an open label because About1Click appends the program folder to it.
constexpr const char *AboutText =
    "Vellumsky " VELLUMSKY_VERSION ": marks meteor trails on a sky chart, keeps them as observations and plots them "
    "again. By Torvane. Data folder: ";
}

// The callback given to m_showers writes to Memo2, which exists only after setupUi, so the shower
// list must not report a problem before then.
TForm1::TForm1(const QString &programFolder, const RegionalSettings &regional, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TForm1>()), m_programFolder(programFolder), m_regional(regional),
      m_showers(programFolder, SharedDataFolder(QCoreApplication::applicationDirPath()),
                [this](const QString &problem) { ApplicationEvents1Exception(problem); })
{
    m_ui->setupUi(this);
    DressMainWindow(this, *m_ui);
    CentreWhenFirstShown(this);
    ShowSwatchColour(*m_ui, clRed);
    dlgColor2 = new QColorDialog(this);
    dlgColor2->setObjectName(QStringLiteral("dlgColor2"));
    // Needed before the viewport, which is given this panel, and before connectHandlers, which
    // connects its button.
    grpSky = MakeSkyPanel(*m_ui);
    m_view = std::make_unique<ChartViewport>(m_ui->Image1, m_ui->ScrollBox1, m_ui->ScrollBox1Client, grpSky);
    // The log works on the viewport's chart, so m_view has to be made first.
    m_log = std::make_unique<ObservationLog>(m_store, m_view->chart(), [this] { return m_clock(); });
    m_statusPanels = MakeStatusPanels(*m_ui);
    m_statusPanel0 = m_statusPanels.text;
    m_statusPanel1 = m_statusPanels.author;
    // The menu and the handlers are wired while m_entry, m_sky, m_period, m_photos and m_night are
    // not yet made. That works because the lambdas capture this and read the members when a
    // command runs, not when it is registered. A new command that copies one of these pointers
    // here would keep a null.
    buildPopupMenu();
    connectHandlers();
    m_entry = std::make_unique<EntryPanel>(*m_ui);
    m_sky = std::make_unique<SkyCommands>(this, m_store, [this]() -> const QList<Shower> & { return Showers(); },
                                          filePath("SkyDB.mdb"), [this] { return m_clock(); });
    m_period = new PeriodStatus(m_ui->stat1, m_statusPanel0, m_sky->clock());
    // Passing pictureReplaced as a hook gives the photo commands the same clean-up that a new
    // chart gets: the half-marked trail, the association and the notes all go.
    m_photos = std::make_unique<PhotoCommands>(
        this, *m_view, m_statusPanel0,
        PhotoCommands::Hooks{[this](const QString &text) { setStatus(text); },
                             [this](const QString &problem) { ApplicationEvents1Exception(problem); },
                             [this] { return observerSettings(); }, [this] { pictureReplaced(); }});
    connect(m_photos.get(), &PhotoCommands::solveEnded, this, [this](bool solved) {
        if (solved)
            m_log->projectionGained(); // a trail marked on the photograph meanwhile gets its sky ends
    });
    // The size the user left the window at.
    if (const QSize kept = QSettings().value(QStringLiteral("window/size")).toSize(); kept.isValid())
        resize(kept.expandedTo(MainWindowSize));
    // Start-up uses the view, the log, the entry panel and the sky commands, so it runs after they
    // are made.
    guard([this] { FormCreate(); });
    // Takes pm1, which buildPopupMenu has made. As m_night is set only here, nothing that
    // FormCreate runs may call NightVisionOn, NightBrightness or the night commands.
    m_night = std::make_unique<NightMode>(this, pm1, m_ui->Image1, [this] { guard([this] { NightVision1Click(); }); });
}

// Defaulted here rather than in the class because deleting through the unique_ptr members needs
// their complete types, which the includes above supply.
TForm1::~TForm1() = default;

void TForm1::buildPopupMenu()
{
    // Turns a member function into a command without arguments. The pointer is captured by value
    // because the command outlives this function.
    auto run = [this](void (TForm1::*handler)()) { return [this, handler] { (this->*handler)(); }; };
    ChartMenuCommands c;
    c.center = run(&TForm1::Center1Click);
    c.cancelDraw = run(&TForm1::CancelDraw1Click);
    c.clear = run(&TForm1::Clear1Click);
    c.saveImage = run(&TForm1::SaveImage1Click);
    c.search = run(&TForm1::Search1Click);
    c.donate = run(&TForm1::Donate1Click);
    c.blog = run(&TForm1::Help1Click);
    c.about = run(&TForm1::About1Click);
    c.skyPanel = run(&TForm1::SkyPanel1Click);
    c.newChart = run(&TForm1::NewChart1Click);
    c.radiants = run(&TForm1::Radiants1Click);
    c.observerSettings = run(&TForm1::ObserverSettings1Click);
    c.sharedDatabase = run(&TForm1::SharedDatabase1Click);
    // The chart's centre is looked up each time the command runs, so it follows a chart replaced
    // since the menu was built. A picture without a projection passes nullopt.
    c.observingSessions = [this] {
        const ChartProjection *projection = chart().projection().get();
        m_sky->observingSessions(projection ? std::optional(projection->centre()) : std::nullopt);
    };
    c.startPeriod = [this] { m_period->start(); };
    c.breakPeriod = [this] { m_period->toggleBreak(); };
    c.endPeriod = [this] { m_period->end(); };
    c.openPhotograph = [this] {
        // Only a chart's centre serves as the hint. While a photograph is shown the pointer is
        // null, even if the photograph has been solved, and the hint given earlier is left as it
        // was.
        if (const ChartProjection *projection = chart().photographPath().isEmpty() ? chart().projection().get() : nullptr)
            m_photos->setChartCentre(projection->centre()); // the solver's position hint
        m_photos->open();
    };
    c.solvePhotograph = [this] { m_photos->solve(); };
    c.showChart = run(&TForm1::ShowChart1Click);
    // A menu command has no pointer position, so it passes nullopt as the point to zoom about. A
    // step of 0 is not "no change" but zoomChart's code for a return to factor 1.
    c.zoomIn = [this] { zoomChart(+1, std::nullopt); };
    c.zoomOut = [this] { zoomChart(-1, std::nullopt); };
    c.actualSize = [this] { zoomChart(0, std::nullopt); };
    c.magnitudePlot = [this] { m_sky->magnitudePlot(); };
    c.observations = run(&TForm1::Observations1Click);
    c.zhrProfile = [this] { m_sky->zhrProfile(); };
    c.fireballTrajectory = [this] { m_sky->fireballTrajectory(); };
    c.nightVision = run(&TForm1::NightVision1Click);
    c.nightBrightness = [this](int percent) { setNightBrightness(percent); };
    // Unlike the slots in connectHandlers, the commands above are not wrapped in guard one by one.
    // The wrapper is handed to the menu builder along with them.
    c.guard = [this](const std::function<void()> &command) { guard(command); };
    pm1 = BuildChartMenu(this, c);
}

void TForm1::connectHandlers()
{
    Ui::TForm1 &u = *m_ui;
    // The outer lambda is kept by the connection and so copies the handler. The inner one refers
    // to it, so guard has to run its argument before it returns.
    auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] { guard([&] { (this->*handler)(); }); };
    };
    connect(u.Image1, &ChartImage::mousePressed, this,
            [this](Qt::MouseButton button, Qt::MouseButtons, Qt::KeyboardModifiers, QPoint pos) {
                guard([&] { Image1MouseDown(button, pos); });
            });
    connect(u.Image1, &ChartImage::mouseMoved, this, [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers, QPoint pos) {
        guard([&] { Image1MouseMove(buttons, pos); });
    });
    connect(u.Image1, &ChartImage::mouseLeft, this, [this] { m_view->pointerLeft(); });
    connect(u.Image1, &ChartImage::doubleClicked, this, [this](QPoint at) { guard([this, at] { Image1DblClick(at); }); });
    connect(u.Image1, &ChartImage::contextMenuRequested, this, [this](QPoint globalPos) { pm1->popup(globalPos); });
    connect(u.Image1, &ChartImage::keyPressed, this, [this](QKeyEvent *event) { guard([&] { Image1KeyDown(event); }); });
    connect(u.Image1, &ChartImage::zoomWheel, this, [this](int steps, QPoint pos) {
        // The wheel position arrives in the image's coordinates, while zoomChart takes a point in
        // the visible client area. mapTo needs that area to be an ancestor of Image1.
        guard([&] { zoomChart(steps, m_ui->Image1->mapTo(m_ui->ScrollBox1Client, pos)); });
    });
    // Lets the chart take the focus by click or Tab; without the focus no key presses reach it.
    u.Image1->setFocusPolicy(Qt::StrongFocus);

    // The Sky panel's association follows the entry panel's date and time.
    for (QLineEdit *time : {u.EditOBHOUR, u.EditOBMIN, u.EditOBSEC})
        connect(time, &QLineEdit::textChanged, this, guarded(&TForm1::updateAssociation));
    connect(u.MonthCalendar1, &QCalendarWidget::selectionChanged, this, guarded(&TForm1::updateAssociation));
    connect(grpSky->useShowerButton(), &QPushButton::clicked, this, guarded(&TForm1::useAssociatedShower));
    // This context limits F5 to times when the focus is in the entry panel or one of its children.
    auto *stamp = new QShortcut(QKeySequence(Qt::Key_F5), u.grp1, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(stamp, &QShortcut::activated, this, guarded(&TForm1::EntryTimeStamp));

    for (auto [button, handler] : {std::pair{u.btn1, &TForm1::btn1Click}, std::pair{u.btn2, &TForm1::btn2Click},
                                   std::pair{u.btn3, &TForm1::btn3Click}, std::pair{u.btn4, &TForm1::btn4Click}})
        connect(button, &QAbstractButton::clicked, this, guarded(handler));
    // A date picked by keyboard must update the label too, or the stored Persian date would lag.
    // Return in the query box searches, as the Search button does.
    connect(u.cbb_Query->lineEdit(), &QLineEdit::returnPressed, this, guarded(&TForm1::btn3Click));
    // Both signals are needed: clicked also comes for the day already selected, when
    // selectionChanged stays silent. A click on another day runs the handler twice, which only
    // shows the same date again.
    connect(u.MonthCalendar1, &QCalendarWidget::clicked, this, guarded(&TForm1::MonthCalendar1Click));
    connect(u.MonthCalendar1, &QCalendarWidget::selectionChanged, this, guarded(&TForm1::MonthCalendar1Click));

    new EntryKeys(u.grp1, u.Memo1,
                  {u.Edit_OBNO, u.EditOBMAG, u.EditOBHOUR, u.EditOBMIN, u.EditOBSEC, u.EditOBTAIL, u.cbb_color, u.cbb1,
                   u.cbb1->lineEdit()},
                  guarded(&TForm1::btn1Click), guarded(&TForm1::btn2Click), this);
    auto *panels = new PanelMouse(u.grpDonation, guarded(&TForm1::grpDonationClick), u.Shape2,
                                  guarded(&TForm1::Shape2MouseDown), this);
    using Move = void (TForm1::*)(Qt::MouseButtons, Qt::KeyboardModifiers, QPoint);
    // Pairs a panel's press and move handlers. Both pointers are copied into the lambdas, which
    // are kept after this function has returned.
    auto dragged = [this](void (TForm1::*press)(QPoint), Move move) {
        return PanelMouse::DragHandlers{[=, this](QPoint pos) { guard([&] { (this->*press)(pos); }); },
                                        [=, this](Qt::MouseButtons b, Qt::KeyboardModifiers m, QPoint pos) {
                                            guard([&] { (this->*move)(b, m, pos); });
                                        }};
    };
    panels->drag(u.grp1, dragged(&TForm1::grp1MouseDown, &TForm1::grp1MouseMove));
    panels->drag(u.grp2, dragged(&TForm1::grp2MouseDown, &TForm1::grp2MouseMove));
    // No handlers are passed here, so m_panelAnchor plays no part in dragging the Sky panel.
    panels->drag(grpSky);
}

QString TForm1::StatusText() const { return m_statusPanel0->text(); }

void TForm1::setStatus(const QString &text) { m_statusPanel0->setText(text); }

// repaint draws at once, where setText alone waits for the event loop. Handlers call it so that a
// message shows before long work in the same handler.
void TForm1::repaintStatus() { m_ui->stat1->repaint(); }

void TForm1::setMemo2Text(const QString &text) { m_ui->Memo2->setText(text); }

QString TForm1::Memo2Text() const { return m_ui->Memo2->text(); }

void TForm1::chartDrawn() { m_view->drawn(); }

// ---- Start-up -------------------------------------------------------------------------------

void TForm1::FormCreate()
{
    const StartUpPlan plan = PlanStartUp(m_programFolder);
    // Set before the first report, because ApplicationEvents1Exception reads it to decide whether
    // the log file may be written.
    m_folderRefused = plan.folderRefused;
    if (!plan.refusal.isEmpty())
        ApplicationEvents1Exception(plan.refusal);
    if (!plan.status.isEmpty())
        setStatus(plan.status);
    // Without a chart, start-up ends here: no date is selected and no database is opened.
    if (!plan.loadChart)
        return;
    m_ui->MonthCalendar1->setSelectedDate(QDate::currentDate());
    m_entry->showPersianDate();
    LoadChart();
    m_log->reset();
    if (!plan.advice.isEmpty())
        ApplicationEvents1Exception(plan.advice);
    if (!plan.database)
        return;
    // Opening can go wrong in two ways. A returned text is reported and start-up goes on to
    // restore the open session; a thrown error skips that step. A thrown error is passed on to the
    // caller's guard for a file database, but for PostgreSQL it is only reported and start-up
    // counts as finished.
    try {
        if (const QString problem = m_store.Open(*plan.database); !problem.isEmpty())
            ApplicationEvents1Exception(problem); // the database still opens for searching
        m_sky->restoreOpenSession();
    } catch (const VellumError &e) {
        if (!plan.database->isPostgreSql())
            throw;
        // The server may be away tonight: every Save tries again.
        ApplicationEvents1Exception(e.message());
    }
}

void TForm1::LoadChart()
{
    // A load problem is reported here and not passed on, so callers carry on either way.
    if (const QString problem = m_view->load(filePath("SkyChart.BMP")); !problem.isEmpty())
        ApplicationEvents1Exception(problem);
}

void TForm1::CenterChartAt(int x, int y) { m_view->centreAt(x, y); }

void TForm1::ShowCleanChart()
{
    m_view->showClean();
    grpSky->clearNotes(); // the radiants read from trails no longer drawn
}

void TForm1::LoadShowerNames() { m_entry->offerShowerNames(m_store.ShowerNames()); }

// ---- Chart view -----------------------------------------------------------------------------

void TForm1::Image1MouseDown(Qt::MouseButton, QPoint pos) { m_view->press(pos); }

void TForm1::Image1MouseMove(Qt::MouseButtons buttons, QPoint pos) { m_view->move(buttons, pos); }

void TForm1::Image1KeyDown(QKeyEvent *event)
{
    if (const std::optional<QPoint> at = m_view->key(event)) // Space: the same handler as a double-click
        Image1DblClick(*at);
}

void TForm1::Center1Click() { m_view->centre(); }

void TForm1::zoomChart(int steps, std::optional<QPoint> viewPoint)
{
    // Zero steps set the factor to 1; other values zoom relative to the present factor. The point
    // stays optional, since only the wheel supplies one.
    const double zoom = steps == 0 ? m_view->zoomTo(1, viewPoint) : m_view->zoomBy(steps, viewPoint);
    // Rounded rather than cut off, because a factor such as 0.29 times 100 gives 28.999... in
    // floating point and would show as 28 % instead of 29 %.
    m_period->showZoom(int(std::lround(zoom * 100)));
}

void TForm1::Clear1Click()
{
    ShowCleanChart();
    setStatus(QString());
}

// ---- Trail marking --------------------------------------------------------------------------

void TForm1::Image1DblClick(QPoint at)
{
    // True when this mark begins a new trail. The last trail and the Sky panel's readings are then
    // cleared before the mark is made, so the chart shows only the new one.
    if (m_log->startsNext(m_ui->grp1->isVisible())) {
        // The menu's check marks are looked up by object name, so renaming the action would turn
        // the option off without any error. A missing action counts as unchecked.
        const auto *stamp = findChild<QAction *>(QStringLiteral("StampTimeWhenMarking1"));
        if (stamp && stamp->isChecked())
            EntryTimeStamp();
        grpSky->clearTrail();
        ShowCleanChart();
    }
    // There are three ways on from here. Refused shows the reason and redraws nothing; Started
    // draws the first end and waits for the next double-click; any other outcome means a complete
    // trail, and the entry opens for it.
    const ObservationLog::Marked marked = m_log->mark(at, m_ui->grp1->isVisible());
    setStatus(marked.status);
    if (marked.outcome == TrailMarker::Outcome::Refused)
        return repaintStatus();
    chartDrawn();
    if (marked.outcome == TrailMarker::Outcome::Started)
        return;
    // Empty when the trail has no sky ends, for example on a picture without a projection; the
    // trail can still be entered.
    if (const std::optional<SkyTrailEnds> sky = m_log->markedSkyTrail())
        grpSky->showTrail(sky->start, sky->end);
    const auto *numberOn = findChild<QAction *>(QStringLiteral("NumberOnFromTonight1"));
    m_entry->open(m_log->proposalBase(numberOn && numberOn->isChecked()));
    // Comes after the stamp that may have been made when the trail was started, so where both
    // apply the photograph's time wins.
    if (const std::optional<QDateTime> taken = m_photos->meteorTime())
        m_entry->stamp(*taken); // the photograph's time, offered
    LoadShowerNames();
    // Runs last because it reads the date and time filled in above and does nothing while the
    // entry panel is hidden.
    updateAssociation();
}

void TForm1::CancelDraw1Click()
{
    setStatus(QString());
    m_log->cancelMark();
    ShowCleanChart();
    grpSky->clearTrail(); // no association is left for a trail that is gone
}

void TForm1::Shape2MouseDown()
{
    // Starts from the last accepted colour. After a cancel the member, the marker and the swatch
    // all stay as they were.
    dlgColor2->setCurrentColor(m_dlgColor2Colour);
    if (dlgColor2->exec() != QDialog::Accepted)
        return;
    m_dlgColor2Colour = dlgColor2->currentColor();
    m_log->setMarkerColour(FromRgb(m_dlgColor2Colour.rgb()));
    // Read back from the log, so that the swatch shows the colour the next mark will really have.
    ShowSwatchColour(*m_ui, m_log->markerColour());
}

// ---- Observation entry ----------------------------------------------------------------------

void TForm1::btn1Click()
{
    // The callback shows a failure at once, while save is still running. An empty status
    // afterwards leaves that message standing. When closeEntry is false the panel stays open with
    // its typed fields, so the user can correct them and save again.
    const ObservationLog::Saved saved = m_log->save(m_entry->fields(), m_regional.decimalSeparator, [this](const QString &failed) {
        setStatus(failed); // the log says more
        repaintStatus();
    });
    if (saved.status) {
        setStatus(*saved.status);
        if (saved.closeEntry)
            repaintStatus();
    }
    if (saved.closeEntry)
        m_ui->grp1->hide();
}

void TForm1::btn2Click()
{
    setStatus(QString());
    repaintStatus();
    ShowCleanChart();
    m_ui->grp1->hide();
    grpSky->clearTrail();
}

void TForm1::MonthCalendar1Click() { m_entry->showPersianDate(); }

// ---- Search ---------------------------------------------------------------------------------

void TForm1::Search1Click()
{
    m_ui->grp2->show();
    m_ui->cbb_Query->setFocus(); // the query is typed at once, over the last one
    m_ui->cbb_Query->lineEdit()->selectAll();
}

void TForm1::btn4Click() { m_ui->grp2->hide(); }

void TForm1::btn3Click()
{
    Ui::TForm1 &u = *m_ui;
    const QString queryText = u.cbb_Query->currentText();
    if (queryText.isEmpty())
        return;
    ShowCleanChart();
    TrailSearchResult result;
    result.report = m_ui->Memo2->takeText(); // the last report's memory takes the new one
    // Holds result by reference and so shows whatever the search has left there when it is called.
    // After a failed read the trails drawn so far are removed, but the memo still lists the lines
    // read.
    const auto show = [&] {
        if (result.readFailed)
            ShowCleanChart();
        m_ui->Memo2->setText(result.report, std::move(result.lines));
        chartDrawn();
    };
    // Also covers the plain return below, when search gives false without throwing.
    auto showing = qScopeGuard(show); // on an error too: the memo shows what was listed before a row failed
    const TrailLook look{u.CheckBox_Color->isChecked(), u.CheckBox_NO->isChecked(), m_log->markerColour()};
    if (!m_log->search(Trim(queryText), look, m_regional, result))
        return;
    // From here WriteReportWhileShowing has charge of calling show. Left active, the guard would
    // call it again on return, after the lines had already been moved into the memo.
    showing.dismiss();
    WriteReportWhileShowing(filePath("Report.txt"), result.report, show);
}

// ---- Export ---------------------------------------------------------------------------------

void TForm1::SaveImage1Click()
{
    setStatus(QStringLiteral("Please Wait ..."));
    repaintStatus();
    try {
        chart().exportImage(filePath("Export.bmp"));
    } catch (const VellumError &e) {
        // The chart is shown again on failure as well as on success. The error is then thrown on,
        // so the status line has the short form and the caller's guard still sees it.
        chartDrawn();
        setStatus(QStringLiteral("Not saved: ") + e.message());
        throw;
    }
    chartDrawn();
    setStatus(QStringLiteral("Saved Successfully."));
}

// ---- Panels and small commands --------------------------------------------------------------

void TForm1::grp1MouseDown(QPoint pos) { m_panelAnchor = pos; }

// Both panels share one anchor, which is enough because a single mouse drags one panel at a time
// and each press sets it anew.
void TForm1::grp2MouseDown(QPoint pos) { m_panelAnchor = pos; }

void TForm1::grp1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    dragPanel(m_ui->grp1, m_panelAnchor, buttons, modifiers, pos);
}

void TForm1::grp2MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    dragPanel(m_ui->grp2, m_panelAnchor, buttons, modifiers, pos);
}

void TForm1::dragPanel(QWidget *panel, QPoint anchor, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                       QPoint pos)
{
    // An empty result means this movement is not a drag, and the panel stays where it is.
    if (const std::optional<QPoint> to = PanelDrag::step(panel->pos(), anchor, pos, buttons, modifiers))
        panel->move(*to);
}

void TForm1::Donate1Click() { m_ui->grpDonation->show(); }

void TForm1::grpDonationClick() { m_ui->grpDonation->hide(); }

void TForm1::Help1Click()
{
    const QString address = QStringLiteral(VELLUMSKY_BLOG_URL);
    QDesktopServices::openUrl(QUrl(address));
    setStatus(address);
}

void TForm1::About1Click() { setStatus(QLatin1String(AboutText) + QDir::toNativeSeparators(m_programFolder)); }

// ---- Sky ------------------------------------------------------------------------------------

void TForm1::SkyPanel1Click()
{
    grpSky->setVisible(!grpSky->isVisible());
    if (grpSky->isVisible()) {
        grpSky->raise();
        // Each raise puts its panel on top, so this order keeps the donation panel above the Sky
        // panel.
        m_ui->grpDonation->raise();
    }
}

void TForm1::NewChart1Click()
{
    // Stands in when the present picture has no projection. It is held in a variable of its own
    // because the dialog is given a reference, which has to stay valid while the dialog is open.
    const std::shared_ptr<const ChartProjection> firstChart = MakeChartProjection(DefaultChartFrame);
    const ChartProjection *current = chart().projection().get();
    NewChartDialog dialog(current ? *current : *firstChart, m_ui->MonthCalendar1->selectedDate(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    setStatus(QStringLiteral("Please Wait ..."));
    repaintStatus();
    ChartDecoration decoration = LabelledChart();
    // Without a date the decoration keeps no showers, and the chart is drawn without radiants.
    // With one, their positions are taken for 0h UT of that day.
    if (const std::optional<QDate> date = dialog.radiantsDate()) {
        decoration.radiantsAt = QDateTime(*date, QTime(0, 0), Qt::UTC);
        decoration.showers = Showers();
    }
    // If this throws, the lines below are not reached and the view keeps the picture it had. An
    // empty return means there was no previous chart to keep, which decides the wording of the
    // status.
    const QString backup = ReplaceChartKeepingBackup(m_programFolder, *dialog.projection(), QLatin1String(DefaultStarCatalogue),
                                                     QLatin1String(DefaultConstellationArcs), decoration);
    // Must come before pictureReplaced, which looks at the loaded picture to tell a photograph
    // from a chart.
    LoadChart();
    pictureReplaced();
    setStatus(backup.isEmpty() ? QStringLiteral("New chart drawn.")
                               : QStringLiteral("New chart drawn; the previous one is kept as %1.").arg(backup));
}

void TForm1::ShowChart1Click()
{
    LoadChart();
    pictureReplaced();
    setStatus(QString());
}

void TForm1::pictureReplaced()
{
    m_log->cancelMark();
    grpSky->clearTrail();
    grpSky->clearNotes();
    // A photograph opens whole in the view; the chart comes back at 100 %.
    const bool photograph = !chart().photographPath().isEmpty();
    // A photograph is fitted to the view, and a chart that follows a photograph goes back to
    // factor 1. A chart that follows a chart skips this, so a view at 200 % stays at 200 %.
    if (photograph || m_photoShown)
        m_period->showZoom(int(std::lround((photograph ? m_view->zoomToFit() : m_view->zoomTo(1)) * 100)));
    // Updated only after the test above, which needs to know what was shown before.
    m_photoShown = photograph;
}

void TForm1::NightVision1Click() { m_night->toggle(); }

void TForm1::setNightBrightness(int percent) { m_night->setBrightness(percent); }

bool TForm1::NightVisionOn() const { return m_night->on(); }

int TForm1::NightBrightness() const { return m_night->brightness(); }

void TForm1::updateAssociation()
{
    // Callers need not check the panels themselves: unless both are visible the call does nothing.
    // If the log then has no line to give, the one already shown stays.
    if (!grpSky->isVisible() || !m_ui->grp1->isVisible())
        return;
    if (const auto line = m_log->associate(m_ui->MonthCalendar1->selectedDate(), m_entry->typedTime(), Showers()))
        grpSky->showAssociation(line->text, line->found);
}

void TForm1::useAssociatedShower()
{
    // With no associated shower, the name already typed is left alone.
    if (!m_log->associatedShower().isEmpty())
        m_ui->cbb1->setEditText(m_log->associatedShower());
    if (m_ui->grp1->isVisible())
        m_ui->cbb1->setFocus(); // back to the entry
}

void TForm1::Radiants1Click()
{
    // Opened through the menu's handler, so that the panels are stacked in the same order as when
    // the user opens it.
    if (!grpSky->isVisible())
        SkyPanel1Click();
    grpSky->showNotes(m_log->radiants(Showers()));
    chartDrawn();
}

void TForm1::SharedDatabase1Click()
{
    // The result has three cases: nullopt changes nothing here, an empty text is success, and any
    // other text is a problem to report. The association is worked out again in the last two.
    if (const std::optional<QString> problem = m_sky->sharedDatabase()) {
        if (!problem->isEmpty())
            ApplicationEvents1Exception(*problem);
        updateAssociation();
    }
}

void TForm1::Observations1Click()
{
    if (m_sky->observations(m_regional.decimalSeparator))
        LoadShowerNames();
}

void TForm1::ObserverSettings1Click()
{
    if (m_sky->observerSettings())
        updateAssociation();
}

void TForm1::EntryTimeStamp()
{
    // In the observer's time scale: UT unless the settings give an offset.
    m_entry->stamp(m_log->now());
}

void TForm1::changeEvent(QEvent *event)
{
    // ActivationChange comes both on gaining and on losing the focus; isActiveWindow picks the
    // gain. Settings may have been changed elsewhere meanwhile, so the store forgets its copy
    // first and the clock reloads after that.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        m_store.ForgetSettings();
        m_sky->clock().reload();
    }
    QWidget::changeEvent(event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The sessions window's unsaved edits are asked about before the program ends.
    if (!m_sky->closeSessionsWindow()) {
        // Ignoring the event keeps the window open, and the size is not stored.
        event->ignore();
        return;
    }
    // A maximized or full-screen size is not kept, because the constructor would apply it as the
    // size of a normal window at the next start.
    if (!isMaximized() && !isFullScreen())
        QSettings().setValue(QStringLiteral("window/size"), size());
    event->accept();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    // Resizing while the constructor runs can bring this event before the view and the period
    // status exist.
    if (!m_period || !m_view)
        return QWidget::resizeEvent(event); // still being made
    // The layout goes first: the next line reads the author panel's new position to find the width
    // left for messages, and the view then adapts to its new area.
    LayOutMainWindow(*m_ui, m_statusPanels, event->size());
    m_period->setMessageWidth(m_statusPanels.author->x());
    m_view->viewResized();
    QWidget::resizeEvent(event);
}

// ---- Exception log --------------------------------------------------------------------------

void TForm1::ApplicationEvents1Exception(const QString &message)
{
    const DateTimeValue now{QDate::currentDate(), QTime::currentTime()};
    // The memo is filled before any file is touched, so the message is on screen even if writing
    // fails. The file is then written from the memo's text, so the two agree.
    setMemo2Text(ExceptionLogText(message, now, m_regional));
    if (m_folderRefused) {
        // Another user's folder: a planted link could carry the log anywhere.
        std::fprintf(stderr, "Vellumsky: %s\n", message.toLocal8Bit().constData());
        return;
    }
    // This is where errors end up, so a failed write is caught here instead of becoming another
    // error to report.
    try {
        WriteMemoTextFile(filePath("Exception.txt"), Memo2Text());
    } catch (const std::exception &e) {
        // The log file is out of reach: the error itself must still be seen somewhere.
        std::fprintf(stderr, "Vellumsky: %s\nVellumsky: %s\n", message.toLocal8Bit().constData(), e.what());
    }
}
