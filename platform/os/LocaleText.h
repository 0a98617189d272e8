// Dates and times as the user's regional settings write them: the locale's short date and long
// time. Qt's long time format appends the time zone; the system's texts never carry one.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

/// The date in the locale's short format.
QString ShortDateText(const QDate& date);
/// The time in the locale's long format, without a time zone.
QString LongTimeText(const QTime& time);
/// Short date, a blank, long time.
QString DateTimeText(const QDateTime& when);
/// As DateTimeText, but the time is left out when it is exactly midnight.
QString DateTimeToStr(const QDateTime& when);
/// As DateTimeToStr, with the year always in full: a short format's two-digit year would lose
/// the century of a date written to a file.
QString DateTimeToStrFullYear(const QDateTime& when);
/// True when the locale's short or long time format (without a time zone) reads the text as a
/// time.
bool ReadsAsTime(const QString& text);
