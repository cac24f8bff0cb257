#pragma once

#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// While it lives, closes every modal window as soon as it is shown and records the class of each, so a
// test of the window that opens it can go on and assert which window opened.
class ModalCloser
{
public:
    ModalCloser()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || !w->isVisible())
                return;
            opened << QString::fromLatin1(w->metaObject()->className());
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
            else
                w->close();
        });
        m_timer.start();
    }

    QStringList opened;

private:
    QTimer m_timer;
};
