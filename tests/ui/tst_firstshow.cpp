// When a window's first-show loading runs: showThenLoad() runs it before returning; showThenLoadAfterPaint(),
// for a program's first window, returns at once and runs it once the window has been painted, or a little
// later when no paint comes.

#include "FirstShow.h"

#include <QPaintEvent>
#include <QTest>
#include <QWidget>

namespace {

// A window that counts its paints and its loadings, and notes whether it had been painted when loaded.
class Window : public QWidget
{
public:
    Window()
    {
        resize(200, 100);
        onFirstShow(this, [this] {
            ++loads;
            paintedBeforeLoad = paints > 0;
        });
    }
    int paints = 0;
    int loads = 0;
    bool paintedBeforeLoad = false;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

class TestFirstShow : public QObject
{
    Q_OBJECT

private slots:
    void showThenLoadRunsItBeforeReturning()
    {
        Window w;
        showThenLoad(&w);
        QCOMPARE(w.loads, 1);
        QVERIFY(!w.paintedBeforeLoad);
    }

    void afterPaintRunsItOnceThePaintIsDone()
    {
        Window w;
        showThenLoadAfterPaint(&w);
        QCOMPARE(w.loads, 0); // returned at once
        QTRY_COMPARE(w.loads, 1);
        QVERIFY(w.paintedBeforeLoad);
        // Painted and shown again: loaded once all the same.
        w.hide();
        w.show();
        w.update();
        QTRY_VERIFY(w.paints > 1);
        QTest::qWait(50);
        QCOMPARE(w.loads, 1);
    }

    // A window that is not painted (its updates off) still gets its loading, a quarter of a second later.
    void afterPaintRunsItWithoutAPaint()
    {
        Window w;
        w.setUpdatesEnabled(false);
        showThenLoadAfterPaint(&w);
        QCOMPARE(w.loads, 0);
        QTRY_COMPARE_WITH_TIMEOUT(w.loads, 1, 5000);
        QCOMPARE(w.paints, 0);
    }

    // A window closed and deleted before its paint takes its waiting with it.
    void afterPaintDeletedBeforeThePaint()
    {
        auto *w = new Window;
        showThenLoadAfterPaint(w);
        delete w;
        QTest::qWait(400); // past the latest moment: nothing runs on the deleted window
    }
};

QTEST_MAIN(TestFirstShow)
#include "tst_firstshow.moc"
