/*
 * The contact table's data-set events call these rules. GridDataChange keeps the contact table on
 * the grid's current SeqNo and calls postEditedContact first when a contact is being edited.
 * AfterInsert numbers a new contact from MaxContactIdent, and BeforePost trims its texts.
 * AfterPost recomputes the postal address through computePostalAddress and points the grid back at
 * the stored contact. AddressFormatBeforePost refuses a format whose test statement fails. Every
 * statement shares util_, closing it before setting its SQL and again after reading.
 * returningToContact_ lets postEditedContact move the grid without GridDataChange reacting to that
 * move.
 */
#include "Rosterly/ContactRules.h"

#include "Library/NexusCorvaneQuery.h"
#include "Library/cvStrUtils.h"
#include "Rosterly/FilterService.h"
#include "Rosterly/SettingsTable.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"
#include "platform/os/TextFiles.h"

#include <algorithm>

namespace {

// Separates the lines of the SQL statements composed below.
const QString crlf = QStringLiteral("\r\n");

} // namespace

TContactRules::TContactRules(TDataSet& contacts, TcvnxQuery& grid, TcvnxQuery& util,
                             TFilterService& filterService, const TSettingsTable& settings)
    : contacts_(contacts), grid_(grid), util_(util), filterService_(filterService), settings_(settings) {}

bool TContactRules::postEditedContact() {
    try {
        // Brings the contact table back to browse state, which stores a pending edit or insert;
        // reaching the return means it was stored.
        contacts_.CheckBrowseMode();
        return true;
    } catch (const EAbort&) {
        // The check that refused the contact has shown why.
    } catch (const Exception& E) {
        MessageDlg(E.Message(), mtError, Buttons({mbOK}));
    }
    // The grid goes back to the contact, which stays in the editor for correction.
    TField* seqNo = contacts_.FindField(QStringLiteral("SeqNo"));
    // Only a contact that already has a SeqNo can be found in the grid; a new contact that was
    // never stored has none, so the grid is left where it moved.
    if (seqNo && !seqNo->IsNull()) {
        // Moving the grid fires GridDataChange again; while this flag is set that call returns at
        // once instead of trying to store the same refused contact a second time.
        returningToContact_ = true;
        try {
            grid_.Locate(QStringLiteral("SeqNo"), seqNo->Value());
        } catch (const Exception&) {
            // The grid stays where it is; the contact stays in edit all the same.
        }
        // Cleared after the catch as well, so a failed Locate never leaves GridDataChange
        // silenced.
        returningToContact_ = false;
    }
    return false;
}

void TContactRules::GridDataChange() {
    if (!grid_.Active() || !contacts_.Active() || returningToContact_)
        return;
    try {
        // The key of the grid's row is recorded as the locate value first, so later steps and
        // AfterPost work from the same SeqNo; an empty grid or one without a key records null.
        const bool hasKey = grid_.HasLocateField();
        if (hasKey && !grid_.IsEmpty())
            grid_.SetLocateValue(grid_.FieldByName(grid_.LocateField())->Value());
        else
            grid_.SetLocateValue(QVariant());
        // Browse state means nothing is pending; in edit or insert the contact must be stored or
        // kept before the editor may follow.
        const bool browsing = contacts_.State() == dsBrowse;
        // No key column (a grouped or computed result), or no row: the editor shows no contact
        // rather than one that has nothing to do with the grid.
        if ((grid_.IsEmpty() && browsing) || grid_.IsAggregate() || !hasKey) {
            // Switching the contact table's filter on is what empties the editor in these cases;
            // it is switched off again below before a contact is located.
            if (!contacts_.Filtered())
                contacts_.SetFiltered(true);
            return;
        }
        if (grid_.IsEmpty())
            return; // a contact being edited stays until it is stored or cancelled
        // A contact being edited is stored before the editor follows the grid.
        if (!browsing && !postEditedContact())
            return;
        // The filter is only dropped in browse mode, so CheckBrowseMode runs first.
        if (contacts_.Filtered()) {
            contacts_.CheckBrowseMode();
            contacts_.SetFiltered(false);
        }
        if (!contacts_.Locate(QStringLiteral("SeqNo"), grid_.LocateValue())) {
            contacts_.SetFiltered(true); // the contact is gone
        }
    } catch (const EDatabaseError& error) {
        // Only database errors that mention SeqNo get the explanation, for example a saved filter
        // whose SQL is "SELECT Firstname FROM Contact"; any other error propagates unchanged.
        if (!QString::fromUtf8(error.what()).contains(QLatin1String("SeqNo"), Qt::CaseInsensitive))
            throw;
        MessageDlg(QStringLiteral("[SeqNo] must be one of the fields in the SELECT clause!\reg. SELECT "
                                  "SeqNo,Firstname,Surname,Company FROM Contact"),
                   mtError, Buttons({mbOK}));
    }
}

int TContactRules::MaxContactIdent() {
    QueryModes modes(util_, true, false);
    util_.Close();
    util_.SetSQLText(QStringLiteral("SELECT MAX(Ident) AS MaxIdent FROM Contact"));
    util_.Open();
    // MAX over an empty table gives NULL, which the caller receives as 0, so the first contact
    // gets Ident 1.
    const int ident = int(util_.FieldByName(QStringLiteral("MaxIdent"))->AsInteger());
    util_.Close();
    return ident;
}

void TContactRules::AfterInsert(TDataSet* DataSet) {
    // Each new contact gets one more than the current highest Ident: with 41 the highest, the new
    // row gets 42.
    DataSet->FieldByName(QStringLiteral("Ident"))->SetAsInteger(MaxContactIdent() + 1);
}

void TContactRules::BeforePost(TDataSet* DataSet) {
    // Blanks are whitespace and control characters, so a trailing tab or a stray control character
    // is trimmed as well.
    const auto blank = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* field = DataSet->Fields(i);
        if (field->IsNull())
            continue;
        // Texts are trimmed at both ends: "  Smith\t" is stored as "Smith", and "   " becomes
        // NULL. A field is only written when trimming changed it, so untouched fields are not
        // rewritten.
        if (field->DataType() == ftString) {
            const QString text = field->AsString();
            qsizetype start = 0;
            qsizetype end = text.size();
            while (start < end && blank(text[start]))
                ++start;
            while (end > start && blank(text[end - 1]))
                --end;
            if (start == end)
                field->Clear();
            else if (start > 0 || end < text.size())
                field->SetAsString(text.mid(start, end - start));
        } else if (field->DataType() == ftMemo) {
            const QStringList lines = SplitLines(field->AsString());
            const bool empty = std::all_of(lines.begin(), lines.end(),
                                           [](const QString& line) { return TrimText(line).isEmpty(); });
            if (empty)
                field->Clear();
        }
    }
}

void TContactRules::computePostalAddress(qint64 seqNo) {
    QString format;
    {
        QueryModes modes(util_, true, false);
        util_.Close();
        // Countries match after upper-casing and trimming, so " australia " finds the format
        // stored for "AUSTRALIA". COALESCE makes a contact without a country match a format whose
        // country is also empty.
        util_.SetSQLText(
            QStringLiteral("SELECT AddressFormat FROM Contact C") + crlf +
            QStringLiteral("JOIN rlCommon.AddressFormats A ON COALESCE(UPPER(TRIM(C.Country)),'') "
                           "= COALESCE(UPPER(TRIM(A.Country)),'')") +
            crlf + QStringLiteral("WHERE SeqNo=:SeqNo"));
        util_.ParamByName(QStringLiteral("SeqNo")).SetAsInteger(seqNo);
        util_.Open();
        // With no matching format, format stays empty, and the update below stores NULL.
        if (!util_.IsEmpty())
            format = util_.FieldByName(QStringLiteral("AddressFormat"))->AsString();
        util_.Close();
    }
    // The format is an expression over this contact's fields: it is evaluated by a read-only
    // statement for this one row, and the result is stored by a bound update, so a format can
    // never change anything but the one postal address.
    QVariant postal;
    // A blank format skips evaluation, but the update still runs, so any earlier postal address is
    // cleared.
    if (!TrimText(format).isEmpty()) {
        QueryModes modes(util_, true, false);
        util_.Close();
        // The format is spliced in as a SQL expression and cast to CLOB, so a multi-line result
        // keeps its full length.
        util_.SetSQLText(QStringLiteral("SELECT CAST(") + crlf + format + crlf +
                         QStringLiteral(" AS CLOB) AS PostalAddress FROM Contact WHERE SeqNo=:SeqNo"));
        util_.ParamByName(QStringLiteral("SeqNo")).SetAsInteger(seqNo);
        util_.Open();
        if (!util_.IsEmpty()) {
            const QString text = util_.FieldByName(QStringLiteral("PostalAddress"))->AsString();
            const QStringList lines = SplitLines(text);
            // A result made only of blank lines is stored as NULL, as BeforePost does for memos.
            if (!std::all_of(lines.begin(), lines.end(),
                             [](const QString& l) { return TrimText(l).isEmpty(); }))
                postal = text;
        }
        util_.Close();
    }
    QueryModes modes(util_, false, false);
    util_.Close();
    util_.SetSQLText(QStringLiteral("UPDATE Contact") + crlf + QStringLiteral("SET Postal_Address=:Postal") +
                     crlf + QStringLiteral("WHERE SeqNo=:SeqNo"));
    // An unset QVariant binds NULL.
    util_.ParamByName(QStringLiteral("Postal")).SetValue(postal);
    util_.ParamByName(QStringLiteral("SeqNo")).SetAsInteger(seqNo);
    util_.ExecSQL();
}

void TContactRules::AfterPost(TDataSet* DataSet) {
    TField* seqField = DataSet->FindField(QStringLiteral("SeqNo"));
    TField* manual = DataSet->FindField(QStringLiteral("MANUAL_POSTAL_ADDRESS"));
    const bool hasSeqNo = seqField && !seqField->IsNull();
    // A contact whose address is marked as entered by hand keeps it; only the others are
    // recomputed.
    if (hasSeqNo && !(manual && manual->AsBoolean())) {
        try {
            computePostalAddress(seqField->AsInteger());
            // The refresh makes the editor show the postal address the update just wrote.
            DataSet->Refresh();
        } catch (...) {
            // The message begins with the SQL left in util_, which after a failure is the
            // statement that failed, including the country's format.
            MessageDlg(util_.SQLText() + QStringLiteral("\r") + ExceptionMessage(std::current_exception()),
                       mtError, Buttons({mbOK}));
        }
    }
    // Setting the locate value lets the grid come back to this contact when it refreshes.
    if (hasSeqNo)
        grid_.SetLocateValue(seqField->Value());
    // The grid is only rerun when the AutoFilterRegenerate setting is on, so an edited contact
    // that no longer meets the filter stays in view until a manual refresh.
    if (settings_.Boolean(Settings::AutoFilterRegenerate) && grid_.Active())
        grid_.Refresh();
}

void TContactRules::AfterDelete() {
    // Rerunning the grid drops the deleted contact's row.
    if (grid_.Active())
        grid_.Refresh();
}

void TContactRules::AddressFormatBeforePost(TDataSet* DataSet) {
    const QString cr = QStringLiteral("\r");
    // The test evaluates the format over every contact, with CR as line breaks. Abort cancels the
    // post without an error dialog, so the format stays in edit for correction.
    const QString sql = QStringLiteral("SELECT") + cr + QStringLiteral("CAST(") +
                        DataSet->FieldByName(QStringLiteral("AddressFormat"))->AsString() +
                        QStringLiteral(" AS CLOB)") + cr + QStringLiteral("FROM Contact");
    if (!filterService_.TestQuerySyntax(sql))
        Abort();
}
