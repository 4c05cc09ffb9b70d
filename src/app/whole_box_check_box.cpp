/*
 * Makes a check box react to clicks over its full rectangle, and describes it to screen readers as
 * a check box with a name, a checked state and a toggle action.
 */
#include "app/whole_box_check_box.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class WholeBoxAccessible : public QAccessibleWidget {
public:
    explicit WholeBoxAccessible(WholeBoxCheckBox *box) : QAccessibleWidget(box, QAccessible::CheckBox) {}

    QString text(QAccessible::Text t) const override
    {
        // The mnemonic mark is not part of the spoken name: "&Moon" is given as "Moon".
        return t == QAccessible::Name ? box()->text().remove(u'&') : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = box()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << toggleAction(); }
    void doAction(const QString &name) override
    {
        // Both actions go through click(), so assistive tools cause the same signals as the mouse.
        if (name == toggleAction() || name == pressAction())
            box()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QCheckBox *box() const { return static_cast<QCheckBox *>(widget()); }
};

QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    // Qt also asks with the names of base classes; a null answer lets it look further.
    if (className == QLatin1String("WholeBoxCheckBox") && object && object->isWidgetType())
        return new WholeBoxAccessible(static_cast<WholeBoxCheckBox *>(object));
    return nullptr;
}

} // namespace

WholeBoxCheckBox::WholeBoxCheckBox(QWidget *parent) : QCheckBox(parent)
{
    // A function's static is initialised once, so many boxes still install one factory.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    Q_UNUSED(installed);
}

bool WholeBoxCheckBox::hitButton(const QPoint &pos) const { return rect().contains(pos); }
