// The stand-in client:
//   zax-standin-client --hub HOST:PORT --id ID [--switch ID] [--role source|output]
//                      [--status PETSTX,PETACK] [--watchdog-period N] [--decimal-sign C]
//                      [--send NUMBER:TEXT ...] [--receipt HOST:PORT]
// As a source it sends each --send as a "NEWMESS" once logged in, and more from stdin lines
// "NUMBER TEXT". As an output client it answers the switch's messages by itself. Both send
// "WATCHDOG" every third of the watchdog period N (seconds, the device's WPeriod; 60 by
// default, 0: never), so that a late one still arrives inside the period. Stdin "quit"
// logs off and ends.
#include "hublink/codec/CommShared.h"
#include "platform/Clock.h"
#include "tools/StandInClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <unistd.h>

using namespace zax;

// Runs one device on a message hub, driven by the Qt event loop. The options are checked first,
// the codec and the client are built from them, and the client connects only once the signal
// handlers are in place. From then on its log-in signal, a watchdog timer and lines on standard
// input each call into it, and all numbered messages draw on one id counter. The run ends with the
// disconnected signal or a log-off that fails. Exit status 2 means bad arguments, 1 a failed
// connection.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in message source or output client"));
    parser.addHelpOption();
    const QCommandLineOption hubOption(QStringLiteral("hub"), QStringLiteral("The hub, HOST:PORT."),
                                       QStringLiteral("hub"));
    const QCommandLineOption idOption(QStringLiteral("id"), QStringLiteral("This device's identifier."),
                                      QStringLiteral("id"), QStringLiteral("k01"));
    const QCommandLineOption switchOption(QStringLiteral("switch"), QStringLiteral("The switch's identifier."),
                                          QStringLiteral("id"), QStringLiteral("s01"));
    const QCommandLineOption roleOption(QStringLiteral("role"), QStringLiteral("source or output."),
                                        QStringLiteral("role"), QStringLiteral("source"));
    const QCommandLineOption statusOption(QStringLiteral("status"),
                                          QStringLiteral("Status words reported for each message, in order."),
                                          QStringLiteral("words"), QStringLiteral("PETSTX,PETACK"));
    const QCommandLineOption dogOption(QStringLiteral("watchdog-period"),
                                       QStringLiteral("The watchdog period the switch gives this device (WPeriod); a "
                                                      "WATCHDOG goes out every third of it. 0 for none."),
                                       QStringLiteral("seconds"), QStringLiteral("60"));
    const QCommandLineOption signOption(QStringLiteral("decimal-sign"),
                                        QStringLiteral("Decimal sign of day counts on the link."),
                                        QStringLiteral("sign"), QStringLiteral("."));
    const QCommandLineOption sendOption(QStringLiteral("send"), QStringLiteral("A message to send, NUMBER:TEXT."),
                                        QStringLiteral("message"));
    const QCommandLineOption receiptOption(QStringLiteral("receipt"),
                                           QStringLiteral("Ask for a delivery receipt at HOST:PORT."),
                                           QStringLiteral("receiver"));
    parser.addOptions({hubOption, idOption, switchOption, roleOption, statusOption, dogOption, signOption, sendOption,
                       receiptOption});
    parser.process(app);

    const QString hub = parser.value(hubOption);
    // The last colon splits host from port, so the host may hold colons itself: "::1:5000" gives
    // "::1" and 5000. With no colon, or nothing before it, portOk stays false and the check below
    // refuses the value; a missing --hub ends there too.
    const int colon = hub.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const int port = colon > 0 ? hub.mid(colon + 1).toInt(&portOk) : 0;
    const QString role = parser.value(roleOption);
    bool dogOk = false;
    // dogOk tells a real 0, which turns the watchdog off, from text that is no number, for which
    // toInt() also returns 0.
    const int dogPeriod = parser.value(dogOption).toInt(&dogOk);
    const QString sign = parser.value(signOption);
    if (!portOk || (role != QLatin1String("source") && role != QLatin1String("output")) || !dogOk || dogPeriod < 0 ||
        sign.size() != 1) {
        std::fprintf(stderr, "zax-standin-client: bad arguments (see --help)\n");
        return 2;
    }

    QTextStream out(stdout);
    SystemClock clock;
    CommShared codec(clock, sign.at(0), [&out](const QString &line) { out << line << Qt::endl; });
    RegionalFormats formats;
    formats.decimalSign = sign.at(0);
    StandInClient::Options options;
    options.identifier = parser.value(idOption);
    options.switchId = parser.value(switchOption);
    options.role = role == QLatin1String("output") ? StandInClient::Role::Output : StandInClient::Role::Source;
    options.statusWords = parser.value(statusOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    options.receiptAddress = parser.value(receiptOption);
    StandInClient client(codec, formats, options);
    QObject::connect(&client, &StandInClient::logLine, [&out](const QString &line) { out << line << Qt::endl; });

    std::int32_t nextId = 1;
    // The id is taken before the send, so a failed send uses one up too: after "not sent 1" the
    // next message is 2.
    auto sendOne = [&](const QString &number, const QString &text) {
        const std::int32_t id = nextId++;
        out << (client.sendNewMessage(id, number, text) ? "sent " : "not sent ") << id << Qt::endl;
    };
    const QStringList toSend = parser.values(sendOption);
    // The list is not emptied, so each loggedIn signal sends all of it again, under new ids.
    QObject::connect(&client, &StandInClient::loggedIn, [&] {
        for (const QString &s : toSend) {
            // Splits at the first colon, so the text may hold more of them: "0123:at 10:30" gives
            // "0123" and "at 10:30". Without a colon, left(-1) returns the whole string as the
            // number and the text is empty.
            const int at = s.indexOf(QLatin1Char(':'));
            sendOne(s.left(at), at < 0 ? QString() : s.mid(at + 1));
        }
    });
    QObject::connect(&client, &StandInClient::disconnected, &app, &QCoreApplication::quit);

    QTimer dog;
    if (dogPeriod > 0) {
        QObject::connect(&dog, &QTimer::timeout, [&] { client.sendWatchdog(); });
        // Multiplying before dividing keeps short periods from becoming 0 in whole numbers: 60
        // gives 20000 ms and 1 gives 333 ms, where 1 / 3 on its own would be 0.
        dog.start(std::chrono::milliseconds(dogPeriod * 1000 / 3));
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QTextStream in(stdin);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        QString line;
        if (!in.readLineInto(&line)) {
            // At end of input the descriptor stays readable, so an enabled notifier would fire
            // without end. The client itself runs on.
            input.setEnabled(false);
            return;
        }
        line = line.trimmed();
        if (line == QLatin1String("quit")) {
            // When logOff() returns true, the program runs on until the disconnected signal ends
            // it; when it returns false, the program quits at once instead of waiting for that
            // signal.
            if (!client.logOff())
                app.quit();
        } else if (!line.isEmpty()) {
            const int at = line.indexOf(QLatin1Char(' '));
            sendOne(line.left(at), at < 0 ? QString() : line.mid(at + 1));
        }
    });

    // Comes after the handlers are connected, so that a signal raised while connecting is not
    // lost. colon is above 0 here, since portOk could not be true otherwise.
    if (!client.connectToHub(hub.left(colon), port)) {
        std::fprintf(stderr, "zax-standin-client: cannot connect to %s\n", qPrintable(hub));
        return 1;
    }
    return app.exec();
}
