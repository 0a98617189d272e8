// Notes templates: a template's text with the tokens of its name=value lines replaced by dates,
// times, the user's name and values the user is asked for. A plain computation: the clock, the
// user name and the prompts are given to it.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

/// The tokens a template item may be (the name without "sik"), in this order.
enum TsikTAG { sikNONE, sikDATE, sikAUTO_DATETIME, sikTIME, sikPRICE, sikAUTO_DATE, sikAUTO_USER };

/// The token an item is once upper-cased and trimmed; sikNONE for any other text.
TsikTAG TokenOf(const QString& Item);

/// What an expansion asks of its surroundings.
struct TTemplateServices {
    /// The current date and time.
    std::function<QDateTime()> Now;
    /// The name of the user logged on.
    std::function<QString()> UserName;
    /// The calendar titled `Caption`, starting on `Date`; false when cancelled.
    std::function<bool(const QString& Caption, QDate& Date)> InputDate;
    /// The text input box titled `Caption` prompting with `Prompt` and offering `Value`; false
    /// when cancelled (Value unchanged then).
    std::function<bool(const QString& Caption, const QString& Prompt, QString& Value)> InputQuery;
};

/// The services of the running program: the system clock, the login name, and the dialog
/// service's date prompt and input box.
TTemplateServices DesktopTemplateServices();

/// The text a template inserts: its lines (split at CR LF, CR or LF) in order, each followed by
/// CR LF. A line without "=" stays as it is. A line with "=" is its name (the text before the
/// first "="), "=" and its value list read as comma text, each item replaced by its token's
/// value, written back as comma text. A line whose name equals an earlier line's, ignoring
/// case, takes the earlier line's value list.
QString ExpandKeywordsTemplate(const QString& Template, bool PromptForInput,
                               const TTemplateServices& Services);
