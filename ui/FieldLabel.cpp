/*
 * Makes a caption label whose buddy is the given field.
 */
#include "FieldLabel.h"

#include <QLabel>

QLabel *labelFor(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}
