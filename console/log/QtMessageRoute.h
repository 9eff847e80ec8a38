#pragma once

#include "platform/Clock.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QStringList>

#include <functional>

namespace zax {

// Qt's own messages (warnings of Qt, its database drivers and plug-ins) go into the switch
// log as "QT: <text>", each distinct text at most once a minute, instead of raw onto
// standard error; a critical or fatal message goes to standard error as well, as Qt writes
// it (a fatal one still ends the program).
//
// Qt calls the handler on any thread, and also from inside a log output while the log is
// being written out (a driver's warning as the database log writes its row). So the
// handler never touches the log: it keeps the line under a lock and posts a drain to this
// object's thread, which adds the kept lines to the log from its event loop, and waits
// while the log is being flushed. At most kMaxPending lines wait between two drains; the
// lines past them are counted in one line.
//
// Installed before the application is made, so that the messages of its making are kept
// too; the lines wait until the program attaches its log:
//     QtMessageRoute qtMessages(clock);
//     qtMessages.install();
//     QApplication app(argc, argv);
//     qtMessages.attach([&](const QString &line) { log.AddToSystemLog(-1, QString(), line); },
//                       [&] { return log.flushing(); });
class QtMessageRoute final : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxPending = 100;
    static constexpr qint64 kRepeatMs = 60000;
    static constexpr int kBusyRetryMs = 10;

    explicit QtMessageRoute(const Clock &clock, QObject *parent = nullptr);
    // Puts back the handler that was there before; lines that never reached a log are
    // written to standard error.
    ~QtMessageRoute() override;

    // Makes this the handler of every Qt message (one route at a time).
    void install();
    // From now on the lines go to `addLine`, on this object's thread; while `logBusy`
    // answers true (the log is writing its outputs) they wait.
    void attach(std::function<void(const QString &)> addLine, std::function<bool()> logBusy);
    // The log is going: the lines kept so far are added, later messages go to standard
    // error.
    void detach();

    // The handler's work for one message: false when it is not kept (the route is
    // detached), so that the caller writes it to standard error.
    bool take(const QString &text);

private:
    void post();
    void drain();

    const Clock &clock_;
    QMutex mutex_; // guards the members below
    QStringList pending_;
    QHash<QString, qint64> lastTaken_; // text -> when it was last kept, ms
    int dropped_ = 0;
    bool attached_ = false;
    bool detached_ = false;
    bool posted_ = false;
    // Only this object's thread reads or sets these.
    std::function<void(const QString &)> addLine_;
    std::function<bool()> logBusy_;
};

} // namespace zax
