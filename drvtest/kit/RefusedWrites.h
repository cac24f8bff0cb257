#pragma once

#include "CommandRunner.h"

#include <QString>

// The writes of one Apply (settings, taxes, payment means). Each write shows its result as it comes;
// when any was refused, the status line ends with the first refusal, naming the value and giving the
// registrar's comment, so that a later accepted write does not read as if everything was written.
class RefusedWrites
{
public:
    RefusedWrites(const CommandRunner &run, CommandRunner::Report report) : m_run(run), m_report(report) {}

    // Notes a write's result, just shown in the status line; true when the registrar accepted it.
    bool note(const QString &value, int result);
    bool any() const { return !m_first.isEmpty(); }
    // Shows the first refusal again, when there was one: "Не записано «value»: comment".
    void showFirst() const;

private:
    const CommandRunner &m_run;
    CommandRunner::Report m_report;
    QString m_first; // the first refusal as it is shown at the end
};
