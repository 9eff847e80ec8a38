/*
 * Runs an end-to-end test network out of real processes: a hub, clients that log in to it, and one
 * or more switches that share one test database. The database's ini file and tables carry the
 * configuration, so ports and paths are written there before a switch starts. The hub has to be
 * started or set before clients, which get its port on their command line. Process output is
 * drained into growing buffers, and waits poll those buffers for expected text. The checks at the
 * end compare what the clients logged as received with what the database holds as archived.
 */
#include "tests/e2e/SwitchNetwork.h"

#include "platform/ZaxError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <csignal>

namespace zax::e2e {

using testsupport::TestDatabase;

namespace {

// Applies to each of the two waits in stopProcess, so stopping a stubborn process can take up to
// twice this long.
constexpr int kStopMs = 10000;

} // namespace

int freePort()
{
    QTcpServer probe;
    // Port 0 leaves the choice to the operating system; serverPort() then tells which port it
    // picked.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw ZaxError(QStringLiteral("no free port: ") + probe.errorString());
    return probe.serverPort();
}

bool SwitchNetwork::waitUntil(const std::function<bool()> &condition, int ms)
{
    // qWaitFor keeps the event loop running between checks. The conditions depend on that: without
    // it, readAll() on a process or socket would not see new data.
    return QTest::qWaitFor(condition, ms);
}

SwitchNetwork::SwitchNetwork(testsupport::TestEngine engine, const QString &pgServer)
    : db_(engine, TestDatabase::Seed::Demo, pgServer)
{
    if (!dir_.isValid())
        throw ZaxError(QStringLiteral("no temporary directory"));
    // The first switch works directly on the database's own ini file; further ones get copies of
    // it from addSwitch.
    newSwitch(db_.iniPath());
}

SwitchNetwork::~SwitchNetwork()
{
    // The hub goes last, so the processes connected through it can still end while it is running.
    // A switch entry may have no process because it was never started, hence the check.
    for (Switch &s : switches_)
        if (s.process)
            stopProcess(*s.process);
    for (Client &c : clients_)
        stopProcess(*c.process);
    if (hub_)
        stopProcess(*hub_);
}

SwitchNetwork::Switch &SwitchNetwork::newSwitch(const QString &ini)
{
    // The size before the append is the index of the new entry. Index 0 gets no suffix and index 1
    // gets "-1", giving "logs" and "zax-switch.lock" against "logs-1" and "zax-switch-1.lock".
    // Separate log directories, ports and lock files let several switches run side by side.
    const int n = int(switches_.size());
    const QString suffix = n == 0 ? QString() : QStringLiteral("-%1").arg(n);
    Switch &s = switches_.emplace_back();
    s.ini = ini;
    s.logDir = dir_.filePath(QStringLiteral("logs") + suffix);
    s.answerPort = freePort();
    setSetting(QStringLiteral("Logging/Directory"), s.logDir, n);
    setSetting(QStringLiteral("AnswerPort/Port"), s.answerPort, n);
    setSetting(QStringLiteral("Receipts/DefaultAddress"), QStringLiteral("127.0.0.1"), n);
    setSetting(QStringLiteral("Instance/LockFile"), dir_.filePath(QStringLiteral("zax-switch%1.lock").arg(suffix)), n);
    return s;
}

int SwitchNetwork::addSwitch()
{
    // The copy takes over whatever setSetting has written for the first switch so far; newSwitch
    // then overwrites the entries that must differ. Later changes to the first file do not reach
    // the copy.
    const QString ini = dir_.filePath(QStringLiteral("zax-%1.ini").arg(switches_.size()));
    if (!QFile::copy(db_.iniPath(), ini))
        throw ZaxError(QStringLiteral("cannot copy the settings file to ") + ini);
    newSwitch(ini);
    return int(switches_.size()) - 1;
}

void SwitchNetwork::setSetting(const QString &key, const QVariant &value, int n)
{
    QSettings ini(iniPath(n), QSettings::IniFormat);
    ini.setValue(key, value);
    // Forces the value into the file now, as another process will read it.
    ini.sync();
}

void SwitchNetwork::stopProcess(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    // Asks for an orderly end first and kills only when that times out. The second wait collects
    // the killed process before its QProcess is destroyed or replaced.
    p.terminate();
    if (!p.waitForFinished(kStopMs)) {
        p.kill();
        p.waitForFinished(kStopMs);
    }
}

// Returns once the program is running, which does not mean it is ready; callers wait for its
// output or its login. Error output is merged in, so it ends up in the same buffers. Throws if the
// program cannot be started.
std::unique_ptr<QProcess> SwitchNetwork::startTool(const QString &program, const QStringList &args)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(program, args);
    if (!p->waitForStarted(kStartMs))
        throw ZaxError(QStringLiteral("cannot start ") + program + QStringLiteral(": ") + p->errorString());
    return p;
}

bool SwitchNetwork::startHub(int port)
{
    hub_ = startTool(QStringLiteral(ZAX_HUB_BIN), {QStringLiteral("--port"), QString::number(port)});
    // The port line is expected at the very start of the buffer, so text from an earlier hub has
    // to go.
    hubOutput_.clear();
    const bool up = waitUntil(
        [&] {
            hubOutput_ += hub_->readAll();
            return hubOutput_.startsWith("port ") && hubOutput_.contains('\n');
        },
        kStartMs);
    if (!up)
        return false;
    // With "port 4100\n" the newline is at 9, so four characters from position 5 give 4100. Text
    // that is no number gives 0, and the method returns false.
    useHub(hubOutput_.mid(5, hubOutput_.indexOf('\n') - 5).trimmed().toInt());
    return hubPort_ > 0;
}

void SwitchNetwork::useHub(int port)
{
    // startClient passes this port to the clients, while the switch side gets it from the database
    // row.
    hubPort_ = port;
    db_.sql().execute(QStringLiteral("UPDATE ZAXSystem SET Value = ? WHERE Description = 'Remote Port'"),
                      {QString::number(hubPort_)});
    // The output clients' own programs put their rows in service as they start; the
    // stand-in clients keep no database.
    db_.sql().execute(QStringLiteral("UPDATE ZAXClient SET State = '1' WHERE Device IN ('p01', 'm01', 'g01')"));
}

void SwitchNetwork::stopHub()
{
    if (!hub_)
        return;
    stopProcess(*hub_);
    hub_.reset();
}

QStringList SwitchNetwork::hubMembers()
{
    if (!hub_ || hub_->state() != QProcess::Running)
        return {};
    // Drains older output first, so that the search from this position cannot take the answer to
    // an earlier "list" for the new one.
    hubOutput_ += hub_->readAll();
    const qsizetype from = hubOutput_.size();
    hub_->write("list\n");
    QStringList members;
    waitUntil(
        [&] {
            hubOutput_ += hub_->readAll();
            const qsizetype at = hubOutput_.indexOf("members:", from);
            if (at < 0)
                return false;
            const qsizetype end = hubOutput_.indexOf('\n', at);
            if (end < 0)
                return false;
            // Output can arrive in pieces, so the line is cut only once its newline is there.
            // "members: p01 m01\n" yields p01 and m01. An empty result can mean no members, no
            // running hub or no answer in time.
            members =
                QString::fromLatin1(hubOutput_.mid(at + 8, end - at - 8)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            return true;
        },
        5000);
    return members;
}

bool SwitchNetwork::waitForMember(const QString &id, int ms)
{
    // Each check sends a new "list" to the hub and has its own wait inside, so the call can run
    // somewhat longer than ms.
    return waitUntil([&] { return hubMembers().contains(id); }, ms);
}

bool SwitchNetwork::floodFromHub(const QString &id, int count)
{
    if (!hub_ || hub_->state() != QProcess::Running)
        return false;
    hubOutput_ += hub_->readAll();
    const qsizetype from = hubOutput_.size();
    hub_->write(QStringLiteral("flood %1 %2\n").arg(id).arg(count).toLatin1());
    // The newline is part of the pattern, so that the answer for a longer id beginning with the
    // same characters does not match.
    const QByteArray done = "flooded " + id.toLatin1() + '\n';
    return waitUntil(
        [&] {
            hubOutput_ += hub_->readAll();
            return hubOutput_.indexOf(done, from) >= 0;
        },
        kStartMs);
}

SwitchNetwork::Client &SwitchNetwork::client(const QString &id)
{
    for (Client &c : clients_)
        if (c.id == id)
            return c;
    throw ZaxError(QStringLiteral("no client ") + id);
}

bool SwitchNetwork::startClient(const QString &id, bool output, const QStringList &args)
{
    // A client keeps the watchdog period of its row, as the real ones do.
    const QString period =
        rows(QStringLiteral("SELECT WPeriod FROM ZAXClient WHERE Device = ?"), {QStringLiteral("WPeriod")}, {id})
            .value(0)
            .value(0, QStringLiteral("0"));
    QStringList all{QStringLiteral("--hub"),
                    QStringLiteral("127.0.0.1:%1").arg(hubPort_),
                    QStringLiteral("--id"),
                    id,
                    QStringLiteral("--watchdog-period"),
                    period};
    all += args;
    auto process = startTool(QStringLiteral(ZAX_CLIENT_BIN), all);
    auto same = std::find_if(clients_.begin(), clients_.end(), [&](const Client &c) { return c.id == id; });
    if (same == clients_.end()) {
        clients_.push_back(Client{id, output, std::move(process), {}});
    } else {
        stopProcess(*same->process);
        // Saves the last output of the old process before it is replaced, so deliveries() still
        // counts what the client received before the restart. The entry also keeps the output flag
        // from its first start.
        same->log += same->process->readAll();
        same->process = std::move(process);
    }
    return waitForMember(id);
}

bool SwitchNetwork::startOutputClient(const QString &id, const QStringList &statusWords)
{
    return startClient(id, true,
                       {QStringLiteral("--role"), QStringLiteral("output"), QStringLiteral("--status"),
                        statusWords.join(QLatin1Char(','))});
}

bool SwitchNetwork::startSource(const QString &id, const QString &receiptAddress)
{
    QStringList args{QStringLiteral("--role"), QStringLiteral("source")};
    if (!receiptAddress.isEmpty())
        args << QStringLiteral("--receipt") << receiptAddress;
    return startClient(id, false, args);
}

bool SwitchNetwork::sendFromSource(const QString &id, const QString &number, const QString &text)
{
    Client &c = client(id);
    // Only text logged after this point counts, so the "sent " of an earlier message already in
    // the log does not end the wait.
    const qsizetype from = c.log.size();
    c.process->write((number + QLatin1Char(' ') + text + QLatin1Char('\n')).toLatin1());
    return waitUntil(
        [&] {
            c.log += c.process->readAll();
            return c.log.indexOf("sent ", from) >= 0;
        },
        5000);
}

// Maps each message id to how often it was received, summed over the output clients, or for one
// client if id is given. The whole log is parsed again on each call, so the counts are totals
// since the first start, and a line split between two reads is found once it is complete.
QMap<int, int> SwitchNetwork::deliveries(const QString &id)
{
    // The stand-in client logs "CLIENT <id>: received NEWMESS for <MessId>".
    static const QRegularExpression line(QStringLiteral(": received NEWMESS for (\\d+)"));
    QMap<int, int> counts;
    for (Client &c : clients_) {
        if (!c.output || (!id.isEmpty() && c.id != id))
            continue;
        c.log += c.process->readAll();
        for (auto m = line.globalMatch(QString::fromLatin1(c.log)); m.hasNext();)
            ++counts[m.next().captured(1).toInt()];
    }
    return counts;
}

bool SwitchNetwork::startSwitch(int n, const QString &loginAs)
{
    Switch &s = switches_.at(std::size_t(n));
    s.process = std::make_unique<QProcess>();
    s.process->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZAX_CONFIG"), s.ini);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    s.process->setProcessEnvironment(env);
    s.output.clear();
    // A socket left from an earlier run was connected to the old process; answerPortRequest opens
    // a new one when needed.
    s.answer.reset();
    s.process->start(QStringLiteral(ZAX_SWITCH_BIN), {});
    if (!s.process->waitForStarted(kStartMs))
        return false;
    // Without loginAs this returns as soon as the process runs, without waiting for it to appear
    // at the hub.
    return loginAs.isEmpty() || waitForMember(loginAs);
}

QString SwitchNetwork::switchOutput(int n)
{
    Switch &s = switches_.at(std::size_t(n));
    if (s.process)
        s.output += s.process->readAll();
    return QString::fromLocal8Bit(s.output);
}

int SwitchNetwork::waitForSwitchExit(int n, int ms)
{
    QProcess *p = switchProcess(n);
    if (!p || !p->waitForFinished(ms))
        return -1;
    // Moves the remaining output into the buffer, so it can still be read after the exit.
    switchOutput(n);
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
}

// A switch that handles SIGTERM and exits by itself gives its exit code; one that the signal ends
// counts as a crash and gives -1.
int SwitchNetwork::terminateSwitch(int n, int ms)
{
    QProcess *p = switchProcess(n);
    if (!p)
        return -1;
    ::kill(pid_t(p->processId()), SIGTERM);
    return waitForSwitchExit(n, ms);
}

QString SwitchNetwork::logText(int n) const
{
    // The switch backs its log up at start when the last backup is old: both files count.
    QString all;
    // Backups come before the current directory, and files within each from oldest to newest, so
    // the text reads roughly in order of time.
    for (const QString &dir : {logDir(n) + QStringLiteral("/BACKUP"), logDir(n)}) {
        for (const QFileInfo &f :
             QDir(dir).entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Time | QDir::Reversed)) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromLatin1(file.readAll());
        }
    }
    return all;
}

long SwitchNetwork::residentKb(int n)
{
    QProcess *p = switchProcess(n);
    if (!p || p->state() != QProcess::Running)
        return -1;
    QFile status(QStringLiteral("/proc/%1/status").arg(p->processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

QByteArray SwitchNetwork::answerPortRequest(const QByteArray &request, int ms, int n)
{
    Switch &s = switches_.at(std::size_t(n));
    // The connection is kept between calls and opened again only when it is missing or lost.
    if (!s.answer || s.answer->state() != QAbstractSocket::ConnectedState) {
        s.answer = std::make_unique<QTcpSocket>();
        s.answer->connectToHost(QHostAddress::LocalHost, quint16(s.answerPort));
        if (!s.answer->waitForConnected(ms))
            return {};
    }
    QTcpSocket &socket = *s.answer;
    socket.write(request);
    QByteArray reply;
    // A full reply is a four-character prefix, "ACK|" or "BSY|", and the request repeated: 10
    // bytes sent means 14 expected. On a timeout, whatever has arrived is returned.
    const qsizetype want = request.size() + 4;
    waitUntil(
        [&] {
            reply += socket.readAll();
            return reply.size() >= want;
        },
        ms);
    return reply;
}

bool SwitchNetwork::inject(const QString &number, const QString &text, int ms, int n)
{
    const QByteArray request = "RQST" + number.toLatin1() + '|' + text.toLatin1();
    // One deadline covers all attempts and the waits between them. A reply that is neither of the
    // two expected ones, including an empty or partial one, ends the call with false.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        const QByteArray reply = answerPortRequest(request, int(deadline.remainingTime()), n);
        if (reply == "ACK|" + request)
            return true;
        if (reply != "BSY|" + request)
            return false;
        // The queue is full: ask again once an entry has gone to the archive.
        const int archived = archiveCount();
        waitUntil([&] { return archiveCount() > archived; }, int(deadline.remainingTime()));
    }
    return false;
}

QMap<int, int> SwitchNetwork::archivedIds()
{
    // Counts rows per id, so the size of the map is the number of different messages and a value
    // above 1 shows a duplicate.
    QMap<int, int> counts;
    for (const QStringList &r : rows(QStringLiteral("SELECT MessID FROM ZAXMessages"), {QStringLiteral("MessID")}))
        ++counts[r.value(0).toInt()];
    return counts;
}

// An empty string means that every check passed; otherwise the faults are joined into one text for
// the test's failure message.
QString SwitchNetwork::onceEachFaults(int accepted, const QString &status)
{
    QStringList faults;
    const QMap<int, int> archived = archivedIds();
    const QMap<int, int> delivered = deliveries();
    if (archived.size() != accepted)
        faults << QStringLiteral("%1 messages archived, %2 accepted").arg(archived.size()).arg(accepted);
    for (auto it = archived.cbegin(); it != archived.cend(); ++it)
        if (it.value() != 1)
            faults << QStringLiteral("message %1 archived %2 times").arg(it.key()).arg(it.value());
    for (auto it = delivered.cbegin(); it != delivered.cend(); ++it)
        if (it.value() != 1 || !archived.contains(it.key()))
            faults << QStringLiteral("message %1 delivered %2 times").arg(it.key()).arg(it.value());
    // The loop above sees only delivered ids. With 1, 2 and 3 archived but only 1 and 2 delivered
    // it finds nothing, while the sizes 2 and 3 differ here.
    if (delivered.size() != archived.size())
        faults << QStringLiteral("%1 messages delivered, %2 archived").arg(delivered.size()).arg(archived.size());
    for (const QStringList &r : rows(QStringLiteral("SELECT MessID, Status FROM ZAXMessages WHERE Status <> ?"),
                                     {QStringLiteral("MessID"), QStringLiteral("Status")}, {status}))
        faults << QStringLiteral("message %1 archived as %2").arg(r.value(0), r.value(1));
    return faults.join(QStringLiteral("; "));
}

int SwitchNetwork::archiveCount()
{
    return rows(QStringLiteral("SELECT COUNT(*) AS N FROM ZAXMessages"), {QStringLiteral("N")})
        .value(0)
        .value(0)
        .toInt();
}

// Returns values as text in the order of columns, not of the SELECT list. No match gives an empty
// list, which callers cover with value(0) and its defaults.
QList<QStringList> SwitchNetwork::rows(const QString &sql, const QStringList &columns, const QVariantList &params)
{
    QList<QStringList> out;
    RowSet rs = db_.sql().query(sql, params);
    for (; !rs.atEnd(); rs.moveNext()) {
        QStringList row;
        for (const QString &c : columns)
            row << rs.textOrEmpty(c);
        out << row;
    }
    return out;
}

} // namespace zax::e2e
