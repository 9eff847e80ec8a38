#pragma once

#include "log/SystemLog.h"
#include "hublink/CommDisplay.h"
#include "hublink/codec/CommShared.h"
#include "platform/Clock.h"
#include "platform/OleDate.h"
#include "tools/StandInHub.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <memory>

namespace zax::test {

inline constexpr int kWaitMs = 5000;

// Switch-log lines as they are written out.
struct CollectedLog final : LogOutput {
    void writeLine(const QString &, const QString &text) override { lines << text; }
    QStringList lines;
};

// A socket whose close can be made to fail, as a real one cannot be.
class FailingCloseSocket final : public SocketAdapter {
public:
    bool close() override
    {
        SocketAdapter::close();
        if (!failClose)
            return true;
        setLastError(kErrOther, QStringLiteral("close refused"));
        return false;
    }
    bool failClose = false;
};

// The link "s01" against a stand-in hub on a free loopback port, driven by calling tick().
struct LinkFixture {
    explicit LinkFixture(std::unique_ptr<SocketAdapter> socket = {})
        : codec(clock, QLatin1Char('.'), [this](const QString &line) { log.AddToSystemLog(-1, QString(), line); }),
          hub(codec), link(codec, log, ring, RegionalFormats(), std::move(socket)), target(codec)
    {
        log.addOutput(&written);
        QObject::connect(&link, &CommDisplay::clientLogLine, [this](const QString &line) { clientLog << line; });
        hub.listen(0);
        target.Identifier = QStringLiteral("s01");
        target.ServerAddress = QStringLiteral("127.0.0.1");
        target.ServerPort = hub.port();
        target.Mode = kSwitchConnectMode;
        target.WatchDog = 5 * oledate::kOneMinute;
    }

    std::int16_t state() const { return link.ThisMember.SystemState; }
    bool waitForState(int s)
    {
        return QTest::qWaitFor([&] { return state() == s; }, kWaitMs);
    }

    // Connect, then tick the engine through the log-in.
    bool logIn()
    {
        if (!link.Connect(target))
            return false;
        link.tick(); // 1: the socket connects
        if (!waitForState(CommDisplay::kStateSocketConnected))
            return false;
        link.tick(); // 3 -> 11
        link.tick(); // 11: the connection request goes out -> 4
        if (!waitForState(CommDisplay::kStateLoggedIn))
            return false;
        link.tick(); // 5 -> 0, logged in
        return link.Connected() && hub.isMember(QStringLiteral("s01"));
    }

    // The switch log as written so far.
    QStringList switchLog()
    {
        while (log.pendingLines() > 0)
            log.FlushSystemLog();
        return written.lines;
    }

    QByteArray packetText(const QString &message, const QString &mtype = QString())
    {
        CommType p;
        p.source = QStringLiteral("p01");
        p.target = QStringLiteral("s01");
        p.SDate = clock.nowDays();
        p.EDate = 30 * oledate::kOneMinute;
        p.Mtype = mtype;
        p.Message = message;
        QByteArray text;
        codec.CreateCommPacket(text, p);
        return text;
    }

    TestClock clock;
    SystemLog log;
    CollectedLog written;
    CommShared codec;
    ClientLogRing ring;
    StandInHub hub;
    CommDisplay link;
    CommMemberType target;
    QStringList clientLog;
};

} // namespace zax::test
