#include "observations/observation_store.h"

#include "common/errors.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

namespace {
bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}
} // namespace

QString QuotedIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

ObservationStore::ObservationStore()
    : m_connectionName(QStringLiteral("con1-") + QUuid::createUuid().toString(QUuid::Id128))
{
    con1 = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // Another program reading the file makes an insert wait a little instead of failing.
    con1.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
}

ObservationStore::~ObservationStore()
{
    qry1 = QSqlQuery();
    qry_Group = QSqlQuery();
    qry_Select = QSqlQuery();
    con1.close();
    con1 = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void ObservationStore::raise(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    throw VellumError(text.isEmpty() ? QStringLiteral("Database error") : text);
}

void ObservationStore::Open(const QString &path)
{
    con1.close();
    con1.setDatabaseName(path);
    if (!con1.open())
        raise(con1.lastError());
    // SQLite opens any file lazily; reading the schema proves it is a database.
    QSqlQuery check(con1);
    if (!check.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        const QSqlError error = check.lastError();
        check = QSqlQuery();
        con1.close();
        raise(error);
    }
}

bool ObservationStore::IsOpen() const { return con1.isOpen(); }

int ObservationStore::InsertObservation(const ObservationRow &row)
{
    qry1 = QSqlQuery(con1);
    if (!qry1.prepare(QString::fromLatin1(InsertStatement)))
        raise(qry1.lastError());
    qry1.bindValue(QStringLiteral(":p1"), row.ob_no);
    qry1.bindValue(QStringLiteral(":p2"), row.ob_datetime.toIsoText());
    qry1.bindValue(QStringLiteral(":p3"), row.ob_color);
    qry1.bindValue(QStringLiteral(":p4"), row.ob_mag);
    qry1.bindValue(QStringLiteral(":p5"), row.ob_start_px);
    qry1.bindValue(QStringLiteral(":p6"), row.ob_start_py);
    qry1.bindValue(QStringLiteral(":p7"), row.ob_end_px);
    qry1.bindValue(QStringLiteral(":p8"), row.ob_end_py);
    qry1.bindValue(QStringLiteral(":p9"), row.ob_starshowname);
    qry1.bindValue(QStringLiteral(":p10"), row.ob_comment);
    qry1.bindValue(QStringLiteral(":p11"), row.ob_persiandate);
    qry1.bindValue(QStringLiteral(":p12"), row.ob_tail);
    if (!qry1.exec())
        raise(qry1.lastError());
    const int count = qry1.numRowsAffected();
    qry1.finish();
    return count;
}

QStringList ObservationStore::ShowerNames()
{
    qry_Group = QSqlQuery(con1);
    qry_Group.setForwardOnly(true);
    if (!qry_Group.exec(QString::fromLatin1(ShowerNamesStatement)))
        raise(qry_Group.lastError());
    QStringList names;
    while (qry_Group.next()) {
        const QString name = qry_Group.value(0).toString();
        if (!Trim(name).isEmpty())
            names.append(name);
    }
    if (qry_Group.lastError().isValid())
        raise(qry_Group.lastError());
    return names;
}

bool ObservationStore::OpenNamedQuery(const QString &name)
{
    if (name.isEmpty() || name.contains(u'[') || name.contains(u']'))
        return false;
    m_rows.clear();
    m_columns = 0;
    m_current = 0;
    qry_Select = QSqlQuery(con1);
    qry_Select.setForwardOnly(true);
    if (!qry_Select.exec(QStringLiteral("select * from ") + QuotedIdentifier(name)))
        raise(qry_Select.lastError());
    m_columns = qry_Select.record().count();
    while (qry_Select.next()) {
        QList<QVariant> values;
        values.reserve(m_columns);
        for (int c = 0; c < m_columns; ++c)
            values.append(qry_Select.value(c));
        m_rows.append(std::move(values));
    }
    if (qry_Select.lastError().isValid())
        raise(qry_Select.lastError());
    qry_Select.finish();
    return true;
}

const QVariant &ObservationStore::valueAt(int position) const
{
    if (position < 0 || position >= m_columns)
        throw VellumError(QStringLiteral("List index out of bounds (%1)").arg(position));
    if (Eof())
        throw VellumError(QStringLiteral("No current record"));
    return m_rows.at(m_current).at(position);
}

qint32 ObservationStore::ReadInteger(int position) const
{
    const QVariant &v = valueAt(position);
    return v.isNull() ? 0 : qint32(v.toLongLong());
}

double ObservationStore::ReadFloat(int position) const
{
    const QVariant &v = valueAt(position);
    return v.isNull() ? 0.0 : v.toDouble();
}

DateTimeValue ObservationStore::ReadDateTime(int position) const
{
    const QVariant &v = valueAt(position);
    if (v.isNull())
        return {};
    if (isNumeric(v))
        return DateTimeValue::fromDays(v.toDouble());
    const QString text = v.toString();
    if (const auto parsed = DateTimeValue::fromIsoText(text))
        return *parsed;
    bool ok = false;
    const double days = text.toDouble(&ok);
    if (ok)
        return DateTimeValue::fromDays(days);
    throw VellumError(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

QString ObservationStore::ReadText(int position) const
{
    const QVariant &v = valueAt(position);
    return v.isNull() ? QString() : v.toString();
}
