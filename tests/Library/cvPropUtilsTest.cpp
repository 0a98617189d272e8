/*
 * Tests helpers that read and write published Qt properties by name: looking a property up,
 * choosing a free component name, converting text to a property value and back, and turning a
 * component's properties into Name=Value text and back. The fixture class publishes properties of
 * several integer widths, a bool and strings, plus a read-only property and a setter that refuses
 * some values. A refused conversion throws EConvertError with the message checked here and leaves
 * the value unchanged. When a whole text is applied, each refused line raises its own error
 * dialog, captured by DialogRecorder, and the other lines are still applied.
 */
#include "Library/cvPropUtils.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/Component.h"

#include <QAction>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A component with one published property of each kind the settings grid edits, a read-only
// one and a setter that refuses some values.
class TSettingsFixture : public TComponent {
    Q_OBJECT
    Q_PROPERTY(quint16 Port READ Port WRITE SetPort)
    Q_PROPERTY(quint32 TimeOut READ TimeOut WRITE SetTimeOut)
    Q_PROPERTY(int Level READ Level WRITE SetLevel)
    Q_PROPERTY(bool Remote READ Remote WRITE SetRemote)
    Q_PROPERTY(QString Address READ Address WRITE SetAddress)
    Q_PROPERTY(QString Secret READ Address WRITE SetAddress)
    Q_PROPERTY(int Fixed READ Level)
    Q_PROPERTY(quint8 Small READ Small WRITE SetSmall)

public:
    using TComponent::TComponent;
    quint16 Port() const { return port_; }
    void SetPort(quint16 v) { port_ = v; }
    quint32 TimeOut() const { return timeOut_; }
    void SetTimeOut(quint32 v) { timeOut_ = v; }
    int Level() const { return level_; }
    // Refuses levels above 10 with its own message, which the tests expect to reach the caller
    // unchanged.
    void SetLevel(int v) {
        if (v > 10)
            throw EConvertError(QStringLiteral("Level %1 is not known").arg(v));
        level_ = v;
    }
    bool Remote() const { return remote_; }
    void SetRemote(bool v) { remote_ = v; }
    // Address backs both the Address and Secret properties, and Level's getter also backs the
    // read-only Fixed property, so Fixed always shows the level.
    QString Address() const { return address_; }
    void SetAddress(const QString& v) { address_ = v; }
    quint8 Small() const { return small_; }
    void SetSmall(quint8 v) { small_ = v; }

private:
    // These defaults are what the property-text tests expect, e.g. Port=16000 and TimeOut=500.
    quint16 port_ = 16000;
    quint32 timeOut_ = 500;
    int level_ = 3;
    bool remote_ = false;
    QString address_ = QStringLiteral("db.example");
    quint8 small_ = 7;
};

// Builds the expected dialog text: the refused line, the conversion message and a fixed note,
// joined by CR.
QString errorBox(const QString& line, const QString& message) {
    return line + "\r" + message + "\r" + "This property has not been modified!";
}

} // namespace

TEST(cvPropUtilsTest, HasPropertyLooksAtTheClassIgnoringCase) {
    QWidget widget;
    TComponent component;
    EXPECT_TRUE(HasProperty(&widget, "toolTip"));
    EXPECT_TRUE(HasProperty(&widget, "TOOLTIP"));
    EXPECT_TRUE(HasProperty(&component, "Tag"));
    EXPECT_FALSE(HasProperty(&widget, "Tag"));
    widget.setProperty("Dynamic", 1);
    // A dynamic property set on this one object does not count.
    EXPECT_FALSE(HasProperty(&widget, "Dynamic")) << "only what the class publishes";
    EXPECT_FALSE(HasProperty(nullptr, "Tag"));
}

TEST(cvPropUtilsTest, NextComponentNameTakesTheSmallestFreeNumber) {
    QWidget owner;
    // With no matching children the numbering starts at 1.
    EXPECT_EQ(NextComponentName(&owner, "RecordAction"), "RecordAction1");
    for (const char* name : {"recordaction1", "RECORDACTION2", "RecordAction4"}) {
        auto* action = new QAction(&owner);
        action->setObjectName(name);
    }
    // Names match regardless of case, so 1 and 2 are taken and 3 is the smallest free number, even
    // though 4 exists.
    EXPECT_EQ(NextComponentName(&owner, "RecordAction"), "RecordAction3");
    EXPECT_EQ(NextComponentName(&owner, "recordACTION"), "recordACTION3") << "the spelling given is kept";
}

TEST(cvPropUtilsTest, SetPropertyValueConvertsTextWithinTheTypesRange) {
    struct Case {
        const char* name;
        QVariant value;
        const char* shownAfter; // the property's text afterwards
    };
    // Integers are trimmed and may carry a sign, including "-0". A whole-number double is
    // accepted. Bools take true or false in any case, or 1 or 0, and show as True or False.
    // Strings keep their spaces, and the name "port" matches Port regardless of case.
    const Case accepted[] = {
        {"port", "65535", "65535"},
        {"Port", " 8080 ", "8080"},
        {"Port", "0", "0"},
        {"TimeOut", "4294967295", "4294967295"},
        {"Level", "-2147483648", "-2147483648"},
        {"Level", "+7", "7"},
        {"Level", QVariant(9.0), "9"},
        {"Remote", "true", "True"},
        {"Remote", "FALSE", "False"},
        {"Remote", "1", "True"},
        {"Remote", "0", "False"},
        {"Address", " spaced ", " spaced "},
        {"Address", "", ""},
        {"Small", "255", "255"},
        {"Port", "-0", "0"},
    };
    for (const Case& c : accepted) {
        TSettingsFixture object;
        EXPECT_TRUE(SetPropertyValue(&object, c.name, c.value)) << c.name;
        EXPECT_EQ(PropertyValueText(&object, c.name), c.shownAfter)
            << c.name << " = " << c.value.toString().toStdString();
    }

    TSettingsFixture object;
    // An unknown name, an empty name and a null object all return false rather than throw.
    EXPECT_FALSE(SetPropertyValue(&object, "Bogus", "1")) << "not a published property";
    EXPECT_FALSE(SetPropertyValue(&object, "", "1"));
    EXPECT_FALSE(SetPropertyValue(nullptr, "Port", "1"));
}

TEST(cvPropUtilsTest, SetPropertyValueRefusesWhatDoesNotFitAndKeepsTheValue) {
    struct Case {
        const char* name;
        QVariant value;
        const char* message;
    };
    // The out-of-range messages give each type's own bounds. A number too large for any integer
    // type is still reported as out of range. Empty text, inner spaces, a fraction, a non-whole
    // double and a doubled sign are invalid integers.
    const Case refused[] = {
        {"Port", "70000", "'70000' is out of range for Port (0 to 65535)"},
        {"Port", "65536", "'65536' is out of range for Port (0 to 65535)"},
        {"Port", "-1", "'-1' is out of range for Port (0 to 65535)"},
        {"Port", "abc", "'abc' is not a valid integer value"},
        {"Port", "", "'' is not a valid integer value"},
        {"Port", "12 34", "'12 34' is not a valid integer value"},
        {"Port", "1.5", "'1.5' is not a valid integer value"},
        {"Port", "--3", "'--3' is not a valid integer value"},
        {"TimeOut", "-5", "'-5' is out of range for TimeOut (0 to 4294967295)"},
        {"TimeOut", "99999999999999999999999",
         "'99999999999999999999999' is out of range for TimeOut (0 to 4294967295)"},
        {"Level", "2147483648", "'2147483648' is out of range for Level (-2147483648 to 2147483647)"},
        {"Level", QVariant(2.5), "'2.5' is not a valid integer value"},
        {"Small", "256", "'256' is out of range for Small (0 to 255)"},
        {"Remote", "abc", "'abc' is not a valid boolean value"},
        {"Remote", "", "'' is not a valid boolean value"},
        {"Level", "11", "Level 11 is not known"}, // the setter's own refusal
        {"Fixed", "1", "Property Fixed is read-only"},
    };
    for (const Case& c : refused) {
        TSettingsFixture object;
        // The text before the call, so that the check below can show a refusal changed nothing.
        const QString before = PropertyValueText(&object, c.name);
        try {
            SetPropertyValue(&object, c.name, c.value);
            // Reached only if nothing was thrown.
            ADD_FAILURE() << c.name << " took " << c.value.toString().toStdString();
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(PropertyValueText(&object, c.name), before) << c.name << " changed";
    }
}

TEST(cvPropUtilsTest, PropertiesTextShowsTheSortedPropertiesNotExcluded) {
    TSettingsFixture object;
    // "secret" is excluded by name; "tag" always; "fix" is a substring of an exclusion's text,
    // and the test is a substring test, so "Fixed" is not: only names that occur are dropped.
    EXPECT_EQ(GetPropertiesText(&object, "secret,small"),
              "Address=db.example\r\nFixed=3\r\nLevel=3\r\nPort=16000\r\nRemote=False\r\nTimeOut=500\r\n");
    // When every published name is excluded, the list is empty.
    EXPECT_EQ(ShownPropertyNames(&object, "SECRET,level,port,remote,timeout,address,fixed,small"),
              QStringList{});
    // A property whose name occurs inside a longer excluded word goes too (the substring rule).
    EXPECT_FALSE(ShownPropertyNames(&object, "sportsmall").contains("Port"));
    // With no exclusions, the Secret alias is shown as well.
    EXPECT_TRUE(ShownPropertyNames(&object, "").contains("Secret"));
}

TEST(cvPropUtilsTest, PropertiesTextRoundTripsAndRefusedLinesAreReportedOneByOne) {
    TSettingsFixture source;
    source.SetPort(1234);
    source.SetRemote(true);
    source.SetAddress("a=b");
    TSettingsFixture target;
    {
        DialogRecorder dialogs;
        // Fixed is excluded because writing a read-only property is refused and would raise a
        // dialog.
        SetPropertiesText(&target, GetPropertiesText(&source, "fixed"));
        EXPECT_TRUE(dialogs.Requests().empty());
    }
    // Both texts include Fixed, which follows the level on each side.
    EXPECT_EQ(GetPropertiesText(&target, ""), GetPropertiesText(&source, ""));
    EXPECT_EQ(target.Address(), "a=b") << "the value is everything after the first equals sign";

    DialogRecorder dialogs;
    // Lines split on CR LF, LF or a lone CR. The unknown name and the line with no equals sign
    // raise no dialog: only conversion refusals are reported.
    SetPropertiesText(&target,
                      "Port=70000\r\nBogus=1\nno equals sign\rRemote=abc\r\nTimeOut=-1\r\nLevel=5\r\n");
    EXPECT_EQ(dialogs.MessageTexts(),
              (QStringList{errorBox("Port=70000", "'70000' is out of range for Port (0 to 65535)"),
                           errorBox("Remote=abc", "'abc' is not a valid boolean value"),
                           errorBox("TimeOut=-1", "'-1' is out of range for TimeOut (0 to 4294967295)")}));
    for (const auto& request : dialogs.Requests())
        EXPECT_EQ(request.type, mtError);
    // Each refused line leaves the value from the round trip, e.g. Port stays 1234.
    EXPECT_EQ(target.Port(), 1234);
    EXPECT_TRUE(target.Remote());
    EXPECT_EQ(target.TimeOut(), 500u);
    EXPECT_EQ(target.Level(), 5) << "the lines after refused ones are still applied";
}

#include "cvPropUtilsTest.moc"
