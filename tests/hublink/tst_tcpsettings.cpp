// The hub link's settings: defaults on the first start, the settings file read once and
// then the table, the own identifier's normal form; on every test database.
#include "HubSettingsRig.h"
#include "HubWindowFixture.h"

#include "hublink/SetupPasswordHash.h"

#include <QTest>

using namespace zax;
using namespace zax::test;
using namespace zax::testsupport;

namespace {

// The order counts: storedValues returns the values in this order, and the expected lists below
// are written to match it by position.
const QStringList kKeys{QStringLiteral("Load"),
                        QStringLiteral("DFMaxDisplayEntries"),
                        QStringLiteral("SetupPassword"),
                        QStringLiteral("SetupLocked"),
                        QStringLiteral("Auto Connect"),
                        QStringLiteral("Auto Show CommClass"),
                        QStringLiteral("DisableCommSetup")};

QStringList storedValues(HubSettingsRig &rig)
{
    QStringList out;
    for (const QString &k : kKeys)
        out << rig.stored(k);
    return out;
}

} // namespace

// The tests share the base class's engine, and each builds its own HubSettingsRig on it. Rows put
// before a load act as an earlier run's settings. After it, the settings object and the table are
// checked separately, because loading also writes.
class TestTCPSettings : public EngineTestCase {
    Q_OBJECT

private Q_SLOTS:
    void firstStartWritesTheDefaultsIntoTheTable()
    {
        HubSettingsRig rig(engine);
        TCPSettings &s = *rig.settings;
        // Both are the opposite of their defaults, so the checks below prove that loading sets
        // them and does not just leave them alone.
        s.AutoConnect = false; // the ticks as a window might have them before loading
        s.DisableCommSetup = false;
        QVERIFY(s.LoadTCPRegistry());
        QCOMPARE(s.Load, true);
        QCOMPARE(s.DFMaxDisplayEntries, std::int16_t(200));
        QCOMPARE(s.SetupPassword, QString());
        QCOMPARE(s.SetupLocked, false);
        QCOMPARE(s.AutoConnect, true);
        QCOMPARE(s.AutoShow, false);
        QCOMPARE(s.DisableCommSetup, true);
        // Reading a key that has no row stores the default at once, so a single load fills the
        // whole table. Load stays True there until a save marks a normal shutdown.
        QCOMPARE(storedValues(rig),
                 (QStringList{QStringLiteral("True"), QStringLiteral("200"), QString(), QStringLiteral("False"),
                              QStringLiteral("True"), QStringLiteral("False"), QStringLiteral("True")}));
        // The hub's address and port come from the system table.
        QCOMPARE(s.Variables.RemotePort, 6000);
        QCOMPARE(s.Variables.RemoteAddress, QStringLiteral("127.0.0.1"));
    }

    void aSettingsFileValueIsReadOnceThenFromTheTable()
    {
        // The group name holds the device, so one file can serve several switches. The second
        // group has a SetupLocked that must not leak into s01.
        HubSettingsRig rig(engine, QStringLiteral("[SWITCH_s01/TCPSetup]\nDFMaxDisplayEntries=50\n"
                                                  "Auto Connect=False\n[SWITCH_s02/TCPSetup]\nSetupLocked=True\n"));
        QVERIFY(rig.settings->LoadTCPRegistry());
        QCOMPARE(rig.settings->DFMaxDisplayEntries, std::int16_t(50));
        QCOMPARE(rig.settings->AutoConnect, false);
        QCOMPARE(rig.settings->SetupLocked, false); // another device's group is not ours
        // The value found in the file was copied to the table by the load, and from now on the
        // table wins.
        QCOMPARE(rig.stored(QStringLiteral("DFMaxDisplayEntries")), QStringLiteral("50"));

        // The next start finds the table's values, whatever the file now says.
        rig.useSettingsFile(QStringLiteral("[SWITCH_s01/TCPSetup]\nDFMaxDisplayEntries=75\nAuto Connect=True\n"));
        QVERIFY(rig.settings->LoadTCPRegistry());
        QCOMPARE(rig.settings->DFMaxDisplayEntries, std::int16_t(50));
        QCOMPARE(rig.settings->AutoConnect, false);
    }

    void anEmptyTableValueIsLookedUpAgain()
    {
        HubSettingsRig rig(engine, QStringLiteral("[SWITCH_s01/TCPSetup]\nDFMaxDisplayEntries=40\n"));
        // An empty row counts as no value. The lookup goes on to the file, finds 40 there and
        // fills the row, and the default of 200 is not used.
        rig.put(QStringLiteral("DFMaxDisplayEntries"), QString());
        QCOMPARE(rig.settings->ReadSetting(TCPSettings::kApp, TCPSettings::kSection,
                                           QStringLiteral("DFMaxDisplayEntries"), QStringLiteral("200")),
                 QStringLiteral("40"));
        QCOMPARE(rig.stored(QStringLiteral("DFMaxDisplayEntries")), QStringLiteral("40"));
    }

    void afterANormalShutdownLoadIsFalse()
    {
        HubSettingsRig rig(engine);
        QVERIFY(rig.settings->LoadTCPRegistry());
        rig.settings->DFMaxDisplayEntries = 120;
        rig.settings->AutoShow = true;
        // Saves the members as they stand, except Load, which goes out as False although the load
        // before had set it to True.
        QVERIFY(rig.settings->SaveTCPRegistry());
        QCOMPARE(storedValues(rig),
                 (QStringList{QStringLiteral("False"), QStringLiteral("120"), QString(), QStringLiteral("False"),
                              QStringLiteral("True"), QStringLiteral("True"), QStringLiteral("True")}));
        // With an empty settings file the values checked next can only come from the table.
        rig.useSettingsFile(QString());
        QVERIFY(rig.settings->LoadTCPRegistry());
        QCOMPARE(rig.settings->Load, false);
        QCOMPARE(rig.settings->DFMaxDisplayEntries, std::int16_t(120));
        QCOMPARE(rig.settings->AutoShow, true);
    }

    void aPlainPasswordFromTheSettingsFileNeverReachesTheTable()
    {
        HubSettingsRig rig(engine, QStringLiteral("[SWITCH_s01/TCPSetup]\nSetupPassword=Secret7\n"));
        QVERIFY(rig.settings->LoadTCPRegistry());
        const QString stored = rig.stored(QStringLiteral("SetupPassword"));
        QVERIFY(!stored.contains(QStringLiteral("Secret7")));
        QVERIFY(setuppassword::isHashed(stored));
        // The object holds the hash as well, so a later save cannot bring the clear text into the
        // table.
        QCOMPARE(rig.settings->SetupPassword, stored);
        QVERIFY(setuppassword::matches(stored, QStringLiteral("Secret7")));
        // The letter case counts: one changed letter must not match.
        QVERIFY(!setuppassword::matches(stored, QStringLiteral("secret7")));
    }

    // A clear password that the table still holds is hashed as the settings load and
    // written back at once; the old password still unlocks, and a later start keeps the hash.
    void aPlainPasswordInTheTableIsHashedAtOnce()
    {
        HubSettingsRig rig(engine);
        // Put straight into the table, past the settings object, as a value stored before any
        // hashing.
        rig.put(QStringLiteral("SetupPassword"), QStringLiteral("old-plain"));
        QVERIFY(rig.settings->LoadTCPRegistry());
        const QString stored = rig.stored(QStringLiteral("SetupPassword"));
        QVERIFY(setuppassword::isHashed(stored));
        QVERIFY(!stored.contains(QStringLiteral("old-plain")));
        QCOMPARE(rig.settings->SetupPassword, stored);

        RecordingHubView view;
        SetupLock lock(*rig.settings, view, rig.prompt);
        // The lock has to be set first: SetupLocked is False by default, and the check for an
        // unlocked setup at the end would prove nothing.
        lock.SetSetupLock(true);
        lock.cmdSetupPassword_Click(0);
        view.boxes[0] = QStringLiteral("old-plain");
        // Key 13 is Enter, which submits what box 0 holds. The box must be filled after the click
        // and before this key.
        lock.txtSetupPassword_KeyPress(0, 13);
        // No prompt was shown, so the password was accepted without a message.
        QCOMPARE(rig.prompt.shown(), QStringList());
        QVERIFY(!rig.settings->SetupLocked);

        rig.useSettingsFile(QString());
        QVERIFY(rig.settings->LoadTCPRegistry());
        // A stored hash must pass through a load unchanged. Hashing it a second time would give a
        // different value, and the old password would no longer unlock.
        QCOMPARE(rig.stored(QStringLiteral("SetupPassword")), stored);
    }

    // A stored hash that names a round count outside 10,000 to 300,000, or does not read,
    // is refused with a log line: it unlocks nothing, its own password neither, the load
    // still succeeds and the table keeps the value as it was. No refused hash is worked
    // through: a check of the first row would hold the thread for hours.
    void aHashThatCannotBeCheckedIsRefused_data()
    {
        QTest::addColumn<QString>("stored");
        // 32 bytes is the length of a SHA-256 result, so this part reads well and the rows with a
        // wrong round count are refused for that count alone.
        const QString zeros = QString::fromLatin1(QByteArray(32, '\0').toBase64());
        // Carries a dollar sign at both ends, so that the pieces join to name, rounds, salt and
        // hash with one separator between each.
        const QString salt = QStringLiteral("$c2FsdHNhbHRzYWx0c2FsdA==$");
        QTest::newRow("2,000,000,000 rounds") << QStringLiteral("PBKDF2-SHA256$2000000000") + salt + zeros;
        QTest::newRow("one round above the bound") << QStringLiteral("PBKDF2-SHA256$300001") + salt + zeros;
        // A real hash of the password tried below, one round short of the lower bound. It would
        // match if the count were not checked, so this row shows that the bound itself refuses it.
        QTest::newRow("one round below the bound") << hashWithRounds(QStringLiteral("Pass1"), 9999);
        // The two dollar signs meet, which leaves the field for the rounds empty.
        QTest::newRow("no round count") << QStringLiteral("PBKDF2-SHA256$") + salt + zeros;
        // The count of 100000 lies within the bounds, so only the hash part is at fault: an
        // asterisk is not a base64 character.
        QTest::newRow("a hash that is not base64") << QStringLiteral("PBKDF2-SHA256$100000") + salt + "not*base64";
    }
    void aHashThatCannotBeCheckedIsRefused()
    {
        QFETCH(QString, stored);
        QCOMPARE(setuppassword::formOf(stored), setuppassword::StoredForm::Refused);
        HubSettingsRig rig(engine);
        rig.put(QStringLiteral("SetupPassword"), stored);
        // A refused hash does not fail the load, unlike a value that does not convert. The link
        // can still start, only the setup stays locked to every password.
        QVERIFY(rig.settings->LoadTCPRegistry());
        QCOMPARE(rig.settings->SetupPassword, stored);
        QCOMPARE(rig.stored(QStringLiteral("SetupPassword")), stored);
        QCOMPARE(rig.logTexts().count(
                     QStringLiteral("TCPR: Setting SetupPassword is refused, no password unlocks the setup: a stored "
                                    "hash must be PBKDF2-SHA256 with 10000 to 300000 rounds")),
                 1);
        // Besides the password, the stored text itself is tried, because a refused hash must not
        // fall back to being compared as clear text. The empty text must not open it either.
        for (const QString &typed : {QStringLiteral("Pass1"), stored, QString()})
            QVERIFY(!setuppassword::matches(stored, typed));
    }

    void aSettingThatDoesNotConvertFailsTheLoadAlone()
    {
        HubSettingsRig rig(engine);
        rig.put(QStringLiteral("SetupLocked"), QStringLiteral("perhaps"));
        // 1 and 0 are read as True and False, so these two rows convert although they are not
        // spelled out.
        rig.put(QStringLiteral("Auto Show CommClass"), QStringLiteral("1"));
        rig.put(QStringLiteral("DisableCommSetup"), QStringLiteral("0"));
        // True is not the default, so a failed conversion that reset the member would be noticed.
        rig.settings->SetupLocked = true;
        QVERIFY(!rig.settings->LoadTCPRegistry());
        QCOMPARE(rig.settings->SetupLocked, true); // left as it was
        QCOMPARE(rig.settings->AutoShow, true);    // the steps after it still ran
        QCOMPARE(rig.settings->DisableCommSetup, false);
        QVERIFY(rig.logTexts().contains(QStringLiteral("TCPR: Setting SetupLocked is not True or False: perhaps")));
    }

    void aListSizeBelowOneIsReadAsOne()
    {
        HubSettingsRig rig(engine);
        rig.put(QStringLiteral("DFMaxDisplayEntries"), QStringLiteral("0"));
        QVERIFY(rig.settings->LoadTCPRegistry());
        // The output list needs at least one line, so 0 is raised to 1. The load still succeeds,
        // and the change is logged once.
        QCOMPARE(rig.settings->DFMaxDisplayEntries, std::int16_t(1));
        const QStringList log = rig.logTexts();
        QCOMPARE(log.count(QStringLiteral("TCPR: DFMaxDisplayEntries 0 is below 1, the output list keeps 1 line")), 1);
    }

    // A list size that is not a 16-bit whole number fails the load: the size stays as it
    // was and the settings after it are still read.
    void aListSizeThatIsNotANumberFailsTheLoad_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a word") << "many";
        // 16 bits with a sign end at 32767. A plain cast would turn 40000 into -25536, so the
        // range has to be checked before the value is taken.
        QTest::newRow("beyond 16 bits") << "40000";
    }
    void aListSizeThatIsNotANumberFailsTheLoad()
    {
        QFETCH(QString, text);
        HubSettingsRig rig(engine);
        rig.put(QStringLiteral("DFMaxDisplayEntries"), text);
        rig.put(QStringLiteral("Auto Show CommClass"), QStringLiteral("True"));
        // 120 is neither the default nor the value in the row, so finding it afterwards proves
        // that the member was not touched.
        rig.settings->DFMaxDisplayEntries = 120;
        QVERIFY(!rig.settings->LoadTCPRegistry());
        QCOMPARE(rig.settings->DFMaxDisplayEntries, std::int16_t(120));
        QCOMPARE(rig.settings->AutoShow, true);
        QVERIFY(rig.logTexts().contains(QStringLiteral("TCPR: Setting DFMaxDisplayEntries is not a whole number: ") +
                                        text));
    }

    void withoutADeviceNothingIsReadOrWritten()
    {
        HubSettingsRig rig(engine);
        // The identifier that stands for no device. The settings belong to a device, so without
        // one a write returns False and a read gives back the caller's default without storing it.
        rig.settings->OwnDeviceId = QStringLiteral("xxx");
        QVERIFY(!rig.settings->LoadTCPRegistry());
        QVERIFY(!rig.settings->WriteSetting(TCPSettings::kApp, TCPSettings::kSection, QStringLiteral("Load"),
                                            QStringLiteral("False")));
        QCOMPARE(rig.settings->ReadSetting(TCPSettings::kApp, TCPSettings::kSection, QStringLiteral("Load"),
                                           QStringLiteral("True")),
                 QStringLiteral("True"));
        QCOMPARE(rig.stored(QStringLiteral("Load")), QStringLiteral("<none>"));
    }

    void settingsFileValueLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("read");
        QTest::newRow("253") << 253 << true;
        // The limit is 255 characters with the terminating zero: 254 + 1 just fits, while 255 + 1
        // is one too many.
        QTest::newRow("254: fits beside the terminating zero") << 254 << true;
        QTest::newRow("255: does not fit") << 255 << false;
        QTest::newRow("300") << 300 << false;
    }
    void settingsFileValueLength()
    {
        QFETCH(int, length);
        QFETCH(bool, read);
        const QString value(length, QLatin1Char('a'));
        HubSettingsRig rig(engine, QStringLiteral("[SWITCH_s01/TCPSetup]\nSomeKey=") + value + QLatin1Char('\n'));
        // A value that is too long counts as not found and is not cut short, so ReadSetting below
        // goes on to its default.
        QCOMPARE(rig.settings->GetRegString(QStringLiteral("SWITCH_s01/TCPSetup"), QStringLiteral("SomeKey")),
                 read ? value : QString());
        QCOMPARE(rig.settings->ReadSetting(TCPSettings::kApp, TCPSettings::kSection, QStringLiteral("SomeKey"),
                                           QStringLiteral("dflt")),
                 read ? value : QStringLiteral("dflt"));
    }

    void theHubLinkStartedFromTheSeededDatabaseLogsInAndOff()
    {
        HubSettingsRig rig(engine);
        CommShared codec(rig.clock, QLatin1Char('.'), {});
        StandInHub hub(codec);
        // Port 0 lets the system choose a free port, so test runs do not collide. The number is
        // known only after this call.
        QVERIFY(hub.listen(0));
        rig.db.sql().execute(QStringLiteral("UPDATE ZAXSystem SET Value = ? WHERE Description = 'Remote Port'"),
                             {QString::number(hub.port())});
        // Must run after the port is written to the table and before Form_Load, or the link would
        // still hold the seeded port.
        rig.variables.LoadTCPVariables(rig.settings->Variables); // the switch start-up's step
        ClientLogRing ring;
        RecordingTarget target;
        RecordingHubView view;
        // Declared after everything it works with, so it is destroyed first.
        TCPHub tcp(*rig.settings, codec, rig.log, ring, rig.prompt, target, view);
        QVERIFY(tcp.Form_Load());
        int steps = 0;
        // One pass stands for half a second on the test clock. Engine_Timer runs on every fourth
        // pass, so every two seconds, and the other two timers on each pass. 400 passes give 200
        // seconds of test time at most.
        const auto stepUntil = [&](auto done) {
            for (int i = 0; i < 400 && !done(); ++i) {
                rig.clock.advanceMSecs(500);
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                if (++steps % 4 == 0)
                    tcp.Engine_Timer();
                tcp.tmr_HubState_Timer();
                tcp.tmrTCP_Timer();
            }
            // Asked once more, because the loop also ends when its passes are used up.
            return done();
        };
        QVERIFY(stepUntil([&] { return tcp.Connected() && hub.isMember(QStringLiteral("s01")); }));
        CommType p;
        p.source = QStringLiteral("p01");
        p.target = QStringLiteral("s01");
        p.EDate = 30 * oledate::kOneMinute;
        p.Message = QStringLiteral("a text for the switch");
        QVERIFY(hub.sendPacket(QStringLiteral("s01"), p));
        QVERIFY(stepUntil([&] { return !target.texts.isEmpty(); }));
        QCOMPARE(target.texts, QStringList{QStringLiteral("a text for the switch")});

        // True refuses the close while the link is logged on and starts the log-off. The same
        // question gives False once the window has asked to be unloaded.
        QVERIFY(tcp.Form_QueryUnload());
        QVERIFY(stepUntil([&] { return view.unloads > 0; }));
        QVERIFY(!tcp.Form_QueryUnload());
        tcp.Form_Unload();
        QVERIFY(!hub.isMember(QStringLiteral("s01")));
        QCOMPARE(rig.stored(QStringLiteral("Load")), QStringLiteral("False"));
        // Closing the window logs off but leaves the automatic connection as it was set, so the
        // next start connects again.
        QCOMPARE(rig.stored(QStringLiteral("Auto Connect")), QStringLiteral("True"));
    }

    void checkUserId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("normal");
        QTest::newRow("normal form") << "s01" << true << "s01";
        QTest::newRow("upper case letter") << "S07" << true << "s07";
        // The number is filled up to two digits, so s1 and s01 name the same device.
        QTest::newRow("one digit") << "s1" << true << "s01";
        QTest::newRow("blank then digit") << "s 4" << true << "s04";
        QTest::newRow("digit then blank") << "s4 " << true << "s04";
        QTest::newRow("wildcard letter") << "*12" << true << "*12";
        // Still accepted: a first character that is neither a letter nor the wildcard becomes a
        // blank.
        QTest::newRow("other first character") << "#12" << true << " 12";
        QTest::newRow("stars") << "s**" << false << "xxx";
        QTest::newRow("queries") << "s??" << false << "xxx";
        QTest::newRow("not a number") << "s0x" << false << "xxx";
        QTest::newRow("letter only") << "s" << false << "xxx";
    }
    void checkUserId()
    {
        QFETCH(QString, id);
        QFETCH(bool, accepted);
        QFETCH(QString, normal);
        HubSettingsRig rig(engine);
        // Starts without a device, so an accepted identifier must be set by the check itself, and
        // after a refused one the settings are still without a device.
        rig.settings->OwnDeviceId = QStringLiteral("xxx");
        QCOMPARE(rig.settings->CheckUserId(id), accepted);
        QCOMPARE(rig.settings->OwnDeviceId, normal);
    }
};

ZAX_DB_TEST_MAIN(TestTCPSettings)
#include "tst_tcpsettings.moc"
