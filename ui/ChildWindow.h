#pragma once

class QDialog;

// The one way a window opens another one and waits for it: the child is window-modal to its parent (only
// the parent and its own parents wait; every other window, such as the call journal, stays usable —
// never application-modal), it is shown before its loading runs (see showThenLoad), and the call returns
// when it closes. Returns the dialog's result (QDialog::Accepted, QDialog::Rejected).
namespace ChildWindow {

int open(QDialog &dialog);

} // namespace ChildWindow
