#pragma once

#include "CallWaiter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QLabel;
class QLineEdit;
class QWidget;

// A driver window while one of its commands waits for a slow driver call (see CallWaiter): the window is
// disabled (its commands and fields; the status line keeps showing the progress text), a close asked for
// meanwhile waits until the command has ended, and once a call has waited a second the status line shows a
// busy indicator with the time waited, and the mouse pointer shows the program busy. Calls that answer
// at once change nothing. Made by the window's command runner, a child of its status line.
class BusyWindow : public QObject, public CallWaiter
{
    Q_OBJECT
public:
    // When the indicator shows, counted from the start of the call.
    static constexpr int IndicatorAfterMs = 1000;

    explicit BusyWindow(QLineEdit *statusText);
    ~BusyWindow() override;

    // A command of the window runs while one lives: the calls it waits for are this window's. A close
    // asked for while it waited is carried out when the outermost command has ended, as if asked then.
    class Command
    {
    public:
        explicit Command(BusyWindow *busy);
        ~Command();
        Command(const Command &) = delete;
        Command &operator=(const Command &) = delete;

    private:
        QPointer<BusyWindow> m_busy;
        CallWaiter::Scope m_scope;
    };

    // Asked when the user closes the window with its close box (not when the program closes it): false
    // keeps the window open.
    void setCloseBox(std::function<bool()> ask) { m_closeBox = std::move(ask); }

    bool isWaiting() const { return m_waits > 0; }

    void waitStarted(const QString &operation, qint64 elapsedMs) override;
    void waitEnded() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tick();
    void showIndicator(bool shown);
    void commandEnded();
    void closeAsAsked(bool byUser);

    QPointer<QLineEdit> m_status;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus; // the field that had the focus when the wait started
    QWidget *m_indicator = nullptr;
    QLabel *m_elapsedText = nullptr;
    QTimer m_tick;
    QElapsedTimer m_waited;
    qint64 m_waitedBefore = 0; // how long the call had run when the wait started
    int m_waits = 0;
    int m_commands = 0;
    bool m_disabledHere = false;
    bool m_wasActive = false; // the window was the active one when the wait started
    bool m_cursorShown = false;
    bool m_closeDeferred = false;
    bool m_closeByUser = false;
    bool m_closing = false;
    std::function<bool()> m_closeBox;
};
