#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Acts on the next modal window once it is shown: `whenModal([](QWidget *w) { ... close it ... });`
// then trigger the command that calls exec(). The action runs from the modal window's own event loop.
// Gives up after `timeoutMs` (the test then fails on what it expected to happen).
inline void whenModal(std::function<void(QWidget *)> action, int timeoutMs = 10000)
{
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, deadline, poll]() {
        if (QWidget *w = QApplication::activeModalWidget(); w && w->isVisible()) {
            action(w);
            *poll = nullptr;
            return;
        }
        if (deadline->hasExpired()) {
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, [poll] {
            if (*poll)
                (*poll)();
        });
    };
    QTimer::singleShot(0, [poll] {
        if (*poll)
            (*poll)();
    });
}

// The top-level windows still shown (a test ends with none left open).
inline QWidgetList visibleTopLevels()
{
    QWidgetList out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            out << w;
    return out;
}
