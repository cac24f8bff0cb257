#pragma once

#include "CommandRunner.h"

#include <QString>
#include <functional>

class QAbstractButton;
class QDialog;

// The ending and the cancelling of a document window's document, as a table: the progress text (none
// when empty), EndDocument or CancelDocument; when the registrar accepts, the window closes (accepted),
// showing the result first only with `reportAccepted`; otherwise the result shows as `report` says and,
// after a refused ending, `refreshAfterRefusedEnd` runs (when given).
struct DocumentEndCommands
{
    QAbstractButton *end;    // CmdCloseDoc, CmdExit
    QString endProgress;     //
    QAbstractButton *cancel; // CmdCancel; null: the window has none
    QString cancelProgress;  //
    CommandRunner::Report report;
    bool reportAccepted;

    void bind(const CommandRunner &run, QDialog *window,
              std::function<void()> refreshAfterRefusedEnd = {}) const;
};
