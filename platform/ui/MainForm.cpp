/*
 * Builds a main window on a central frame that stacks a holder for control bars, a stretching
 * client area and, last, an optional status bar. The menu bar is the window's own, and a main menu
 * fills it. A form storage, held through a guarded pointer, restores the geometry when it is set
 * and saves it on each close and on destruction. Closing the application's main form ends the
 * program.
 */
#include "platform/ui/MainForm.h"

#include "platform/os/FormStorage.h"
#include "platform/ui/Application.h"
#include "platform/ui/StatusBar.h"

#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

TMainForm::TMainForm(QWidget* parent) : TCustomForm<QMainWindow>(parent) {
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("MainFormFrame"));
    frameLayout_ = new QVBoxLayout(frame);
    frameLayout_->setContentsMargins(0, 0, 0, 0);
    frameLayout_->setSpacing(0);
    top_ = new QWidget(frame);
    top_->setObjectName(QStringLiteral("MainFormControlBars"));
    topLayout_ = new QVBoxLayout(top_);
    topLayout_->setContentsMargins(0, 0, 0, 0);
    topLayout_->setSpacing(0);
    frameLayout_->addWidget(top_);
    client_ = new QWidget(frame);
    client_->setObjectName(QStringLiteral("MainFormClient"));
    // Stretch factor 1 gives the client area all spare height, so the bars above and the status
    // bar below keep their own heights.
    frameLayout_->addWidget(client_, 1);
    setCentralWidget(frame);
    // The menu bar is the window's own, also on desktops with a global menu.
    menuBar()->setNativeMenuBar(false);
}

TMainForm::~TMainForm() {
    if (TFormStorage* storage = storage_.data())
        storage->Save();
}

void TMainForm::SetMenu(TMainMenu* menu) {
    // The old menu is detached only if it still fills this window's bar; a menu since moved to
    // another window's bar stays there.
    if (TMainMenu* old = menu_.data(); old && old->MenuBar() == menuBar())
        old->SetMenuBar(nullptr);
    menu_ = menu;
    if (menu)
        menu->SetMenuBar(menuBar());
}

void TMainForm::AddControlBar(QWidget* bar) {
    if (!bar)
        return;
    // Reparenting into top_ makes the bar a child of the window, and the layout keeps the order of
    // adding, top to bottom.
    bar->setParent(top_);
    topLayout_->addWidget(bar);
    bar->show();
}

QList<QWidget*> TMainForm::ControlBars() const {
    QList<QWidget*> bars;
    for (int i = 0; i < topLayout_->count(); ++i)
        if (QWidget* widget = topLayout_->itemAt(i)->widget())
            bars << widget;
    return bars;
}

void TMainForm::SetStatusBar(TStatusBar* bar) {
    if (TStatusBar* old = statusBar_.data(); old && old != bar) {
        // The old bar is only taken out of the layout and hidden, not freed; it keeps its parent.
        frameLayout_->removeWidget(old);
        old->hide();
    }
    statusBar_ = bar;
    if (!bar)
        return;
    bar->setParent(centralWidget());
    // Added after the client area, so it sits along the bottom edge.
    frameLayout_->addWidget(bar);
    bar->show();
}

void TMainForm::SetFormStorage(TFormStorage* storage) {
    storage_ = storage;
    // A true Restore means stored geometry was applied and nothing more is done.
    if (!storage || storage->Restore())
        return;
    // Nothing stored: centred on its screen, and no larger than the screen's free area.
    if (QScreen* screen = this->screen()) {
        const QMargins frame = TFormStorage::FrameOf(*this);
        // Works on the outer frame rectangle so that centring and fitting count the title bar and
        // borders, then strips the frame again for setGeometry.
        QRect window = geometry().marginsAdded(frame);
        window.moveCenter(screen->availableGeometry().center());
        setGeometry(TFormStorage::FitInto(window, screen->availableGeometry()).marginsRemoved(frame));
    }
}

void TMainForm::Closing(TCloseAction) {
    if (TFormStorage* storage = storage_.data())
        storage->Save();
    // Only the application's main form ends the program; any other main form just closes.
    if (Application().MainForm() == this)
        Application().Terminate();
}
