#include "FirstShow.h"

#include <QEvent>
#include <QObject>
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
    const QObjectList children = window->children();
    for (QObject *child : children)
        if (auto *hook = dynamic_cast<FirstShowHook *>(child))
            hook->runNow();
}
