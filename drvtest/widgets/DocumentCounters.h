#pragma once

#include <QtGlobal>
#include <initializer_list>

class Driver;
class QLineEdit;

// The current-document block of the document windows.
namespace DocumentCounters {

// A field of the block and the GetDocInfo number it shows.
struct Counter
{
    QLineEdit *field;
    qint16 number;
};

// Fills each field with the text of its GetDocInfo value, in the order given.
void show(Driver &driver, std::initializer_list<Counter> counters);

} // namespace DocumentCounters
