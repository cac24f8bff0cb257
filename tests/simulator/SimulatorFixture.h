#pragma once

#include "TarvikDevice.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// A simulated registrar in a temporary data directory, with its own clock the test moves.
struct SimulatorFixture
{
    QTemporaryDir dir;
    QDateTime clock = QDateTime(QDate(2026, 3, 2), QTime(9, 0));

    SimulatorSettings settings(int major = 6, int minor = 1) const
    {
        SimulatorSettings s;
        s.majorVersion = major;
        s.minorVersion = minor;
        s.dataDirectory = dir.path() + QStringLiteral("/device");
        return s;
    }

    std::unique_ptr<TarvikDevice> open(int major = 6, int minor = 1) { return open(settings(major, minor)); }

    std::unique_ptr<TarvikDevice> open(const SimulatorSettings &s)
    {
        auto d = std::make_unique<TarvikDevice>(s);
        d->setClock([this] { return clock; });
        d->driver().setPassword(QStringLiteral(TARVIK_DEFAULT_PASSWORD));
        d->driver().setStartupOpt(1, s.port);
        d->driver().setStartupOpt(101, s.speed);
        lastInit = d->driver().initDevice();
        return d;
    }

    int lastInit = -1;
};

// Opens a shift and a document of the given kind.
inline void openDocument(TarvikDevice &d, int kind)
{
    QCOMPARE(d.shift().startSession(QStringLiteral("Кассир1"), 1), 0);
    QCOMPARE(d.documents().startDocument(kind, 1, QStringLiteral("1"), QStringLiteral("Кассир2")), 0);
}

// What the device has printed so far.
inline QString tape(const SimulatorFixture &f)
{
    QFile file(f.dir.path() + QStringLiteral("/device/tape.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
