#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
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

// Spin controls (numbers, dates) drawn wider than their contents need, so that their arrows stand away
// from the digits, and arrows shown alone (an up-down bound to a number field) that stand apart from the
// field at their left: "objectName width/needed" and "objectName gap n".
inline QStringList detachedArrows(QWidget *window, int slack = 4)
{
    QStringList detached;
    for (QAbstractSpinBox *box : window->findChildren<QAbstractSpinBox *>()) {
        if (!box->isVisible())
            continue;
        if (box->width() > box->sizeHint().width() + slack)
            detached << box->objectName() + u' ' + QString::number(box->width()) + u'/' +
                            QString::number(box->sizeHint().width());
        if (!box->inherits("UpDown"))
            continue;
        // The field is the nearest one to the arrows' left on their row.
        const QRect arrows(box->mapTo(window, QPoint()), box->size());
        int gap = -1;
        for (QLineEdit *field : window->findChildren<QLineEdit *>()) {
            if (!field->isVisible() || field->parentWidget() == box)
                continue;
            const QRect r(field->mapTo(window, QPoint()), field->size());
            if (r.right() >= arrows.left() || r.bottom() < arrows.center().y() ||
                r.top() > arrows.center().y())
                continue;
            const int g = arrows.left() - r.right() - 1;
            if (gap < 0 || g < gap)
                gap = g;
        }
        if (gap > 1)
            detached << box->objectName() + QStringLiteral(" gap ") + QString::number(gap);
    }
    return detached;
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
