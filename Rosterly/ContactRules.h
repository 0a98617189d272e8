// The rules of the contact store: the contact editor follows the grid's current contact (a
// contact being edited is stored first), a new contact takes the next Ident, texts are trimmed
// and blank ones stored as NULL, the postal address is computed from the contact's country's
// address format after each post, and an address format is stored only when it evaluates.
#pragma once

#include <QtGlobal>

class TcvnxQuery;
class TDataSet;
class TFilterService;
class TSettingsTable;

class TContactRules {
public:
    /// `contacts` is the contact table the editor shows, `grid` the grid's query, `util` the
    /// query the rules' statements run on; `filterService` tests address formats, `settings`
    /// says whether the grid is refreshed after a post.
    TContactRules(TDataSet& contacts, TcvnxQuery& grid, TcvnxQuery& util, TFilterService& filterService,
                  const TSettingsTable& settings);

    /// The grid moved: the contact table goes to the grid's contact (or shows none).
    void GridDataChange();
    /// The highest Ident of the contacts, 0 for none.
    int MaxContactIdent();
    void AfterInsert(TDataSet* DataSet);
    /// Trims the row's texts; empty texts and blank memos become NULL.
    void BeforePost(TDataSet* DataSet);
    /// Computes the postal address, then brings the grid back to the stored contact.
    void AfterPost(TDataSet* DataSet);
    void AfterDelete();
    /// An address format is stored only when it evaluates for the contacts.
    void AddressFormatBeforePost(TDataSet* DataSet);

private:
    void computePostalAddress(qint64 seqNo);
    /// Stores the contact being edited; when that fails, shows why, moves the grid back to the
    /// contact and answers false.
    bool postEditedContact();

    TDataSet& contacts_;
    TcvnxQuery& grid_;
    TcvnxQuery& util_;
    TFilterService& filterService_;
    const TSettingsTable& settings_;
    /// The grid is moved back to a contact that could not be stored.
    bool returningToContact_ = false;
};
