#pragma once

#include <functional>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Whole content of a file; empty when it does not exist.
QByteArray readFileBytes(const QString &path);
void writeFileBytes(const QString &path, const QByteArray &bytes);

// Little-endian fields of a file's bytes.
quint32 le32(const QByteArray &bytes, int at);
quint16 le16(const QByteArray &bytes, int at);

// Runs a program and returns its exit code (-1 when it did not start or end in time).
int runProgram(const QString &program, const QStringList &arguments, int timeoutMs = 60000);

// Makes a folder refuse new files, also for root (the immutable flag); false when that cannot
// be done here. Call again with false to undo.
bool setFolderReadOnly(const QString &path, bool readOnly);

// A folder made read-only for the life of the guard, undone whatever happens (an assertion
// that fails must not leave an immutable folder behind).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &path) : m_path(path), m_done(setFolderReadOnly(path, true)) {}
    ~ReadOnlyFolder() { if (m_done) setFolderReadOnly(m_path, false); }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;
    bool done() const { return m_done; }

private:
    QString m_path;
    bool m_done;
};

// A small filesystem of its own (tmpfs, or a loop-mounted image) that can be filled up; empty
// path when it cannot be mounted here. Unmounted by the destructor.
class SmallFilesystem {
public:
    explicit SmallFilesystem(int kilobytes);
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem &) = delete;
    SmallFilesystem &operator=(const SmallFilesystem &) = delete;
    QString path() const { return m_mounted ? m_dir.path() : QString(); }
    // Fills the filesystem with one file until a write fails.
    void fill();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// The real ImageMagick convert, when installed.
QString imageMagickConvert();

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
void doubleClickChart(TForm1 &form, QPoint imagePoint);

// Rows of a query on a database file, every column as text ("NULL" for NULL).
QList<QStringList> queryRows(const QString &databasePath, const QString &sql);

// Readable values in failure messages.
#include <QColor>
#include <QDate>
#include <QPoint>
#include <QRect>
#include <QTest>
#include <QTimer>
#include <ostream>
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QDate &d, std::ostream *os) { *os << d.toString(Qt::ISODate).toStdString(); }
inline void PrintTo(const QColor &c, std::ostream *os) { *os << c.name().toStdString(); }
inline void PrintTo(const QPoint &p, std::ostream *os) { *os << '(' << p.x() << ',' << p.y() << ')'; }
inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << '(' << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height() << ')';
}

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
// Marks a trail and fills the open entry panel with a comment and the time digits in HH, MM and
// SS; the panel is left open for the test to save.
void markAndFillEntry(TForm1 &form, QPoint start, QPoint end, const QString &comment, const QString &digits);
