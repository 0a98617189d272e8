// The data navigator: a row of buttons that move through a data source's data set (first,
// prior, next, last) and, when shown, insert, delete, edit, post, cancel and refresh, each
// enabled by the component library's rules as the data set's state and position change.
#pragma once

#include "platform/ui/Component.h"

#include "platform/db/DataSource.h"

#include <QToolButton>
#include <QWidget>

#include <array>
#include <initializer_list>

/// The buttons of a navigator, in the order they stand.
enum TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh
};

class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget* parent = nullptr);
    ~TDBNavigator() override;

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source);
    /// The buttons shown (all ten unless set).
    void SetVisibleButtons(std::initializer_list<TNavigateBtn> buttons);
    bool ButtonVisible(TNavigateBtn button) const;
    /// The button widget of a kind (named "First", "Prior", ... ).
    QToolButton* Button(TNavigateBtn button) const { return buttons_[button]; }
    /// Delete asks "Delete record?" first (on by default).
    bool ConfirmDelete() const { return confirmDelete_; }
    void SetConfirmDelete(bool confirm) { confirmDelete_ = confirm; }
    /// Presses a button as the user would (nothing when it is disabled or hidden).
    void BtnClick(TNavigateBtn button);
    /// Sets every button's enabled state from the data set now.
    void UpdateButtons();

    /// After a button's action ran: (sender, button).
    std::function<void(QObject* Sender, TNavigateBtn Button)> OnClick;

private:
    class Link : public TDataLink {
    public:
        explicit Link(TDBNavigator* owner) : owner_(owner) {}

    protected:
        void ActiveChanged() override { owner_->dataChanged(); }
        void DataSetChanged() override { owner_->dataChanged(); }
        void EditingChanged() override { owner_->dataChanged(); }
        void RecordChanged(TField*) override { owner_->dataChanged(); }

    private:
        TDBNavigator* owner_;
    };

    void act(TNavigateBtn button);
    void dataChanged();

    Link link_{this};
    std::array<QToolButton*, 10> buttons_{};
    bool confirmDelete_ = true;
};
