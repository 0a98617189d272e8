#include "platform/os/LocaleText.h"

#include <QLocale>

QString ShortDateText(const QDate& date) {
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString LongTimeText(const QTime& time) {
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLocale().toString(time, format.trimmed());
}

QString DateTimeText(const QDateTime& when) {
    return ShortDateText(when.date()) + u' ' + LongTimeText(when.time());
}

QString DateTimeToStr(const QDateTime& when) {
    if (when.time() == QTime(0, 0))
        return ShortDateText(when.date());
    return DateTimeText(when);
}

QString DateTimeToStrFullYear(const QDateTime& when) {
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    const QString date = locale.toString(when.date(), format);
    if (when.time() == QTime(0, 0))
        return date;
    return date + u' ' + LongTimeText(when.time());
}

bool ReadsAsTime(const QString& text) {
    const QLocale locale;
    const QString trimmed = text.trimmed();
    for (QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        QString format = locale.timeFormat(type);
        format.remove(QLatin1Char('t'));
        if (locale.toTime(trimmed, format.trimmed()).isValid())
            return true;
    }
    return false;
}
