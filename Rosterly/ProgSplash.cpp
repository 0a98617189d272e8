#include "Rosterly/ProgSplash.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

QPointer<TProgramSplash> ProgramSplash;
int TProgramSplash::DisplayTime = 4000;

namespace {

// The splash artwork: a deep blue field, the program's name and what it is for.
QPixmap paintPicture() {
    QPixmap picture(420, 300);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient field(0, 0, 0, 300);
    field.setColorAt(0, QColor(22, 58, 112));
    field.setColorAt(1, QColor(9, 27, 58));
    painter.fillRect(picture.rect(), field);
    painter.setPen(QPen(QColor(255, 255, 255, 40), 2));
    for (int i = 0; i < 5; ++i)
        painter.drawEllipse(QPoint(360, 60), 40 + i * 34, 40 + i * 34);
    painter.setPen(Qt::white);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(46);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(32, 96, 360, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Rosterly"));
    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(15);
    painter.setFont(line);
    painter.setPen(QColor(200, 218, 240));
    painter.drawText(QRect(34, 156, 360, 24), Qt::AlignLeft, QStringLiteral("Contacts, labels and messages"));
    painter.drawText(QRect(34, 250, 360, 20), Qt::AlignLeft,
                     QStringLiteral("Corvane Systems  ·  opening the databases…"));
    return picture;
}

} // namespace

TProgramSplash::TProgramSplash(QWidget* parent) : TForm(parent) {
    setObjectName(QStringLiteral("ProgramSplash"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    picture_ = paintPicture();
    setFixedSize(picture_.size());
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    OnShow = [this](QObject* sender) { FormShow(sender); };
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    DoCreate();
}

void TProgramSplash::FormCreate(QObject*) {
    // The mask shows only the black part: a rounded rectangle over the whole picture whose
    // corner ellipses are a fifth of the picture's height.
    QBitmap mask(picture_.size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setBrush(Qt::color1);
    painter.setPen(Qt::color1);
    const int corner = picture_.height() / 5;
    painter.drawRoundedRect(QRect(0, 0, picture_.width(), picture_.height()), corner / 2.0, corner / 2.0);
    painter.end();
    setMask(mask);
}

void TProgramSplash::FormShow(QObject*) {
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(150);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    Timer1->start(DisplayTime);
}

void TProgramSplash::Timer1Timer() {
    Timer1->stop();
    Close();
}

void TProgramSplash::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}
