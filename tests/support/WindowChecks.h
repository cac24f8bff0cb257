#pragma once

#include "Driver.h"

#include <QAbstractButton>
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

// Records what the status line shows while each driver call runs; stops when it goes out of scope.
class StatusWatch
{
public:
    StatusWatch(Driver &driver, QLineEdit *status)
        : m_driver(driver),
          m_id(driver.addObserver([this, status](const DriverCall &) { shown << status->text(); }))
    {
    }
    ~StatusWatch() { m_driver.removeObserver(m_id); }
    StatusWatch(const StatusWatch &) = delete;
    StatusWatch &operator=(const StatusWatch &) = delete;
    QStringList shown;

private:
    Driver &m_driver;
    int m_id;
};
