// The hub setup dialog in the running switch: the whole program runs in this process,
// offscreen, against two listening sockets of the test's own, the hub the database names
// and another on a second loopback address. The dialog opens from the hub window's "Setup"
// tab over the values the link connects with, so "&Ok" sends the next connection to the
// new address and port, and "&Cancel" leaves it where it was.
#include "console/SwitchProgram.h"
#include "console/frmSwitch.h"
#include "hublink/windows/frmHubSetup.h"
#include "platform/SettingsFile.h"
#include "tests/e2e/SwitchNetwork.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

using namespace zax;
using namespace zax::e2e;
using namespace zax::testsupport;

namespace {

constexpr int kConnectMs = 15000;

template <typename T> T *control(QWidget &window, const QString &name)
{
    return window.findChild<T *>(name);
}

} // namespace

class TestHubSetupProgram : public EngineTestCase {
    Q_OBJECT

private Q_SLOTS:
    void theNextConnectionGoesWhereTheDialogLeftIt_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("toTheNewHub");
        QTest::newRow("&Ok") << 0 << true;
        QTest::newRow("&Cancel") << 1 << false;
    }
    void theNextConnectionGoesWhereTheDialogLeftIt()
    {
        QFETCH(int, button);
        QFETCH(bool, toTheNewHub);

        SwitchNetwork net(engine);
        QTcpServer oldHub;
        QTcpServer newHub;
        QVERIFY(oldHub.listen(QHostAddress::LocalHost, 0));
        QVERIFY(newHub.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        net.db().sql().execute(QStringLiteral("UPDATE ZAXSystem SET Value = ? WHERE Description = 'Remote Port'"),
                               {QString::number(oldHub.serverPort())});
        // The switch connects when the operator asks, not at start-up.
        net.db().sql().execute(QStringLiteral("INSERT INTO ZAXClientConfig (Device, Parameter, Value) "
                                              "VALUES ('s01', 'Auto Connect', 'False')"));

        const SettingsFile settings(net.db().iniPath());
        SwitchProgram program(settings, true);
        bool unloaded = false;
        QObject::connect(&program.mainWindow(), &frmSwitch::unloaded, [&] { unloaded = true; });
        QVERIFY(program.start());
        QWidget *hub = program.hubWindow();
        QVERIFY(hub);

        auto *open = control<QPushButton>(*hub, QStringLiteral("cmdHubSetup"));
        QVERIFY(open && open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);
        QPointer<frmHubSetup> dialog = hub->findChild<frmHubSetup *>();
        QVERIFY(dialog && dialog->isVisible());
        QLineEdit *box[3];
        for (int i = 0; i < 3; ++i) {
            box[i] = control<QLineEdit>(*dialog, QStringLiteral("txtHubSetup_%1").arg(i));
            QVERIFY(box[i]);
        }
        QCOMPARE(
            (QStringList{box[0]->text(), box[1]->text(), box[2]->text()}),
            (QStringList{QStringLiteral("s01"), QStringLiteral("127.0.0.1"), QString::number(oldHub.serverPort())}));
        box[1]->setText(QStringLiteral("127.0.0.2"));
        box[2]->setText(QString::number(newHub.serverPort()));
        QTest::mouseClick(control<QPushButton>(*dialog, QStringLiteral("cmdControl_%1").arg(button)), Qt::LeftButton);
        QTRY_VERIFY(!dialog);

        control<QAction>(*hub, QStringLiteral("mnuComms_0"))->trigger();
        QTcpServer &there = toTheNewHub ? newHub : oldHub;
        QTcpServer &elsewhere = toTheNewHub ? oldHub : newHub;
        QVERIFY(SwitchNetwork::waitUntil([&] { return there.hasPendingConnections(); }, kConnectMs));
        QVERIFY(!elsewhere.hasPendingConnections());

        program.exit();
        QVERIFY(SwitchNetwork::waitUntil([&] { return unloaded; }, kConnectMs));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestHubSetupProgram test;
    return runOnEveryEngine(test, argc, argv);
}

#include "tst_hubsetupprogram.moc"
