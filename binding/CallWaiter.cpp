/*
 * Keeps its state in thread-local variables, so each thread has its own innermost waiter and its
 * own counts of live Blocking and Waiting guards, and no thread shares or locks anything with
 * another.
 */
#include "CallWaiter.h"

#include <QCoreApplication>
#include <QThread>

namespace {

thread_local CallWaiter *t_current = nullptr;
thread_local int t_blocking = 0;
thread_local int t_waiting = 0;

} // namespace

// Saves the waiter it replaces and puts it back on destruction, so nested scopes unwind in order.
CallWaiter::Scope::Scope(CallWaiter *waiter) : m_previous(t_current)
{
    t_current = waiter;
}

CallWaiter::Scope::~Scope()
{
    t_current = m_previous;
}

CallWaiter *CallWaiter::current()
{
    return t_current;
}

CallWaiter::Blocking::Blocking()
{
    ++t_blocking;
}

CallWaiter::Blocking::~Blocking()
{
    --t_blocking;
}

CallWaiter::Waiting::Waiting()
{
    ++t_waiting;
}

CallWaiter::Waiting::~Waiting()
{
    --t_waiting;
}

bool CallWaiter::isWaiting()
{
    return t_waiting > 0;
}

bool CallWaiter::mayTurnEventLoop()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return t_blocking == 0 && app && QThread::currentThread() == app->thread() &&
           !QCoreApplication::closingDown();
}
