/*
 * Gives the tests small wrappers round files, child processes, mounts and SQLite, and tells of
 * failure mostly through the return value: empty bytes or rows, -1 or false. Making a folder
 * read-only and mounting a filesystem change the machine itself and can outlive the process, so
 * each needs its counterpart: a second call with false, or the destructor.
 */
#include "support/domain_support.h"

#include "observations/observation_store.h"
#include "observations/query_result.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QtEndian>

#include <limits>

#include <unistd.h>

QByteArray readFileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

quint32 le32(const QByteArray &bytes, int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }
quint16 le16(const QByteArray &bytes, int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); }

int runProgram(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess p;
    p.start(program, arguments);
    // Each wait gets the whole timeout, so a call may take nearly twice timeoutMs. On giving up,
    // the destructor of p kills a program that still runs.
    if (!p.waitForStarted(timeoutMs) || !p.waitForFinished(timeoutMs))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool setFolderReadOnly(const QString &path, bool readOnly)
{
    // Permission bits do not stop root from writing, so root sets the immutable flag instead.
    if (geteuid() != 0)
        return QFile::setPermissions(path, readOnly ? (QFile::ReadOwner | QFile::ExeOwner)
                                                    : (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    return QProcess::execute("chattr", {readOnly ? "+i" : "-i", path}) == 0;
}

SmallFilesystem::SmallFilesystem(int kilobytes)
{
    if (geteuid() != 0 || !m_dir.isValid())
        return;
    m_mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", QString("size=%1k,mode=0700").arg(kilobytes), "tmpfs", m_dir.path()}) == 0;
}

SmallFilesystem::~SmallFilesystem()
{
    // The lazy unmount works even while a file inside is still open. It comes before m_dir is
    // destroyed, which removes the folder.
    if (m_mounted)
        QProcess::execute("umount", {"-l", m_dir.path()});
}

void SmallFilesystem::fill()
{
    QFile filler(m_dir.filePath("filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QByteArray block(4096, 'x');
    // QFile buffers writes, so a full filesystem may show up only at the flush.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // The last partial block: byte by byte until nothing more fits.
    while (filler.write("x", 1) == 1 && filler.flush()) {
    }
}

QString imageMagickConvert()
{
    for (const QString &candidate : {QStringLiteral("/usr/bin/convert-im6.q16"), QStringLiteral("/usr/bin/convert")})
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    return {};
}

QList<QStringList> queryRows(const QString &databasePath, const QString &sql)
{
    QList<QStringList> rows;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(databasePath);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql)) {
                while (q.next()) {
                    QStringList row;
                    for (int c = 0; c < q.record().count(); ++c)
                        row.append(q.value(c).isNull() ? QStringLiteral("NULL") : q.value(c).toString());
                    rows.append(row);
                }
            }
        }
    }
    // Qt wants a connection removed after its last user is gone, so the inner block ends db and q
    // first.
    QSqlDatabase::removeDatabase(name);
    return rows;
}

std::optional<QueryResult> ReadNamedQuery(ObservationStore &store, const QString &name)
{
    std::optional<QueryResult> whole;
    // The callback replaces the result at each chunk, so the limit is the largest possible, to get
    // all rows in one piece.
    if (!store.OpenNamedQuery(name, std::numeric_limits<qsizetype>::max(),
                               [&](QueryResult &&chunk) { whole.emplace(std::move(chunk)); }))
        return std::nullopt;
    return whole;
}
