#include "observations/data_folder.h"
#include "app/display_connection.h"
#include "app/instance_bell.h"
#include "app/form1.h"
#include "app/layout_fonts.h"
#include "app/settings_carry_over.h"
#include "app/single_instance.h"
#include "common/quiet_messages.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    // A file-size limit makes a long write fail with its error instead of ending the program.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // Answered before the application starts, so they need no display.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--version" || argument == "-v") {
            std::printf("vellumsky %s\n", VELLUMSKY_VERSION);
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::printf("Usage: vellumsky [OPTION]\n"
                        "Marks meteor trails on a sky chart and keeps them as observations.\n"
                        "\n"
                        "  -h, --help     show this help and exit\n"
                        "  -v, --version  show the version and exit\n"
                        "\n"
                        "Its files live beside the program when the program's folder holds SkyChart.BMP or\n"
                        "SkyDB.mdb, otherwise in the per-user data folder (~/.local/share/Vellumsky).\n"
                        "The window's keys are listed in the manual page, vellumsky(1).\n");
            return 0;
        }
    }
    QuietenRuntimeFolderNote();
    // Qt aborts when it cannot reach the display; a display that is slow to answer (a loaded
    // machine, an X server still starting) is waited for, and a missing one is said plainly.
    if (const QString problem = WaitForDisplay(); !problem.isEmpty()) {
        std::fprintf(stderr, "vellumsky: %s\n", qPrintable(problem));
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellumsky"));
    // The desktop entry's reverse-DNS name, io.github.torvane.Vellumsky.
    QApplication::setOrganizationName(QStringLiteral("Torvane"));
    QApplication::setOrganizationDomain(QStringLiteral("torvane.github.io"));
    {
        QSettings current;
        CarryOverEarlierSettings(QSettings(QStringLiteral("Unknown Organization"), QStringLiteral("Vellumsky")), current);
    }
    QApplication::setApplicationVersion(QStringLiteral(VELLUMSKY_VERSION));

    // One instance per user: a second start brings the running window to the front and ends.
    if (!AcquireSingleInstanceLock()) {
        std::fprintf(stderr, RingRunningInstance(InstanceBellPath())
                                 ? "vellumsky: already running; its window is brought to the front\n"
                                 : "vellumsky: already running (its window did not answer)\n");
        return 0;
    }
    LoadLayoutFonts();
    const QString executableFolder = QCoreApplication::applicationDirPath();
    const DataFolder data =
        // ~/.local/share/Vellumsky, as ever: not under the organisation's name.
        ChooseDataFolder(executableFolder,
                         QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vellumsky"),
                         SharedDataFolder(executableFolder));
    const RegionalSettings regional = RegionalSettings::fromSystem();
    TForm1 form(data.path, regional);
    if (!data.error.isEmpty())
        form.ApplicationEvents1Exception(data.error);
    QApplication::setWindowIcon(form.windowIcon());
    InstanceBell bell;
    QObject::connect(&bell, &InstanceBell::rung, &form, [&form] {
        form.showNormal();
        form.raise();
        form.activateWindow();
    });
    bell.listen(InstanceBellPath());
    form.show();
    app.exec();
    return 0;
}
