#pragma once

#include "observations/entry_checks.h"

#include <QDateTime>
#include <QTime>

#include <optional>

namespace Ui {
class TForm1;
}

// The entry panel grp1's fields: read as the entry's texts, opened fresh for a new trail, given
// the time of a meteor and the Solar Hijri text of its date.
class EntryPanel {
public:
    explicit EntryPanel(Ui::TForm1 &ui) : m_ui(ui) {}

    EntryFields fields() const;
    // Shows the panel with its fields made ready for the next meteor: the proposed sequence
    // number selected, so that a typed number replaces it.
    void open(qint32 lastSeqNo);
    // The date and the time of day in the observer's time scale.
    void stamp(const QDateTime &local);
    // The typed time of day, when the three fields make one.
    std::optional<QTime> typedTime() const;
    // The label beside the calendar follows its date.
    void showPersianDate();
    // The shower names the name box offers; what is typed in it stays.
    void offerShowerNames(const QStringList &names);

private:
    Ui::TForm1 &m_ui;
};
