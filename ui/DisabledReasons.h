#pragma once

#include <QStringList>

class QLabel;
class QWidget;

// Controls a window disables for a reason the user cannot see (the shift is open, the registrar's model
// lacks the function): the reason stands in the control's tooltip and in a note of the window, which
// hides when nothing is disabled so.
namespace DisabledReasons {

// Disables the control, adding `reason` to the reasons it tells in its tooltip.
void disable(QWidget *control, const QString &reason);
// Enables the control again; its tooltip goes with its reasons.
void enable(QWidget *control);
// enable() or disable().
void setEnabled(QWidget *control, bool enabled, const QString &reason);

// The reasons of the controls inside `area` disabled with disable(), each once, in the controls' order.
QStringList within(const QWidget *area);

// A note for the reasons, hidden until it has some: wrapped, so that it never widens the window.
QLabel *note(const QString &name, QWidget *parent);
// Shows the reasons in the note, one sentence each; hides the note when there are none.
void show(QLabel *note, const QStringList &reasons);

} // namespace DisabledReasons
