#include "app/form1_look.h"

#include "app/sky_panel.h"
#include "chart/app_icon.h"
#include "ui_form1.h"

#include <QEvent>
#include <QScreen>
#include <QStatusBar>

void DressMainWindow(QWidget *window, Ui::TForm1 &ui)
{
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // The window grows (the chart view with it) but is never smaller than its form.
    window->setMinimumSize(MainWindowSize);
    window->resize(MainWindowSize);
    window->setWindowIcon(AppIcon());
    window->setAttribute(Qt::WA_AlwaysShowToolTips);
    QPalette face = window->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    window->setPalette(face);

    ui.Edit1->setText(QStringLiteral(VELLUMSKY_DONATION_ADDRESS));
    ui.Edit1->setPlaceholderText(QStringLiteral("No donation address is set"));
    ui.Edit1->setCursorPosition(0);
    ui.cbb_Query->setEditText(QString());
    // Typed text never becomes a list item: the lists are fixed or come from the database.
    ui.cbb_Query->setInsertPolicy(QComboBox::NoInsert);
    ui.cbb1->setInsertPolicy(QComboBox::NoInsert);
    ui.Memo1->setTabChangesFocus(true);
    QPalette memo = ui.Memo2->palette();
    memo.setColor(QPalette::Base, Qt::white);
    ui.Memo2->setPalette(memo);
    // Dates the store can hold and every later search can read back.
    ui.MonthCalendar1->setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
    // The calendar sizes itself to show exactly one month.
    ui.MonthCalendar1->resize(ui.MonthCalendar1->minimumSizeHint());
    // The pointer's sky position is shown while it merely moves over the chart.
    ui.Image1->setMouseTracking(true);
    // Night vision reaches every window; the chart draws its own night view, the panels over it
    // are converted.
    ui.ScrollBox1->setProperty("nightView", QStringLiteral("through"));
    ui.ScrollBox1Client->setProperty("nightView", QStringLiteral("through"));
    ui.Image1->setProperty("nightView", QStringLiteral("own"));
}

StatusPanels MakeStatusPanels(Ui::TForm1 &ui)
{
    // Placed by hand: the status bar's own layout adds margins and spacing between panels.
    QStatusBar *bar = ui.stat1;
    StatusPanels panels;
    panels.text = new QLabel(bar);
    panels.text->setObjectName(QStringLiteral("stat1Panel0"));
    panels.text->setGeometry(0, 0, 910, bar->height());
    panels.author = new QLabel(QStringLiteral("Torvane"), bar);
    panels.author->setObjectName(QStringLiteral("stat1Panel1"));
    panels.author->setGeometry(910, 0, 50, bar->height());
    // Their widths at the form's size; a wider window gives the message panel the rest.
    for (QLabel *panel : {panels.text, panels.author}) {
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setIndent(2);
    }
    return panels;
}

SkyPanel *MakeSkyPanel(Ui::TForm1 &ui)
{
    auto *sky = new SkyPanel(ui.ScrollBox1Client);
    sky->stackUnder(ui.grpDonation);
    sky->setProperty("nightView", QStringLiteral("own")); // painted from its palette, fast while dragging
    return sky;
}

void ShowSwatchColour(Ui::TForm1 &ui, TColor colour)
{
    QPalette p = ui.Shape2->palette();
    p.setColor(QPalette::Window, QColor::fromRgb(ToRgb(colour)));
    p.setColor(QPalette::WindowText, Qt::black);
    ui.Shape2->setPalette(p);
}

namespace {

class CentreOnFirstShow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *window = static_cast<QWidget *>(watched);
            if (const QScreen *s = window->screen())
                window->move(s->availableGeometry().center() - window->rect().center());
            deleteLater(); // once only
            window->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

void CentreWhenFirstShown(QWidget *window)
{
    window->installEventFilter(new CentreOnFirstShow(window));
}

void LayOutMainWindow(Ui::TForm1 &ui, const StatusPanels &panels, QSize size)
{
    const int grow = size.width() - MainWindowSize.width(), rise = size.height() - MainWindowSize.height();
    const int bar = ui.stat1->height();
    ui.ScrollBox1->setGeometry(0, 0, size.width(), size.height() - bar);
    ui.ScrollBox1Client->setGeometry(2, 2, 988 + grow, 643 + rise);
    ui.stat1->setGeometry(0, size.height() - bar, size.width(), bar);
    panels.text->resize(910 + grow, panels.text->height());
    panels.author->move(910 + grow, 0);
}
