#pragma once

#include <QCheckBox>

// A check box whose whole box takes the click and is what accessibility reports, as a Windows
// check box of the layout's size does (Qt's take only the indicator and the caption's width).
class WholeBoxCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit WholeBoxCheckBox(QWidget *parent = nullptr);

protected:
    bool hitButton(const QPoint &pos) const override;
};
