#include "Library/cvaneDataSetFilter.h"

#include "Library/CommaText.h"

namespace {

const QString searchText = QStringLiteral("<SearchText>");

// A name as an SQL identifier: in double quotes, inner double quotes doubled, so that a field
// name with a blank (or any other character) stays one name.
QString quotedIdentifier(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// A typed text as the inside of an SQL string literal: each single quote doubled.
QString literalText(const QString& text) {
    return QString(text).replace(QLatin1Char('\''), QStringLiteral("''"));
}

} // namespace

void TcvaneDataSetFilter::SetFilterCtrl(TEdit* control) {
    filterCtrl_ = control;
    // The edit may outlive the action: the handler checks that the action still exists.
    if (control)
        control->OnChange = [self = QPointer<TcvaneDataSetFilter>(this)](QObject* sender) {
            if (self)
                self->FilterEditChange(sender);
        };
}

bool TcvaneDataSetFilter::Update() {
    if (OnUpdate) {
        OnUpdate(this);
        return true;
    }
    UpdateTarget(DataSource());
    return true;
}

void TcvaneDataSetFilter::UpdateTarget(QObject*) {
    SetEnabled(filterCtrl_ && !filterCtrl_->Text().isEmpty());
}

void TcvaneDataSetFilter::ExecuteTarget(QObject*) {
    if (filterCtrl_)
        filterCtrl_->SetText(QString());
    if (TDataSet* dataSet = DataSet())
        dataSet->SetFiltered(false);
}

void TcvaneDataSetFilter::BuildFilterMask() {
    filterMask_.clear();
    TDataSet* dataSet = DataSet();
    if (!dataSet)
        return;
    // "%" and "_" typed by the user are the wildcards of LIKE and the match ignores case; every
    // other character, backslash included, matches only itself. The typed text reaches the mask
    // only inside the string literal (quotes doubled) and the field only as a quoted identifier.
    QStringList terms;
    for (const QString& line : filterFields_) {
        const TField* field = dataSet->FindField(line.trimmed());
        if (!field)
            continue;
        terms << QStringLiteral("(%1 LIKE '%%2%' IGNORE CASE)")
                     .arg(quotedIdentifier(field->FieldName()), searchText);
    }
    if (!terms.isEmpty())
        filterMask_ = QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString TcvaneDataSetFilter::maskFor(const QString& piece) const {
    return QString(filterMask_).replace(searchText, literalText(piece));
}

QString TcvaneDataSetFilter::FilterFor(const QString& typed) {
    // A NUL character ends the text, as it ends a comma text: it never reaches the SQL.
    const QString text = typed.left(typed.indexOf(QChar(0)));
    const QStringList words = SplitCommaText(text);
    if (words.isEmpty())
        return QString();
    BuildFilterMask();
    if (filterMask_.isEmpty())
        return QString();
    if (words.size() == 1)
        return maskFor(words.first());
    QString filter = maskFor(text.trimmed()) + QStringLiteral(" OR (") + maskFor(words.first());
    for (qsizetype i = 1; i < words.size(); ++i)
        filter += QStringLiteral(" AND ") + maskFor(words[i]);
    return filter + QLatin1Char(')');
}

void TcvaneDataSetFilter::FilterEditChange(QObject*) {
    TDataSet* dataSet = DataSet();
    if (!dataSet || !filterCtrl_)
        return;
    const QString text = filterCtrl_->Text();
    // A text of blanks only holds no word: it switches the filter off like an empty text.
    if (SplitCommaText(text).isEmpty()) {
        dataSet->SetFiltered(false);
        dataSet->SetFilter(QString());
        return;
    }
    const QString filter = FilterFor(text);
    if (filter.isEmpty())
        return; // none of the fields is in the data set
    dataSet->SetFilter(filter);
    dataSet->SetFiltered(true);
}
