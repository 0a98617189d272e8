/*
 * Gives the query a way back from a failed text. Refresh and OpenDefaultSQL close and reopen while
 * a guard keeps the data set's controls off, and any Exception other than EAbort goes to
 * recoverAfterFailure. That call builds the error listing, reopens FLastGoodSQL, finds the locate
 * value again and shows the listing when FShowSQLError is set. After a success, Refresh records
 * the current SQL lines as the last good SQL and returns to the row, trying the previous locate
 * value when the current one fails.
 */
#include "Library/NexusCorvaneQuery.h"

#include "Library/cvStrUtils.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"
#include "platform/os/TextFiles.h"

#include <algorithm>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Enables the controls again however the operation ends.
class ControlsOff {
public:
    // The destructor enables the controls again, so an exception from Close or Open leaves them
    // on; copying is deleted so each disable is matched by one enable.
    explicit ControlsOff(TDataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
    ~ControlsOff() { dataSet_.EnableControls(); }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    TDataSet& dataSet_;
};

// The words of a DelimitStr line ("a","b","c").
QStringList wordsOfDelimited(const QString& line) {
    // Strips one leading and one trailing quote, then splits at each "," between words; a line
    // without that separator gives a single word.
    QString inner = line;
    if (inner.startsWith(QLatin1Char('"')))
        inner.remove(0, 1);
    if (inner.endsWith(QLatin1Char('"')))
        inner.chop(1);
    return inner.split(QStringLiteral("\",\""));
}

bool wordAsInt(const TSearchStringList& words, int index, bool dropColon, int& value) {
    // The number is the word after the found one; a missing word (index -1) or a found word that
    // is last gives false.
    if (index < 0 || index + 1 >= words.size())
        return false;
    QString word = words[index + 1];
    // For the words "POS", "12:" this gives 12.
    if (dropColon && word.endsWith(QLatin1Char(':')))
        word.chop(1);
    bool ok = false;
    value = word.toInt(&ok);
    return ok;
}

} // namespace

TcvnxQuery::TcvnxQuery(QObject* owner)
    : TnxQuery(owner), FDefaultSQL(QStringLiteral("SELECT * FROM <insert table name>")) {}

TcvnxQuery::~TcvnxQuery() = default;

void TcvnxQuery::SetDefaultSQL(const QString& sql) {
    FDefaultSQL = sql;
    // An empty last good SQL means nothing has opened yet, so recovery before the first success
    // reopens the default text.
    if (FLastGoodSQL.isEmpty())
        FLastGoodSQL = sql;
}

void TcvnxQuery::SetLocateField(const QString& field) {
    FLocateField = AsciiUpper(field);
}

void TcvnxQuery::SetLocateValue(const QVariant& value) {
    FPrevLocValue = FLocateValue;
    FLocateValue = value;
}

bool TcvnxQuery::IsDefaultSQL() const {
    return AsciiUpper(TrimText(SQLText())) == AsciiUpper(TrimText(FDefaultSQL));
}

bool TcvnxQuery::IsAggregate() const {
    return AsciiUpper(SQLText()).contains(QLatin1String("GROUP BY"));
}

bool TcvnxQuery::HasLocateField() const {
    if (FLocateField.isEmpty())
        return false;
    for (const auto& def : FieldDefs())
        if (AsciiUpper(def.Name) == FLocateField)
            return true;
    return false;
}

void TcvnxQuery::locate(const QVariant& value, const QVariant* fallback) {
    if (!HasLocateField())
        return;
    // No value names no row to go back to: looking for one would read every row for nothing.
    if (!value.isNull() && Locate(FLocateField, value))
        return;
    if (fallback && !fallback->isNull())
        Locate(FLocateField, *fallback);
}

void TcvnxQuery::GenerateErrorMessage(const QString& sql, const QString& message) {
    FErrorListing = BuildErrorListing(sql, message);
}

QString TcvnxQuery::BuildErrorListing(const QString& sql, const QString& message) {
    // The words of every line of the message, quoted phrases kept as one word.
    TSearchStringList messageLines;
    messageLines.append(SplitLines(message));
    messageLines.DelimitStrings();
    TSearchStringList words;
    for (const QString& line : messageLines)
        words.append(wordsOfDelimited(line));

    const int lineIndex = words.FindFirst(QStringLiteral("LINE"));
    const int posIndex = words.FindFirst(QStringLiteral("POS"));
    int line = 0;
    int column = 0;
    const bool placed = wordAsInt(words, lineIndex, false, line) && wordAsInt(words, posIndex, true, column);

    TSearchStringList listing;
    listing.append(SplitLines(sql));
    if (placed && line >= 1 && line <= listing.size()) {
        QString& text = listing[line - 1];
        const int at = std::clamp(column - 1, 0, int(text.size()));
        text.insert(at, QStringLiteral("<<ERROR>>"));
    }
    listing.AddLineNumbers(7);
    QString result;
    for (const QString& l : listing)
        result += l + CRLF;
    // The message follows a lone CR, not CR LF.
    return result + QLatin1Char('\r') + message;
}

void TcvnxQuery::recoverAfterFailure(const QString& failedSql, const QString& message) {
    GenerateErrorMessage(failedSql, message);
    Close();
    SetSQLText(FLastGoodSQL);
    Open(); // a failure of the last good SQL goes to the caller
    // No fallback here: the rows now come from the last good SQL, and only the current locate
    // value is tried.
    locate(FLocateValue, nullptr);
    if (FShowSQLError)
        MessageDlg(FErrorListing, mtError, Buttons({mbOK}));
}

bool TcvnxQuery::Refresh() {
    ControlsOff disabled(*this);
    FErrorListing.clear();
    const QString sql = SQLText();
    try {
        Close();
        Open();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        recoverAfterFailure(sql, e.Message());
        return false;
    }
    // The last good SQL is replaced only once Open has succeeded, so a failed text never becomes
    // the recovery target.
    FLastGoodSQL.clear();
    for (const QString& line : SQL())
        FLastGoodSQL += line + CRLF;
    locate(FLocateValue, &FPrevLocValue);
    return true;
}

bool TcvnxQuery::OpenDefaultSQL() {
    ControlsOff disabled(*this);
    FErrorListing.clear();
    try {
        Close();
        SetSQLText(FDefaultSQL);
        Open();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        recoverAfterFailure(FDefaultSQL, e.Message());
        return false;
    }
    if (!FLocateValue.isNull())
        locate(FLocateValue, nullptr);
    return true;
}
