#pragma once

#include "hublink/codec/CommShared.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace zax::test {

// A codec on a test clock whose log lines are kept for the test to read.
struct CodecFixture {
    explicit CodecFixture(QChar decimalSign = QLatin1Char('.'))
        : codec(clock, decimalSign, [this](const QString &line) { logLines << line; })
    {}
    TestClock clock;
    QStringList logLines;
    CommShared codec;
};

// The socket as a recorder of sends; `fail` makes every send fail.
struct RecordingSink : HubByteSink {
    bool SendData(const QByteArray &bytes) override
    {
        sends.push_back(bytes);
        return !fail;
    }
    std::vector<QByteArray> sends;
    bool fail = false;
};

} // namespace zax::test
