/*
 * Builds buttons and text fields set up the same way everywhere. field() and display() size
 * themselves through fitDigits(), and addCaptioned() puts a labelFor() caption in column 0 beside
 * its field.
 */
#include "Controls.h"

#include "FieldLabel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace Controls {

QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // With neither auto-default nor default set, pressing Enter in a dialog's field never clicks
    // this button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

void fitDigits(QLineEdit *field, int digits)
{
    // The width of that many zeros plus 12 pixels of room for the frame; it is a minimum only, so
    // a layout may still widen the field.
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QString(digits, u'0')) + 12);
}

QLineEdit *field(const QString &name, const QString &text, QWidget *parent, int digits)
{
    auto *f = new QLineEdit(text, parent);
    f->setObjectName(name);
    fitDigits(f, digits);
    return f;
}

QLineEdit *display(const QString &name, QWidget *parent, int digits)
{
    QLineEdit *f = field(name, QString(), parent, digits);
    f->setReadOnly(true);
    return f;
}

void addCaptioned(QGridLayout *grid, int row, const QString &caption, QWidget *field)
{
    grid->addWidget(labelFor(caption, field, field->parentWidget()), row, 0);
    grid->addWidget(field, row, 1);
}

} // namespace Controls
