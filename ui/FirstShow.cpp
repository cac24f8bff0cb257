#include "FirstShow.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

class FirstShowHook : public QObject
{
public:
    FirstShowHook(QWidget *window, std::function<void()> load) : QObject(window), m_load(std::move(load))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent() && m_load) {
            // Taken out first: a load that shows the window again must not run twice.
            const std::function<void()> load = std::move(m_load);
            m_load = nullptr;
            watched->removeEventFilter(this);
            load();
        }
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
