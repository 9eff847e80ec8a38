-- ZAX database, SQLite form. The switch creates no table: this file sets up a database.
-- Flags are one-character texts ('1', '0'); date-times are texts 'yyyy-MM-dd HH:mm:ss.zzz'
-- in the switch's local time, so that they sort and compare as times.

CREATE TABLE ZAXSystem (
    Description VARCHAR(50) NOT NULL PRIMARY KEY,
    Value VARCHAR(255)
);

CREATE TABLE ZAXClient (
    Device VARCHAR(3) NOT NULL PRIMARY KEY,
    Enable CHAR(1) NOT NULL DEFAULT '0',
    State CHAR(1) NOT NULL DEFAULT '0',
    Available CHAR(1) NOT NULL DEFAULT '0',
    Watchdog DATETIME,
    WPeriod INTEGER,
    Activity DATETIME,
    APeriod INTEGER,
    LastBackUp DATETIME,
    BackUpPeriod SMALLINT,
    CurrentNet VARCHAR(50),
    PortClass VARCHAR(50),
    PortType VARCHAR(50),
    Destination VARCHAR(50)
);
CREATE INDEX IX_ZAXClient_Enable_State ON ZAXClient (Enable, State);
CREATE INDEX IX_ZAXClient_PortClass ON ZAXClient (PortClass, Available, CurrentNet, Device);
CREATE INDEX IX_ZAXClient_PortClass_Device ON ZAXClient (PortClass, Device);

CREATE TABLE ZAXModule (
    Title VARCHAR(50) NOT NULL PRIMARY KEY,
    "Group" VARCHAR(50)
);

CREATE TABLE ZAXTCPClient (
    Device VARCHAR(3) NOT NULL PRIMARY KEY,
    HubAttempts SMALLINT,
    HubWait SMALLINT,
    HubMaxBuffer SMALLINT,
    RemoteBuffer SMALLINT,
    CCWatchdog INTEGER
);

-- A (Device, Parameter) pair is expected once but not enforced: readers warn about
-- duplicates. ConfigID keeps the rows in the order they were added.
CREATE TABLE ZAXClientConfig (
    ConfigID INTEGER PRIMARY KEY AUTOINCREMENT,
    Device VARCHAR(3) NOT NULL,
    Parameter VARCHAR(50) NOT NULL,
    Value VARCHAR(255)
);
CREATE INDEX IX_ZAXClientConfig_Device_Parameter ON ZAXClientConfig (Device, Parameter);

CREATE TABLE ZAXLog (
    LogID INTEGER PRIMARY KEY AUTOINCREMENT,
    logtime DATETIME NOT NULL,
    source VARCHAR(50),
    messid VARCHAR(50),
    "log data" VARCHAR(300)
);
CREATE INDEX IX_ZAXLog_logtime ON ZAXLog (logtime);

-- PagerID is expected once; UserID gives duplicates a stable order.
CREATE TABLE ZAXUser (
    UserID INTEGER PRIMARY KEY AUTOINCREMENT,
    PagerID VARCHAR(20) NOT NULL,
    Network VARCHAR(50),
    Priority INTEGER,
    Protocol VARCHAR(50),
    Ptype VARCHAR(50),
    Region VARCHAR(50)
);
CREATE INDEX IX_ZAXUser_PagerID ON ZAXUser (PagerID);

CREATE TABLE ZAXGroup (
    GPSQLID INTEGER NOT NULL PRIMARY KEY,
    GPUID VARCHAR(20),
    GPUID_Alias VARCHAR(20),
    Region VARCHAR(50),
    IsEnabled BOOLEAN,
    SentMethod VARCHAR(50),
    CAD_Verified BOOLEAN,
    DT_LastSent DATETIME
);
CREATE INDEX IX_ZAXGroup_GPUID ON ZAXGroup (GPUID);
CREATE INDEX IX_ZAXGroup_GPUID_Alias ON ZAXGroup (GPUID_Alias);

CREATE TABLE ZAXGroupMembers (
    MemberID INTEGER PRIMARY KEY AUTOINCREMENT,
    GPSQLID INTEGER NOT NULL,
    PagerID VARCHAR(20)
);
CREATE INDEX IX_ZAXGroupMembers_GPSQLID ON ZAXGroupMembers (GPSQLID, PagerID);

CREATE TABLE ZAXNetwork (
    Network VARCHAR(50) NOT NULL PRIMARY KEY,
    PortClass VARCHAR(50),
    PSTNNumber VARCHAR(50),
    PNumberFormat VARCHAR(50),
    Settings VARCHAR(255),
    Network1 VARCHAR(50),
    Network2 VARCHAR(50),
    Network3 VARCHAR(50),
    Network4 VARCHAR(50),
    BackupNetwork VARCHAR(50),
    Password VARCHAR(50)
);

CREATE TABLE ZAXPortClass (
    PortClass VARCHAR(50) NOT NULL PRIMARY KEY,
    Wait4Client SMALLINT,
    Wait4Port SMALLINT
);

CREATE TABLE ZAXMStatus (
    DStatus VARCHAR(20) NOT NULL PRIMARY KEY,
    Success BOOLEAN,
    DescriptNo SMALLINT,
    VCDescription VARCHAR(255)
);

CREATE TABLE ZAXMessages (
    ArchiveID INTEGER PRIMARY KEY AUTOINCREMENT,
    MessID INTEGER NOT NULL,
    Created DATETIME,
    Source VARCHAR(50),
    Destination VARCHAR(50),
    OriginalDest VARCHAR(50),
    Priority SMALLINT,
    Status VARCHAR(50),
    Number VARCHAR(50),
    SrceNumber VARCHAR(50),
    Message TEXT,
    Sent DATETIME,
    Finished DATETIME,
    Region VARCHAR(50),
    PType VARCHAR(50),
    EventLog VARCHAR(4000)
);
CREATE INDEX IX_ZAXMessages_MessID ON ZAXMessages (MessID);
