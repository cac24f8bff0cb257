/*
 * Binds the end button, and the cancel button when present, to closingCommand with the table's
 * texts.
 */
#include "DocumentEndCommands.h"

#include <QAbstractButton>
#include <QDialog>

using namespace Qt::StringLiterals;

void DocumentEndCommands::bind(const CommandRunner &run, QDialog *window,
                               std::function<void()> refreshAfterRefusedEnd) const
{
    // The lambdas hold this copy, so they keep the texts and buttons after the table itself is
    // gone.
    const DocumentEndCommands c = *this;
    run.bind(end, [c, &run, window, refreshAfterRefusedEnd] {
        // A nonzero result is a refusal; only then, and only when given, does the refresh run.
        if (run.closingCommand(window, c.endProgress, u"EndDocument"_s, c.report, c.reportAccepted) != 0 &&
            refreshAfterRefusedEnd)
            refreshAfterRefusedEnd();
    });
    if (cancel)
        run.bind(cancel, [c, &run, window] {
            run.closingCommand(window, c.cancelProgress, u"CancelDocument"_s, c.report, c.reportAccepted);
        });
}
