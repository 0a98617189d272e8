-- The tables of the common database rlCommon, which every contact database reaches as
-- "rlCommon.X". HelpDocs.Index is an integer and SMSProfiles.MessageCost a float.
CREATE TABLE LabelSheetDefinitions (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Description VARCHAR(80),
  Memo CLOB,
  PageWidth DOUBLE,
  PageHeight DOUBLE,
  LeftMargin DOUBLE,
  RightMargin DOUBLE,
  TopMargin DOUBLE,
  BottomMargin DOUBLE,
  LabelWidth DOUBLE,
  LabelHeight DOUBLE,
  LabelsAcross INTEGER,
  LabelsDown INTEGER,
  CornerRadius DOUBLE
);

CREATE TABLE MaintenanceSQL (
  ID INTEGER PRIMARY KEY,
  Title VARCHAR(80),
  Description CLOB,
  SQL CLOB,
  UserMaintenance BOOLEAN NOT NULL DEFAULT FALSE
);

CREATE TABLE AddressFormats (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Country VARCHAR(50),
  AddressFormat CLOB
);

CREATE TABLE FunctionsHelp (
  Name VARCHAR(40),
  HelperString VARCHAR(200)
);

CREATE TABLE HelpContext (
  ID INTEGER PRIMARY KEY,
  Comment VARCHAR(120),
  HintID INTEGER,
  HelpID INTEGER
);

CREATE TABLE HelpHint (
  ID INTEGER PRIMARY KEY,
  ShortHint VARCHAR(120),
  LongHint VARCHAR(255)
);
CREATE INDEX ShortHint ON HelpHint (ShortHint);

CREATE TABLE HelpDocs (
  ID INTEGER PRIMARY KEY,
  ShortTitle VARCHAR(60),
  LongTitle VARCHAR(120),
  Keywords VARCHAR(255),
  Category VARCHAR(60),
  "Index" INTEGER,
  RichEdit CLOB,
  FileSize INTEGER
);

CREATE TABLE SMSProfiles (
  ID INTEGER PRIMARY KEY,
  ProfileName VARCHAR(60),
  ToRecipient VARCHAR(120),
  SubjectLine VARCHAR(120),
  MaxCharacters INTEGER,
  MessageCost DOUBLE,
  SendAsMultipleMessages BOOLEAN NOT NULL DEFAULT FALSE
);
CREATE INDEX ByProfileName ON SMSProfiles (ProfileName);
