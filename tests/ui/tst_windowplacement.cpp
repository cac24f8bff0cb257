/*
 * Tests WindowPlacement against the primary screen's available area. Dialogs built by window() are
 * placed when first shown: centred on their parent or on the screen, or restored from a place kept
 * in QSettings under kSettingsGroup plus the window's object name. A window is pulled back onto
 * the screen when a kept place or later growth would leave it. init clears every kept place before
 * each case, so no case sees another's saved geometry.
 */
#include "DisabledReasons.h"
#include "WindowPlacement.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// A window that needs `minimum` at least and asks for `hint`, placed at its first showing.
std::unique_ptr<QDialog> window(const QString &name, QSize minimum, QSize hint, QWidget *parent = nullptr)
{
    auto w = std::make_unique<QDialog>(parent);
    w->setObjectName(name);
    // The label's minimum size sets the dialog's minimumSizeHint (the label plus layout margins),
    // which the cases check the placed size against.
    auto *layout = new QVBoxLayout(w.get());
    auto *content = new QLabel(u"Содержимое окна"_s, w.get());
    content->setMinimumSize(minimum);
    layout->addWidget(content);
    // The hint is set before placeOnFirstShow, so placement starts from the asked-for size.
    w->resize(hint);
    WindowPlacement::placeOnFirstShow(w.get());
    return w;
}

// keepPlace and init write through these settings; the cases expect WindowPlacement to read the
// same organisation and application.
QSettings programSettings()
{
    return QSettings(u"tarvik"_s, QCoreApplication::applicationName());
}

void keepPlace(const QString &name, const QRect &place)
{
    // The key is the group, a slash and the window's name, e.g. the group followed by "/Kept"; the
    // value is the whole rectangle.
    programSettings().setValue(QString::fromUtf16(WindowPlacement::kSettingsGroup) + u'/' + name, place);
}

bool inside(const QWidget *w)
{
    // frameGeometry includes the window decoration, so the title bar must be on the screen too.
    return available().contains(w->frameGeometry());
}

} // namespace

class tst_WindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each case starts with no places kept.
        QSettings settings = programSettings();
        // Removing the group drops every window's kept place at once.
        settings.remove(QString::fromUtf16(WindowPlacement::kSettingsGroup));
    }

    void overParent_data()
    {
        QTest::addColumn<QRect>("parentPlace");
        QTest::addColumn<QSize>("childSize");
        QTest::newRow("parent in the middle") << QRect(200, 150, 400, 300) << QSize(300, 200);
        QTest::newRow("parent at the bottom right") << QRect(640, 480, 300, 200) << QSize(300, 250);
        QTest::newRow("parent at the top left") << QRect(0, 0, 200, 100) << QSize(400, 300);
        QTest::newRow("parent past the right edge") << QRect(700, 100, 400, 300) << QSize(350, 250);
        // A 900-high child cannot be centred on most test screens, so usually only the on-screen
        // and minimum checks apply.
        QTest::newRow("child taller than the screen") << QRect(100, 100, 300, 200) << QSize(300, 900);
    }
    void overParent()
    {
        QFETCH(QRect, parentPlace);
        QFETCH(QSize, childSize);
        QWidget parent;
        parent.setGeometry(parentPlace);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        auto child = window(u"Child"_s, QSize(100, 60), childSize, &parent);
        child->show();
        QVERIFY2(
            inside(child.get()),
            qPrintable(
                u"%1,%2 %3x%4"_s.arg(child->x()).arg(child->y()).arg(child->width()).arg(child->height())));
        QVERIFY(child->width() >= child->minimumSizeHint().width());
        QVERIFY(child->height() >= child->minimumSizeHint().height());
        // Centred on its parent as far as the screen lets it.
        const QRect wanted = [&] {
            QRect r(QPoint(), child->frameGeometry().size());
            r.moveCenter(parent.frameGeometry().center());
            return r;
        }();
        // The centres are compared only where the centred rectangle fits; otherwise placement may
        // move the child off centre.
        if (available().contains(wanted))
            QCOMPARE(child->frameGeometry().center(), parent.frameGeometry().center());
    }

    void withoutParent()
    {
        auto w = window(u"Alone"_s, QSize(100, 60), QSize(300, 200));
        w->show();
        QVERIFY(inside(w.get()));
        QCOMPARE(w->frameGeometry().center(), available().center());
    }

    void keptPlaceOffScreen_data()
    {
        QTest::addColumn<QRect>("kept");
        QTest::newRow("past the bottom right") << QRect(3000, 2000, 400, 300);
        QTest::newRow("past the top left") << QRect(-900, -700, 400, 300);
        QTest::newRow("half past the right edge") << QRect(600, 100, 400, 300);
        // 1900x1200 is larger than most test screens, so the kept size has to be cut down to the
        // available area.
        QTest::newRow("from a larger screen") << QRect(100, 100, 1900, 1200);
    }
    void keptPlaceOffScreen()
    {
        QFETCH(QRect, kept);
        keepPlace(u"Kept"_s, kept);
        auto w = window(u"Kept"_s, QSize(100, 60), QSize(200, 150));
        w->show();
        QVERIFY(inside(w.get()));
        // The kept size is kept where the screen has room for it (beside the frame).
        const QSize frame = w->frameGeometry().size() - w->size();
        QCOMPARE(w->width(), std::min(kept.width(), available().width() - frame.width()));
        QCOMPARE(w->height(), std::min(kept.height(), available().height() - frame.height()));
    }

    void keptPlaceRestored()
    {
        QRect left;
        {
            auto first = window(u"Kept"_s, QSize(100, 60), QSize(200, 150));
            first->show();
            // setGeometry sets the client area; the frame rectangle is taken afterwards so the
            // reopened window is checked against both.
            first->setGeometry(50, 60, 420, 310);
            left = first->frameGeometry();
            // The window is hidden here, and destroyed when the block ends, before a window with
            // the same name is made again.
            first->hide();
        }
        auto again = window(u"Kept"_s, QSize(100, 60), QSize(200, 150));
        again->show();
        QCOMPARE(again->size(), QSize(420, 310));
        QCOMPARE(again->frameGeometry(), left);
        // Another window keeps its own place.
        auto other = window(u"Other"_s, QSize(100, 60), QSize(200, 150));
        other->show();
        // Nothing is kept under "Other", so it keeps its 200x150 hint.
        QCOMPARE(other->size(), QSize(200, 150));
    }

    void neverBelowMinimum_data()
    {
        // An invalid rectangle means no place is written for the case.
        QTest::addColumn<QRect>("kept"); // invalid: none kept
        QTest::newRow("larger than the screen") << QRect();
        QTest::newRow("kept smaller than it can be") << QRect(10, 10, 50, 40);
    }
    void neverBelowMinimum()
    {
        QFETCH(QRect, kept);
        if (kept.isValid())
            keepPlace(u"Large"_s, kept);
        // With nothing kept, the 900x700 minimum and 1000x800 hint are meant to exceed the screen;
        // with a kept 50x40 place, the 150x100 minimum must win over the kept size.
        const QSize minimum = kept.isValid() ? QSize(150, 100) : QSize(900, 700);
        auto w = window(u"Large"_s, minimum, QSize(1000, 800));
        w->show();
        QVERIFY(w->width() >= w->minimumSizeHint().width());
        QVERIFY(w->height() >= w->minimumSizeHint().height());
        // What does not fit keeps its top left corner on the screen.
        QVERIFY(available().contains(w->frameGeometry().topLeft()));
    }

    void grownWindowKeptOnScreen()
    {
        auto w = window(u"Growing"_s, QSize(100, 60), QSize(300, 200));
        w->show();
        // move() places the frame's top left, so the window starts fully inside; growing to 400
        // high then pushes its bottom past the available area.
        w->move(available().right() - 320, available().bottom() - 220);
        w->resize(300, 400);
        WindowPlacement::keepOnScreen(w.get());
        QVERIFY(inside(w.get()));
        // keepOnScreen must bring the window back by moving it, not by shrinking it.
        QCOMPARE(w->height(), 400);
    }

    // The note that says why controls are greyed out comes after the window is placed (once the device
    // has answered): a window near the bottom of the screen grows and stays wholly on it.
    void windowKeptOnScreenWhenTheNoteShows()
    {
        auto w =
            window(u"WithNote"_s, QSize(100, 60), QSize(300, 60)); // at its smallest: the note makes it grow
        QLabel *note = DisabledReasons::note(u"lblDisabledNote"_s, w.get());
        w->layout()->addWidget(note);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Putting y at bottom minus the frame height plus one makes the frame's last row the
        // available area's last row, leaving no room below.
        w->move(w->x(), available().bottom() - w->frameGeometry().height() + 1);
        QVERIFY(inside(w.get()));
        const int before = w->height();
        DisabledReasons::show(note,
                              {u"Изменяется только при закрытой смене. Не поддерживается моделью 4.1"_s,
                               u"Ещё одна причина, длинная настолько, чтобы занять не одну строку окна"_s});
        QVERIFY(note->isVisible());
        // The window must have grown for the note and, by the next check, moved up to stay on
        // screen.
        QVERIFY(w->height() > before);
        QVERIFY(inside(w.get()));
    }
};

QTEST_MAIN(tst_WindowPlacement)
#include "tst_windowplacement.moc"
