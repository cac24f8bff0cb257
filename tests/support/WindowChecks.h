#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QStringList>
#include <QWidget>

// Captions that do not fit at the window's current size, as "objectName/text".
inline QStringList clippedControls(QWidget *window)
{
    QStringList clipped;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || !(qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w)))
            continue;
        // A button needs its text and a little margin; a label its own minimum.
        const QString text = w->property("text").toString();
        const QSize need = qobject_cast<QLabel *>(w) ? w->minimumSizeHint()
                                                     : QSize(w->fontMetrics().horizontalAdvance(text) + 8,
                                                             w->fontMetrics().height());
        if (w->width() < need.width() || w->height() < need.height())
            clipped << w->objectName() + QLatin1Char('/') + text;
    }
    return clipped;
}

// The name a screen reader announces for a control: its accessible name, else what Qt's accessibility
// layer derives (a button's caption, the text of the label whose buddy the field is).
inline QString accessibleName(QWidget *w)
{
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name).trimmed() : QString();
}

// Controls a person can reach with the keyboard that have no accessible name, by objectName.
inline QStringList unnamedControls(QWidget *window)
{
    QStringList unnamed;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        // A control's pop-up (a drop-down list's list) lives in a window of its own.
        if (w->window() != window)
            continue;
        // Parts of composite controls (a scroll area's viewport, a spin box's editor) are named
        // through their owner.
        if (w->parentWidget() && w->parentWidget()->focusProxy() == w)
            continue;
        if (accessibleName(w).isEmpty())
            unnamed << w->objectName() + QLatin1Char('(') + QLatin1String(w->metaObject()->className()) +
                           QLatin1Char(')');
    }
    return unnamed;
}
