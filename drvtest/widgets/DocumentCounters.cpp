/*
 * Fills each given field with the driver's docInfo value for its number, converted to text.
 */
#include "DocumentCounters.h"

#include "Driver.h"

#include <QLineEdit>

namespace DocumentCounters {

void show(Driver &driver, std::initializer_list<Counter> counters)
{
    for (const Counter &c : counters)
        c.field->setText(driver.docInfo(c.number).toString());
}

} // namespace DocumentCounters
