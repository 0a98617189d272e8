// The Address Formats editor: edits the address formats (AddressFormats) through the data
// module's tblAddrFormats: a country and the SQL expression that builds the postal address of
// the contacts of that country. Every format passes the data module's SQL test before it is
// stored.
#pragma once

#include "Library/cvDBLookupComboBox.h"
#include "Library/cvRecordFrm.h"
#include "platform/db/DataSource.h"

class TAddrFormatForm : public TcvRecordFrm {
    Q_OBJECT
public:
    /// Makes the window over the data module's tblAddrFormats (dmCR must exist) and puts back
    /// its stored position and size.
    explicit TAddrFormatForm(QWidget* owner = nullptr);
    ~TAddrFormatForm() override;

    TDataSource* DataSource1;
    TcvDBEdit* CountryEdit;
    TcvDBMemo* AddressFormatMemo;

protected:
    /// Escape closes the window as its Close button does (a pending edit is posted first).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LayOutClient(const QRect& client) override;
};

/// The main window's Address Formats: makes the editor, shows it modally and frees it.
TModalResult ShowAddressFormatEditor(QWidget* owner);
