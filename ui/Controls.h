#pragma once

#include <QString>

class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;

// Controls that a window defines as a table (rows of a list, control arrays) are built in code; these
// make them the same way everywhere. Controls of a fixed layout live in the window's form instead.
namespace Controls {

// A push button that never fires on Enter in a field.
QPushButton *button(const QString &name, const QString &caption, QWidget *parent);
// A text field at least wide enough for `digits` digits.
QLineEdit *field(const QString &name, const QString &text, QWidget *parent, int digits = 10);
// A read-only field showing a value.
QLineEdit *display(const QString &name, QWidget *parent, int digits = 10);
// Puts `caption` (the field's label, its buddy) and `field` in `row` of a two-column grid.
void addCaptioned(QGridLayout *grid, int row, const QString &caption, QWidget *field);
// Makes `field` wide enough for `digits` digits.
void fitDigits(QLineEdit *field, int digits);

} // namespace Controls
