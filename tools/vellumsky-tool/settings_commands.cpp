/*
 * Prints the observer settings kept in a database, after changing those given as KEY=VALUE.
 * Changes are made to a copy in memory and saved together, and the text printed at the end is made
 * from that same copy.
 */
#include "commands.h"
#include "tool_support.h"

#include "observations/observer_settings.h"

#include <QCommandLineParser>

namespace tool {

int settings(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("DB"), QStringLiteral("The observation database"));
    parser.addPositionalArgument(QStringLiteral("KEY=VALUE"),
                                 QStringLiteral("observer_name, imo_code, latitude, longitude, elevation, "
                                                "utc_offset_minutes"),
                                 QStringLiteral("[KEY=VALUE ...]"));
    parse(parser, arguments, QStringLiteral("Prints or sets the observer settings kept in the database."));
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        parser.showHelp(2);
    ToolDatabase database(args[0]);
    ObserverSettings s = database.Settings();
    QList<std::pair<QString, QString>> pairs;
    for (const QString &pair : args.mid(1)) {
        // The key is trimmed but the value is kept as typed, so "imo_code = X" sets imo_code to "
        // X". An empty key is refused.
        const qsizetype eq = pair.indexOf(u'=');
        if (eq <= 0)
            return fail(QStringLiteral("\"%1\" is no KEY=VALUE").arg(pair));
        pairs.append({pair.left(eq).trimmed(), pair.mid(eq + 1)});
    }
    SetObserverSettings(s, pairs);
    // Printing alone needs no writable database and leaves its layout as it is. Before saving, the
    // database is migrated, and a non-empty text from Migrate() is an error that stops the save.
    if (args.size() > 1) {
        database.RequireWritable();
        if (const QString error = database.Migrate(); !error.isEmpty())
            return fail(error);
        database.SaveSettings(s);
    }
    printWhole(ObserverSettingsText(s));
    return 0;
}

} // namespace tool
