#include "FirstShow.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace {

// Set on a window while showThenLoad() shows it: its hooks wait to be run by it.
const char *const kLoadAfterShow = "tarvikLoadAfterShow";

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

// Runs the window's hooks.
void runHooks(QWidget *window)
{
    const QObjectList children = window->children();
    for (QObject *child : children)
        if (auto *hook = dynamic_cast<FirstShowHook *>(child))
            hook->runNow();
}

// Runs a window's hooks once the window has been painted: after the paint, from the event loop; or, should
// no paint come (a window kept from the screen), after kAtLatestMs.
class AfterPaint : public QObject
{
public:
    static constexpr int kAtLatestMs = 250;

    explicit AfterPaint(QWidget *window) : QObject(window)
    {
        window->installEventFilter(this);
        QTimer::singleShot(kAtLatestMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == parent() && !m_queued) {
            m_queued = true; // the paint is under way: the hooks run when it is done
            QMetaObject::invokeMethod(
                this, [this] { run(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void run()
    {
        if (m_ran)
            return;
        m_ran = true;
        auto *window = static_cast<QWidget *>(parent());
        window->removeEventFilter(this);
        deleteLater();
        runHooks(window);
    }

    bool m_queued = false;
    bool m_ran = false;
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
    runHooks(window);
}

void showThenLoadAfterPaint(QWidget *window)
{
    window->setProperty(kLoadAfterShow, true);
    window->show();
    window->setProperty(kLoadAfterShow, QVariant());
    new AfterPaint(window);
}
