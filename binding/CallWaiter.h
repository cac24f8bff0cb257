#pragma once

#include <QString>

// What the program's main thread does while it waits for a slow driver call (see DriverThread.h): a call
// that has not answered within a few milliseconds is waited for in a local event loop, so that windows
// keep painting and moving. The innermost waiter in scope is told when such a wait starts and ends; a
// window's command runner is one, and keeps the window from starting anything else meanwhile.
//
// Only the main thread of a program with a QCoreApplication waits in an event loop; any other thread
// blocks until the answer comes.
class CallWaiter
{
public:
    virtual ~CallWaiter() = default;

    // The call of `operation`, made `elapsedMs` ago, is being waited for in an event loop.
    virtual void waitStarted(const QString &operation, qint64 elapsedMs) = 0;
    // Its answer came (the next waitStarted may follow at once).
    virtual void waitEnded() = 0;

    // The waiter told about the main thread's waits while the scope lives; scopes nest.
    class Scope
    {
    public:
        explicit Scope(CallWaiter *waiter);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        CallWaiter *m_previous;
    };
    // The innermost waiter in scope on this thread, or null.
    static CallWaiter *current();

    // While one lives, the main thread's calls block without turning the event loop: for calls made while
    // a window is being destroyed or the program ends, when no event may be handled.
    class Blocking
    {
    public:
        Blocking();
        ~Blocking();
        Blocking(const Blocking &) = delete;
        Blocking &operator=(const Blocking &) = delete;
    };
    // Whether this thread may turn its event loop while it waits for a call.
    static bool mayTurnEventLoop();

    // Whether this thread is waiting for a call in its event loop now (what runs meanwhile comes from
    // that loop: a timer, a repaint, a click on another window).
    static bool isWaiting();
    // Marks such a wait while it lives (the driver's thread does).
    class Waiting
    {
    public:
        Waiting();
        ~Waiting();
        Waiting(const Waiting &) = delete;
        Waiting &operator=(const Waiting &) = delete;
    };
};
