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
    QAbstractButton *end = nullptr;    // CmdCloseDoc, CmdExit
    QString endProgress{};             // shown before EndDocument; none when empty
    QAbstractButton *cancel = nullptr; // CmdCancel; null: the window has none
    QString cancelProgress{};          // shown before CancelDocument; none when empty
    CommandRunner::Report report = CommandRunner::Report::Prefixed;
    bool reportAccepted = false;

    void bind(const CommandRunner &run, QDialog *window,
              std::function<void()> refreshAfterRefusedEnd = {}) const;
};
