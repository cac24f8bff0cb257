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

// Runs the deletions that closed windows (Qt::WA_DeleteOnClose) have queued.
inline void deleteLaterNow()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// At the end of a test: deletes the windows still shown and returns how many there were, so the test
// can fail on a window left open without leaking it into the next test.
inline qsizetype closeLeftWindows()
{
    deleteLaterNow();
    const QWidgetList left = visibleTopLevels();
    for (QWidget *w : left)
        delete w;
    return left.size();
}
