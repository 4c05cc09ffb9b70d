#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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
