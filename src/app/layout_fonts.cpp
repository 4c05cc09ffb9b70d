/*
 * Registers the listed font files that exist with Qt and collects their family names, without
 * repeats, in file order.
 */
#include "app/layout_fonts.h"

#include <QFileInfo>
#include <QFontDatabase>

QStringList LoadLayoutFonts()
{
    // Debian's fonts-wine installs them here; the files are not in the system's font path.
    static const char *const files[] = {
        "/usr/share/wine/fonts/ms_sans_serif.ttf",
        "/usr/share/wine/fonts/tahoma.ttf",
        "/usr/share/wine/fonts/tahomabd.ttf",
    };
    QStringList families;
    for (const char *file : files) {
        if (!QFileInfo(QString::fromLatin1(file)).isFile())
            continue;
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        // A file Qt cannot load gives id -1 and no families; a regular and a bold file can report
        // the same family.
        for (const QString &family : QFontDatabase::applicationFontFamilies(id))
            if (!families.contains(family))
                families.append(family);
    }
    return families;
}
