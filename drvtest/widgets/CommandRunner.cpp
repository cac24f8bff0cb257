/*
 * Wraps driver calls for one window. Every bound button, action, toggle and first-show load runs
 * inside run(), which turns a DriverError or std::exception into a failure message in the status
 * line instead of letting it leave the slot. The command helpers show a progress text, call the
 * driver and report the numeric result, where 0 means success.
 */
#include "CommandRunner.h"

#include "DriverValue.h"
#include "FirstShow.h"
#include "InfoNumbers.h"
#include "StatusLine.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <exception>

CommandRunner::CommandRunner(QLineEdit *statusText, std::shared_ptr<Driver> driver)
    : m_statusText(statusText), m_driver(std::move(driver))
{
}

// Returns false only when the command threw; a nonzero driver result still counts as true here.
bool CommandRunner::run(const std::function<void()> &command) const
{
    try {
        command();
        return true;
    } catch (const DriverError &e) {
        showFailure(e.description());
    } catch (const std::exception &e) {
        showFailure(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void CommandRunner::bind(QAbstractButton *button, std::function<void()> command) const
{
    // The button is the connection's context, so the connection ends with the button. The lambda
    // captures this, so the runner must live as long as the button.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [this, command = std::move(command)] { run(command); });
}

void CommandRunner::bind(QAction *action, std::function<void()> command) const
{
    QObject::connect(action, &QAction::triggered, action,
                     [this, command = std::move(command)] { run(command); });
}

void CommandRunner::bindToggled(QAbstractButton *box, std::function<void(bool)> command) const
{
    // checked is captured by reference in a lambda that run calls at once, so the reference is
    // still valid when it is used.
    QObject::connect(box, &QAbstractButton::toggled, box,
                     [this, command = std::move(command)](bool checked) { run([&] { command(checked); }); });
}

void CommandRunner::onFirstShow(QWidget *window, std::function<void()> load) const
{
    ::onFirstShow(window, [this, load = std::move(load)] { run(load); });
}

void CommandRunner::show(const QString &text) const
{
    StatusLine::show(m_statusText, text);
}

void CommandRunner::showResult(int code) const
{
    StatusLine::showResult(m_statusText, m_driver->errorComment(code),
                           code == 0 ? StatusLine::Tone::Normal : StatusLine::Tone::Error);
}

void CommandRunner::showComment(int code) const
{
    StatusLine::show(m_statusText, m_driver->errorComment(code),
                     code == 0 ? StatusLine::Tone::Normal : StatusLine::Tone::Error);
}

void CommandRunner::showFailure(const QString &description) const
{
    StatusLine::showFailure(m_statusText, description);
}

namespace {

// Any Report value other than these two leaves the status line unchanged, and the caller decides
// what to show.
void report(const CommandRunner &run, int code, CommandRunner::Report how)
{
    if (how == CommandRunner::Report::Prefixed)
        run.showResult(code);
    else if (how == CommandRunner::Report::TextAlone)
        run.showComment(code);
}

} // namespace

int CommandRunner::commandWith(const QString &progress, const QString &operation, QVariantList &args,
                               Report how) const
{
    // An empty progress text leaves the status line as it was until the result is shown.
    if (!progress.isEmpty())
        show(progress);
    const int r = m_driver->dynamicCall(operation, args).toInt();
    report(*this, r, how);
    return r;
}

int CommandRunner::closingCommand(QDialog *window, const QString &progress, const QString &operation,
                                  Report onFailure) const
{
    if (!progress.isEmpty())
        show(progress);
    const int r = m_driver->call(operation);
    // Success closes the window as accepted without showing the result; on failure the result is
    // reported as onFailure says and the window stays open.
    if (r == 0)
        window->done(QDialog::Accepted);
    else
        report(*this, r, onFailure);
    return r;
}

bool CommandRunner::documentOpen() const
{
    // Any nonzero DocumentOpen value counts as an open document.
    return DriverValue::whole32(m_driver->deviceInfo(DeviceInfo::DocumentOpen)) != 0;
}
