/*
 * Keeps the reasons a control was disabled for in a dynamic property of that control and mirrors
 * them into its tooltip. disable() and enable() maintain the property, within() reads it back
 * across all descendants of an area, and show() puts the result into a label made by note(), then
 * resizes and repositions the window to fit.
 */
#include "DisabledReasons.h"

#include "WindowPlacement.h"

#include <QLabel>
#include <QLayout>
#include <QVariant>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace DisabledReasons {

namespace {

const char *const kReasons = "tarvikDisabledReasons";

QStringList reasonsOf(const QWidget *control)
{
    return control->property(kReasons).toStringList();
}

QString sentences(const QStringList &reasons)
{
    return reasons.join(u". "_s);
}

} // namespace

void disable(QWidget *control, const QString &reason)
{
    QStringList reasons = reasonsOf(control);
    // Empty and repeated reasons are not stored, yet the control is still disabled.
    if (!reason.isEmpty() && !reasons.contains(reason))
        reasons << reason;
    control->setProperty(kReasons, reasons);
    control->setToolTip(sentences(reasons));
    control->setEnabled(false);
}

void enable(QWidget *control)
{
    // Only a control that carried reasons loses its tooltip, so a tooltip set elsewhere on a
    // never-disabled control survives.
    if (control->property(kReasons).isValid()) {
        control->setProperty(kReasons, QVariant());
        control->setToolTip(QString());
    }
    control->setEnabled(true);
}

void setEnabled(QWidget *control, bool enabled, const QString &reason)
{
    if (enabled)
        enable(control);
    else
        disable(control, reason);
}

QStringList within(const QWidget *area)
{
    QStringList all;
    for (const QWidget *control : area->findChildren<QWidget *>())
        for (const QString &reason : reasonsOf(control))
            if (!all.contains(reason))
                all << reason;
    return all;
}

QLabel *note(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->hide();
    return label;
}

void show(QLabel *note, const QStringList &reasons)
{
    const QString text = sentences(reasons);
    // Nothing has changed: returning here avoids a relayout and a repositioning of the window on
    // every refresh.
    if (text == note->text() && note->isVisibleTo(note->window()) == !reasons.isEmpty())
        return;
    note->setText(text);
    note->setVisible(!reasons.isEmpty());
    // The window makes room for the note now, not at its next layout pass, and a window shown near the
    // bottom of its screen stays wholly on it as it grows.
    QWidget *window = note->window();
    if (QLayout *layout = window->layout())
        layout->activate();
    if (window->isVisible())
        WindowPlacement::keepOnScreen(window);
}

} // namespace DisabledReasons
