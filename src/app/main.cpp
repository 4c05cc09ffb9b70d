#include "app/form1.h"
#include "app/layout_fonts.h"
#include "app/single_instance.h"

#include <QApplication>

#include <csignal>

int main(int argc, char **argv)
{
    // A file-size limit makes a long write fail with its error instead of ending the program.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // A second instance of this user ends at once: no window, no message.
    if (!AcquireSingleInstanceLock())
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellumsky"));
    LoadLayoutFonts();
    const RegionalSettings regional = RegionalSettings::fromSystem();
    TForm1 form(QCoreApplication::applicationDirPath() + u'/', regional);
    QApplication::setWindowIcon(form.windowIcon());
    form.show();
    app.exec();
    return 0;
}
