#pragma once

#include "observations/database_target.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// Chooses where the observations live: the file in the data folder, or a shared PostgreSQL
// database (host or socket folder, port, database, user, or a libpq service). It asks for no
// password: libpq's password file or service file holds it.
class SharedDatabaseDialog : public QDialog {
    Q_OBJECT
public:
    // current: the shared database in use, or a file target for the default.
    SharedDatabaseDialog(const DatabaseTarget &current, QWidget *parent);
    // The chosen shared database; a file target (no path) for the default file.
    DatabaseTarget target() const;
    // OK tries the choice first: a problem it returns keeps the dialog open with the reason shown.
    std::function<QString(const DatabaseTarget &)> tryChoice;
    void accept() override;

    QRadioButton *useFile, *useShared;
    QLineEdit *host, *database, *user, *service;
    QSpinBox *port; // 0: libpq's default
    QLabel *uri;    // what the fields make, as a URI
    QLabel *problem; // why the last choice could not be used
};
