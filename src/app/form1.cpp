#include "app/form1.h"

#include "chart/app_icon.h"
#include "observations/data_folder.h"
#include "app/exception_log.h"
#include "app/new_chart_dialog.h"
#include "app/night_look.h"
#include "app/chart_menu.h"
#include "app/entry_panel.h"
#include "app/form1_look.h"
#include "app/sky_commands.h"
#include "app/sky_panel.h"
#include "chart/chart_view.h"
#include "chart/night_vision.h"
#include "control/night_vision_choice.h"
#include "control/panel_drag.h"
#include "control/start_up.h"
#include "control/trail_marker.h"
#include "control/trail_search.h"
#include "observations/entry_checks.h"
#include "regional/memo_text.h"
#include "regional/text_forms.h"
#include "sky/association.h"
#include "skychart/radiant_map.h"
#include "skychart/star_chart.h"
#include "sky/radiant_report.h"
#include "ui_form1.h"

#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QSettings>
#include <QShortcut>
#include <QToolButton>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>

#include <cstdio>
#include <future>

namespace {

constexpr const char *AboutText =
    "Vellumsky " VELLUMSKY_VERSION ": marks meteor trails on a sky chart, keeps them as observations and plots them "
    "again. By Torvane. Data folder: ";
}

TForm1::TForm1(const QString &programFolder, const RegionalSettings &regional, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TForm1>()), m_programFolder(programFolder), m_regional(regional),
      m_sharedFolder(SharedDataFolder(QCoreApplication::applicationDirPath()))
{
    m_ui->setupUi(this);
    DressMainWindow(this, *m_ui);
    setSwatchColour(clRed);
    dlgColor2 = new QColorDialog(this);
    dlgColor2->setObjectName(QStringLiteral("dlgColor2"));
    grpSky = new SkyPanel(m_ui->ScrollBox1Client);
    grpSky->move(392, 432);
    grpSky->stackUnder(m_ui->grpDonation);
    const StatusPanels panels = MakeStatusPanels(*m_ui);
    m_statusPanel0 = panels.text;
    m_statusPanel1 = panels.author;
    buildPopupMenu();
    connectHandlers();
    grpSky->setProperty("nightView", QStringLiteral("own")); // painted from its palette, fast while dragging
    m_entry = std::make_unique<EntryPanel>(*m_ui);
    m_sky = std::make_unique<SkyCommands>(this, m_store, [this]() -> const QList<Shower> & { return Showers(); },
                                          filePath("SkyDB.mdb"));
    m_nightLook = new NightLook(this, [this] { guard([this] { NightVision1Click(); }); });
    guard([this] { FormCreate(); });
    // The screen's night vision is the user's choice, kept between runs.
    m_night = NightVisionChoice::load();
    if (m_night.on())
        applyNightVision();
    else
        ShowNightVisionInMenu(pm1, false, m_night.brightness());
}

TForm1::~TForm1() = default;

void TForm1::buildPopupMenu()
{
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
    c.observingSessions = run(&TForm1::ObservingSessions1Click);
    c.magnitudePlot = run(&TForm1::MagnitudePlot1Click);
    c.observations = run(&TForm1::Observations1Click);
    c.zhrProfile = run(&TForm1::ZhrProfile1Click);
    c.nightVision = run(&TForm1::NightVision1Click);
    c.nightBrightness = [this](int percent) { setNightBrightness(percent); };
    c.guard = [this](const std::function<void()> &command) { guard(command); };
    pm1 = BuildChartMenu(this, c);
}

void TForm1::connectHandlers()
{
    Ui::TForm1 &u = *m_ui;
    connect(u.Image1, &ChartImage::mousePressed, this,
            [this](Qt::MouseButton button, Qt::MouseButtons, Qt::KeyboardModifiers, QPoint pos) {
                guard([&] { Image1MouseDown(button, pos); });
            });
    connect(u.Image1, &ChartImage::mouseMoved, this, [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers, QPoint pos) {
        guard([&] { Image1MouseMove(buttons, pos); });
    });
    connect(u.Image1, &ChartImage::doubleClicked, this, [this](QPoint at) { guard([this, at] { Image1DblClick(at); }); });
    connect(u.Image1, &ChartImage::contextMenuRequested, this, [this](QPoint globalPos) { pm1->popup(globalPos); });
    connect(u.Image1, &ChartImage::keyPressed, this, [this](QKeyEvent *event) { guard([&] { Image1KeyDown(event); }); });
    u.Image1->setFocusPolicy(Qt::StrongFocus);

    // The entry panel by keyboard: Return saves, Escape cancels, F5 stamps the time.
    u.Memo1->installEventFilter(this);
    // The Sky panel's association follows the entry panel's date and time.
    for (QLineEdit *time : {u.EditOBHOUR, u.EditOBMIN, u.EditOBSEC})
        connect(time, &QLineEdit::textChanged, this, [this] { guard([this] { updateAssociation(); }); });
    connect(u.MonthCalendar1, &QCalendarWidget::selectionChanged, this, [this] { guard([this] { updateAssociation(); }); });
    connect(grpSky->useShowerButton(), &QPushButton::clicked, this, [this] {
        guard([this] {
            const QString name = grpSky->useShowerButton()->property("showerName").toString();
            if (!name.isEmpty())
                m_ui->cbb1->setEditText(name);
            if (m_ui->grp1->isVisible())
                m_ui->cbb1->setFocus(); // back to the entry

        });
    });
    auto *stamp = new QShortcut(QKeySequence(Qt::Key_F5), u.grp1, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(stamp, &QShortcut::activated, this, [this] { guard([this] { EntryTimeStamp(); }); });

    auto click = [this](QAbstractButton *button, void (TForm1::*handler)()) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] { guard([this, handler] { (this->*handler)(); }); });
    };
    click(u.btn1, &TForm1::btn1Click);
    click(u.btn2, &TForm1::btn2Click);
    click(u.btn3, &TForm1::btn3Click);
    click(u.btn4, &TForm1::btn4Click);
    // A date picked by keyboard must update the label too, or the stored Persian date would lag.
    connect(u.MonthCalendar1, &QCalendarWidget::clicked, this, [this] { guard([this] { MonthCalendar1Click(); }); });
    connect(u.MonthCalendar1, &QCalendarWidget::selectionChanged, this,
            [this] { guard([this] { MonthCalendar1Click(); }); });

    // Panel events come only from the panels' own surfaces: labels swallow the mouse.
    for (QWidget *panel : {static_cast<QWidget *>(u.grp1), static_cast<QWidget *>(u.grp2),
                           static_cast<QWidget *>(u.grpDonation), static_cast<QWidget *>(grpSky)}) {
        panel->installEventFilter(this);
        for (QLabel *label : panel->findChildren<QLabel *>())
            label->installEventFilter(this);
    }
    u.Shape2->installEventFilter(this);
}

bool TForm1::entryKey(QObject *watched, QKeyEvent *key)
{
    Ui::TForm1 &u = *m_ui;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == u.Memo1) {
        // In the comment Return is a new line; Ctrl+Return saves.
        if (enter && (key->modifiers() & Qt::ControlModifier)) {
            guard([this] { btn1Click(); });
            return true;
        }
        return false;
    }
    // What the entry panel's controls leave unhandled reaches the panel: the focused control
    // is where the key was pressed.
    const QWidget *from = QApplication::focusWidget();
    if (key->key() == Qt::Key_Escape) {
        guard([this] { btn2Click(); });
        return true;
    }
    const QWidget *oneLine[] = {u.Edit_OBNO, u.EditOBMAG, u.EditOBHOUR, u.EditOBMIN, u.EditOBSEC, u.EditOBTAIL,
                                u.cbb_color, u.cbb1, u.cbb1->lineEdit()};
    if (enter && std::find(std::begin(oneLine), std::end(oneLine), from) != std::end(oneLine)) {
        guard([this] { btn1Click(); });
        return true;
    }
    return false;
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && (watched == m_ui->grp1 || watched == m_ui->Memo1))
        return entryKey(watched, static_cast<QKeyEvent *>(event));
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseMove
                       || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
    if (!mouse)
        return QWidget::eventFilter(watched, event);
    auto *me = static_cast<QMouseEvent *>(event);
    const QPoint pos = me->position().toPoint();
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    Ui::TForm1 &u = *m_ui;

    if (watched == grpSky || watched == u.grp1 || watched == u.grp2) {
        // Qt passes on what a control ignores; only a press on the panel's own surface starts
        // a drag, and only the moves of that press are drag steps.
        auto *panel = static_cast<QWidget *>(watched);
        if (press) {
            if (m_panelDrag.press(panel, me->buttons(), me->button(), panel->childAt(pos) != nullptr))
                guard([&] {
                    if (panel == grpSky)
                        m_skyPanelAnchor = pos; // an anchor of its own
                    else
                        panel == u.grp1 ? grp1MouseDown(pos) : grp2MouseDown(pos);
                });
        } else if (type == QEvent::MouseMove) {
            if (m_panelDrag.holds(panel))
                guard([&] {
                    if (panel == grpSky)
                        dragPanel(grpSky, m_skyPanelAnchor, me->buttons(), me->modifiers(), pos);
                    else
                        panel == u.grp1 ? grp1MouseMove(me->buttons(), me->modifiers(), pos)
                                        : grp2MouseMove(me->buttons(), me->modifiers(), pos);
                });
        } else {
            m_panelDrag.release(me->buttons());
        }
        return true;
    }
    if (watched == u.grpDonation) {
        if (press && me->button() == Qt::LeftButton) {
            m_donationPressed = true;
        } else if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton) {
            const bool inside = u.grpDonation->rect().contains(pos);
            if (m_donationPressed && inside)
                guard([this] { grpDonationClick(); });
            m_donationPressed = false;
        }
        return true;
    }
    if (watched == u.Shape2) {
        if (press)
            guard([this] { Shape2MouseDown(); });
        return true;
    }
    // A label of a panel: the press starts nothing.
    return true;
}

void TForm1::showEvent(QShowEvent *event)
{
    if (!m_centred) {
        m_centred = true;
        if (const QScreen *s = screen())
            move(s->availableGeometry().center() - rect().center());
    }
    QWidget::showEvent(event);
}

QString TForm1::StatusText() const { return m_statusPanel0->text(); }

void TForm1::setStatus(const QString &text) { m_statusPanel0->setText(text); }

void TForm1::repaintStatus() { m_ui->stat1->repaint(); }

void TForm1::setMemo2Text(const QString &text) { m_ui->Memo2->setText(text); }

QString TForm1::Memo2Text() const { return m_ui->Memo2->text(); }

void TForm1::setSwatchColour(TColor colour)
{
    QPalette p = m_ui->Shape2->palette();
    const QRgb rgb = ToRgb(colour);
    p.setColor(QPalette::Window, QColor::fromRgb(rgb));
    p.setColor(QPalette::WindowText, Qt::black);
    m_ui->Shape2->setPalette(p);
}

void TForm1::chartDrawn()
{
    m_ui->Image1->pictureChanged(m_chart ? m_chart->canvas.takeDrawnRect() : QRect());
}

ChartCanvas &TForm1::canvas()
{
    if (!m_chart)
        throw VellumError(QStringLiteral("No chart is loaded"));
    return m_chart->canvas;
}

// ---- Start-up -------------------------------------------------------------------------------

void TForm1::FormCreate()
{
    const StartUpPlan plan = PlanStartUp(m_programFolder);
    if (!plan.refusal.isEmpty())
        ApplicationEvents1Exception(plan.refusal);
    if (!plan.status.isEmpty())
        setStatus(plan.status);
    if (!plan.loadChart)
        return;
    m_ui->MonthCalendar1->setSelectedDate(QDate::currentDate());
    m_entry->showPersianDate();
    LoadChart();
    m_marker = TrailMarker();
    m_lastSeqNo = 0;
    m_markerColor = clRed;
    if (!plan.advice.isEmpty())
        ApplicationEvents1Exception(plan.advice);
    if (!plan.database)
        return;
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
    ChartImage *image = m_ui->Image1;
    image->move(image->x(), 0);
    image->move(0, image->y());
    Bitmap chart = ReadBitmapFile(filePath("SkyChart.BMP"));
    m_chart = std::make_unique<DisplayedChart>(chart);
    image->setPicture(&m_chart->bitmap.pixels);
    const QSize client = m_ui->ScrollBox1Client->size();
    m_minImageLeft = client.width() - image->width();
    m_minImageTop = client.height() - image->height();
    // The same file, converted to 32 bits; the pixels are shared until something draws.
    m_cleanChart = ConvertTo32(chart);
    CenterChartAt(image->width() / 2, image->height() / 2);
    loadProjection();
}

void TForm1::loadProjection()
{
    m_projection.reset();
    m_skyPointerPixel = QPoint(-1, -1);
    grpSky->setHasProjection(false);
    // A chart without a (matching) projection works as ever; a broken file is logged, not fatal.
    try {
        CheckProjectionBelongsToChart(filePath("SkyChart.BMP"));
        std::shared_ptr<const ChartProjection> read = ReadChartProjectionFile(ProjectionFilePath(filePath("SkyChart.BMP")));
        if (read && m_chart && read->width() == m_chart->bitmap.width() && read->height() == m_chart->bitmap.height())
            m_projection = std::move(read);
    } catch (const VellumError &e) {
        ApplicationEvents1Exception(e.message());
    }
    grpSky->setHasProjection(m_projection != nullptr);
}

std::optional<SkyTrailEnds> TForm1::skyTrail() const
{
    if (!m_projection)
        return std::nullopt;
    return SkyTrailEnds{m_projection->pixelToSky(m_marker.start()), m_projection->pixelToSky(m_marker.end())};
}

void TForm1::CenterChartAt(int x, int y)
{
    m_ui->Image1->move(CenteredImagePosition(m_ui->ScrollBox1->size(), x, y));
}

void TForm1::ShowCleanChart()
{
    if (m_cleanChart.isNull())
        return;
    m_chart = std::make_unique<DisplayedChart>(m_cleanChart);
    m_ui->Image1->setPicture(&m_chart->bitmap.pixels);
}

void TForm1::LoadShowerNames()
{
    const QStringList names = m_store.ShowerNames();
    QComboBox *box = m_ui->cbb1;
    const QString text = box->currentText();
    box->clear();
    box->addItems(names);
    box->setEditText(text);
}

// ---- Chart view -----------------------------------------------------------------------------

void TForm1::Image1MouseDown(Qt::MouseButton, QPoint pos) { m_panAnchor = pos; }

void TForm1::Image1MouseMove(Qt::MouseButtons buttons, QPoint pos)
{
    ChartImage *image = m_ui->Image1;
    QPoint under = pos; // the chart point under the pointer once this event is done
    if (buttons & Qt::LeftButton) {
        const QPoint next = PanStep(image->pos(), pos, m_panAnchor, m_minImageLeft, m_minImageTop);
        under -= next - image->pos();
        if (next != image->pos())
            image->move(next);
    }
    // While dragging, the same chart point stays under the pointer: nothing to read out again.
    if (m_projection && grpSky->isVisible() && under != m_skyPointerPixel) {
        m_skyPointerPixel = under;
        grpSky->showPointer(m_projection->contains(under) ? std::optional(m_projection->pixelToSky(under)) : std::nullopt);
    }
}

void TForm1::Center1Click() { CenterChartAt(m_ui->Image1->width() / 2, m_ui->Image1->height() / 2); }

void TForm1::Clear1Click()
{
    ShowCleanChart();
    setStatus(QString());
}

// ---- Trail marking --------------------------------------------------------------------------

void TForm1::Image1DblClick(QPoint at)
{
    if (m_marker.startsNext(m_ui->grp1->isVisible())) {
        if (const QAction *stamp = findChild<QAction *>(QStringLiteral("StampTimeWhenMarking1")); stamp && stamp->isChecked())
            EntryTimeStamp();
        grpSky->clearTrail();
        ShowCleanChart();
    }
    switch (m_marker.mark(at, m_ui->grp1->isVisible(), m_chart ? &m_chart->canvas : nullptr, m_markerColor)) {
    case TrailMarker::Outcome::Refused:
        setStatus(QStringLiteral("Please Set Data ..."));
        repaintStatus();
        return;
    case TrailMarker::Outcome::Started:
        setStatus(QStringLiteral("Please Set End Position ..."));
        chartDrawn();
        return;
    case TrailMarker::Outcome::Ended:
        break;
    }
    if (m_chart) // without a chart, drawing does nothing
        chartDrawn();
    setStatus(QStringLiteral("Position Set Successfully."));
    if (const std::optional<SkyTrailEnds> sky = skyTrail())
        grpSky->showTrail(sky->start, sky->end);

    m_entry->open(m_lastSeqNo);
    LoadShowerNames();
    updateAssociation();
}

void TForm1::CancelDraw1Click()
{
    setStatus(QString());
    m_marker.cancel();
    ShowCleanChart();
    grpSky->clearTrail(); // no association is left for a trail that is gone
}

void TForm1::Shape2MouseDown()
{
    dlgColor2->setCurrentColor(m_dlgColor2Colour);
    if (dlgColor2->exec() != QDialog::Accepted)
        return;
    m_dlgColor2Colour = dlgColor2->currentColor();
    m_markerColor = FromRgb(m_dlgColor2Colour.rgb());
    setSwatchColour(m_markerColor);
}

// ---- Observation entry ----------------------------------------------------------------------

void TForm1::btn1Click()
{
    Ui::TForm1 &u = *m_ui;
    const EntryCheck check = CheckEntry(m_entry->fields(), m_regional.decimalSeparator, m_lastSeqNo, m_marker.start(), m_marker.end());
    if (const QString *message = std::get_if<QString>(&check)) {
        setStatus(*message);
        return;
    }
    const int count = m_store.InsertObservation(std::get<ObservationRow>(check), skyTrail(),
                                               m_projection ? m_projection->description() : QString());
    if (count == 1) {
        setStatus(QStringLiteral("Saved Successfully."));
        m_lastSeqNo = ParseIntegerText(u.Edit_OBNO->text()).value_or(qint32(quint32(m_lastSeqNo) + 1u));
        repaintStatus();
    } else if (count < 1) {
        setStatus(QStringLiteral("Error !"));
        repaintStatus();
    }
    u.grp1->hide();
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
    m_ui->cbb_Query->setFocus(); // the query is typed at once
}

void TForm1::btn4Click() { m_ui->grp2->hide(); }

void TForm1::btn3Click()
{
    Ui::TForm1 &u = *m_ui;
    const QString queryText = u.cbb_Query->currentText();
    if (queryText.isEmpty())
        return;
    ShowCleanChart();
    setMemo2Text(QString());
    m_lastSearchKeys.clear();
    const TrailLook look{u.CheckBox_Color->isChecked(), u.CheckBox_NO->isChecked(), m_markerColor};
    TrailSearchResult result;
    const auto show = [&] {
        if (result.readFailed)
            ShowCleanChart();
        m_lastSearchKeys = result.keys;
        setMemo2Text(result.report);
        chartDrawn();
    };
    bool ran = false;
    try {
        ran = TrailSearch(m_store, m_regional)
                  .run(Trim(queryText), look, m_chart ? &m_chart->canvas : nullptr, m_projection.get(), result);
    } catch (...) {
        show(); // the memo shows what was listed before a row failed
        throw;
    }
    if (!ran) {
        show();
        return;
    }
    // "Report.txt" is written from the report while the memo and the chart take it.
    std::future<void> writing =
        std::async(std::launch::async, [&] { WriteMemoTextFile(filePath("Report.txt"), result.report); });
    show();
    writing.get();
}

// ---- Export ---------------------------------------------------------------------------------

void TForm1::SaveImage1Click()
{
    setStatus(QStringLiteral("Please Wait ..."));
    repaintStatus();
    ChartCanvas &c = canvas();
    c.fontName = QStringLiteral("Tahoma");
    c.fontSize = 12;
    const int w = m_ui->Image1->width(), h = m_ui->Image1->height();
    c.textOut(w - 300, h - 100, QStringLiteral("Vellumsky "));
    c.textOut(w - 300, h - 80, QStringLiteral("By : Torvane"));
    chartDrawn();
    WriteBitmapFile(filePath("Export.bmp"), m_chart->bitmap);
    setStatus(QStringLiteral("Saved Successfully."));
}

// ---- Panels and small commands --------------------------------------------------------------

void TForm1::grp1MouseDown(QPoint pos) { m_panelAnchor = pos; }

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
        m_ui->grpDonation->raise();
    }
}

void TForm1::NewChart1Click()
{
    const GnomonicProjection firstChart(48, 58, 60, 2400, 1700);
    NewChartDialog dialog(m_projection ? *m_projection : static_cast<const ChartProjection &>(firstChart), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    setStatus(QStringLiteral("Please Wait ..."));
    repaintStatus();
    const QString backup = ReplaceChartKeepingBackup(m_programFolder, dialog.projection());
    m_marker.cancel();
    LoadChart();
    grpSky->clearTrail();
    setStatus(backup.isEmpty() ? QStringLiteral("New chart drawn.")
                               : QStringLiteral("New chart drawn; the previous one is kept as %1.").arg(backup));
}

void TForm1::NightVision1Click()
{
    m_night.toggle();
    applyNightVision();
}

void TForm1::setNightBrightness(int percent)
{
    m_night.setBrightness(percent);
    applyNightVision();
}

void TForm1::applyNightVision()
{
    // Only the way of showing changes: the chart's pixels and every stored value stay as they are.
    ShowNightVisionInMenu(pm1, m_night.on(), m_night.brightness());
    m_ui->Image1->setNightVision(m_night.on(), m_night.brightness());
    m_nightLook->set(m_night.on(), m_night.brightness());
}

const QList<Shower> &TForm1::Showers()
{
    if (!m_showers) {
        m_showers = QList<Shower>();
        // A broken table is reported once; the sky features then know no showers.
        try {
            m_showers = LoadShowers(m_programFolder, m_sharedFolder);
        } catch (const VellumError &e) {
            ApplicationEvents1Exception(e.message());
        }
    }
    return *m_showers;
}

void TForm1::updateAssociation()
{
    Ui::TForm1 &u = *m_ui;
    const std::optional<SkyTrailEnds> sky = skyTrail();
    if (!grpSky->isVisible() || !u.grp1->isVisible() || !m_marker.marked() || !sky)
        return;
    const std::optional<QTime> time = m_entry->typedTime();
    if (!time) {
        grpSky->showAssociation(QStringLiteral("Shower\ttype the time (HH MM SS) to associate the trail"), false);
        return;
    }
    const ObserverSettings settings = m_store.IsOpen() ? m_store.Settings() : ObserverSettings();
    const QDateTime ut = settings.toUt(u.MonthCalendar1->selectedDate(), *time);
    const ShowerAssociator associator(Showers(), settings.site);
    const Association a = associator.associate(sky->start, sky->end, ut);
    grpSky->useShowerButton()->setProperty("showerName", a.shower ? a.shower->name : QString());
    grpSky->showAssociation(AssociationText(a), a.shower != nullptr);
}

void TForm1::Radiants1Click()
{
    if (!grpSky->isVisible())
        SkyPanel1Click();
    if (!m_projection || !m_chart) {
        grpSky->showNotes(QStringLiteral("Radiants: this chart has no projection."));
        return;
    }
    const ObserverSettings settings = m_store.Settings();
    const QList<Observation> rows = m_store.SkyTrailsOf(m_lastSearchKeys);
    if (rows.isEmpty()) {
        grpSky->showNotes(QStringLiteral("Radiants: search first; none of the rows listed has sky positions."));
        return;
    }
    QList<DatedSkyTrail> dated;
    for (const Observation &row : rows)
        dated.append({*row.sky, settings.toUt(row.row.ob_datetime.date, row.row.ob_datetime.time)});
    const RadiantReport report = MakeRadiantReport(dated, Showers(), 5);
    DrawRadiantMap(m_chart->canvas, *m_projection, report.trails, report.peaks, Showers(), report.meanSolarLongitude);
    chartDrawn();
    grpSky->showNotes(RadiantNotesText(report));
}

void TForm1::SharedDatabase1Click()
{
    if (const std::optional<QString> problem = m_sky->sharedDatabase()) {
        if (!problem->isEmpty())
            ApplicationEvents1Exception(*problem);
        updateAssociation();
    }
}

void TForm1::ObservingSessions1Click()
{
    m_sky->observingSessions(m_projection ? std::optional(m_projection->centre()) : std::nullopt);
}

void TForm1::Observations1Click()
{
    if (m_sky->observations(m_regional.decimalSeparator))
        LoadShowerNames();
}

void TForm1::MagnitudePlot1Click() { m_sky->magnitudePlot(); }

void TForm1::ZhrProfile1Click() { m_sky->zhrProfile(); }

void TForm1::ObserverSettings1Click()
{
    if (m_sky->observerSettings())
        updateAssociation();
}

// ---- Keyboard-first logging -------------------------------------------------------------------

void TForm1::Image1KeyDown(QKeyEvent *event)
{
    const int step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    QPoint delta;
    switch (event->key()) {
    case Qt::Key_Left: delta = QPoint(-step, 0); break;
    case Qt::Key_Right: delta = QPoint(step, 0); break;
    case Qt::Key_Up: delta = QPoint(0, -step); break;
    case Qt::Key_Down: delta = QPoint(0, step); break;
    case Qt::Key_Space:
        // The same handler as a double-click, at the pointer the keys move.
        if (!event->isAutoRepeat())
            Image1DblClick(m_ui->Image1->mapFromGlobal(QCursor::pos()));
        return;
    default:
        event->ignore();
        return;
    }
    QPoint at = QCursor::pos();
    // A pointer away from the chart view starts in its middle.
    if (!m_ui->ScrollBox1->rect().contains(m_ui->ScrollBox1->mapFromGlobal(at)))
        at = m_ui->ScrollBox1->mapToGlobal(m_ui->ScrollBox1->rect().center());
    QCursor::setPos(at + delta);
    const QPoint onChart = m_ui->Image1->mapFromGlobal(QCursor::pos());
    Image1MouseMove(Qt::NoButton, onChart);
}

void TForm1::EntryTimeStamp()
{
    // In the observer's time scale: UT unless the settings give an offset.
    const ObserverSettings settings = m_store.IsOpen() ? m_store.Settings() : ObserverSettings();
    m_entry->stamp(settings.fromUt(m_clock()));
}

// ---- Exception log --------------------------------------------------------------------------

void TForm1::ApplicationEvents1Exception(const QString &message)
{
    const DateTimeValue now{QDate::currentDate(), QTime::currentTime()};
    setMemo2Text(ExceptionLogText(message, now, m_regional));
    try {
        WriteMemoTextFile(filePath("Exception.txt"), Memo2Text());
    } catch (const std::exception &e) {
        // The log file is out of reach: the error itself must still be seen somewhere.
        std::fprintf(stderr, "Vellumsky: %s\nVellumsky: %s\n", message.toLocal8Bit().constData(), e.what());
    }
}
