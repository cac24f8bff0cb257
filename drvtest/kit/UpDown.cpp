/*
 * Cuts a spin box down to its arrow buttons by hiding its text editor and narrowing its size hint
 * to the style's up-button width.
 */
#include "UpDown.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

UpDown::UpDown(QWidget *parent) : QSpinBox(parent)
{
    // The number is shown and typed in the bound field; the arrows step it.
    lineEdit()->setVisible(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

QSize UpDown::sizeHint() const
{
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QSize full = QSpinBox::sizeHint();
    option.rect = QRect(QPoint(), full);
    const QRect up = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this);
    const int frame = style()->pixelMetric(QStyle::PM_SpinBoxFrameWidth, &option, this);
    // The width is the up-button width, two frame widths and 2 pixels of slack; the height stays
    // the full spin box height.
    return {up.width() + 2 * frame + 2, full.height()};
}

QSize UpDown::minimumSizeHint() const
{
    return sizeHint();
}
