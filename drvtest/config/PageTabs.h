#pragma once

#include <QObject>

class QStackedWidget;
class QTabBar;
class QWidget;

// A tab strip over a stack of pages, one tab per page, captioned with the page's title. The chosen
// tab's page is shown and enabled, every other page hidden and disabled. Ctrl+Tab selects the next tab
// and Ctrl+Shift+Tab the previous one, wrapping around, with or without Alt; the window sees these keys
// before any of its controls.
class PageTabs : public QObject
{
    Q_OBJECT
public:
    PageTabs(QTabBar *tabs, QStackedWidget *pages, QWidget *window);

    void select(int index);
    int current() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPage(int index);

    QTabBar *m_tabs;
    QStackedWidget *m_pages;
    QWidget *m_window;
};
