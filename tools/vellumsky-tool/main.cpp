// vellumsky-tool: the command-line companion of Vellumsky, one subcommand per job.
#include "app/app_icon.h"
#include "chart/bitmap_file.h"
#include "common/errors.h"
#include "observations/schema.h"
#include "observations/sky_rows.h"
#include "sky/star_chart.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cstdio>
#include <functional>
#include <map>

namespace {

constexpr const char *Usage =
    "Usage: vellumsky-tool COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  new-database PATH   make an empty observation database (never replaces a file)\n"
    "  chart [OPTIONS]     draw a gnomonic star chart and its projection file\n"
    "  sky DB              every stored trail's ends on the sky, as CSV\n"
    "  sky --fill DB --projection FILE [--write]\n"
    "                      sky positions for rows stored without them, from their pixels\n"
    "  icon SIZE PATH      write the program's icon as a PNG of SIZE x SIZE pixels\n"
    "\n"
    "vellumsky-tool COMMAND --help shows a command's options; --version the version.\n";

int fail(const QString &message)
{
    std::fprintf(stderr, "vellumsky-tool: %s\n", qPrintable(message));
    return 1;
}

// A parser for one subcommand; arguments[0] is the subcommand itself.
void parse(QCommandLineParser &parser, const QStringList &arguments, const QString &description)
{
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.process(arguments);
}

int newDatabase(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("The database file to make"));
    parse(parser, arguments, QStringLiteral("Makes an empty observation database."));
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString path = parser.positionalArguments().at(0);
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return fail(QStringLiteral("\"%1\" exists already; it is left as it is").arg(path));
    const QString error = CreateObservationDatabase(path);
    return error.isEmpty() ? 0 : fail(error);
}

int chart(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption ra("ra", "Centre right ascension, degrees", "deg", "48");
    const QCommandLineOption dec("dec", "Centre declination, degrees", "deg", "58");
    const QCommandLineOption field("field", "Field across the width, degrees", "deg", "60");
    const QCommandLineOption width("width", "Width, pixels", "px", "2400");
    const QCommandLineOption height("height", "Height, pixels", "px", "1700");
    const QCommandLineOption stars("stars", "Bright Star Catalogue file", "path", DefaultStarCatalogue);
    const QCommandLineOption arcs("arcs", "Constellation outlines file", "path", DefaultConstellationArcs);
    const QCommandLineOption out("out", "Chart bitmap to write (its .projection file beside it)", "path", "SkyChart.BMP");
    parser.addOptions({ra, dec, field, width, height, stars, arcs, out});
    parse(parser, arguments, QStringLiteral("Draws a gnomonic star chart as a 24-bit bitmap."));

    bool okW = false, okH = false, okF = false, okRa = false, okDec = false;
    const int w = parser.value(width).toInt(&okW), h = parser.value(height).toInt(&okH);
    const double fieldDeg = parser.value(field).toDouble(&okF);
    const double raDeg = parser.value(ra).toDouble(&okRa), decDeg = parser.value(dec).toDouble(&okDec);
    if (!okW || !okH || !okF || !okRa || !okDec || w <= 0 || h <= 0 || qint64(w) * h > MaxBitmapPixels
        || fieldDeg <= 0 || fieldDeg >= 150 || decDeg < -90 || decDeg > 90)
        return fail(QStringLiteral("invalid centre, size or field"));
    try {
        WriteStarChart(parser.value(out), GnomonicProjection(raDeg, decDeg, fieldDeg, w, h), parser.value(stars),
                       parser.value(arcs));
    } catch (const VellumError &e) {
        return fail(e.message());
    }
    return 0;
}

// An existing observation database, opened for the tool's work; closed when it goes.
class ToolDatabase {
public:
    explicit ToolDatabase(const QString &path)
        : m_name(QStringLiteral("tool-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        if (!QFileInfo(path).isFile())
            throw VellumError(QStringLiteral("\"%1\" is no database file").arg(path));
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            throw VellumError(db.lastError().text());
        QSqlQuery check(db);
        if (!check.exec(QStringLiteral("select count(*) from sqlite_master where name = 'OB_StarShow'")) || !check.next()
            || check.value(0).toInt() == 0)
            throw VellumError(QStringLiteral("\"%1\" is no observation database").arg(path));
    }
    ~ToolDatabase()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db;

private:
    QString m_name;
};

int sky(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption fill("fill", "Fill the sky positions of rows stored without them");
    const QCommandLineOption projection("projection", "The projection file the rows were drawn on", "file");
    const QCommandLineOption write("write", "Store what --fill computes (without it, only show it)");
    parser.addOptions({fill, projection, write});
    parser.addPositionalArgument(QStringLiteral("DB"), QStringLiteral("The observation database"));
    parse(parser, arguments, QStringLiteral("Prints the stored trails' ends on the sky as CSV (degrees, J2000)."));
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    if (parser.isSet(fill) != parser.isSet(projection) || (parser.isSet(write) && !parser.isSet(fill)))
        return fail(QStringLiteral("--fill needs --projection FILE, and --write needs --fill"));
    try {
        ToolDatabase database(parser.positionalArguments().at(0));
        if (!parser.isSet(fill)) {
            std::fputs(SkyRowsCsv(ReadSkyRows(database.db)).toUtf8().constData(), stdout);
            return 0;
        }
        const std::optional<GnomonicProjection> described = ReadProjectionFile(parser.value(projection));
        if (!described)
            return fail(QStringLiteral("no projection file \"%1\"").arg(parser.value(projection)));
        const QList<SkyRow> filled = FillSkyColumns(database.db, *described, parser.isSet(write));
        std::fputs(SkyRowsCsv(filled).toUtf8().constData(), stdout);
        std::fprintf(stderr, "vellumsky-tool: %lld row(s) %s\n", qlonglong(filled.size()),
                     parser.isSet(write) ? "filled" : "would be filled (a dry run; --write stores them)");
        return 0;
    } catch (const VellumError &e) {
        return fail(e.message());
    }
}

int icon(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("SIZE"), QStringLiteral("Pixels across"));
    parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("The PNG file to write"));
    parse(parser, arguments, QStringLiteral("Writes the program's icon as a PNG file."));
    const QStringList args = parser.positionalArguments();
    bool ok = false;
    const int size = args.size() == 2 ? args[0].toInt(&ok) : 0;
    if (!ok || size < 8 || size > 1024)
        parser.showHelp(2);
    return DrawAppIcon(size).save(args[1], "PNG") ? 0 : fail(QStringLiteral("cannot write %1").arg(args[1]));
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing text and icons needs a GUI application, but never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellumsky-tool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLUMSKY_VERSION));
    const QStringList arguments = app.arguments();
    const QString command = arguments.value(1);
    if (command == QLatin1String("--version") || command == QLatin1String("-v")) {
        std::printf("vellumsky-tool %s\n", VELLUMSKY_VERSION);
        return 0;
    }
    if (command.isEmpty() || command == QLatin1String("--help") || command == QLatin1String("-h")
        || command == QLatin1String("help")) {
        std::fputs(Usage, command.isEmpty() ? stderr : stdout);
        return command.isEmpty() ? 2 : 0;
    }
    const std::map<QString, std::function<int(const QStringList &)>> commands = {
        {QStringLiteral("new-database"), newDatabase},
        {QStringLiteral("chart"), chart},
        {QStringLiteral("sky"), sky},
        {QStringLiteral("icon"), icon},
    };
    const auto found = commands.find(command);
    if (found == commands.end()) {
        std::fprintf(stderr, "vellumsky-tool: unknown command \"%s\"\n\n%s", qPrintable(command), Usage);
        return 2;
    }
    // The subcommand's parser sees "vellumsky-tool COMMAND ..." as its program and arguments.
    QStringList rest = arguments.mid(2);
    rest.prepend(arguments.at(0) + u' ' + command);
    return found->second(rest);
}
