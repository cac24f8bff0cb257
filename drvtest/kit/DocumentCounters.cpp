/*
 * Fills the document block's fields from GetDocInfo, one call per counter.
 */
#include "DocumentCounters.h"

#include "Driver.h"

#include <QLineEdit>

void DocumentCounters::refresh(Driver &driver, const ModelVersion &version) const
{
    // A null `needs` marks a counter that every model has.
    for (const Counter &c : m_counters)
        if (!c.needs || (version.*c.needs)())
            c.field->setText(driver.docInfo(c.number).toString());
}
