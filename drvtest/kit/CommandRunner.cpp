/*
 * Runs a window's commands against the shared driver and reports each outcome in the window's
 * status line. Every command, whether a bound button, action or toggle or the first-show load,
 * goes through run(). run() turns DriverError and std::exception into a failure message and holds
 * a BusyWindow::Command for as long as the command runs. This lets the BusyWindow disable the
 * window during slow calls and hold back a close until the outermost command ends. The command
 * helpers show a progress text, call the driver by operation name, read the result code as the
 * chosen Report says, and then report it.
 */
#include "CommandRunner.h"

#include "BusyWindow.h"
#include "DriverValue.h"
#include "FirstShow.h"
#include "ProtocolNumbers.h"
#include "StatusLine.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <exception>

using namespace Qt::StringLiterals;

// The BusyWindow is a QObject child of the status line, so the status line owns it and deletes it.
CommandRunner::CommandRunner(QLineEdit *statusText, std::shared_ptr<Driver> driver)
    : m_statusText(statusText), m_driver(std::move(driver)), m_busy(new BusyWindow(statusText))
{
}

bool CommandRunner::run(const std::function<void()> &command) const
{
    // The scope lasts until the command returns; nested run() calls only raise the count, and a
    // held-back close happens when the count drops back to zero.
    const BusyWindow::Command scope(m_busy);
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
    // Using the button as the connection's context drops the connection when the button is
    // destroyed.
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
    QObject::connect(box, &QAbstractButton::toggled, box,
                     [this, command = std::move(command)](bool checked) { run([&] { command(checked); }); });
}

void CommandRunner::onFirstShow(QWidget *window, std::function<void()> load) const
{
    ::onFirstShow(window, [this, load = std::move(load)] { run(load); });
}

void CommandRunner::onCloseBox(std::function<bool()> ask) const
{
    m_busy->setCloseBox(std::move(ask));
}

void CommandRunner::show(const QString &text) const
{
    StatusLine::show(m_statusText, text);
}

void CommandRunner::showText(const QString &text, StatusLine::Tone tone) const
{
    StatusLine::show(m_statusText, text, tone);
}

QString CommandRunner::shownText() const
{
    return m_statusText->text();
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

void CommandRunner::report(int code, Report how) const
{
    switch (how) {
    case Report::Prefixed:
        showResult(code);
        break;
    case Report::TextAlone:
        showComment(code);
        break;
    // Looks the comment up through GetErrorComment with the code narrowed to 16 bits, unlike the
    // two cases above.
    case Report::TextAlone16:
        StatusLine::show(m_statusText, m_driver->value(u"GetErrorComment"_s, qint16(code)).toString(),
                         code == 0 ? StatusLine::Tone::Normal : StatusLine::Tone::Error);
        break;
    case Report::Nothing:
        break;
    }
}

namespace {

// A result as the report reads it: the registrar's 16-bit code where that is asked about.
int resultCode(const QVariant &result, CommandRunner::Report how)
{
    // TextAlone16 reads the result as a 16-bit value; every other Report takes it as a plain int.
    return how == CommandRunner::Report::TextAlone16 ? DriverValue::whole16(result) : result.toInt();
}

} // namespace

int CommandRunner::commandWith(const QString &progress, const QString &operation, QVariantList &args,
                               Report how) const
{
    if (!progress.isEmpty())
        show(progress);
    // args is the caller's own list, handed to dynamicCall unchanged.
    const int r = resultCode(m_driver->dynamicCall(operation, args), how);
    report(r, how);
    return r;
}

int CommandRunner::commandsInTurn(const QString &progress, const QList<Call> &calls, Report how) const
{
    if (!progress.isEmpty())
        show(progress);
    // An empty list reports 0, the same as success.
    int r = 0;
    for (const Call &call : calls) {
        // A copy is needed because dynamicCall takes a non-const list and the call is const.
        QVariantList args = call.arguments;
        r = resultCode(m_driver->dynamicCall(call.operation, args), how);
        // Stops at the first nonzero code: with A answering 0 and B answering 5, C is never called
        // and 5 is reported.
        if (r != 0)
            break;
    }
    report(r, how);
    return r;
}

int CommandRunner::closingCommand(QDialog *window, const QString &progress, const QString &operation,
                                  Report onFailure, bool reportAccepted) const
{
    if (!progress.isEmpty())
        show(progress);
    const int r = resultCode(m_driver->dynamicCall(operation), onFailure);
    // On success the window is accepted and closed, and the result is shown only when
    // reportAccepted is set; on failure the window stays open and the code is always reported.
    if (r == 0) {
        if (reportAccepted)
            report(r, onFailure);
        window->done(QDialog::Accepted);
    } else {
        report(r, onFailure);
    }
    return r;
}

void CommandRunner::closeIfDocumentEnded(QDialog *window, const std::function<void()> &refresh) const
{
    // Accepts the window as soon as no document is open; otherwise it keeps the window open and
    // calls refresh, if one was given.
    if (!documentOpen())
        window->done(QDialog::Accepted);
    else if (refresh)
        refresh();
}

bool CommandRunner::documentOpen() const
{
    // Any nonzero DocumentOpen value counts as an open document.
    return DriverValue::whole32(m_driver->deviceInfo(DeviceInfo::DocumentOpen)) != 0;
}
