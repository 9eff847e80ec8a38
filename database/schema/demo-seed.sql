-- A small demonstration network for the switch, loading on SQLite and PostgreSQL (and on
-- SQL Server). This switch is s01; the hub is h01. Flags are '1' and '0'.
--   a01        a message source
--   p01        paging port on PAGENET (class PAGING)
--   m01        SMS port on SMSNET (class SMS), PAGENET's backup network
--   g01        the group-messaging client (class GROUPCLASS) of GPUID_HURN and GPUIDALIAS_HURN

INSERT INTO ZAXSystem (Description, Value) VALUES ('MessIdSystem', '1000000');
INSERT INTO ZAXSystem (Description, Value) VALUES ('DefMessIdSystem', '5000000');
INSERT INTO ZAXSystem (Description, Value) VALUES ('Remote Port', '6000');
INSERT INTO ZAXSystem (Description, Value) VALUES ('Remote Address', '127.0.0.1');

INSERT INTO ZAXModule (Title, "Group") VALUES ('SWITCH', 's01');

INSERT INTO ZAXClient (Device, Enable, State, Available, Watchdog, WPeriod, Activity, APeriod, LastBackUp,
                       BackUpPeriod, CurrentNet, PortClass, PortType, Destination)
VALUES ('s01', '1', '0', '0', '2026-01-01 00:00:00.000', 60, '2026-01-01 00:00:00.000', 3600,
        '2026-01-01 00:00:00.000', 24, '', 'SWITCH', 'SWITCH', '');
INSERT INTO ZAXClient (Device, Enable, State, Available, Watchdog, WPeriod, Activity, APeriod, LastBackUp,
                       BackUpPeriod, CurrentNet, PortClass, PortType, Destination)
VALUES ('a01', '1', '0', '0', '2026-01-01 00:00:00.000', 60, '2026-01-01 00:00:00.000', 3600,
        '2026-01-01 00:00:00.000', 24, '', 'SOURCE', 'SOURCE', '');
INSERT INTO ZAXClient (Device, Enable, State, Available, Watchdog, WPeriod, Activity, APeriod, LastBackUp,
                       BackUpPeriod, CurrentNet, PortClass, PortType, Destination)
VALUES ('p01', '1', '0', '0', '2026-01-01 00:00:00.000', 60, '2026-01-01 00:00:00.000', 3600,
        '2026-01-01 00:00:00.000', 24, '', 'PAGING', 'PET', '');
INSERT INTO ZAXClient (Device, Enable, State, Available, Watchdog, WPeriod, Activity, APeriod, LastBackUp,
                       BackUpPeriod, CurrentNet, PortClass, PortType, Destination)
VALUES ('m01', '1', '0', '0', '2026-01-01 00:00:00.000', 60, '2026-01-01 00:00:00.000', 3600,
        '2026-01-01 00:00:00.000', 24, '', 'SMS', 'SMS', '');
INSERT INTO ZAXClient (Device, Enable, State, Available, Watchdog, WPeriod, Activity, APeriod, LastBackUp,
                       BackUpPeriod, CurrentNet, PortClass, PortType, Destination)
VALUES ('g01', '1', '0', '0', '2026-01-01 00:00:00.000', 60, '2026-01-01 00:00:00.000', 3600,
        '2026-01-01 00:00:00.000', 24, '', 'GROUPCLASS', 'GROUP', 'DEDICATED');

INSERT INTO ZAXTCPClient (Device, HubAttempts, HubWait, HubMaxBuffer, RemoteBuffer, CCWatchdog)
VALUES ('s01', 10, 10, 100, 250, 300);

INSERT INTO ZAXClientConfig (Device, Parameter, Value) VALUES ('s01', 'QUEUE_SIZE', '301');
INSERT INTO ZAXClientConfig (Device, Parameter, Value) VALUES ('s01', 'SYSTEM_MESS_EXPIRY', '600');
INSERT INTO ZAXClientConfig (Device, Parameter, Value) VALUES ('s01', 'XML_IP', '127.0.0.1');
INSERT INTO ZAXClientConfig (Device, Parameter, Value) VALUES ('s01', 'XML_PORT', '8000');

INSERT INTO ZAXPortClass (PortClass, Wait4Client, Wait4Port) VALUES ('PAGING', 60, 300);
INSERT INTO ZAXPortClass (PortClass, Wait4Client, Wait4Port) VALUES ('SMS', 60, 300);
INSERT INTO ZAXPortClass (PortClass, Wait4Client, Wait4Port) VALUES ('GROUPCLASS', 60, 300);

INSERT INTO ZAXNetwork (Network, PortClass, PSTNNumber, PNumberFormat, Settings, Network1, Network2, Network3,
                        Network4, BackupNetwork, Password)
VALUES ('PAGENET', 'PAGING', '0299990000', '7', '', '', '', '', '', 'SMSNET', '');
INSERT INTO ZAXNetwork (Network, PortClass, PSTNNumber, PNumberFormat, Settings, Network1, Network2, Network3,
                        Network4, BackupNetwork, Password)
VALUES ('SMSNET', 'SMS', '', '10', '', '', '', '', '', '', '');
INSERT INTO ZAXNetwork (Network, PortClass, PSTNNumber, PNumberFormat, Settings, Network1, Network2, Network3,
                        Network4, BackupNetwork, Password)
VALUES ('GPUID_HURN', 'GROUPCLASS', '', '', '', '', '', '', '', '', '');
INSERT INTO ZAXNetwork (Network, PortClass, PSTNNumber, PNumberFormat, Settings, Network1, Network2, Network3,
                        Network4, BackupNetwork, Password)
VALUES ('GPUIDALIAS_HURN', 'GROUPCLASS', '', '', '', '', '', '', '', '', '');

INSERT INTO ZAXUser (PagerID, Network, Priority, Protocol, Ptype, Region)
VALUES ('1234567', 'PAGENET', 1, 'PET', 'ALPHA', 'NORTH');
INSERT INTO ZAXUser (PagerID, Network, Priority, Protocol, Ptype, Region)
VALUES ('7654321', 'PAGENET', 2, 'PET', 'ALPHA', 'SOUTH');
INSERT INTO ZAXUser (PagerID, Network, Priority, Protocol, Ptype, Region)
VALUES ('0412345678', 'SMSNET', 1, 'SMS', 'SMS', 'NORTH');

INSERT INTO ZAXGroup (GPSQLID, GPUID, GPUID_Alias, Region, IsEnabled, SentMethod, CAD_Verified, DT_LastSent)
VALUES (1, '9000001', 'RESCUE', 'NORTH', '1', '', '0', '2026-01-01 00:00:00.000');
INSERT INTO ZAXGroup (GPSQLID, GPUID, GPUID_Alias, Region, IsEnabled, SentMethod, CAD_Verified, DT_LastSent)
VALUES (2, 'ERRORGROUP', 'ERRORS', 'NORTH', '1', '', '0', '2026-01-01 00:00:00.000');

INSERT INTO ZAXGroupMembers (GPSQLID, PagerID) VALUES (1, '1234567');
INSERT INTO ZAXGroupMembers (GPSQLID, PagerID) VALUES (1, '7654321');
INSERT INTO ZAXGroupMembers (GPSQLID, PagerID) VALUES (1, '0412345678');
INSERT INTO ZAXGroupMembers (GPSQLID, PagerID) VALUES (2, '1234567');
INSERT INTO ZAXGroupMembers (GPSQLID, PagerID) VALUES (2, '0412345678');

INSERT INTO ZAXMStatus (DStatus, Success, DescriptNo, VCDescription) VALUES ('PETACK', '1', 1, 'Delivered to the pager network');
INSERT INTO ZAXMStatus (DStatus, Success, DescriptNo, VCDescription) VALUES ('SMSACK', '1', 2, 'Delivered to the SMS network');
INSERT INTO ZAXMStatus (DStatus, Success, DescriptNo, VCDescription) VALUES ('PETFAIL', '0', 10, 'Pager network failed');
INSERT INTO ZAXMStatus (DStatus, Success, DescriptNo, VCDescription) VALUES ('SMSFAIL', '0', 11, 'SMS network failed');
INSERT INTO ZAXMStatus (DStatus, Success, DescriptNo, VCDescription) VALUES ('MESSEXPINQ', '0', 20, 'Message expired in the queue');
INSERT INTO ZAXMStatus (DStatus, Success, DescriptNo, VCDescription) VALUES ('USERNOTINBASE', '0', 21, 'Number not in the database');
INSERT INTO ZAXMStatus (DStatus, Success, DescriptNo, VCDescription) VALUES ('NONETWORK', '0', 22, 'User has no network');
