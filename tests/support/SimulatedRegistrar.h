#pragma once

#include "DeviceContext.h"
#include "ModalHelper.h"
#include "ModuleDriver.h"
#include "ProtocolNumbers.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The simulated registrar module on a fresh device in a temporary data folder, initialised as the
// start window initialises it and with the shift open: the ground of the document windows' end-to-end
// tests. The module's path comes from the build (TARVIK_SIMULATOR_MODULE).
class SimulatedRegistrar
{
public:
    QTemporaryDir data;
    std::shared_ptr<Driver> driver;

    // A driver of the simulated registrar module on the data folder of XDG_DATA_HOME (or the registry's
    // DataDirectory), initialised as the start window initialises it: the build's password, port 1 at
    // 9600. Nothing when a step fails.
    static std::shared_ptr<Driver> initialised()
    {
        auto d = std::make_shared<ModuleDriver>(QStringLiteral(TARVIK_SIMULATOR_MODULE),
                                                QStringLiteral("QRM.Tarvik402TK.1"));
        const bool ready =
            d->call(QStringLiteral("SetPassword"), QStringLiteral(TARVIK_DEFAULT_PASSWORD)) == 0 &&
            d->call(QStringLiteral("SetStartupOpt"), qint32(1), qint32(1)) == 0 &&
            d->call(QStringLiteral("SetStartupOpt"), qint32(101), qint32(1)) == 0 &&
            d->call(QStringLiteral("InitDevice")) == 0;
        return ready ? d : nullptr;
    }

    // Loads the module on the temporary data folder, initialises it and, unless told not to, opens the
    // shift; a failure fails the calling test (check QTest::currentTestFailed()).
    void start(bool openShift = true)
    {
        QVERIFY(data.isValid());
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        driver = initialised();
        QVERIFY2(driver, "the simulated registrar did not initialise");
        if (openShift)
            QCOMPARE(driver->call(QStringLiteral("StartSession"), QStringLiteral("Кассир1"), qint32(1)), 0);
    }

    // The device context the main window hands to the document windows.
    DeviceContext context(bool cashPay = false) const
    {
        return DeviceContext(driver, ModelVersion::read(*driver), cashPay);
    }

    // Opens a document of `kind` as the main window does (department 1, order "1", clerk "Кассир2").
    int startDocument(qint32 kind) const
    {
        return driver->call(QStringLiteral("StartDocument"), kind, qint16(1), QStringLiteral("1"),
                            QStringLiteral("Кассир2"));
    }

    // Opens a document of `kind` and shows its window on the device context, after `setUp` has set
    // what the opener sets; nothing when the document does not open.
    template <typename Window, typename SetUp>
    std::unique_ptr<Window> openWindow(qint32 kind, SetUp setUp, bool cashPay = false) const
    {
        if (startDocument(kind) != 0)
            return nullptr;
        DeviceContext deviceContext = context(cashPay);
        auto window = std::make_unique<Window>(deviceContext);
        setUp(*window);
        window->show();
        return window;
    }

    // Clicks `control` as a person would; returns the status line afterwards.
    static QString press(QWidget *window, const QString &control)
    {
        auto *button = window->findChild<QAbstractButton *>(control);
        if (!button || !button->isEnabled())
            return QStringLiteral("<disabled: %1>").arg(control);
        QTest::mouseClick(button, Qt::LeftButton);
        return WindowFixture::status(window);
    }

    // After each test: no window left open, and no document left open for the next test.
    void cleanup() const
    {
        const bool documentLeft = documentOpen();
        if (documentLeft)
            driver->call(QStringLiteral("CancelDocument"));
        QCOMPARE(closeLeftWindows(), 0);
        QVERIFY(!documentLeft);
    }

    bool documentOpen() const { return driver->deviceInfo(DeviceInfo::DocumentOpen).toInt() != 0; }
    int deviceInfo(qint16 n) const { return driver->deviceInfo(n).toInt(); }
    // Counter k of the open shift (sums in roubles).
    double shiftCounter(int k) const
    {
        return driver->value(QStringLiteral("GetDoubleDeviceInfo"), qint16(CounterInfo::SessionBase + k))
            .toDouble();
    }

    // Everything the device has printed so far.
    QString tape() const
    {
        QFile f(data.path() + QStringLiteral("/tarvik/simulator/tape.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};
