#include "WindowPlacement.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace WindowPlacement {

namespace {

// The program's own settings file: $XDG_CONFIG_HOME/tarvik/<program>.conf.
QSettings programSettings()
{
    return QSettings(u"tarvik"_s, QCoreApplication::applicationName());
}

QString keyOf(const QWidget *window)
{
    return QString::fromUtf16(kSettingsGroup) + u'/' + window->objectName();
}

// What the frame adds around the window's own geometry (nothing before the window is mapped).
QMargins frameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

QScreen *screenOf(const QWidget *window)
{
    if (const QWidget *parent = window->parentWidget())
        if (QScreen *s = parent->window()->screen())
            return s;
    if (QScreen *s = window->screen())
        return s;
    return QGuiApplication::primaryScreen();
}

void centre(QWidget *window, QScreen *screen)
{
    QRect frame = window->frameGeometry();
    const QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (parent && parent->isVisible())
        frame.moveCenter(parent->frameGeometry().center());
    else
        frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

// Restores the kept place and size; false when none is kept. The screen is the one under the kept
// place's centre, or `fallback` when no screen is there any more.
bool restore(QWidget *window, QScreen *&screen)
{
    if (window->objectName().isEmpty())
        return false;
    const QRect kept = programSettings().value(keyOf(window)).toRect();
    if (!kept.isValid())
        return false;
    if (QScreen *under = QGuiApplication::screenAt(kept.center()))
        screen = under;
    window->resize(kept.size().expandedTo(window->minimumSizeHint()));
    window->move(kept.topLeft());
    return true;
}

void keep(const QWidget *window)
{
    // A maximised or minimised window keeps the place it had before.
    if (window->objectName().isEmpty() ||
        (window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    // The frame's corner (where move() puts it) and the window's own size.
    programSettings().setValue(keyOf(window), QRect(window->frameGeometry().topLeft(), window->size()));
}

// Keeps the window's place when it hides; places it at its first showing when asked to.
class PlacementHook : public QObject
{
public:
    explicit PlacementHook(QWidget *window) : QObject(window)
    {
        setObjectName(u"WindowPlacementHook"_s);
        window->installEventFilter(this);
    }

    static PlacementHook *of(QWidget *window)
    {
        for (QObject *child : window->children())
            if (auto *hook = dynamic_cast<PlacementHook *>(child))
                return hook;
        return new PlacementHook(window);
    }

    bool placeOnShow = false;
    bool placed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent() || event->spontaneous())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show) {
            if (placeOnShow && !placed)
                place(window);
            else
                keepOnScreen(window);
        } else if (event->type() == QEvent::Hide && placed) {
            keep(window);
        }
        return false;
    }
};

} // namespace

void place(QWidget *window)
{
    PlacementHook *hook = PlacementHook::of(window);
    hook->placed = true;
    QScreen *screen = screenOf(window);
    if (!screen)
        return;
    if (!restore(window, screen))
        centre(window, screen);
    fitInto(window, screen->availableGeometry());
}

void placeOnFirstShow(QWidget *window)
{
    PlacementHook::of(window)->placeOnShow = true;
}

void fitInto(QWidget *window, const QRect &area)
{
    if (!area.isValid())
        return;
    const QMargins margins = frameMargins(window);
    const QSize room = area.size().shrunkBy(margins);
    QSize size = window->size().boundedTo(room);
    size = size.expandedTo(window->minimumSizeHint()).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    const QSize frame = size.grownBy(margins);
    QPoint corner = window->frameGeometry().topLeft();
    // Past the right or bottom edge first, so a window larger than the area keeps its top-left corner in.
    corner.setX(std::max(area.left(), std::min(corner.x(), area.right() + 1 - frame.width())));
    corner.setY(std::max(area.top(), std::min(corner.y(), area.bottom() + 1 - frame.height())));
    if (corner != window->frameGeometry().topLeft())
        window->move(corner);
}

void keepOnScreen(QWidget *window)
{
    if (QScreen *s = window->screen())
        fitInto(window, s->availableGeometry());
}

} // namespace WindowPlacement
