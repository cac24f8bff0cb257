#include "BusyWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>

using namespace Qt::StringLiterals;

namespace {

// A widget that looks the same disabled: the status line and its indicator stay readable while the
// window is disabled around them.
void keepReadableWhenDisabled(QWidget *w)
{
    QPalette p = w->palette();
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::Base, QPalette::WindowText,
                                           QPalette::Window, QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    w->setPalette(p);
}

// The field that takes the focus when the window becomes active with none: the first one Tab reaches.
QWidget *firstInTabOrder(QWidget *window)
{
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->window() == window &&
            w->isVisibleTo(window) && w->isEnabled())
            return w;
    return nullptr;
}

} // namespace

BusyWindow::BusyWindow(QLineEdit *statusText)
    : QObject(statusText), m_status(statusText), m_window(statusText->window())
{
    setObjectName(u"BusyWindow"_s);
    keepReadableWhenDisabled(statusText);
    m_window->installEventFilter(this);
    m_tick.setInterval(100);
    connect(&m_tick, &QTimer::timeout, this, &BusyWindow::tick);
}

BusyWindow::~BusyWindow()
{
    if (m_cursorShown)
        QGuiApplication::restoreOverrideCursor();
}

BusyWindow::Command::Command(BusyWindow *busy) : m_busy(busy), m_scope(busy)
{
    if (busy)
        ++busy->m_commands;
}

BusyWindow::Command::~Command()
{
    if (m_busy && --m_busy->m_commands == 0)
        m_busy->commandEnded();
}

void BusyWindow::waitStarted(const QString &, qint64 elapsedMs)
{
    if (m_waits++ > 0 || !m_window)
        return;
    m_waitedBefore = elapsedMs;
    m_waited.start();
    QWidget *focus = QApplication::focusWidget();
    m_focus = focus && focus != m_window && focus->window() == m_window ? focus : nullptr;
    m_wasActive = m_window->isActiveWindow();
    // The whole window: its commands, fields, lists and tabs; what a command enables meanwhile stays
    // disabled with it until the call has answered.
    m_disabledHere = m_window->isEnabled();
    if (m_disabledHere)
        m_window->setEnabled(false);
    m_tick.start();
    tick();
}

void BusyWindow::waitEnded()
{
    if (m_waits == 0 || --m_waits > 0)
        return;
    m_tick.stop();
    showIndicator(false);
    if (m_disabledHere && m_window)
        m_window->setEnabled(true);
    m_disabledHere = false;
    if (m_focus && m_focus->isEnabled() && m_focus->isVisible()) {
        m_focus->setFocus(Qt::OtherFocusReason);
    } else if (m_window && !m_wasActive && m_window->isActiveWindow()) {
        // Activated while it was disabled (a window that waited while it loaded): the focus goes where
        // the activation would have put it. A window that was active already keeps its focus as it was,
        // so a call's length never decides where the next key goes.
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus == m_window)
            if (QWidget *first = firstInTabOrder(m_window))
                first->setFocus(Qt::ActiveWindowFocusReason);
    }
    m_focus = nullptr;
}

void BusyWindow::tick()
{
    const qint64 elapsed = m_waitedBefore + m_waited.elapsed();
    if (elapsed < IndicatorAfterMs)
        return;
    showIndicator(true);
    m_elapsedText->setText(QLocale().toString(double(elapsed) / 1000.0, 'f', 1) + u" с"_s);
    // Placed again each time: the status line may have been resized.
    const QSize size = m_indicator->sizeHint();
    m_indicator->resize(size);
    m_indicator->move(m_status->width() - size.width() - 3, (m_status->height() - size.height()) / 2);
    m_status->setTextMargins(0, 0, size.width() + 6, 0);
}

void BusyWindow::showIndicator(bool shown)
{
    if (shown == m_cursorShown || !m_status)
        return;
    m_cursorShown = shown;
    if (shown) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        if (!m_indicator) {
            m_indicator = new QWidget(m_status);
            m_indicator->setObjectName(u"BusyIndicator"_s);
            m_indicator->setAccessibleName(u"Ожидание ответа регистратора"_s);
            auto *layout = new QHBoxLayout(m_indicator);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(4);
            auto *bar = new QProgressBar(m_indicator);
            bar->setObjectName(u"BusyBar"_s);
            bar->setRange(0, 0); // moving: no end known
            bar->setTextVisible(false);
            bar->setFixedSize(m_status->fontMetrics().horizontalAdvance(u"00000000"_s),
                              qMax(6, m_status->fontMetrics().height() - 4));
            m_elapsedText = new QLabel(m_indicator);
            m_elapsedText->setObjectName(u"BusyTime"_s);
            layout->addWidget(bar);
            layout->addWidget(m_elapsedText);
            keepReadableWhenDisabled(m_indicator);
            keepReadableWhenDisabled(bar);
            keepReadableWhenDisabled(m_elapsedText);
        }
        m_indicator->show();
    } else {
        QGuiApplication::restoreOverrideCursor();
        m_indicator->hide();
        m_status->setTextMargins(0, 0, 0, 0);
    }
}

bool BusyWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::Close)
        return false;
    if (m_waits > 0) {
        // The close waits for the command; the user's close box is asked about then.
        m_closeDeferred = true;
        m_closeByUser = m_closeByUser || event->spontaneous();
        event->ignore();
        return true;
    }
    if (event->spontaneous() && m_closeBox && !m_closing && !m_closeBox()) {
        event->ignore();
        return true;
    }
    return false;
}

void BusyWindow::commandEnded()
{
    if (!m_closeDeferred)
        return;
    const bool byUser = m_closeByUser;
    m_closeDeferred = false;
    m_closeByUser = false;
    // From the event loop, as a close that came after the command would have been.
    QTimer::singleShot(0, this, [this, byUser] { closeAsAsked(byUser); });
}

void BusyWindow::closeAsAsked(bool byUser)
{
    if (!m_window || !m_window->isVisible())
        return;
    if (byUser && m_closeBox && !m_closeBox())
        return;
    m_closing = true;
    m_window->close();
    m_closing = false;
}
