#pragma once

#include "observations/corrections.h"

#include <QDialog>
#include <functional>

class ObservationStore;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The stored observations of a range of UT dates, newest first, with corrections: a row's entry
// fields edited under the entry panel's checks, or the row deleted after a confirmation.
class ObservationsDialog : public QDialog {
    Q_OBJECT
public:
    ObservationsDialog(ObservationStore &store, const ObserverSettings &settings, QChar decimalSeparator,
                       const QStringList &showerNames, QWidget *parent);

    // The listed rows' keys, top to bottom.
    QList<qint64> listedKeys() const;
    void selectKey(qint64 key);
    // The buttons' work; the status line says what happened.
    void saveChanges();
    void deleteSelected();

    QDateEdit *from, *to;
    QTableWidget *table; // key, NO, UT date, UT time, magnitude, colour, shower, comment
    QLineEdit *seqNo, *magnitude, *trail, *hour, *minute, *second, *duration;
    QDateEdit *date;
    QComboBox *colour, *shower;
    QPlainTextEdit *comment;
    QPushButton *editButton, *deleteButton, *closeButton;
    QLabel *status;
    // Asks before deleting; a message box whose default is Cancel unless replaced.
    std::function<bool(const QString &question)> confirm;

private:
    void reload();
    void showSelected();
    const Observation *selected() const;

    ObservationStore &m_store;
    ObserverSettings m_settings;
    QChar m_decimalSeparator;
    QList<Observation> m_rows;
    std::optional<double> m_shownDuration;
};
