// Cost of the hub packet codec per packet, of reading a message text's date field that is
// mostly blanks (the window thread reads one for every arriving message), and (once the link
// engine has its packet cutter) of cutting a long received stream into packets.
#include "hublink/codec/CommShared.h"
#include "hublink/codec/ControlCodes.h"
#include "platform/Clock.h"
#include "platform/OleDate.h"

#include <benchmark/benchmark.h>

namespace {

zax::CommType dataPacket(int messageChars)
{
    zax::CommType p;
    p.source = QStringLiteral("s01");
    p.target = QStringLiteral("p07");
    p.SDate = 46373.4277430556;
    p.EDate = 30.0 / 1440.0;
    p.Message = QString(messageChars, QLatin1Char('m'));
    return p;
}

void createAndExtract(benchmark::State &state)
{
    const zax::TestClock clock;
    const zax::CommShared codec(clock, QLatin1Char('.'));
    const zax::CommType packet = dataPacket(static_cast<int>(state.range(0)));
    QByteArray text;
    zax::CommType read;
    for (auto _ : state) {
        codec.CreateCommPacket(text, packet);
        benchmark::DoNotOptimize(codec.ExtractCommPacket(text, read));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(createAndExtract)->Arg(0)->Arg(200)->Arg(9999);

void extractOnly(benchmark::State &state)
{
    const zax::TestClock clock;
    const zax::CommShared codec(clock, QLatin1Char('.'));
    QByteArray text;
    codec.CreateCommPacket(text, dataPacket(static_cast<int>(state.range(0))));
    zax::CommType read;
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.ExtractCommPacket(text, read));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(extractOnly)->Arg(200);

// A date field of the given length: a date, blanks, a time.
void blankFilledDate(benchmark::State &state)
{
    const QString field =
        QStringLiteral("17/12/2026") + QString(state.range(0) - 18, QLatin1Char(' ')) + QStringLiteral("10:15:30");
    const zax::RegionalFormats formats;
    for (auto _ : state)
        benchmark::DoNotOptimize(zax::oledate::parseGeneralDate(field, formats));
    state.SetBytesProcessed(state.iterations() * field.size());
}
BENCHMARK(blankFilledDate)->Arg(9999)->Arg(32766);

} // namespace

namespace zax::bench {

// A received stream of `count` packets of `messageChars` each, as the hub sends them back to
// back. Hook for the stream-cutting benchmark: feed this to the link engine's packet cutter
// (GetNextPktBuffer) in reads of a few kilobytes and count packets per second.
inline QByteArray receivedStream(const CommShared &codec, int count, int messageChars)
{
    QByteArray stream;
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        codec.CreateCommPacket(text, dataPacket(messageChars));
        stream += text;
    }
    return stream;
}

} // namespace zax::bench

BENCHMARK_MAIN();
