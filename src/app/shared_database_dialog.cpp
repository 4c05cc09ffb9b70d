/*
 * Lets the user pick between the local file and a PostgreSQL database, and turns the fields into a
 * DatabaseTarget. Each edit runs one refresh step, which enables the server fields and shows the
 * address that target() builds from them. OK hands the same target() to the caller's tryChoice, so
 * what is tried is what the fields showed. The dialog itself opens and stores no database.
 */
#include "app/shared_database_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

SharedDatabaseDialog::SharedDatabaseDialog(const DatabaseTarget &current, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SharedDatabaseDialog"));
    setWindowTitle(QStringLiteral("Shared Database"));
    useFile = new QRadioButton(QStringLiteral("The file SkyDB.mdb in the data folder (one computer)"), this);
    useShared = new QRadioButton(QStringLiteral("A shared PostgreSQL database (a group or a club)"), this);
    (current.isPostgreSql() ? useShared : useFile)->setChecked(true);
    host = new QLineEdit(current.host, this);
    host->setPlaceholderText(QStringLiteral("localhost, a host name, or a socket folder"));
    port = new QSpinBox(this);
    port->setRange(0, 65535);
    port->setSpecialValueText(QStringLiteral("default (5432)"));
    // A target with no port of its own (0 or below) becomes 0, the minimum, which the box shows as
    // its special text.
    port->setValue(current.port > 0 ? current.port : 0);
    database = new QLineEdit(current.database, this);
    user = new QLineEdit(current.user, this);
    user->setPlaceholderText(QStringLiteral("your login name"));
    service = new QLineEdit(current.service, this);
    service->setPlaceholderText(QStringLiteral("a service of ~/.pg_service.conf (optional)"));
    uri = new QLabel(this);
    uri->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *note = new QLabel(QStringLiteral("Vellumsky keeps no password: put it in libpq's password file (~/.pgpass) "
                                           "or in the service file."),
                            this);
    note->setWordWrap(true);
    problem = new QLabel(this);
    problem->setObjectName(QStringLiteral("problem"));
    problem->setWordWrap(true);
    problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problem->hide();
    auto *form = new QFormLayout(this);
    form->addRow(useFile);
    form->addRow(useShared);
    form->addRow(QStringLiteral("Host"), host);
    form->addRow(QStringLiteral("Port"), port);
    form->addRow(QStringLiteral("Database"), database);
    form->addRow(QStringLiteral("User"), user);
    form->addRow(QStringLiteral("Service"), service);
    form->addRow(QStringLiteral("Connection"), uri);
    form->addRow(note);
    form->addRow(problem);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // Disabled fields keep their text, so switching to the file and back loses nothing typed. The
    // address is cleared for the file choice, which has none to show.
    const auto refresh = [this] {
        for (QWidget *w : {static_cast<QWidget *>(host), static_cast<QWidget *>(port), static_cast<QWidget *>(database),
                           static_cast<QWidget *>(user), static_cast<QWidget *>(service)})
            w->setEnabled(useShared->isChecked());
        uri->setText(useShared->isChecked() ? target().text() : QString());
    };
    for (QLineEdit *edit : {host, database, user, service})
        connect(edit, &QLineEdit::textChanged, this, refresh);
    connect(port, &QSpinBox::valueChanged, this, refresh);
    connect(useShared, &QRadioButton::toggled, this, refresh);
    // The fields were filled before the connections existed, so the first enabling and address
    // need this call.
    refresh();
}

void SharedDatabaseDialog::accept()
{
    // Without a tryChoice the dialog accepts at once. With one, returning early skips
    // QDialog::accept(), so exec() goes on and the user can correct the fields.
    if (tryChoice) {
        const QString why = tryChoice(target());
        if (!why.isEmpty()) {
            problem->setText(QStringLiteral("Not used: ") + why);
            problem->show();
            return;
        }
    }
    QDialog::accept();
}

DatabaseTarget SharedDatabaseDialog::target() const
{
    DatabaseTarget t;
    if (!useShared->isChecked())
        return t;
    t.dialect = SqlDialect::PostgreSQL;
    t.host = host->text().trimmed();
    // Undoes the constructor's mapping: 0 in the box goes back to -1, while 5433 stays 5433.
    t.port = port->value() > 0 ? port->value() : -1;
    t.database = database->text().trimmed();
    t.user = user->text().trimmed();
    t.service = service->text().trimmed();
    return t;
}
