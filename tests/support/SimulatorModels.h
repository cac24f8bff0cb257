#pragma once

#include "ModuleDriver.h"
#include "Registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Simulated registrars of chosen models for the windows' end-to-end tests, each in its own data
// directory, reached through the real driver binding as a run of the program reaches them. The
// simulator's settings go to the registry files of the test's own configuration folder. The module's
// path comes from the build (TARVIK_SIMULATOR_MODULE).
class SimulatorModels
{
public:
    // From initTestCase: the registry files of this test, wherever it is run from.
    void init()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/config")).toUtf8());
    }

    // A fresh registrar of the given model, initialised as the start window does it.
    std::shared_ptr<Driver> registrar(int major, int minor = 0)
    {
        m_data = m_home.path() + QStringLiteral("/device%1").arg(++m_registrars);
        {
            Registry reg(Registry::CurrentUser);
            reg.removeKey(key());
            reg.setValue(key(), QStringLiteral("MajorVersion"), RegistryValue::dwordValue(quint32(major)));
            reg.setValue(key(), QStringLiteral("MinorVersion"), RegistryValue::dwordValue(quint32(minor)));
            reg.setValue(key(), QStringLiteral("DataDirectory"), RegistryValue::string(m_data));
            if (!reg.sync())
                qWarning("%s", qPrintable(reg.errorString()));
        }
        return connect();
    }

    // The driver of a next run of the program, on the current registrar.
    std::shared_ptr<Driver> connect() const
    {
        auto driver = std::make_shared<ModuleDriver>(QStringLiteral(TARVIK_SIMULATOR_MODULE),
                                                     QStringLiteral("QRM.Tarvik402TK.1"));
        driver->call(QStringLiteral("SetPassword"), QStringLiteral(TARVIK_DEFAULT_PASSWORD));
        driver->call(QStringLiteral("SetStartupOpt"), qint32(1), qint32(1));
        driver->call(QStringLiteral("SetStartupOpt"), qint32(101), qint32(1));
        const int init = driver->call(QStringLiteral("InitDevice"));
        if (init != 0)
            qWarning("InitDevice: %d", init);
        return driver;
    }

    // Changes one of the simulator's settings (a fault to inject) for the current registrar.
    void setSetting(const QString &name, const RegistryValue &value) const
    {
        Registry reg(Registry::CurrentUser);
        QVERIFY(reg.setValue(key(), name, value));
        QVERIFY2(reg.sync(), qPrintable(reg.errorString()));
    }

    // Everything the current registrar has printed.
    QString tape() const
    {
        QFile f(m_data + QStringLiteral("/tape.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    static QString key() { return QStringLiteral("Software\\QRM\\Tarvik Simulator"); }

    QTemporaryDir m_home;
    QString m_data;
    int m_registrars = 0;
};
