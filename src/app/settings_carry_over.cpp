/*
 * Seeds empty settings from another store; one key already present stops it, so later runs
 * overwrite nothing.
 */
#include "app/settings_carry_over.h"

#include <QSettings>

bool CarryOverEarlierSettings(const QSettings &earlier, QSettings &current)
{
    if (!current.allKeys().isEmpty())
        return false;
    const QStringList keys = earlier.allKeys();
    for (const QString &key : keys)
        current.setValue(key, earlier.value(key));
    current.sync();
    return !keys.isEmpty();
}
