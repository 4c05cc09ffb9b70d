/*
 * Reads and writes the one setting that names a shared PostgreSQL database. An absent setting and
 * a refused one both return nothing, and only the refusal text tells them apart.
 */
#include "control/shared_database_setting.h"

#include "common/errors.h"

#include <QSettings>

namespace {

const QString Key = QStringLiteral("database/shared");

} // namespace

// `refusal` is written only on a refusal, so the caller must pass it in empty.
std::optional<DatabaseTarget> ReadSharedDatabaseSetting(QString &refusal)
{
    const QString uri = QSettings().value(Key).toString();
    if (uri.isEmpty())
        return std::nullopt;
    // Stands when the setting parses but names another kind of database; a parse error replaces
    // it.
    QString why = QStringLiteral("it is no postgresql:// URI");
    try {
        const DatabaseTarget target = ParseDatabaseTarget(uri);
        if (target.isPostgreSql())
            return target;
    } catch (const VellumError &e) {
        why = e.message();
    }
    refusal = QStringLiteral("The shared database of the setting \"database/shared\" (%1) is not used: %2. "
                             "Observations are saved in the local file SkyDB.mdb; choose the shared database "
                             "again under Sky, \"Shared Database ...\".")
                  .arg(RedactedTargetText(uri), why);
    return std::nullopt;
}

void KeepSharedDatabaseSetting(const DatabaseTarget &chosen)
{
    if (chosen.isPostgreSql())
        QSettings().setValue(Key, chosen.text());
    else
        QSettings().remove(Key);
}
