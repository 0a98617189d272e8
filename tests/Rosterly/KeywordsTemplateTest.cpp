// Notes templates expanded line by line with a fixed clock, a fixed user and scripted answers
// to the calendar and the input box, in the pinned locale (English, United States).
#include "Rosterly/KeywordsTemplate.h"

#include "platform/os/LocaleText.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace {

const QDateTime now(QDate(2026, 3, 5), QTime(14, 7, 9));

struct Prompt {
    QString kind; // "date" or "text"
    QString caption;
    QString prompt;
    QString offered;
    bool operator==(const Prompt&) const = default;
};

// Scripted prompts: each answer is taken in order; nothing (or no answer left) cancels.
struct Script {
    std::deque<std::optional<QDate>> dates;
    std::deque<std::optional<QString>> texts;
    std::vector<Prompt> asked;

    TTemplateServices services() {
        TTemplateServices s;
        s.Now = [] { return now; };
        s.UserName = [] { return QStringLiteral("jsmith"); };
        s.InputDate = [this](const QString& caption, QDate& date) {
            asked.push_back({"date", caption, QString(), date.toString(Qt::ISODate)});
            std::optional<QDate> answer = dates.empty() ? std::nullopt : dates.front();
            if (!dates.empty())
                dates.pop_front();
            if (!answer)
                return false;
            date = *answer;
            return true;
        };
        s.InputQuery = [this](const QString& caption, const QString& prompt, QString& value) {
            asked.push_back({"text", caption, prompt, value});
            std::optional<QString> answer = texts.empty() ? std::nullopt : texts.front();
            if (!texts.empty())
                texts.pop_front();
            if (!answer)
                return false;
            value = *answer;
            return true;
        };
        return s;
    }
};

TEST(KeywordsTemplate, TokensAreRecognisedUpperCasedAndTrimmed) {
    EXPECT_EQ(TokenOf("auto_date"), sikAUTO_DATE);
    EXPECT_EQ(TokenOf(" Auto_DateTime "), sikAUTO_DATETIME);
    EXPECT_EQ(TokenOf("AUTO_USER"), sikAUTO_USER);
    EXPECT_EQ(TokenOf("date"), sikDATE);
    EXPECT_EQ(TokenOf("TIME"), sikTIME);
    EXPECT_EQ(TokenOf("Price"), sikPRICE);
    EXPECT_EQ(TokenOf("NONE"), sikNONE);
    EXPECT_EQ(TokenOf("DATES"), sikNONE);
    EXPECT_EQ(TokenOf(""), sikNONE);
}

TEST(KeywordsTemplate, ExpandsEveryLineByItsRules) {
    const QString today = ShortDateText(now.date());
    const QString stamp = DateTimeText(now);
    const QString clock = LongTimeText(now.time());
    const QString nineThirty = LongTimeText(QTime(9, 30));
    const QDate april(2026, 4, 1);
    const QString aprilText = ShortDateText(april);
    ASSERT_TRUE(stamp.contains(u' '));

    struct Case {
        const char* name;
        QString text;
        bool prompt;
        std::deque<std::optional<QDate>> dates;
        std::deque<std::optional<QString>> texts;
        QString expected;
        std::vector<Prompt> asked;
    } cases[] = {
        // The automatic tokens, the same with and without prompting.
        {"auto",
         "Called=AUTO_DATETIME\r\nBy=auto_user\r\nOn=AUTO_DATE",
         false,
         {},
         {},
         "Called=\"" + stamp + "\"\r\nBy=jsmith\r\nOn=" + today + "\r\n",
         {}},
        {"auto prompted",
         "Called=AUTO_DATETIME\r\nBy=AUTO_USER\r\nOn=AUTO_DATE",
         true,
         {},
         {},
         "Called=\"" + stamp + "\"\r\nBy=jsmith\r\nOn=" + today + "\r\n",
         {}},
        // DATE opens the calendar either way; Cancel keeps the item.
        {"date",
         "Follow up=DATE",
         false,
         {april},
         {},
         "Follow up=" + aprilText + "\r\n",
         {{"date", "Follow up", "", "2026-03-05"}}},
        {"date cancelled",
         "Follow up=DATE",
         true,
         {std::nullopt},
         {},
         "Follow up=DATE\r\n",
         {{"date", "Follow up", "", "2026-03-05"}}},
        // Without prompting TIME, PRICE and other items stay as written.
        {"kept",
         "At=TIME\r\nAmount=PRICE\r\nRep=Sales Manager",
         false,
         {},
         {},
         "At=TIME\r\nAmount=PRICE\r\nRep=Sales,Manager\r\n",
         {}},
        // TIME asks until the answer reads as a time.
        {"time",
         "At=TIME",
         true,
         {},
         {QString("soon"), QString(""), nineThirty},
         "At=" + (nineThirty.contains(u' ') ? "\"" + nineThirty + "\"" : nineThirty) + "\r\n",
         {{"text", "Input", "At", clock}, {"text", "Input", "At", clock}, {"text", "Input", "At", clock}}},
        {"time cancelled",
         "At=TIME",
         true,
         {},
         {QString("soon"), std::nullopt},
         "At=" + (clock.contains(u' ') ? "\"" + clock + "\"" : clock) + "\r\n",
         {{"text", "Input", "At", clock}, {"text", "Input", "At", clock}}},
        // PRICE: every "$" a blank, trimmed, "$" in front.
        {"price",
         "Amount=PRICE\r\nDeposit=PRICE",
         true,
         {},
         {QString("$ 12.50"), QString("12$50")},
         "Amount=$12.50\r\nDeposit=\"$12 50\"\r\n",
         {{"text", "Input", "Amount", "PRICE"}, {"text", "Input", "Deposit", "PRICE"}}},
        {"price cancelled",
         "Amount=PRICE",
         true,
         {},
         {std::nullopt},
         "Amount=$PRICE\r\n",
         {{"text", "Input", "Amount", "PRICE"}}},
        // A blank separates items: each is asked for; answers with blanks or commas are quoted.
        {"values",
         "Rep=Sales Manager",
         true,
         {},
         {QString("Ann Lee"), QString("Head, Sales")},
         "Rep=\"Ann Lee\",\"Head, Sales\"\r\n",
         {{"text", "Input", "Rep", "Sales"}, {"text", "Input", "Rep", "Manager"}}},
        {"value cancelled",
         "Rep=NONE,x",
         true,
         {},
         {std::nullopt, QString("y")},
         "Rep=NONE,y\r\n",
         {{"text", "Input", "Rep", "NONE"}, {"text", "Input", "Rep", "x"}}},
        {"date and time",
         "Date=DATE,TIME",
         true,
         {april},
         {nineThirty},
         "Date=" + aprilText + "," + (nineThirty.contains(u' ') ? "\"" + nineThirty + "\"" : nineThirty) +
             "\r\n",
         {{"date", "Date", "", "2026-03-05"}, {"text", "Input", "Date", clock}}},
        // A repeated name, ignoring case, takes the first line's value list but keeps its own name.
        {"repeated",
         "Rep=a\r\nREP=b\r\nrep=\r\nOther=c",
         false,
         {},
         {},
         "Rep=a\r\nREP=a\r\nrep=a\r\nOther=c\r\n",
         {}},
        {"repeated prompted",
         "Rep=a\r\nrep=b",
         true,
         {},
         {QString("1"), QString("2")},
         "Rep=1\r\nrep=2\r\n",
         {{"text", "Input", "Rep", "a"}, {"text", "Input", "rep", "a"}}},
        // Lines without "=" stay, blank ones included; every line ends in CR LF; a final break
        // ends the last line and adds none.
        {"plain",
         "Heading\r\n\r\n  Free text, with commas  ",
         true,
         {},
         {},
         "Heading\r\n\r\n  Free text, with commas  \r\n",
         {}},
        {"trailing break", "a\r\n", false, {}, {}, "a\r\n", {}},
        {"two trailing breaks", "a\r\n\r\n", false, {}, {}, "a\r\n\r\n", {}},
        {"empty", "", true, {}, {}, "", {}},
        {"CR and LF breaks", "a\rb=x\nc", false, {}, {}, "a\r\nb=x\r\nc\r\n", {}},
        // Comma text read and written by its one rule.
        {"comma text", "x=a b,\"c, d\",\"e\"\"f\",,", false, {}, {}, "x=a,b,\"c, d\",\"e\"\"f\",,\r\n", {}},
        {"empty value list", "x=", false, {}, {}, "x=\r\n", {}},
        {"quoted empty", "x=\"\"", false, {}, {}, "x=\"\"\r\n", {}},
        {"unbalanced quote", "x=\"abc", false, {}, {}, "x=ab\r\n", {}},
        {"only the first = splits", "a=b=c", false, {}, {}, "a=b=c\r\n", {}},
        {"line starting with =",
         "=DATE",
         true,
         {std::nullopt},
         {},
         "=DATE\r\n",
         {{"date", "", "", "2026-03-05"}}},
        {"control and non-ASCII",
         QString::fromUtf8("Näme=ünï\tcode\x01"),
         false,
         {},
         {},
         QString::fromUtf8("Näme=ünï,code\r\n"),
         {}},
    };
    for (Case& c : cases) {
        Script script{c.dates, c.texts, {}};
        EXPECT_EQ(ExpandKeywordsTemplate(c.text, c.prompt, script.services()), c.expected) << c.name;
        EXPECT_EQ(script.asked, c.asked) << c.name;
    }
}

TEST(KeywordsTemplate, LargeAndOddTemplatesExpandWithoutEndlessPrompts) {
    Script script;
    const QString longLine = "Long=" + QString(100000, u'x');
    EXPECT_EQ(ExpandKeywordsTemplate(longLine, false, script.services()), longLine + "\r\n");

    QString big;
    while (big.size() < 1 << 20)
        big += "Visit=AUTO_DATE,\"notes, more\",TIME\rFree text line\n";
    const QString expanded = ExpandKeywordsTemplate(big, false, script.services());
    EXPECT_EQ(expanded.count("\r\n"), big.count('\r') + big.count('\n'));
    EXPECT_TRUE(expanded.startsWith("Visit=" + ShortDateText(now.date()) + ",\"notes, more\",TIME\r\n"));

    // Prompting every item of many lines: each prompt is answered once (Cancel), none repeats.
    QString many;
    for (int i = 0; i < 2000; ++i)
        many += QStringLiteral("Line%1=a,TIME\r\n").arg(i);
    Script cancelling;
    ExpandKeywordsTemplate(many, true, cancelling.services());
    EXPECT_EQ(cancelling.asked.size(), 4000u);
}

} // namespace
