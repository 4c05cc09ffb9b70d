#include "app/form1.h"
#include "app/single_instance.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // A second instance of this user ends at once: no window, no message.
    if (!AcquireSingleInstanceLock())
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellumsky"));
    const RegionalSettings regional = RegionalSettings::fromSystem();
    TForm1 form(QCoreApplication::applicationDirPath() + u'/', regional);
    QApplication::setWindowIcon(form.windowIcon());
    form.show();
    app.exec();
    return 0;
}
