// The stand-in hub: zax-standin-hub [--port N] [--decimal-sign C]
// Port 0 (the default) picks a free port; the first line printed is "port N".
// Commands on stdin: list | kick ID (asks ID to log off) | drop ID | flood ID N (N packets
// that no reader takes) | stop | listen | quit
#include "hublink/codec/CommShared.h"
#include "platform/Clock.h"
#include "tools/StandInHub.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

using namespace zax;

// Runs the message hub as a console program: it checks the options, starts listening and hands
// over to the Qt event loop. From there the hub's traffic and the commands on standard input are
// served in turn. A command calls into the hub, and replies go to the same output as the hub's log
// lines. Exit status 2 means bad options, 1 that listening failed.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in message hub for tests and the demo"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on, 0 for a free one."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption signOption(QStringLiteral("decimal-sign"),
                                        QStringLiteral("Decimal sign of day counts on the link."),
                                        QStringLiteral("sign"), QStringLiteral("."));
    parser.addOption(portOption);
    parser.addOption(signOption);
    parser.process(app);

    bool ok = false;
    const int port = parser.value(portOption).toInt(&ok);
    const QString sign = parser.value(signOption);
    if (!ok || port < 0 || port > 65535 || sign.size() != 1) {
        std::fprintf(stderr, "zax-standin-hub: bad --port or --decimal-sign\n");
        return 2;
    }

    QTextStream out(stdout);
    SystemClock clock;
    CommShared codec(clock, sign.at(0), [&out](const QString &line) { out << line << Qt::endl; });
    // Declared after codec and so destroyed before it, which keeps the rule that the codec
    // outlives the hub.
    StandInHub hub(codec);
    if (!hub.listen(port)) {
        std::fprintf(stderr, "zax-standin-hub: cannot listen on port %d\n", port);
        return 1;
    }
    out << "port " << hub.port() << Qt::endl; // the first line, for scripts
    // Connected only now, so that nothing the hub logs while it starts to listen can come before
    // the port line.
    QObject::connect(&hub, &StandInHub::logLine, [&out](const QString &line) { out << line << Qt::endl; });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QTextStream in(stdin);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        QString line;
        // At end of input the descriptor stays readable, and the notifier would fire again and
        // again if left enabled.
        if (!in.readLineInto(&line)) {
            input.setEnabled(false); // stdin closed: keep serving until killed
            return;
        }
        // Runs of spaces collapse, so "  flood  k01   5 " gives "flood", "k01" and "5". A blank
        // line gives an empty list and must leave below, because first() needs a word.
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            return;
        const QString cmd = words.first();
        // value() gives an empty string for a missing word, where at() would need one to exist. So
        // "drop" alone asks for a member with an empty id, and "flood k01" passes a count of 0.
        const QString id = words.value(1);
        if (cmd == QLatin1String("list"))
            out << "members: " << hub.members().join(QLatin1Char(' ')) << Qt::endl;
        else if (cmd == QLatin1String("kick"))
            out << (hub.sendDisconnectRequest(id) ? "asked " : "no member ") << id << Qt::endl;
        else if (cmd == QLatin1String("drop"))
            out << (hub.dropMember(id) ? "dropped " : "no member ") << id << Qt::endl;
        else if (cmd == QLatin1String("flood"))
            out << (hub.sendInvalidPackets(id, words.value(2).toInt()) ? "flooded " : "no member ") << id << Qt::endl;
        else if (cmd == QLatin1String("stop"))
            hub.stopListening();
        else if (cmd == QLatin1String("listen"))
            hub.restartListening();
        else if (cmd == QLatin1String("quit"))
            app.quit();
        else
            out << "commands: list | kick ID | drop ID | flood ID N | stop | listen | quit" << Qt::endl;
    });
    return app.exec();
}
