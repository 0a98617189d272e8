/*
 * Tests for TcvRegistry, a typed settings store on a registry-style key. Connect opens
 * Software\<company>\<product> and fails unless both names are set. WriteValue picks the stored
 * kind from the variant's type: integers as integers, floating values and date-times as binary,
 * and text and booleans as strings. ReadValue converts back using the fallback's type, returns the
 * fallback when nothing is stored, and throws when the stored kind cannot serve that type. Each
 * test builds its own connected Store; raw checks go through RegIniFile.
 */
#include "Library/cvRegistry.h"
#include "platform/os/Exceptions.h"

#include <QDateTime>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A store as Rosterly's data module has it.
struct Store {
    // The store under test; RegIniFile is null until Connect succeeds.
    TcvRegistry reg;
    // Product name and default section are set before Connect, because Connect refuses an empty
    // product name.
    Store() {
        reg.SetProductName("Rosterly");
        reg.SetDefaultSection("Default");
        EXPECT_TRUE(reg.Connect(HKEY_CURRENT_USER));
    }
};

} // namespace

// Connect needs a non-empty company and product, and RegIniFile stays null while unconnected.
TEST(cvRegistryTest, DefaultsAndConnectNeedsCompanyAndProduct) {
    TcvRegistry reg;
    EXPECT_EQ(reg.CompanyName(), "Corvane Systems");
    EXPECT_EQ(reg.ProductName(), "");
    EXPECT_EQ(reg.DefaultSection(), "<Default Section>");
    // The product name is still empty by default, so the connection is refused.
    EXPECT_FALSE(reg.Connect(HKEY_CURRENT_USER));
    EXPECT_EQ(reg.RegIniFile(), nullptr);
    reg.SetProductName("Rosterly");
    // An empty company name is refused too, even with a product name set.
    reg.SetCompanyName("");
    EXPECT_FALSE(reg.Connect(HKEY_CURRENT_USER));
    reg.SetCompanyName("Corvane Systems");
    EXPECT_TRUE(reg.Connect(HKEY_CURRENT_USER));
    ASSERT_NE(reg.RegIniFile(), nullptr);
    // The key path joins the company and product under Software with backslashes.
    EXPECT_EQ(reg.RegIniFile()->FileName(), "Software\\Corvane Systems\\Rosterly");
}

TEST(cvRegistryTest, EveryValueKindRoundTripsAndIsStoredAsItsKind) {
    Store s;
    // A leap day with milliseconds, so the binary date-time round trip is checked down to the
    // millisecond.
    const QDateTime when(QDate(2024, 2, 29), QTime(18, 30, 15, 250));
    struct Case {
        const char* ident;
        QVariant value;
        TRegDataType stored;
        QVariant readBack;
    };
    // Every integer type reads back as int, so the Int64 case 0x100000002 comes back as 2 because
    // only the low 32 bits survive. Float 0.25 reads back as double, QByteArray as QString, and
    // booleans are stored as strings.
    const Case cases[] = {
        {"Int", QVariant(int(-5)), rdInteger, QVariant(int(-5))},
        {"UInt", QVariant(uint(7)), rdInteger, QVariant(int(7))},
        {"Short", QVariant::fromValue<short>(-3), rdInteger, QVariant(int(-3))},
        {"Byte", QVariant::fromValue<uchar>(200), rdInteger, QVariant(int(200))},
        {"Word", QVariant::fromValue<ushort>(65535), rdInteger, QVariant(int(65535))},
        {"Int64", QVariant(qlonglong(0x100000002LL)), rdInteger, QVariant(int(2))},
        {"Double", QVariant(2.5), rdBinary, QVariant(2.5)},
        {"Single", QVariant(float(0.25f)), rdBinary, QVariant(0.25)},
        {"When", QVariant(when), rdBinary, QVariant(when)},
        {"Text", QVariant(QString("Grüße")), rdString, QVariant(QString("Grüße"))},
        {"Bytes", QVariant(QByteArray("ansi")), rdString, QVariant(QString("ansi"))},
        {"True", QVariant(true), rdString, QVariant(true)},
        {"False", QVariant(false), rdString, QVariant(false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ident);
        s.reg.WriteValue("Kinds", c.ident, c.value);
        // The stored kind is checked through the raw ini file, not through ReadValue.
        EXPECT_EQ(s.reg.RegIniFile()->GetDataType("Kinds", c.ident), c.stored);
        // The fallback carries the type that steers ReadValue's conversion. For booleans and
        // date-times its value is made different from the stored one, so a returned fallback
        // cannot pass as a successful read.
        QVariant fallback = c.value;
        if (c.value.typeId() == QMetaType::Bool)
            fallback = QVariant(!c.value.toBool());
        else if (c.value.typeId() == QMetaType::QDateTime)
            fallback = QVariant(QDateTime());
        const QVariant read = s.reg.ReadValue("Kinds", c.ident, fallback);
        // Types are compared separately because QVariant equality can convert between types and
        // hide an int-versus-uint difference.
        EXPECT_EQ(read.typeId(), c.readBack.typeId());
        EXPECT_EQ(read, c.readBack);
    }
    // Booleans are stored as the text "1" or "0".
    EXPECT_EQ(s.reg.RegIniFile()->ReadString("Kinds", "True", ""), "1");
    EXPECT_EQ(s.reg.RegIniFile()->ReadString("Kinds", "False", ""), "0");
    // Doubles are stored as their 8 raw bytes.
    EXPECT_EQ(s.reg.RegIniFile()->ReadBinaryData("Kinds", "Double")->size(), 8);
}

// Date-times become days since 1899-12-30 midnight, with the time of day as the fraction.
TEST(cvRegistryTest, DateTimesAreStoredAsDaysSince1899) {
    struct Case {
        QDateTime when;
        double stored;
    };
    // Before day 0 the fraction runs away from zero: 06:00 on 1899-12-29 is day -1 plus a quarter
    // day further out, giving -1.25 rather than -0.75. 1900-01-01 12:00 gives 2 days plus 0.5,
    // which is 2.5.
    const Case cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {QDateTime(QDate(2000, 1, 1), QTime(18, 0)), 36526.75},
    };
    for (const Case& c : cases) {
        // Both directions are checked, so the conversion must be exactly invertible for these
        // values.
        EXPECT_DOUBLE_EQ(TcvRegistry::DateTimeToDouble(c.when), c.stored) << c.when.toString().toStdString();
        EXPECT_EQ(TcvRegistry::DoubleToDateTime(c.stored), c.when) << c.stored;
    }
}

TEST(cvRegistryTest, LineBreaksAreWrittenAsMarkersAndMarkersReadAsLineBreaks) {
    Store s;
    // CR LF is written as the literal markers <CR><LF>.
    s.reg.WriteValue("Texts", "Break", QString("a\r\nb"));
    EXPECT_EQ(s.reg.RegIniFile()->ReadString("Texts", "Break", ""), "a<CR><LF>b");
    EXPECT_EQ(s.reg.ReadValue("Texts", "Break", QString()).toString(), "a\r\nb");
    // Markers written raw are still turned into line breaks on reading, and each marker converts
    // on its own.
    s.reg.RegIniFile()->WriteString("Texts", "Literal", "x<CR>y<LF>z");
    EXPECT_EQ(s.reg.ReadValue("Texts", "Literal", QString()).toString(), "x\ry\nz");
}

// Strings read with a bool fallback: "0" is false, any other number is true, and non-numeric text
// returns the fallback. Int fallbacks parse the number or fall back likewise.
TEST(cvRegistryTest, ConversionsOnReading) {
    Store s;
    struct Case {
        const char* stored;
        QVariant fallback;
        QVariant expected;
    };
    const Case cases[] = {
        {"0", QVariant(true), QVariant(false)}, {"7", QVariant(false), QVariant(true)},
        {"x", QVariant(true), QVariant(true)},  {"x", QVariant(false), QVariant(false)},
        {"12", QVariant(-1), QVariant(12)},     {"abc", QVariant(-1), QVariant(-1)},
    };
    for (const Case& c : cases) {
        s.reg.RegIniFile()->WriteString("Conv", "V", c.stored);
        EXPECT_EQ(s.reg.ReadValue("Conv", "V", c.fallback), c.expected) << c.stored;
    }
    // A stored integer read as bool is false only for 0, so -3 gives true.
    s.reg.RegIniFile()->WriteInteger("Conv", "N", 0);
    EXPECT_EQ(s.reg.ReadValue("Conv", "N", QVariant(true)), QVariant(false)) << "a number is taken as it is";
    s.reg.RegIniFile()->WriteInteger("Conv", "N", -3);
    EXPECT_EQ(s.reg.ReadValue("Conv", "N", QVariant(false)), QVariant(true));
}

// A stored kind that cannot serve the fallback's type throws ERegistryException instead of
// returning the fallback.
TEST(cvRegistryTest, WrongKindRaisesToTheCaller) {
    Store s;
    s.reg.WriteValue("Mixed", "Number", 5);
    s.reg.WriteValue("Mixed", "Text", QString("five"));
    EXPECT_THROW(s.reg.ReadValue("Mixed", "Number", QString()), ERegistryException);
    EXPECT_THROW(s.reg.ReadValue("Mixed", "Text", 1.5), ERegistryException);
    EXPECT_THROW(s.reg.ReadValue("Mixed", "Number", QDateTime()), ERegistryException);
}

// A missing section or value returns the fallback.
TEST(cvRegistryTest, MissingValuesAndKindsThatAreNotStored) {
    Store s;
    EXPECT_EQ(s.reg.ReadValue("Nowhere", "X", 42), QVariant(42));
    s.reg.WriteValue("Some", "Y", 1);
    EXPECT_EQ(s.reg.ReadValue("Some", "X", QString("d")), QVariant(QString("d")));
    // An invalid QVariant and a QStringList are kinds WriteValue does not store, so no value is
    // created.
    s.reg.WriteValue("Some", "Null", QVariant());
    s.reg.WriteValue("Some", "List", QVariant(QStringList{"a"}));
    EXPECT_FALSE(s.reg.RegIniFile()->ValueExists("Some", "Null"));
    EXPECT_FALSE(s.reg.RegIniFile()->ValueExists("Some", "List"));
    // With an invalid fallback there is no type to convert to, so even a stored value reads as
    // invalid.
    EXPECT_FALSE(s.reg.ReadValue("Some", "Y", QVariant()).isValid());
}

// A section name that is empty or only whitespace maps to the store's default section.
TEST(cvRegistryTest, BlankSectionMeansTheDefaultSection) {
    Store s;
    for (const char* blank : {"", "   ", "\t"})
        s.reg.WriteValue(blank, QString("V%1").arg(qstrlen(blank)), 1);
    // ReadSection returns the names in the order they were written.
    EXPECT_EQ(s.reg.RegIniFile()->ReadSection("Default"), (QStringList{"V0", "V3", "V1"}));
    EXPECT_EQ(s.reg.ReadValue(" ", "V0", 0), QVariant(1));
}

// WriteStrings stores one comma-separated text, quoting only the items that contain a blank.
TEST(cvRegistryTest, StringListsAreStoredAsCommaText) {
    Store s;
    s.reg.WriteStrings("Lists", "Pairs", {"A=1", "B C=2"});
    EXPECT_EQ(s.reg.RegIniFile()->ReadString("Lists", "Pairs", ""), "A=1,\"B C=2\"");
    // ReadStrings replaces the list's contents, so "stale" must disappear.
    QStringList back{"stale"};
    s.reg.ReadStrings("Lists", "Pairs", back);
    EXPECT_EQ(back, (QStringList{"A=1", "B C=2"}));

    // A single empty item is written as "" so that it reads back as one empty string, not as an
    // empty list.
    s.reg.WriteStrings("Lists", "OneEmpty", {""});
    EXPECT_EQ(s.reg.RegIniFile()->ReadString("Lists", "OneEmpty", ""), "\"\"");
    s.reg.ReadStrings("Lists", "OneEmpty", back);
    EXPECT_EQ(back, QStringList{""});

    s.reg.WriteStrings("Lists", "Quote", {"say \"hi\"", "x"});
    s.reg.ReadStrings("Lists", "Quote", back);
    EXPECT_EQ(back, (QStringList{"say \"hi\"", "x"}));

    // Unlike ReadValue, ReadStrings leaves the <CR><LF> markers as text.
    s.reg.WriteStrings("Lists", "Breaks", {"a\r\nb"});
    s.reg.ReadStrings("Lists", "Breaks", back);
    EXPECT_EQ(back, QStringList{"a<CR><LF>b"}) << "lists keep the markers on reading";

    // A missing value leaves the caller's list untouched.
    QStringList missing{"keep", "me"};
    s.reg.ReadStrings("Lists", "Missing", missing);
    EXPECT_EQ(missing, (QStringList{"keep", "me"}));
}

// Positions are kept under the section owner-name\control-name, using objectName, with the values
// Left and Top.
TEST(cvRegistryTest, ControlPositionsLiveInOwnerBackslashControl) {
    Store s;
    QWidget form;
    form.setObjectName("ContactForm");
    auto* panel = new QWidget(&form);
    panel->setObjectName("pnlEditor");
    panel->move(10, 20);
    s.reg.ReadControlPos(panel);
    EXPECT_EQ(panel->pos(), QPoint(10, 20)) << "nothing stored: the control stays";

    s.reg.WriteControlPos(panel);
    EXPECT_EQ(s.reg.RegIniFile()->ReadInteger("ContactForm\\pnlEditor", "Left", -1), 10);
    EXPECT_EQ(s.reg.RegIniFile()->ReadInteger("ContactForm\\pnlEditor", "Top", -1), 20);
    // The nested section is seen as a subkey, so only the owner's name appears among the top-level
    // sections.
    EXPECT_EQ(s.reg.RegIniFile()->ReadSections(), QStringList{"ContactForm"});

    // Only Left is changed, so Top must still be read as 20.
    s.reg.RegIniFile()->WriteInteger("ContactForm\\pnlEditor", "Left", 33);
    s.reg.ReadControlPos(panel);
    EXPECT_EQ(panel->pos(), QPoint(33, 20));

    // An unconnected store cannot read, so ReadControlPos leaves the widget where it is.
    TcvRegistry unconnected;
    panel->move(1, 2);
    unconnected.ReadControlPos(panel);
    EXPECT_EQ(panel->pos(), QPoint(1, 2));
}

TEST(cvRegistryTest, UnconnectedStoreReadsDefaultsAndRefusesWrites) {
    TcvRegistry reg;
    // Reading unconnected gives the fallback, while writing throws.
    EXPECT_EQ(reg.ReadValue("S", "V", 3), QVariant(3));
    EXPECT_THROW(reg.WriteValue("S", "V", 4), ERegistryException);
}

// Both Stores connect to HKEY_CURRENT_USER, so each sees the other's writes, and section and value
// names match case-insensitively.
TEST(cvRegistryTest, TwoStoresOnOneKeySeeEachOthersWrites) {
    Store cu;
    Store lm;
    cu.reg.WriteValue("Prefs", "ShowHints", true);
    EXPECT_EQ(lm.reg.ReadValue("Prefs", "showhints", false), QVariant(true));
    lm.reg.WriteValue("PREFS", "ShowHints", false);
    EXPECT_EQ(cu.reg.ReadValue("Prefs", "ShowHints", true), QVariant(false));
}
