#pragma once

// Test helpers that need no window: files, programs, folders, database rows.

#include "observations/query_result.h"

#include <functional>
#include <optional>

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

// Rows of a query on a database file, every column as text ("NULL" for NULL).
QList<QStringList> queryRows(const QString &databasePath, const QString &sql);

class ObservationStore;
// A table's or saved query's whole result through the store's visiting reader; none for a name
// the store refuses. Raises what the store raises.
std::optional<QueryResult> ReadNamedQuery(ObservationStore &store, const QString &name);

// Readable values in failure messages.
#include <QDate>
#include <QList>
#include <QPoint>
#include <QRect>
#include <ostream>
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QDate &d, std::ostream *os) { *os << d.toString(Qt::ISODate).toStdString(); }
inline void PrintTo(const QPoint &p, std::ostream *os) { *os << '(' << p.x() << ',' << p.y() << ')'; }
inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << '(' << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height() << ')';
}
