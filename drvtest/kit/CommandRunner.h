#pragma once

#include "Driver.h"
#include "StatusLine.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

class BusyWindow;
class QAbstractButton;
class QAction;
class QDialog;
class QLineEdit;
class QWidget;

// Runs a window's driver commands: binds a button or an action to a command, shows progress texts and
// results in the window's status line, and turns a dispatch failure into "Ошибка: " and its description
// there, so that no failure escapes into the event loop. One per window, beside its form.
//
// While a command waits for a slow driver call (the program's driver answers on its own thread, see
// DriverThread.h), the window keeps painting but is disabled, its close waits for the command, and after a
// second a busy indicator shows in the status line (see BusyWindow). Window code stays sequential: a call
// returns when the driver answered.
class CommandRunner
{
public:
    // How a command reports its result in the status line.
    enum class Report {
        Prefixed,    // "Статус: " and the driver's text
        TextAlone,   // the driver's text without the prefix
        TextAlone16, // the same, the result asked about as the registrar's 16-bit code
        Nothing,     // the status line is left as it is
    };

    // One call of a sequence: the operation and its typed arguments.
    struct Call
    {
        QString operation;
        QVariantList arguments;
    };

    CommandRunner(QLineEdit *statusText, std::shared_ptr<Driver> driver);

    // The driver the commands go to (the start window gets it only when it loads).
    void setDriver(std::shared_ptr<Driver> driver) { m_driver = std::move(driver); }
    bool hasDriver() const { return m_driver != nullptr; }
    Driver &driver() const { return *m_driver; }
    const std::shared_ptr<Driver> &GetTarvik() const { return m_driver; }

    // Runs `command` now; false when it stopped on a failure (already shown).
    bool run(const std::function<void()> &command) const;
    // Clicking the button or triggering the action runs the command.
    void bind(QAbstractButton *button, std::function<void()> command) const;
    void bind(QAction *action, std::function<void()> command) const;
    // Toggling the box runs the command with its new state.
    void bindToggled(QAbstractButton *box, std::function<void(bool)> command) const;
    // Runs the window's loading once, when it is first shown.
    void onFirstShow(QWidget *window, std::function<void()> load) const;
    // The user's close box (not a close by the program) asks `ask` first: false keeps the window open.
    void onCloseBox(std::function<bool()> ask) const;

    // Status steps.
    void show(const QString &text) const;
    void showText(const QString &text, StatusLine::Tone tone) const;
    // What the status line shows.
    QString shownText() const;
    void showResult(int code) const;  // "Статус: " and the driver's text for the result
    void showComment(int code) const; // the driver's text alone
    void report(int code, Report how) const;
    void showFailure(const QString &description) const;

    // One command: the progress text (none when empty), the call, "Статус: " and the result's text.
    // Returns the result.
    template <typename... A>
    int command(const QString &progress, const QString &operation, const A &...a) const
    {
        QVariantList args{QVariant::fromValue(a)...};
        return commandWith(progress, operation, args, Report::Prefixed);
    }
    // The same, showing the driver's text without the prefix.
    template <typename... A>
    int commandComment(const QString &progress, const QString &operation, const A &...a) const
    {
        QVariantList args{QVariant::fromValue(a)...};
        return commandWith(progress, operation, args, Report::TextAlone);
    }
    int commandWith(const QString &progress, const QString &operation, QVariantList &args,
                    Report report = Report::Prefixed) const;
    // Calls in turn while the registrar accepts them: the progress text, the calls, then the last result
    // as asked. Returns that result.
    int commandsInTurn(const QString &progress, const QList<Call> &calls,
                       Report report = Report::Prefixed) const;

    // Ends the window's document with `operation` (EndDocument, CancelDocument): the progress text (none
    // when empty), the call; on success the window closes (accepted), showing the result's text first only
    // with `reportAccepted`; otherwise the result is reported as asked. Returns the result.
    int closingCommand(QDialog *window, const QString &progress, const QString &operation,
                       Report onFailure = Report::Prefixed, bool reportAccepted = false) const;
    // After a command that may have ended the document (a payment, an error reset), only the registrar
    // knows: the window closes (accepted) when no document is open any more, otherwise `refresh` runs
    // (when given).
    void closeIfDocumentEnded(QDialog *window, const std::function<void()> &refresh = {}) const;

    // The registrar's word on whether a document is still open (device information 102, any value but 0).
    bool documentOpen() const;

private:
    QLineEdit *m_statusText;
    std::shared_ptr<Driver> m_driver;
    BusyWindow *m_busy; // a child of the status line
};
