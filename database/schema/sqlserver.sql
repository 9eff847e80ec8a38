-- ZAX database, SQL Server form. The switch creates no table: this file sets up a database.
-- Flags are one-character texts ('1', '0'); texts the switch writes as Unicode are NVARCHAR.
-- Run it in the catalogue of [Database] InitialCatalog (default ZAXVELL).
-- The times the server stamps (GETDATE(): Watchdog, Activity, LastBackUp, logtime) are the
-- server machine's local time and are compared with the switch's clock: run the server in the
-- switch's time zone (the switch logs a warning at connect when the two clocks are more than a
-- minute apart).

CREATE TABLE ZAXSystem (
    Description NVARCHAR(50) NOT NULL PRIMARY KEY,
    Value NVARCHAR(255)
);

CREATE TABLE ZAXClient (
    Device NVARCHAR(3) NOT NULL PRIMARY KEY,
    Enable CHAR(1) NOT NULL DEFAULT '0',
    State CHAR(1) NOT NULL DEFAULT '0',
    Available CHAR(1) NOT NULL DEFAULT '0',
    Watchdog DATETIME,
    WPeriod INT,
    Activity DATETIME,
    APeriod INT,
    LastBackUp DATETIME,
    BackUpPeriod SMALLINT,
    CurrentNet NVARCHAR(50),
    PortClass NVARCHAR(50),
    PortType NVARCHAR(50),
    Destination NVARCHAR(50)
);
CREATE INDEX IX_ZAXClient_Enable_State ON ZAXClient (Enable, State);
CREATE INDEX IX_ZAXClient_PortClass ON ZAXClient (PortClass, Available, CurrentNet, Device);
CREATE INDEX IX_ZAXClient_PortClass_Device ON ZAXClient (PortClass, Device);

CREATE TABLE ZAXModule (
    Title NVARCHAR(50) NOT NULL PRIMARY KEY,
    [Group] NVARCHAR(50)
);

CREATE TABLE ZAXTCPClient (
    Device NVARCHAR(3) NOT NULL PRIMARY KEY,
    HubAttempts SMALLINT,
    HubWait SMALLINT,
    HubMaxBuffer SMALLINT,
    RemoteBuffer SMALLINT,
    CCWatchdog INT
);

-- A (Device, Parameter) pair is expected once but not enforced: readers warn about
-- duplicates. ConfigID keeps the rows in the order they were added.
CREATE TABLE ZAXClientConfig (
    ConfigID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    Device NVARCHAR(3) NOT NULL,
    Parameter NVARCHAR(50) NOT NULL,
    Value NVARCHAR(255)
);
CREATE INDEX IX_ZAXClientConfig_Device_Parameter ON ZAXClientConfig (Device, Parameter);

CREATE TABLE ZAXLog (
    LogID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    logtime DATETIME NOT NULL,
    source NVARCHAR(50),
    messid NVARCHAR(50),
    [log data] NVARCHAR(300)
);
CREATE INDEX IX_ZAXLog_logtime ON ZAXLog (logtime);

-- PagerID is expected once; UserID gives duplicates a stable order.
CREATE TABLE ZAXUser (
    UserID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    PagerID NVARCHAR(20) NOT NULL,
    Network NVARCHAR(50),
    Priority INT,
    Protocol NVARCHAR(50),
    Ptype NVARCHAR(50),
    Region NVARCHAR(50)
);
CREATE INDEX IX_ZAXUser_PagerID ON ZAXUser (PagerID);

CREATE TABLE ZAXGroup (
    GPSQLID INT NOT NULL PRIMARY KEY,
    GPUID NVARCHAR(20),
    GPUID_Alias NVARCHAR(20),
    Region NVARCHAR(50),
    IsEnabled BIT,
    SentMethod NVARCHAR(50),
    CAD_Verified BIT,
    DT_LastSent DATETIME
);
CREATE INDEX IX_ZAXGroup_GPUID ON ZAXGroup (GPUID);
CREATE INDEX IX_ZAXGroup_GPUID_Alias ON ZAXGroup (GPUID_Alias);

CREATE TABLE ZAXGroupMembers (
    MemberID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    GPSQLID INT NOT NULL,
    PagerID NVARCHAR(20)
);
CREATE INDEX IX_ZAXGroupMembers_GPSQLID ON ZAXGroupMembers (GPSQLID, PagerID);

CREATE TABLE ZAXNetwork (
    Network NVARCHAR(50) NOT NULL PRIMARY KEY,
    PortClass NVARCHAR(50),
    PSTNNumber NVARCHAR(50),
    PNumberFormat NVARCHAR(50),
    Settings NVARCHAR(255),
    Network1 NVARCHAR(50),
    Network2 NVARCHAR(50),
    Network3 NVARCHAR(50),
    Network4 NVARCHAR(50),
    BackupNetwork NVARCHAR(50),
    Password NVARCHAR(50)
);

CREATE TABLE ZAXPortClass (
    PortClass NVARCHAR(50) NOT NULL PRIMARY KEY,
    Wait4Client SMALLINT,
    Wait4Port SMALLINT
);

CREATE TABLE ZAXMStatus (
    DStatus NVARCHAR(20) NOT NULL PRIMARY KEY,
    Success BIT,
    DescriptNo SMALLINT,
    VCDescription NVARCHAR(255)
);

CREATE TABLE ZAXMessages (
    ArchiveID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,
    MessID INT NOT NULL,
    Created DATETIME,
    Source NVARCHAR(50),
    Destination NVARCHAR(50),
    OriginalDest NVARCHAR(50),
    Priority SMALLINT,
    Status NVARCHAR(50),
    Number NVARCHAR(50),
    SrceNumber NVARCHAR(50),
    Message NVARCHAR(MAX),
    Sent DATETIME,
    Finished DATETIME,
    Region NVARCHAR(50),
    PType NVARCHAR(50),
    EventLog NVARCHAR(4000)
);
CREATE INDEX IX_ZAXMessages_MessID ON ZAXMessages (MessID);
