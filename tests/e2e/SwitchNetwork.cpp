#include "tests/e2e/SwitchNetwork.h"

#include "platform/ZaxError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>

namespace zax::e2e {

using testsupport::TestDatabase;

namespace {

constexpr int kStopMs = 10000;

} // namespace

int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw ZaxError(QStringLiteral("no free port: ") + probe.errorString());
    return probe.serverPort();
}

bool SwitchNetwork::waitUntil(const std::function<bool()> &condition, int ms)
{
    return QTest::qWaitFor(condition, ms);
}

SwitchNetwork::SwitchNetwork(testsupport::TestEngine engine) : db_(engine, TestDatabase::Seed::Demo)
{
    if (!dir_.isValid())
        throw ZaxError(QStringLiteral("no temporary directory"));
    answerPort_ = freePort();
    setSetting(QStringLiteral("Logging/Directory"), logDir());
    setSetting(QStringLiteral("AnswerPort/Port"), answerPort_);
    setSetting(QStringLiteral("Receipts/DefaultAddress"), QStringLiteral("127.0.0.1"));
    setSetting(QStringLiteral("Instance/LockFile"), dir_.filePath(QStringLiteral("zax-switch.lock")));
}

SwitchNetwork::~SwitchNetwork()
{
    if (switch_)
        stopProcess(*switch_);
    for (auto &c : clients_)
        stopProcess(*c.second);
    if (hub_)
        stopProcess(*hub_);
}

QString SwitchNetwork::logDir() const
{
    return dir_.filePath(QStringLiteral("logs"));
}

void SwitchNetwork::setSetting(const QString &key, const QVariant &value)
{
    QSettings ini(db_.iniPath(), QSettings::IniFormat);
    ini.setValue(key, value);
    ini.sync();
}

void SwitchNetwork::stopProcess(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(kStopMs)) {
        p.kill();
        p.waitForFinished(kStopMs);
    }
}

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
    hubOutput_.clear();
    const bool up = waitUntil(
        [&] {
            hubOutput_ += hub_->readAll();
            return hubOutput_.startsWith("port ") && hubOutput_.contains('\n');
        },
        kStartMs);
    if (!up)
        return false;
    hubPort_ = hubOutput_.mid(5, hubOutput_.indexOf('\n') - 5).trimmed().toInt();
    db_.sql().execute(QStringLiteral("UPDATE ZAXSystem SET Value = ? WHERE Description = 'Remote Port'"),
                      {QString::number(hubPort_)});
    // The output clients' own programs put their rows in service as they start; the
    // stand-in clients keep no database.
    db_.sql().execute(QStringLiteral("UPDATE ZAXClient SET State = '1' WHERE Device IN ('p01', 'm01', 'g01')"));
    return hubPort_ > 0;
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
            members =
                QString::fromLatin1(hubOutput_.mid(at + 8, end - at - 8)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            return true;
        },
        5000);
    return members;
}

bool SwitchNetwork::waitForMember(const QString &id, int ms)
{
    return waitUntil([&] { return hubMembers().contains(id); }, ms);
}

std::unique_ptr<QProcess> &SwitchNetwork::client(const QString &id)
{
    for (auto &c : clients_)
        if (c.first == id)
            return c.second;
    throw ZaxError(QStringLiteral("no client ") + id);
}

bool SwitchNetwork::startOutputClient(const QString &id, const QStringList &statusWords)
{
    clients_.emplace_back(
        id, startTool(QStringLiteral(ZAX_CLIENT_BIN),
                      {QStringLiteral("--hub"), QStringLiteral("127.0.0.1:%1").arg(hubPort_), QStringLiteral("--id"),
                       id, QStringLiteral("--role"), QStringLiteral("output"), QStringLiteral("--status"),
                       statusWords.join(QLatin1Char(',')), QStringLiteral("--watchdog-seconds"), QStringLiteral("0")}));
    return waitForMember(id);
}

bool SwitchNetwork::startSource(const QString &id, const QString &receiptAddress)
{
    QStringList args{QStringLiteral("--hub"),
                     QStringLiteral("127.0.0.1:%1").arg(hubPort_),
                     QStringLiteral("--id"),
                     id,
                     QStringLiteral("--role"),
                     QStringLiteral("source"),
                     QStringLiteral("--watchdog-seconds"),
                     QStringLiteral("0")};
    if (!receiptAddress.isEmpty())
        args << QStringLiteral("--receipt") << receiptAddress;
    clients_.emplace_back(id, startTool(QStringLiteral(ZAX_CLIENT_BIN), args));
    return waitForMember(id);
}

bool SwitchNetwork::sendFromSource(const QString &id, const QString &number, const QString &text)
{
    QProcess &p = *client(id);
    p.write((number + QLatin1Char(' ') + text + QLatin1Char('\n')).toLatin1());
    QByteArray seen;
    return waitUntil(
        [&] {
            seen += p.readAll();
            return seen.contains("sent ");
        },
        5000);
}

bool SwitchNetwork::startSwitch(bool waitForHub)
{
    switch_ = std::make_unique<QProcess>();
    switch_->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZAX_CONFIG"), db_.iniPath());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    switch_->setProcessEnvironment(env);
    switchOutput_.clear();
    switch_->start(QStringLiteral(ZAX_SWITCH_BIN), {});
    if (!switch_->waitForStarted(kStartMs))
        return false;
    if (!waitForHub)
        return true;
    const QString own = QStringLiteral("s01");
    return waitForMember(own);
}

QString SwitchNetwork::switchOutput()
{
    if (switch_)
        switchOutput_ += switch_->readAll();
    return QString::fromLocal8Bit(switchOutput_);
}

int SwitchNetwork::terminateSwitch(int ms)
{
    if (!switch_)
        return -1;
    ::kill(pid_t(switch_->processId()), SIGTERM);
    if (!switch_->waitForFinished(ms))
        return -1;
    switchOutput();
    return switch_->exitStatus() == QProcess::NormalExit ? switch_->exitCode() : -1;
}

QByteArray SwitchNetwork::answerPortRequest(const QByteArray &request, int ms)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(answerPort_));
    if (!s.waitForConnected(ms))
        return {};
    s.write(request);
    QByteArray reply;
    const qsizetype want = request.size() + 4;
    waitUntil(
        [&] {
            reply += s.readAll();
            return reply.size() >= want;
        },
        ms);
    return reply;
}

int SwitchNetwork::archiveCount()
{
    return rows(QStringLiteral("SELECT COUNT(*) AS N FROM ZAXMessages"), {QStringLiteral("N")})
        .value(0)
        .value(0)
        .toInt();
}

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
