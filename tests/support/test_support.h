#pragma once

// Test helpers of the window: a program folder, the window on it, its commands and marks.
#include "support/domain_support.h"

#include "app/form1.h"
#include "ui_form1.h"

#include <QTemporaryDir>
#include <memory>

// A chart with a recognisable pattern: white with a grey grid every 50 pixels.
Bitmap patternChart(int width, int height, int bitsPerPixel = 24);

// A program folder in a temporary directory with a chart and an empty observation database.
class ProgramFolder {
public:
    explicit ProgramFolder(int chartWidth = 1001, int chartHeight = 801, bool withChart = true, bool withDatabase = true);
    QString path() const { return m_dir.path() + u'/'; }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// The main window on a program folder, shown offscreen.
std::unique_ptr<TForm1> openWindow(const ProgramFolder &folder, const RegionalSettings &regional = RegionalSettings());

// Chooses the pop-up menu command of that name ("Center1", "Search1", ...).
void triggerMenuCommand(TForm1 &form, const char *name);

// Double-clicks the chart image at an image point, with the cursor put there first.
// Double-clicks the chart pixel (the point of the image that shows it at the view's zoom).
void doubleClickChart(TForm1 &form, QPoint chartPixel);


// Readable colours in failure messages.
#include <QColor>
#include <QTest>
#include <QTimer>
inline void PrintTo(const QColor &c, std::ostream *os) { *os << c.name().toStdString(); }

// Triggers a command of the pop-up menu's Sky submenu by its object name.
void triggerSkyCommand(TForm1 &form, const char *name);

// Triggers a Sky command that opens a modal dialog (with a closeButton) of that object name,
// runs `work` in it and closes it; false when no such dialog came up.
template <class Dialog>
bool inSkyDialog(TForm1 &form, const char *command, const char *dialogName, const std::function<void(Dialog &)> &work)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = form.findChild<Dialog *>(QLatin1String(dialogName));
        if (!dialog)
            return;
        ran = true;
        // Closed whatever the checks in `work` did, so the command returns.
        struct Closer {
            Dialog *d;
            ~Closer() { QTest::mouseClick(d->closeButton, Qt::LeftButton); }
        } closer{dialog};
        work(*dialog);
    });
    triggerSkyCommand(form, command);
    return ran;
}
// Marks a trail and saves it with the entry panel's proposed values and the time 01:01:01.
void markAndSave(TForm1 &form, QPoint start, QPoint end);

// Runs `click`, which must bring up a question whose default button is Cancel, and answers it
// with Return (so with Cancel); true when the question came.
bool clickAndCancelTheQuestion(const std::function<void()> &click);
// Runs `click` while a message box comes up; presses its button `answer` (a QMessageBox::StandardButton).
// Returns the question asked, "" when none came.
QString clickAndAnswerTheQuestion(const std::function<void()> &click, int answer);

class SessionsDialog;
// Opens the sessions window from the Sky submenu (it stays beside the main window), runs `work` in
// it, then closes it; unsaved edits left by `work` are discarded. False when no window came.
bool inSessionsWindow(TForm1 &form, const std::function<void(SessionsDialog *)> &work);
// Marks a trail and fills the open entry panel with a comment and the time digits in HH, MM and
// SS; the panel is left open for the test to save.
void markAndFillEntry(TForm1 &form, QPoint start, QPoint end, const QString &comment, const QString &digits);

// A JPEG of the picture with an EXIF block written by libexif: DateTimeOriginal (as
// "yyyy:MM:dd HH:mm:ss"), make and model, and the focal length (mm; none when 0).
QByteArray JpegWithExif(const QImage &picture, const QString &taken, const QString &make, const QString &model,
                        double focalLengthMm);
