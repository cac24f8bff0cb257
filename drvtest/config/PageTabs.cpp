/*
 * Ties a tab bar to a stack of pages. One tab is added per page, and a tab change shows and
 * enables only that tab's page. An application-wide event filter turns Ctrl+Tab and Ctrl+Shift+Tab
 * typed anywhere in the window into tab changes.
 */
#include "PageTabs.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTabBar>

PageTabs::PageTabs(QTabBar *tabs, QStackedWidget *pages, QWidget *window)
    : QObject(window), m_tabs(tabs), m_pages(pages), m_window(window)
{
    for (int i = 0; i < pages->count(); ++i)
        tabs->addTab(pages->widget(i)->windowTitle());
    connect(tabs, &QTabBar::currentChanged, this, &PageTabs::showPage);
    // Seen before the focused control gets the key.
    QCoreApplication::instance()->installEventFilter(this);
    // Sets the page directly, because a tab bar already at index 0 would not emit currentChanged.
    select(0);
}

void PageTabs::select(int index)
{
    m_tabs->setCurrentIndex(index);
    showPage(index);
}

int PageTabs::current() const
{
    return m_tabs->currentIndex();
}

void PageTabs::showPage(int index)
{
    m_pages->setCurrentIndex(index);
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->widget(i)->setEnabled(i == index);
}

bool PageTabs::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *target = static_cast<QWidget *>(watched);
    // Key presses in other windows pass through untouched.
    if (target != m_window && !m_window->isAncestorOf(target))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!tab || !(key->modifiers() & Qt::ControlModifier))
        return false;
    const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
    const int count = m_tabs->count();
    // Adding count - 1 steps back without going negative. With three tabs at index 0, going back
    // gives (0 + 2) % 3 = 2.
    select((current() + (back ? count - 1 : 1)) % count);
    // Returning true consumes the key, so the focused control never sees it.
    return true;
}
