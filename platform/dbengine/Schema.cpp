#include "platform/dbengine/Schema.h"

#include <QStringList>

namespace corvane::dbengine {

QString Schema::ContactDatabaseSql(const QString& adminIniField) {
    QString field = adminIniField;
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QStringLiteral(R"SQL(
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
%2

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
  "%1" CLOB
);
)SQL")
        .arg(field, SortIndexesSql());
}

QString Schema::SortIndexesSql() {
    // ORDER BY sorts text with cv_text (numbers are not affected by it), so only an index of
    // that collation gives the grid its first rows without sorting the whole table. The plain
    // indexes above stay for exact look-ups and MAX(Ident).
    return QStringLiteral(
        "CREATE INDEX IF NOT EXISTS CONTACT_Ident_Order ON CONTACT (Ident COLLATE cv_text);\n"
        "CREATE INDEX IF NOT EXISTS CONTACT_Surname_Order ON CONTACT (SURNAME COLLATE cv_text, "
        "FIRSTNAME COLLATE cv_text);\n"
        "CREATE INDEX IF NOT EXISTS CONTACT_Company_Order ON CONTACT (COMPANY COLLATE cv_text);\n");
}

QStringList Schema::SortIndexes() {
    return {QStringLiteral("CONTACT_Ident_Order"), QStringLiteral("CONTACT_Surname_Order"),
            QStringLiteral("CONTACT_Company_Order")};
}

QString Schema::EngineInfoSql() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS cvx_EngineInfo (Name TEXT PRIMARY KEY, Value TEXT);");
}

QString Schema::CommonDatabaseSql() {
    return QStringLiteral(R"SQL(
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
)SQL");
}

QString Schema::TablePasswordsSql() {
    return QStringLiteral("CREATE TABLE cvx_TablePasswords (TableName TEXT PRIMARY KEY COLLATE NOCASE, "
                          "PasswordHash TEXT NOT NULL);");
}

QStringList Schema::ProtectedTables() {
    return {QStringLiteral("LabelDesign")};
}

} // namespace corvane::dbengine
