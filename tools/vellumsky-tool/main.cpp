// vellumsky-tool: the command-line companion of Vellumsky, one subcommand per job.
#include "commands.h"
#include "tool_support.h"

#include "common/errors.h"
#include "common/quiet_messages.h"

#include <QGuiApplication>
#include <QStringDecoder>
#include <cstdio>
#include <memory>

namespace {

using namespace tool;

// Every command: its name, its synopsis lines and what it does. --help, --commands, the manual
// page and the shell completion are all made from this table.
struct Command {
    const char *name;
    const char *synopsis; // lines after the name
    const char *summary;
    int (*run)(const QStringList &);
};
const Command Commands[] = {
    {"new-database", "PATH", "make an empty observation database (never replaces a file)", newDatabase},
    {"new-database", "postgresql://[USER@][HOST][:PORT]/DB[?host=SOCKET_FOLDER&service=NAME]",
     "make the tables and saved queries in an empty PostgreSQL database", newDatabase},
    {"copy", "FROM TO [--append]", "copy every observation from one database to another (files or URIs)", copy},
    {"import-jet", "JET_FILE DB [--append]", "import the observations of an earlier program's Jet (Access) SkyDB.mdb",
     importJet},
    {"chart", "[OPTIONS]", "draw a gnomonic star chart and its projection file", chart},
    {"sky", "DB", "every stored trail's ends on the sky, as CSV", sky},
    {"sky", "--fill DB --projection FILE [--write]", "sky positions for rows stored without them, from their pixels", sky},
    {"settings", "DB [KEY=VALUE ...]", "print the observer settings, or set some of them", settings},
    {"associate", "DB [--query NAME]", "each trail's shower by the IMO's rules, as CSV", associate},
    {"radiants", "DB [--query NAME] [--from UT --to UT]", "radiants found from the trails, strongest first, as CSV", radiants},
    {"session", "DB list | new | show KEY | period KEY | watch KEY CODES | assign KEY",
     "observing sessions, their periods and counts per shower", session},
    {"observation", "DB edit KEY FIELD=VALUE ... | delete KEY",
     "correct a stored observation (seq_no, datetime, colour, magnitude, trail, shower, comment, duration) or delete it",
     observation},
    {"export-imo", "DB --session KEY --out DIR", "a session's CSV files for the IMO's Visual Meteor Database", exportImo},
    {"zhr", "DB --shower CODE [--from UT --to UT] [--bin DEG]",
     "a shower's ZHR profile in bins of solar longitude from every session, as CSV", zhr},
    {"trajectory", "DB KEY KEY [KEY ...] [--stations] [--kml FILE]",
     "a meteor's path through the atmosphere from two or more stations' plots, as CSV", trajectory},
    {"fireballs", "DB [--within SECONDS] [--from UT --to UT]",
     "groups of plots from different stations that may show one meteor, as CSV", fireballs},
    {"solve", "PHOTO [--field-deg LOW:HIGH] [--near RA,DEC,RADIUS] [--limit SECONDS]",
     "solve a photograph of the sky offline (astrometry.net) and keep its solution beside it", solve},
    {"photo-sky", "PHOTO X Y [X Y ...]", "the RA/Dec of pixels of a solved photograph, as CSV", photoSky},
    {"icon", "SIZE PATH", "write the program's icon as a PNG of SIZE x SIZE pixels", icon},
};

QString usage()
{
    QString text = QStringLiteral("Usage: vellumsky-tool COMMAND [ARGUMENTS]\n\nCommands:\n");
    for (const Command &c : Commands) {
        const QString head = QStringLiteral("  %1 %2").arg(QLatin1String(c.name), QLatin1String(c.synopsis));
        text += head.size() <= 21 ? head.leftJustified(22) + QLatin1String(c.summary) + u'\n'
                                  : head + QStringLiteral("\n                      ") + QLatin1String(c.summary) + u'\n';
    }
    text += QStringLiteral("\nvellumsky-tool COMMAND --help shows a command's options; --version the version.\n");
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    // The arguments as given: the GUI application takes some for itself ("-session", "-display").
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // An argument that is no UTF-8 would reach the command changed: refused as it is.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(QByteArrayView(argv[i]));
        if (utf8.hasError()) {
            std::fprintf(stderr, "vellumsky-tool: argument %d is not valid UTF-8; nothing was done\n", i);
            return 2;
        }
        arguments.append(text);
    }
    const QString command = arguments.value(1);
    if (command == QLatin1String("--version") || command == QLatin1String("-v")) {
        std::printf("vellumsky-tool %s\n", VELLUMSKY_VERSION);
        return 0;
    }
    if (command.isEmpty() || command == QLatin1String("--help") || command == QLatin1String("-h")
        || command == QLatin1String("help")) {
        std::fputs(qPrintable(usage()), command.isEmpty() ? stderr : stdout);
        return command.isEmpty() ? 2 : 0;
    }
    if (command == QLatin1String("--commands")) { // for the manual page and the shell completion
        QStringList names;
        for (const Command &c : Commands)
            if (!names.contains(QLatin1String(c.name)))
                names.append(QLatin1String(c.name));
        std::printf("%s\n", qPrintable(names.join(u'\n')));
        return 0;
    }
    const Command *found = nullptr;
    for (const Command &c : Commands)
        if (command == QLatin1String(c.name))
            found = &c;
    if (!found) {
        std::fprintf(stderr, "vellumsky-tool: unknown command \"%s\"\n\n%s", qPrintable(command), qPrintable(usage()));
        return 2;
    }
    QuietenRuntimeFolderNote();
    // Drawing text and icons needs a GUI application, but never a screen; the rest needs neither.
    const bool draws = command == QLatin1String("chart") || command == QLatin1String("icon");
    if (draws && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    std::unique_ptr<QCoreApplication> app(draws ? new QGuiApplication(appArgc, argv) : new QCoreApplication(appArgc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("vellumsky-tool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLUMSKY_VERSION));
    // The subcommand's parser sees "vellumsky-tool COMMAND ..." as its program and arguments.
    QStringList rest = arguments.mid(2);
    rest.prepend(arguments.at(0) + u' ' + command);
    // Every command reports what went wrong the same way: its message, exit status 1.
    try {
        return found->run(rest);
    } catch (const VellumError &e) {
        return fail(e.message());
    }
}
