#pragma once

#include <QtGlobal>
#include <initializer_list>

class Driver;
class QDialog;
class QLineEdit;

// What the windows of an open document share.
namespace DocumentWindow {

// Escape does not close the window: the document would stay open in the registrar with no window to
// end it. The window's close box still closes it.
void keepOpenOnEscape(QDialog *window);

// The registrar's word on whether the document is still open (device information 102, not 0).
bool stillOpen(Driver &driver);

// A field of the current-document block and the GetDocInfo number it shows.
struct Counter
{
    QLineEdit *field;
    qint16 number;
};
// Fills each field with the text of its GetDocInfo value, in the order given.
void showCounters(Driver &driver, std::initializer_list<Counter> counters);

} // namespace DocumentWindow
