#pragma once

#include "ModelVersion.h"

#include <QtGlobal>
#include <vector>

class Driver;
class QLineEdit;

// The current-document block of the document windows, as a table: each field with the GetDocInfo number
// it shows and, for a counter not every model has, the feature it needs.
class DocumentCounters
{
public:
    struct Counter
    {
        QLineEdit *field;
        qint16 number;
        bool (ModelVersion::*needs)() const = nullptr;
    };

    DocumentCounters() = default;
    explicit DocumentCounters(std::vector<Counter> counters) : m_counters(std::move(counters)) {}

    // Fills each field with the text of its GetDocInfo value, in the table's order; a field whose counter
    // the model lacks keeps what it showed.
    void refresh(Driver &driver, const ModelVersion &version) const;

private:
    std::vector<Counter> m_counters;
};
