// The start-up splash of Rosterly: a borderless picture with rounded corners, faded in, that
// closes itself a fixed time after it shows while the main window waits for it.
#pragma once

#include "platform/ui/Form.h"

#include <QPixmap>
#include <QPointer>
#include <QTimer>

class TProgramSplash : public TForm {
    Q_OBJECT
public:
    explicit TProgramSplash(QWidget* parent = nullptr);

    /// How long the splash stays after it shows, in milliseconds (4000; tests shorten it).
    static int DisplayTime;

    /// Builds the window's rounded shape from the picture's size.
    void FormCreate(QObject* Sender);
    /// Fades the window in and starts the timer.
    void FormShow(QObject* Sender);
    /// Closes the window.
    void Timer1Timer();

    QTimer* Timer1;
    /// The picture (painted by the program itself).
    const QPixmap& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

/// The splash while it is shown.
extern QPointer<TProgramSplash> ProgramSplash;
