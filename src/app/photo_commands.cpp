/*
 * Opens a photograph on the chart view and runs a solver on a worker thread to find its place on
 * the sky. show() loads the picture into m_photo; solve() asks for limits and passes a request to
 * startSolving(), and solveDone() collects the result on this object's own thread. A non-null
 * m_thread means a solve is in progress, and show(), solve() and startSolving() then refuse by
 * throwing VellumError. The field width of a successful solve is kept per camera and feeds later
 * hints.
 */
#include "app/photo_commands.h"

#include "app/chart_viewport.h"
#include "common/errors.h"
#include "skychart/photo_overlay.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

// The settings key of the field width solved with a camera.
QString FieldKey(const QString &camera)
{
    QString name = camera.isEmpty() ? QStringLiteral("unknown camera") : camera;
    // QSettings treats slashes as group separators, so a camera "A/B" is kept under "A_B".
    // Photographs that name no camera share one key.
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QStringLiteral("photoFieldWidth/") + name;
}

} // namespace

PhotoCommands::PhotoCommands(QWidget *window, ChartViewport &view, QLabel *messagePanel, Hooks hooks)
    : QObject(window), m_window(window), m_view(view), m_message(messagePanel), m_hooks(std::move(hooks))
{
    // A sibling of the message panel, not its child, so startSolving() places it in their parent's
    // coordinates.
    m_cancel = new QPushButton(QStringLiteral("Cancel"), messagePanel->parentWidget());
    m_cancel->setObjectName(QStringLiteral("CancelSolve"));
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, &PhotoCommands::cancelSolving);
}

PhotoCommands::~PhotoCommands()
{
    // A running QThread must not be destroyed, so the solve is told to stop and waited for. The
    // thread has no parent and solveDone() will no longer run, hence the delete.
    if (m_thread) {
        m_cancelled->store(true);
        m_thread->wait(); // the solver's cancel file, then its process group signalled
        delete m_thread;
    }
}

// The catalogue is read on first use. A failed read stores an empty list, which counts as loaded,
// so the error is logged once and the file isn't tried again.
const QList<CatalogueStar> &PhotoCommands::stars()
{
    if (!m_stars) {
        try {
            m_stars = readStarCatalogue(QLatin1String(DefaultStarCatalogue));
        } catch (const VellumError &e) {
            m_hooks.log(e.message()); // the photograph is shown without the stars over it
            m_stars.emplace();
        }
    }
    return *m_stars;
}

void PhotoCommands::open()
{
    const QString folder = QSettings().value(QStringLiteral("photoFolder")).toString();
    const QString path = QFileDialog::getOpenFileName(m_window, QStringLiteral("Open Photograph"), folder, PhotographFileFilter());
    if (path.isEmpty())
        return;
    QSettings().setValue(QStringLiteral("photoFolder"), QFileInfo(path).absolutePath());
    show(path);
}

void PhotoCommands::show(const QString &path)
{
    if (m_thread)
        throw VellumError(QStringLiteral("A photograph is being solved: wait for it or cancel it first"));
    // Opened into a local first: if this throws, m_photo and the chart still hold the previous
    // picture.
    PhotoView view = OpenPhotoView(path, stars());
    m_photo = std::move(view);
    m_view.showPhotograph(m_photo->photo.pixels, m_photo->photo.path, m_photo->projection);
    m_hooks.pictureReplaced();
    if (!m_photo->problem.isEmpty())
        m_hooks.log(m_photo->problem);
    const QString name = QFileInfo(path).fileName();
    if (m_photo->projection)
        m_hooks.status(QStringLiteral("%1: solved, %2 catalogue stars drawn over it.").arg(name).arg(m_photo->starsDrawn));
    else
        m_hooks.status(QStringLiteral("%1: not solved; trails marked on it get no sky positions (Sky, Solve Photograph ...).")
                           .arg(name));
}

// m_photo outlives its display, so the chart's path decides whether it is still the picture on
// view. The pointer leads into m_photo and is good only until show() replaces it.
const PhotoView *PhotoCommands::shown() const
{
    return m_photo && m_view.chart().photographPath() == m_photo->photo.path ? &*m_photo : nullptr;
}

std::optional<QDateTime> PhotoCommands::meteorTime() const
{
    const PhotoView *photo = shown();
    return photo ? PhotoMeteorTime(photo->photo.exif, m_hooks.settings()) : std::nullopt;
}

// Combines the width kept from this camera's last successful solve, if there is one, with the
// photograph's Exif data and the sensor width from the settings. With no photograph shown, the
// Exif data is empty and the key is the one for an unknown camera.
FieldHint PhotoCommands::fieldHint() const
{
    const PhotoView *photo = shown();
    const PhotoExif exif = photo ? photo->photo.exif : PhotoExif{};
    const QVariant kept = QSettings().value(FieldKey(exif.camera));
    return SolveFieldHint(kept.isValid() ? std::optional(kept.toDouble()) : std::nullopt, exif,
                          m_hooks.settings().cameraSensorWidthMm);
}

void PhotoCommands::solve()
{
    if (!shown())
        throw VellumError(QStringLiteral("Open a photograph first (Sky, Open Photograph ...)"));
    if (m_thread)
        throw VellumError(QStringLiteral("The photograph is being solved"));
    const FieldHint hint = fieldHint();
    QDialog dialog(m_window);
    dialog.setObjectName(QStringLiteral("SolvePhotographDialog"));
    dialog.setWindowTitle(QStringLiteral("Solve Photograph"));
    // The box clamps and rounds the hint: 0.3 degrees becomes 0.5, and 63.27 becomes 63.3.
    auto degrees = [&dialog](const char *name, double value) {
        auto *box = new QDoubleSpinBox(&dialog);
        box->setObjectName(QLatin1String(name));
        box->setRange(0.5, 180);
        box->setDecimals(1);
        box->setSuffix(QStringLiteral("\u00B0"));
        box->setValue(value);
        return box;
    };
    QDoubleSpinBox *low = degrees("fieldLow", hint.lowDeg), *high = degrees("fieldHigh", hint.highDeg);
    auto *near = new QCheckBox(QStringLiteral("Near the chart's centre"), &dialog);
    near->setObjectName(QStringLiteral("nearChartCentre"));
    near->setEnabled(m_chartCentre.has_value());
    auto *limit = new QSpinBox(&dialog);
    limit->setObjectName(QStringLiteral("timeLimit"));
    limit->setRange(10, 3600);
    limit->setValue(120);
    limit->setSuffix(QStringLiteral(" s"));
    auto *form = new QFormLayout(&dialog);
    form->addRow(new QLabel(hint.source.isEmpty() ? QStringLiteral("The field's width across the photograph:")
                                                  : QStringLiteral("The field's width across the photograph (%1):").arg(hint.source),
                            &dialog));
    form->addRow(QStringLiteral("From"), low);
    form->addRow(QStringLiteral("To"), high);
    form->addRow(near);
    form->addRow(QStringLiteral("Time limit"), limit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Solve"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    SolveRequest request;
    // The two boxes don't constrain each other, so the bounds are sorted: from 60 to 20 is solved
    // as 20 to 60.
    request.fieldLowDeg = std::min(low->value(), high->value());
    request.fieldHighDeg = std::max(low->value(), high->value());
    if (near->isChecked() && m_chartCentre)
        request.near = m_chartCentre;
    request.limitSeconds = limit->value();
    startSolving(request);
}

// Checks again what solve() checked, since the dialog ran an event loop in between and this method
// can also be called without it.
void PhotoCommands::startSolving(SolveRequest request)
{
    const PhotoView *photo = shown();
    if (!photo)
        throw VellumError(QStringLiteral("Open a photograph first (Sky, Open Photograph ...)"));
    if (m_thread)
        throw VellumError(QStringLiteral("The photograph is being solved"));
    request.photo = photo->photo.path;
    // Path and camera are remembered because the chart may show something else by the time
    // solveDone() needs them.
    m_solvingPath = request.photo;
    m_solvingCamera = photo->photo.exif.camera;
    // Flag and result are shared with the worker, which holds its own references and so touches no
    // member of this object. Both are new for each solve, so an earlier cancel doesn't carry over.
    m_cancelled = std::make_shared<std::atomic<bool>>(false);
    m_result = std::make_shared<SolveResult>();
    const QPointer<PhotoCommands> self(this);
    // Called on the worker thread; the queued call passes the text to this object's thread, where
    // the status hook is run.
    auto say = [self](const QString &text) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, text] {
                // A report that arrives after solveDone() has cleared m_thread is dropped, so it
                // can't replace the final status.
                if (self && self->m_thread)
                    self->m_hooks.status(QStringLiteral("Solving: ") + text);
            },
            Qt::QueuedConnection);
    };
    m_thread = QThread::create([request, say, cancelled = m_cancelled, result = m_result]() mutable {
        // Lives until the lambda returns, so the copy made for the solver exists throughout the
        // solve and is removed afterwards.
        QTemporaryDir copies;
        try {
            request.solverImage = SolverReadableCopy(request.photo, copies.path());
        } catch (const VellumError &e) {
            result->why = e.message();
            return;
        }
        *result = SolvePhotograph(request, say, [cancelled] { return cancelled->load(); });
    });
    connect(m_thread, &QThread::finished, this, &PhotoCommands::solveDone);
    m_hooks.status(QStringLiteral("Solving %1 ...").arg(QFileInfo(request.photo).fileName()));
    // Covers the right end of the message panel: for a panel at 0 with width 500 the button runs
    // from 420 to 496. It must be raised to lie above its sibling.
    m_cancel->setGeometry(m_message->x() + m_message->width() - 80, 1, 76, m_message->height() - 2);
    m_cancel->show();
    m_cancel->raise();
    m_thread->start(QThread::LowPriority);
}

void PhotoCommands::cancelSolving()
{
    if (!m_thread)
        return;
    // Only asks for the stop. m_thread stays set until the worker returns and solveDone() runs, so
    // no new solve can start before then.
    m_cancelled->store(true);
    m_hooks.status(QStringLiteral("Cancelling the solve ..."));
}

void PhotoCommands::solveDone()
{
    // finished is emitted just before the thread really ends; waiting makes it certain that the
    // thread is over before it is deleted.
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
    m_cancel->hide();
    const SolveResult result = *m_result;
    const QString name = QFileInfo(m_solvingPath).fileName();
    if (!result.solved) {
        const QString text = QStringLiteral("%1: %2").arg(name, result.why);
        m_hooks.status(text);
        m_hooks.log(text);
        emit solveEnded(false);
        return;
    }
    // Kept even if the photograph has left the chart, as the width belongs to the camera and not
    // to the picture.
    QSettings().setValue(FieldKey(m_solvingCamera), result.fieldWidthDeg);
    if (m_photo && m_photo->photo.path == m_solvingPath && shown()) {
        // Where the observer left it: its zoom, its place, a trail being marked.
        ApplyKeptSolution(*m_photo, stars());
        // The local shared pointer keeps the projection alive while the stars are drawn. Without a
        // projection the chart is left alone.
        if (const std::shared_ptr<const PhotoProjection> projection = m_photo->projection)
            m_view.addPhotographSolution(projection, [&](QImage &pixels) { DrawCatalogueStarsOver(pixels, *projection, stars()); });
        if (!m_photo->problem.isEmpty())
            m_hooks.log(m_photo->problem);
    }
    m_hooks.status(QStringLiteral("%1 solved in %2 s: centre RA %3\u00B0 Dec %4\u00B0, %5\u00B0 x %6\u00B0, %7 stars matched.")
                       .arg(name)
                       .arg(result.seconds, 0, 'f', 0)
                       .arg(result.centre.ra, 0, 'f', 2)
                       .arg(result.centre.dec, 0, 'f', 2)
                       .arg(result.fieldWidthDeg, 0, 'f', 1)
                       .arg(result.fieldHeightDeg, 0, 'f', 1)
                       .arg(result.matches));
    emit solveEnded(true);
}
