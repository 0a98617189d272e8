// The Address Formats editor: edits the address formats (AddressFormats) through the data
// module's tblAddrFormats: a country and the SQL expression that builds the postal address of
// the contacts of that country. Every format passes the data module's SQL test before it is
// stored.
#pragma once

#include "Library/cvDBLookupComboBox.h"
#include "Library/cvDbActionList.h"
#include "REPOSITORY/cvSmartForm.h"
#include "platform/db/DataSource.h"

#include <memory>

class TControlBar;
class TFormStorage;
class TRegistryVault;
class TStatusBar;
class TToolBar;

class TAddrFormatForm : public TcvSmartFrm {
    Q_OBJECT
public:
    /// Makes the window over the data module's tblAddrFormats (dmCR must exist) and puts back
    /// its stored position and size.
    explicit TAddrFormatForm(QWidget* owner = nullptr);
    ~TAddrFormatForm() override;

    TDataSource* DataSource1;
    TcvDbActionList* cvDbActionList1;
    TDataSetFirst* DataSetFirst1;
    TDataSetPrior* DataSetPrior1;
    TDataSetNext* DataSetNext1;
    TDataSetLast* DataSetLast1;
    TDataSetInsert* DataSetInsert1;
    TcvDataSetDelete* DataSetDelete1;
    TDataSetEdit* DataSetEdit1;
    TDataSetPost* DataSetPost1;
    TDataSetCancel* DataSetCancel1;
    TDataSetRefresh* DataSetRefresh1;
    TcvDuplicateRecordAction* DuplicateRecordAction1;
    TcvCloseFormAction* CloseFormAction1;
    TcvHelpAction* HelpAction1;
    TControlBar* ControlBar1;
    TToolBar* ToolBar1;
    TcvDBEdit* CountryEdit;
    TcvDBMemo* AddressFormatMemo;
    TStatusBar* StatusBar1;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    /// Escape closes the window as its Close button does (a pending edit is posted first).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layOut();
    void closeQuery(bool& canClose);
    bool closingByAction_ = false;
    std::unique_ptr<TRegistryVault> vault_;
    std::unique_ptr<TFormStorage> storage_;
};

/// The main window's Address Formats: makes the editor, shows it modally and frees it.
TModalResult ShowAddressFormatEditor(QWidget* owner);
