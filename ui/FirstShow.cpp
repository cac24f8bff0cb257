#include "FirstShow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace {

// Set on a window while showThenLoad() shows it: its hooks wait to be run by it.
const char *const kLoadAfterShow = "tarvikLoadAfterShow";

// How long a window waits for the window system to put it on the screen before its loading runs anyway.
constexpr qint64 kMapWaitMs = 250;

// Lets the window system put the shown `window` on the screen, which paints it, before anything is
// loaded into it: the user sees the window at once, and its loading (which may wait for the registrar)
// fills it in afterwards. No user input is handled meanwhile.
void paintBeforeLoading(QWidget *window)
{
    if (window->testAttribute(Qt::WA_DontShowOnScreen))
        return;
    const QPointer<QWidget> guard(window);
    QElapsedTimer waited;
    waited.start();
    while (guard && guard->isVisible() && !guard->testAttribute(Qt::WA_Mapped) &&
           waited.elapsed() < kMapWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (guard && !guard->testAttribute(Qt::WA_Mapped))
            QThread::msleep(1);
    }
}

class FirstShowHook : public QObject
{
public:
    FirstShowHook(QWidget *window, std::function<void()> load) : QObject(window), m_load(std::move(load))
    {
        setObjectName(QStringLiteral("FirstShowHook"));
        window->installEventFilter(this);
    }

    // Runs the loading if it has not run yet.
    void runNow()
    {
        if (!m_load)
            return;
        // Taken out first: a load that shows the window again must not run twice.
        const std::function<void()> load = std::move(m_load);
        m_load = nullptr;
        parent()->removeEventFilter(this);
        load();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent() && m_load &&
            !watched->property(kLoadAfterShow).toBool())
            runNow();
        return false;
    }

private:
    std::function<void()> m_load;
};

} // namespace

void onFirstShow(QWidget *window, std::function<void()> load)
{
    new FirstShowHook(window, std::move(load));
}

void showThenLoad(QWidget *window)
{
    window->setProperty(kLoadAfterShow, true);
    window->show();
    window->setProperty(kLoadAfterShow, QVariant());
    const QPointer<QWidget> guard(window);
    paintBeforeLoading(window);
    if (!guard)
        return;
    const QObjectList children = window->children();
    for (QObject *child : children)
        if (auto *hook = dynamic_cast<FirstShowHook *>(child))
            hook->runNow();
}
