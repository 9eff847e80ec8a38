/*
 * Checks clsNetSend against a scripted platform that writes its pointer and messenger calls into
 * one ordered list and answers with queued result codes. The tests set up the platform and prompt
 * first, then build clsNetSend on them, and compare the recorded calls, the return value, the
 * error state and the emitted signals. The recorded list proves order as well as content, such as
 * the busy pointer coming before a send and the default one after it. A prompt double collects
 * what would be shown to the user.
 */
#include "console/clsNetSend.h"

#include <QSignalSpy>
#include <QTest>

#include <QList>
#include <QStringList>

using namespace zax;

namespace {

// A machine whose messenger answers from a script; every call is recorded in order.
class ScriptedNetSendPlatform final : public NetSendPlatform {
public:
    // The default lets sends through to the messenger; notNT passes another id to have them
    // refused.
    explicit ScriptedNetSendPlatform(int platform = kPlatformNT) : platform_(platform) {}

    // Pointer changes and messenger calls share this list, so their order relative to each other
    // can be compared.
    QStringList calls;
    QList<std::int32_t> results; // one per messenger call; 0 when used up

    int platformId() override { return platform_; }
    std::int32_t messageBufferSend(const QString &recipient, const QString &message, int byteLength) override
    {
        // Keeps the byte length beside the text: "Switch up" has 9 characters and is recorded with
        // 18.
        calls.append(QStringLiteral("send %1 \"%2\" %3").arg(recipient, message).arg(byteLength));
        return next();
    }
    std::int32_t messageNameAdd(const QString &name) override
    {
        calls.append(QStringLiteral("add ") + name);
        return next();
    }
    std::int32_t messageNameDel(const QString &name) override
    {
        calls.append(QStringLiteral("del ") + name);
        return next();
    }
    void showBusyPointer() override { calls.append(QStringLiteral("busy")); }
    void restorePointer() override { calls.append(QStringLiteral("default")); }

private:
    // Takes codes from the front, one per messenger call. An empty list gives 0, which
    // NetSendMessage treats as sent, so tests about successful sends need no script.
    std::int32_t next() { return results.isEmpty() ? 0 : results.takeFirst(); }
    int platform_;
};

} // namespace

// Qt Test runs the private slots as tests. A slot with the _data ending fills the table for the
// slot it is named after, which QFETCH then reads by column name.
class TestNetSend : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each result of the messenger: the error text and code, the answer and the one event.
    void sendResults_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("sent") << 0 << "Message sent.";
        QTest::newRow("5") << 5 << "Access Denied!";
        QTest::newRow("50") << 50 << "Network request not supported.";
        // The test sets the server as "hq-nt4", so this row also requires the name to appear in
        // upper case in the error text.
        QTest::newRow("53") << 53 << "Server 'HQ-NT4' not Found.";
        QTest::newRow("87") << 87 << "Invalid parameter specified.";
        QTest::newRow("123") << 123 << "Illegal character or malformed name.";
        QTest::newRow("2136") << 2136 << "General network error occurred.";
        // The recipient goes into the text exactly as it was passed.
        QTest::newRow("2273") << 2273 << "User/Workstation 'ops1' not found.";
        // Codes without a text of their own, here 2 and -1, share one fallback text, while Err()
        // still reports the original code.
        QTest::newRow("other") << 2 << "Unknown error executing command.";
        QTest::newRow("negative") << -1 << "Unknown error executing command.";
    }
    void sendResults()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        ScriptedNetSendPlatform platform;
        platform.results = {code};
        ScriptedPrompt prompt;
        clsNetSend netSend(platform, prompt);
        netSend.setSendFromServer(QStringLiteral("hq-nt4"));
        QSignalSpy errors(&netSend, &clsNetSend::NetSendError);
        QSignalSpy completes(&netSend, &clsNetSend::NetSendComplete);

        QCOMPARE(netSend.NetSendMessage(QStringLiteral("ops1"), QStringLiteral("Switch up")), code == 0);
        // The same three calls are expected in every row, so the pointer must be restored after a
        // failed send too. The length is 9 UTF-16 units times 2 bytes, 18.
        QCOMPARE(platform.calls, (QStringList{"busy", "send ops1 \"Switch up\" 18", "default"}));
        // ErrorText() is filled on success as well, with "Message sent."; Err() or the return
        // value tells whether the send failed.
        QCOMPARE(netSend.ErrorText(), text);
        QCOMPARE(netSend.Err(), code);
        QCOMPARE(completes.size(), code == 0 ? 1 : 0);
        QCOMPARE(errors.size(), code == 0 ? 0 : 1);
        // In the "sent" row the spy holds no event, so reading its first entry there would be out
        // of range.
        if (code != 0)
            QCOMPARE(errors.at(0), (QVariantList{text, code}));
        QVERIFY(prompt.shown().isEmpty());

        netSend.ClearError();
        QCOMPARE(netSend.Err(), 0);
        QVERIFY(netSend.ErrorText().isEmpty());
    }

    // Empty arguments keep the recipient and text set before; with no recipient nothing is
    // sent at all.
    void recipientAndTextKept()
    {
        ScriptedNetSendPlatform platform;
        ScriptedPrompt prompt;
        clsNetSend netSend(platform, prompt);
        // Without a recipient the call gives up before the busy pointer is shown, which is why the
        // call list stays empty below.
        QVERIFY(!netSend.NetSendMessage());
        QVERIFY(!netSend.NetSendMessage(QString(), QStringLiteral("lost")));
        QVERIFY(platform.calls.isEmpty());
        QCOMPARE(netSend.Message(), QString()); // the text is taken only once there is a recipient

        netSend.setSendTo(QStringLiteral("ops1"));
        netSend.setMessage(QStringLiteral("first"));
        QVERIFY(netSend.NetSendMessage());
        QVERIFY(netSend.NetSendMessage(QString(), QStringLiteral("second")));
        // Passes a recipient alone: "desk7" replaces "ops1", and the text stays "second", which
        // the previous call had stored in place of "first".
        QVERIFY(netSend.NetSendMessage(QStringLiteral("desk7")));
        // The filter drops the pointer entries. The lengths are 5 times 2 and 6 times 2 bytes.
        QCOMPARE(platform.calls.filter(QStringLiteral("send")),
                 (QStringList{"send ops1 \"first\" 10", "send ops1 \"second\" 12", "send desk7 \"second\" 12"}));
        QCOMPARE(netSend.SendTo(), QStringLiteral("desk7"));
        QCOMPARE(netSend.Message(), QStringLiteral("second"));
    }

    // The length handed to the messenger counts UTF-16 bytes, not characters.
    void lengthInUtf16Bytes()
    {
        ScriptedNetSendPlatform platform;
        ScriptedPrompt prompt;
        clsNetSend netSend(platform, prompt);
        // The first part is 5 UTF-16 units; the last character lies outside the basic plane and
        // takes a surrogate pair, 2 more. That makes 7 units and 14 bytes, where a character count
        // would give 6 and 12.
        const QString text = QStringLiteral("Caf\u00e9 ") + QString::fromUcs4(U"\U0001F4DF");
        QVERIFY(netSend.NetSendMessage(QStringLiteral("ops1"), text));
        // Entry 0 is the busy pointer, so the send is entry 1.
        QCOMPARE(platform.calls.at(1), QStringLiteral("send ops1 \"%1\" 14").arg(text));
    }

    void messageNames()
    {
        ScriptedNetSendPlatform platform;
        platform.results = {0, 0};
        ScriptedPrompt prompt;
        clsNetSend netSend(platform, prompt);
        QVERIFY(!netSend.AddNewNameNetwork(QStringLiteral("ZAXSW1")));
        QVERIFY(!netSend.DelNameNetwork(QStringLiteral("ZAXSW1")));
        // Adding and deleting a name show and restore the pointer separately, one pair around
        // either messenger call.
        QCOMPARE(platform.calls, (QStringList{"busy", "add ZAXSW1", "default", "busy", "del ZAXSW1", "default"}));
    }

    // A system that is not NT: the creation says so, and no send reaches the messenger. This
    // machine's own platform is one.
    void notNT_data()
    {
        QTest::addColumn<bool>("thisMachine");
        QTest::newRow("scripted Windows 95") << false;
        QTest::newRow("this machine") << true;
    }
    void notNT()
    {
        QFETCH(bool, thisMachine);
        ScriptedNetSendPlatform scripted(1);
        NoMessengerPlatform none;
        // The cast gives both branches the common base type, so the reference binds to the chosen
        // object itself without a copy.
        NetSendPlatform &platform = thisMachine ? static_cast<NetSendPlatform &>(none) : scripted;
        ScriptedPrompt prompt;
        clsNetSend netSend(platform, prompt);
        // The message comes from the constructor, before a send is tried.
        QCOMPARE(prompt.shown(), QStringList{"Net Send: The NetSend class requires Windows NT."});
        QVERIFY(!netSend.IsWindowsNT());
        QSignalSpy errors(&netSend, &clsNetSend::NetSendError);
        QSignalSpy completes(&netSend, &clsNetSend::NetSendComplete);
        QVERIFY(!netSend.NetSendMessage(QStringLiteral("ops1"), QStringLiteral("Switch up")));
        netSend.setSendTo(QStringLiteral("ops1"));
        // The first attempt passed the recipient as an argument, this one relies on the stored
        // recipient; both must be refused.
        QVERIFY(!netSend.NetSendMessage());
        QVERIFY(scripted.calls.isEmpty());
        QVERIFY(errors.isEmpty() && completes.isEmpty());
        // The refusal raises no event and sets no error code, so a caller learns of it from the
        // return value.
        QCOMPARE(netSend.Err(), 0);
    }
};

// Runs without a GUI application, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestNetSend)
#include "tst_netsend.moc"
