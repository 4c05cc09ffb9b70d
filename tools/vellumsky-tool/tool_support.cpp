/*
 * Gives the commands their common plumbing: argument parsing, checked option values, output that
 * fails loudly and the choice of shower table. A command declares its options on a parser, calls
 * parse(), and only then reads values through the option helpers. Bad values and failed output
 * leave as VellumError, while fail() prints its message at once and returns a status.
 */
#include "tool_support.h"

#include "common/errors.h"
#include "observations/data_folder.h"
#include "observations/sessions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

namespace tool {

int fail(const QString &message)
{
    std::fprintf(stderr, "vellumsky-tool: %s\n", qPrintable(message));
    return 1;
}

void printWhole(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // fwrite is given a length, so a NUL does not end the text early. The flush brings out a write
    // error that buffering would otherwise hide until exit.
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) != std::size_t(bytes.size())
        || std::fflush(stdout) != 0)
        throw VellumError(QStringLiteral("cannot write to standard output"));
}

void parse(QCommandLineParser &parser, const QStringList &arguments, const QString &description)
{
    parser.setApplicationDescription(description);
    // Added as an ordinary option, not through addHelpOption(), so process() does not print Qt's
    // own help and exit before the usage line is rewritten.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    parser.addOption(help);
    parser.process(arguments);
    if (parser.isSet(help)) {
        QStringList lines = parser.helpText().split(u'\n');
        // The command is what follows the last space: "vellumsky-tool fireballs" gives
        // "fireballs".
        const QString command = arguments.value(0).section(u' ', -1);
        const qsizetype options = lines.value(0).indexOf(QLatin1String(" [options]"));
        // Keeps the line from " [options]" on, so the positional arguments stay; without that
        // marker Qt's line is left as it is.
        if (options > 0)
            lines[0] = QStringLiteral("Usage: vellumsky-tool ") + command + lines[0].mid(options);
        std::fputs(qPrintable(lines.join(u'\n')), stdout);
        std::exit(0);
    }
}

QCommandLineOption addWritingTarget(QCommandLineParser &parser, const QString &name)
{
    const QCommandLineOption append("append", "Add the rows (with new keys) to a database that holds observations already");
    parser.addOption(append);
    parser.addPositionalArgument(name, QStringLiteral("The database to write: a file (made when missing) or a "
                                                      "postgresql:// URI"));
    return append;
}

QDateTime utOption(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    const QDateTime ut = ParseUtText(parser.value(option));
    if (!ut.isValid())
        throw VellumError(QStringLiteral("--%1 \"%2\" is no UT date and time (YYYY-MM-DD HH:MM[:SS])")
                              .arg(option.names().first(), parser.value(option)));
    return ut;
}

QDateTime utBound(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    // A malformed bound that was given raises in utOption, so it cannot pass for "no bound".
    return parser.isSet(option) ? utOption(parser, option) : QDateTime();
}

double numberOption(const QCommandLineParser &parser, const QCommandLineOption &option, double low, double high)
{
    bool ok = false;
    const double value = parser.value(option).toDouble(&ok);
    if (!ok || !(value >= low && value <= high))
        throw VellumError(QStringLiteral("--%1 \"%2\" is no number from %3 to %4")
                              .arg(option.names().first(), parser.value(option))
                              .arg(low)
                              .arg(high));
    return value;
}

QList<Shower> showerTable(const QString &database)
{
    // A file's folder may hold its own table; a shared database takes the working folder's.
    const QString folder = ParseDatabaseTarget(database).isPostgreSql() ? QDir::currentPath()
                                                                        : QFileInfo(database).absolutePath();
    return LoadShowers(folder, SharedDataFolder(QCoreApplication::applicationDirPath()));
}

} // namespace tool
