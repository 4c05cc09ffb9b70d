#include "app/data_folder.h"
#include "app/form1.h"
#include "app/layout_fonts.h"
#include "app/single_instance.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStandardPaths>

#include <csignal>

int main(int argc, char **argv)
{
    // A file-size limit makes a long write fail with its error instead of ending the program.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellumsky"));
    QApplication::setApplicationVersion(QStringLiteral(VELLUMSKY_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Marks meteor trails on a sky chart and keeps them as observations."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    // A second instance of this user ends at once: no window, no message.
    if (!AcquireSingleInstanceLock())
        return 0;
    LoadLayoutFonts();
    const QString executableFolder = QCoreApplication::applicationDirPath();
    const DataFolder data =
        ChooseDataFolder(executableFolder, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                         SharedDataFolder(executableFolder));
    const RegionalSettings regional = RegionalSettings::fromSystem();
    TForm1 form(data.path, regional);
    if (!data.error.isEmpty())
        form.ApplicationEvents1Exception(data.error);
    QApplication::setWindowIcon(form.windowIcon());
    form.show();
    app.exec();
    return 0;
}
