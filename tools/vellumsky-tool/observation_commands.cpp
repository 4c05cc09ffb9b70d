/*
 * Corrects or deletes one stored observation from the command line. The key and the FIELD=VALUE
 * texts are parsed before the database is opened, so a malformed argument never reaches it. An
 * edit then reads the stored row, takes the duration out of the edits, has the other fields
 * checked together and writes the result.
 */
#include "commands.h"
#include "tool_support.h"

#include "observations/corrections.h"

#include <QCommandLineParser>

namespace tool {

int observation(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("DB"), QStringLiteral("The observation database"));
    parser.addPositionalArgument(QStringLiteral("ACTION"),
                                 QStringLiteral("edit KEY FIELD=VALUE ... | delete KEY; fields: ")
                                     + EditableFieldNames().join(QStringLiteral(", "))
                                     + QStringLiteral(", duration (seconds; empty: none)"));
    parse(parser, arguments, QStringLiteral("Corrects or deletes a stored observation. Edits pass the entry panel's "
                                            "checks; datetime is \"YYYY-MM-DD HH:MM:SS\" in the observer's time "
                                            "scale, as typed in the entry panel."));
    const QStringList args = parser.positionalArguments();
    const QString action = args.value(1);
    // showHelp() ends the program, so the code below may index args freely. "DB delete 12" has
    // exactly three arguments; "DB edit 12 magnitude=2" needs at least four.
    if (args.size() < 3 || (action != QLatin1String("edit") && action != QLatin1String("delete"))
        || (action == QLatin1String("delete") && args.size() != 3) || (action == QLatin1String("edit") && args.size() < 4))
        parser.showHelp(2);
    bool ok = false;
    const qint64 key = args[2].toLongLong(&ok);
    if (!ok)
        return fail(QStringLiteral("\"%1\" is no observation key").arg(args[2]));
    QList<std::pair<QString, QString>> edits;
    for (const QString &edit : args.mid(3)) {
        // The text is split at the first equals sign, so a value may hold more of them:
        // "comment=a=b" sets comment to "a=b". An empty value passes, but an empty field name (eq
        // is 0) is refused.
        const qsizetype eq = edit.indexOf(u'=');
        if (eq <= 0)
            return fail(QStringLiteral("\"%1\" is no FIELD=VALUE").arg(edit));
        edits.append({edit.left(eq), edit.mid(eq + 1)});
    }
    ToolDatabase database(args[0]);
    database.RequireWritable();
    if (action == QLatin1String("delete")) {
        database.DeleteObservation(key);
        return 0;
    }
    const std::optional<Observation> stored = database.ReadObservation(key);
    if (!stored)
        return fail(QStringLiteral("There is no observation with the key %1").arg(key));
    // The duration is no entry panel field: checked and stored on its own.
    std::optional<std::optional<double>> duration;
    // Walking backwards keeps removeAt(i) from shifting entries not yet visited. It also lets the
    // last duration given win: for "duration=1 duration=2" the 2 is met first and kept, while the
    // 1 is still parsed and can still be refused.
    for (qsizetype i = edits.size() - 1; i >= 0; --i) {
        if (edits[i].first != QLatin1String("duration"))
            continue;
        const auto parsed = ParseDuration(edits[i].second);
        if (const QString *message = std::get_if<QString>(&parsed))
            return fail(*message);
        if (!duration)
            duration = std::get<std::optional<double>>(parsed);
        edits.removeAt(i);
    }
    // The outer optional says whether a duration was given, the inner one whether it has a value;
    // "duration=" therefore still comes here and clears the stored one.
    if (duration)
        database.bringUpToDate();
    if (!edits.isEmpty()) {
        // The edits are applied to the stored row and judged as a whole, so one refused field
        // leaves the row and the duration unwritten.
        const EntryCheck check = EditedRow(stored->row, edits);
        if (const QString *message = std::get_if<QString>(&check))
            return fail(*message);
        database.UpdateObservation(key, std::get<ObservationRow>(check));
    }
    if (duration)
        database.SetDuration(key, *duration);
    return 0;
}

} // namespace tool
