// Another program on the observation database, for the store's tests:
//   store_helper insert-and-die PATH   inserts one row through the store, then dies by SIGKILL
//   store_helper insert-many LOCATION COUNT FIRST_NO
//                                      opens the database (a file or a URI), prints "ready", waits
//                                      for a line on standard input, then saves COUNT rows one by
//                                      one with sequence numbers from FIRST_NO; exits 0 when all went in
//   store_helper hold-read PATH MS [MARKER]
//                                      keeps a read open for MS milliseconds after printing "ready",
//                                      then creates MARKER (if given) just before letting go
#include "observations/observation_store.h"

#include <QCoreApplication>
#include <QFile>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "insert-and-die") {
        ObservationStore store;
        store.Open(args[2]);
        ObservationRow row;
        row.ob_no = 42;
        row.ob_datetime = {QDate(2012, 8, 12), QTime(23, 59, 58)};
        row.ob_color = "Yellow";
        if (store.InsertObservation(row) == 1)
            raise(SIGKILL);
        return 3;
    }
    if (args.size() >= 5 && args[1] == "insert-many") {
        try {
            ObservationStore store;
            store.Open(ParseDatabaseTarget(args[2]));
            std::printf("ready\n");
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                return 5;
            const int count = args[3].toInt(), first = args[4].toInt();
            for (int i = 0; i < count; ++i) {
                ObservationRow row;
                row.ob_no = first + i;
                row.ob_datetime = {QDate(2025, 12, 14), QTime(1, 0, 0).addSecs(i)};
                row.ob_color = "White";
                if (store.InsertObservation(row) != 1)
                    return 3;
            }
        } catch (const VellumError &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 4;
        }
        return 0;
    }
    if (args.size() >= 4 && args[1] == "hold-read") {
        sqlite3 *db = nullptr;
        sqlite3_stmt *read = nullptr;
        if (sqlite3_open(args[2].toUtf8().constData(), &db) != SQLITE_OK
            || sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(db, "select * from OB_StarShow", -1, &read, nullptr) != SQLITE_OK
            || sqlite3_step(read) != SQLITE_ROW)
            return 2;
        std::printf("ready\n");
        std::fflush(stdout);
        usleep(useconds_t(args[3].toInt()) * 1000);
        if (args.size() >= 5) {
            QFile marker(args[4]);
            if (!marker.open(QIODevice::WriteOnly))
                return 4;
        }
        sqlite3_finalize(read);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return 0;
    }
    std::fprintf(stderr, "usage: store_helper insert-and-die PATH | hold-read PATH MS\n");
    return 2;
}
