#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>
#include <QWidget>
#include <QtGlobal>

// The child of `window` named `name`, of the given kind. A missing control ends the test at once with its
// name, rather than with a null pointer.
template <typename T = QWidget> T *control(const QObject *window, const QString &name)
{
    T *found = window->findChild<T *>(name);
    if (!found)
        qFatal("no control %s of the expected kind", qPrintable(name));
    return found;
}

// The objectNames of the controls Tab reaches from `first`, in order, `count` of them with `first`: the
// focus chain without the widgets that take no focus from Tab (labels, frames, parts of controls, hidden
// controls).
inline QStringList tabOrderFrom(QWidget *first, int count)
{
    QStringList names{first->objectName()};
    for (QWidget *w = first->nextInFocusChain(); w != first && names.size() < count;
         w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->window() == first->window() &&
            w->isVisibleTo(w->window()))
            names << w->objectName();
    return names;
}

// Values a driver may give for a yes/no state, and whether each means yes: exactly 1, also as a 16-bit
// number; 65537 is not 1 in 16 bits. Adds the columns "value" (QVariant) and "on" (bool).
inline void addFlagValueRows()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("on");
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("1 as short") << QVariant::fromValue(qint16(1)) << true;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("2") << QVariant(2) << false;
    QTest::newRow("-1") << QVariant(-1) << false;
    QTest::newRow("65537: not 1 as a 16-bit number") << QVariant(65537) << false;
}
