-- The tables of a contact database: rlContact, rlPrivate and rlSample share them, and each
-- reaches the common database's tables as "rlCommon.X". {AdminIniField} stands for the memo
-- field of table Administration that holds the administration ini (a deployment setting).
--
-- Choices the programs leave to the schema: CONTACT's physical field order is the order the
-- programs list its fields in (SeqNo, Ident, names, company, phones, e-mail, web, address,
-- postal address, notes, tags) and its string sizes are those below; Internal_Tag is an
-- integer; the tables' "integer key" ID fields are INTEGER PRIMARY KEY (the row id, so a row
-- written without an ID still gets one), and only Expressions.ID, LabelDesign.LabelDesignID
-- and CONTACT.SeqNo are auto-increment. No look-up field is unique beyond the keys, so a
-- duplicated row keeps every field but its key. Multi-line texts are memos (CLOB). The engine
-- adds its own sort indexes of CONTACT in its text collation after these statements.
CREATE TABLE CONTACT (
  SeqNo INTEGER PRIMARY KEY AUTOINCREMENT,
  Ident INTEGER,
  FIRSTNAME VARCHAR(40),
  SURNAME VARCHAR(40),
  SALUTE VARCHAR(10),
  FIRSTNAME1 VARCHAR(40),
  SURNAME1 VARCHAR(40),
  SALUTE1 VARCHAR(10),
  COMPANY VARCHAR(80),
  PHONE VARCHAR(30),
  ALTERNATE_PHONE VARCHAR(30),
  FAX VARCHAR(30),
  MOBILE VARCHAR(30),
  EMAIL VARCHAR(100),
  INTERNET VARCHAR(100),
  ADDRESS VARCHAR(120),
  SUBURB VARCHAR(50),
  CITY VARCHAR(50),
  STATE VARCHAR(50),
  POSTCODE VARCHAR(12),
  COUNTRY VARCHAR(50),
  POSTAL_ADDRESS CLOB,
  MANUAL_POSTAL_ADDRESS BOOLEAN NOT NULL DEFAULT FALSE,
  NOTES CLOB,
  USER_TAG BOOLEAN NOT NULL DEFAULT FALSE,
  Internal_Tag INTEGER
);
CREATE INDEX CONTACT_Ident ON CONTACT (Ident);
CREATE INDEX CONTACT_Surname ON CONTACT (SURNAME);
CREATE INDEX CONTACT_Company ON CONTACT (COMPANY);

CREATE TABLE ContactQueries (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  CatID INTEGER,
  Description VARCHAR(80),
  ColumnsClause CLOB,
  ConditionsClause CLOB,
  OrderClause CLOB,
  OrderDir INTEGER
);
CREATE INDEX ContactQueries_Description ON ContactQueries (Description);

CREATE TABLE QueryCategories (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Category VARCHAR(40)
);

CREATE TABLE Expressions (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Identifier VARCHAR(128) NOT NULL,
  DisplayName VARCHAR(56) NOT NULL,
  Expression CLOB NOT NULL
);
CREATE INDEX Expressions_Identifier ON Expressions (Identifier);

CREATE TABLE KeywordsTemplates (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  DisplayName VARCHAR(60),
  Template CLOB,
  PromptForInput BOOLEAN NOT NULL DEFAULT FALSE
);

CREATE TABLE LabelDesign (
  LabelDesignID INTEGER PRIMARY KEY AUTOINCREMENT,
  Title VARCHAR(48) NOT NULL,
  SheetID SMALLINT NOT NULL,
  TypeID SMALLINT NOT NULL DEFAULT 1,
  PageOrientation SMALLINT NOT NULL DEFAULT 0,
  Quantity SMALLINT NOT NULL DEFAULT 1,
  PrintDirection SMALLINT NOT NULL DEFAULT 2,
  PrintCropMarks BOOLEAN NOT NULL DEFAULT FALSE,
  PromptForBlanks BOOLEAN NOT NULL DEFAULT FALSE,
  RichEdit CLOB,
  CatID SMALLINT NOT NULL
);

CREATE TABLE Administration (
  ID INTEGER PRIMARY KEY,
  "{AdminIniField}" CLOB
);
