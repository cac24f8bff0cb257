#pragma once

#include "TarvikDevice.h"

#include <QDateTime>
#include <QTemporaryDir>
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
        d->setPassword(QStringLiteral(TARVIK_DEFAULT_PASSWORD));
        d->setStartupOpt(1, s.port);
        d->setStartupOpt(101, s.speed);
        lastInit = d->initDevice();
        return d;
    }

    int lastInit = -1;
};
