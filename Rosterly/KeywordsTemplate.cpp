#include "Rosterly/KeywordsTemplate.h"

#include "Library/CommaText.h"
#include "platform/os/DialogService.h"
#include "platform/os/LocaleText.h"
#include "platform/os/MachineFacts.h"
#include "platform/os/TextFiles.h"

#include <QHash>

#include <utility>

namespace {

const QString inputCaption = QStringLiteral("Input");

// One item of the line `name`, with the token it is.
QString expandItem(const QString& item, const QString& name, bool prompt, const TTemplateServices& services) {
    switch (TokenOf(item)) {
    case sikDATE: {
        QDate date = services.Now().date();
        return services.InputDate(name, date) ? ShortDateText(date) : item;
    }
    case sikAUTO_DATETIME:
        return DateTimeText(services.Now());
    case sikAUTO_DATE:
        return ShortDateText(services.Now().date());
    case sikAUTO_USER:
        return services.UserName();
    case sikTIME: {
        if (!prompt)
            return item;
        // Asked again until the answer reads as a time; Cancel gives the offered time, which does.
        const QString offered = LongTimeText(services.Now().time());
        for (;;) {
            QString answer = offered;
            if (!services.InputQuery(inputCaption, name, answer))
                return offered;
            if (ReadsAsTime(answer))
                return answer;
        }
    }
    case sikPRICE: {
        if (!prompt)
            return item;
        QString answer = item;
        services.InputQuery(inputCaption, name, answer);
        answer.replace(QLatin1Char('$'), QLatin1Char(' '));
        return QLatin1Char('$') + answer.trimmed();
    }
    case sikNONE:
        break;
    }
    if (!prompt)
        return item;
    QString answer = item;
    services.InputQuery(inputCaption, name, answer);
    return answer;
}

} // namespace

TsikTAG TokenOf(const QString& Item) {
    static const std::pair<const char*, TsikTAG> tokens[] = {
        {"NONE", sikNONE},           {"DATE", sikDATE},   {"AUTO_DATETIME", sikAUTO_DATETIME},
        {"TIME", sikTIME},           {"PRICE", sikPRICE}, {"AUTO_DATE", sikAUTO_DATE},
        {"AUTO_USER", sikAUTO_USER},
    };
    const QString word = Item.toUpper().trimmed();
    for (const auto& [text, token] : tokens)
        if (word == QLatin1String(text))
            return token;
    return sikNONE;
}

TTemplateServices DesktopTemplateServices() {
    TTemplateServices services;
    services.Now = [] { return QDateTime::currentDateTime(); };
    services.UserName = [] { return LocalUserName(); };
    services.InputDate = [](const QString& caption, QDate& date) {
        return Dialogs().InputDate(caption, QString(), date);
    };
    services.InputQuery = [](const QString& caption, const QString& prompt, QString& value) {
        return Dialogs().InputQuery(caption, prompt, value);
    };
    return services;
}

QString ExpandKeywordsTemplate(const QString& Template, bool PromptForInput,
                               const TTemplateServices& Services) {
    const QStringList lines = SplitLines(Template);
    // The value list of each name (case-folded) as its first line gives it.
    QHash<QString, QString> firstValues;
    QStringList result;
    result.reserve(lines.size());
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            result << line;
            continue;
        }
        const QString name = line.left(equals);
        const QString folded = name.toCaseFolded();
        const auto earlier = firstValues.constFind(folded);
        const QString values = earlier != firstValues.constEnd() ? *earlier : line.mid(equals + 1);
        if (earlier == firstValues.constEnd())
            firstValues.insert(folded, values);
        QStringList items = SplitCommaText(values);
        for (QString& item : items)
            item = expandItem(item, name, PromptForInput, Services);
        result << name + QLatin1Char('=') + CommaText(items);
    }
    return JoinLinesCrLf(result);
}
