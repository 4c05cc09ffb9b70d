// Creates the empty observation database when none exists; an existing file is left alone.
#include "observations/schema.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: dbinit PATH\n");
        return 2;
    }
    const QString error = CreateObservationDatabase(args[1]);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "dbinit: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
