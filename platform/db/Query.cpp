#include "platform/db/Query.h"

#include "platform/db/Database.h"
#include "platform/db/RowCodec.h"
#include "platform/db/SqlWords.h"
#include "platform/os/Exceptions.h"
#include "platform/os/TextFiles.h"

using namespace corvane::db;

namespace {

// The text without its closing ORDER BY when nothing after it (a LIMIT or OFFSET) depends on
// the order: counting the rows needs no sort. Only the statement's own clause counts: words in
// brackets, quoted text and comments are not its keywords.
QString withoutFinalOrder(const QString& sql) {
    SqlWords words(sql, true);
    SqlWord word;
    qsizetype orderWordAt = -1;
    qsizetype orderAt = -1;
    while (words.Next(word)) {
        if (word.Depth != 0)
            continue;
        if (words.Is(word, QLatin1StringView("ORDER"))) {
            orderWordAt = word.Start;
        } else if (words.Is(word, QLatin1StringView("BY")) && word.FollowsWord && orderWordAt >= 0) {
            orderAt = orderWordAt;
        } else if (orderAt >= 0 &&
                   (words.Is(word, QLatin1StringView("LIMIT")) || words.Is(word, QLatin1StringView("OFFSET")))) {
            return sql;
        }
        if (!words.Is(word, QLatin1StringView("ORDER")))
            orderWordAt = -1;
    }
    return orderAt < 0 ? sql : sql.left(orderAt);
}

// True when no line holds more than blanks (without joining the lines: ExecSQL of a prepared
// statement runs once per row of an import).
bool blankLines(const QStringList& lines) {
    for (const QString& line : lines)
        for (QChar c : line)
            if (!c.isSpace())
                return false;
    return true;
}

} // namespace

TnxQuery::TnxQuery(QObject* owner) : TDataSet(owner) {}

TnxQuery::~TnxQuery() {
    UnPrepare();
    Close();
}

void TnxQuery::SetSQL(const QStringList& lines) {
    UnPrepare();
    Close();
    sql_ = lines;
    sqlText_ = sql_.join(QStringLiteral("\r\n"));
    parseParams();
}

QString TnxQuery::SQLText() const {
    return sqlText_;
}

void TnxQuery::SetSQLText(const QString& text) {
    SetSQL(SplitLines(text));
}

TnxParam& TnxQuery::Params(int index) {
    if (index < 0 || index >= int(params_.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *params_[index];
}

TnxParam* TnxQuery::FindParam(const QString& name) {
    for (auto& p : params_)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TnxParam& TnxQuery::ParamByName(const QString& name) {
    TnxParam* p = FindParam(name);
    if (!p)
        throw EDatabaseError(Name() + QStringLiteral(": Parameter '%1' not found").arg(name));
    return *p;
}

void TnxQuery::parseParams() {
    // Names after ":" outside string literals, quoted names and comments, in order of first use.
    const QString text = SQLText();
    std::vector<std::unique_ptr<TnxParam>> found;
    auto known = [&](const QString& n) {
        for (auto& p : found)
            if (p->Name().compare(n, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            for (++i; i < n && text[i] != c; ++i) {
            }
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            while (i < n && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            const int end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char(':') && i + 1 < n &&
                   (text[i + 1].isLetter() || text[i + 1] == QLatin1Char('_'))) {
            int j = i + 1;
            while (j < n && (text[j].isLetterOrNumber() || text[j] == QLatin1Char('_')))
                ++j;
            const QString name = text.mid(i + 1, j - i - 1);
            if (!known(name)) {
                auto p = std::make_unique<TnxParam>(name);
                if (TnxParam* old = FindParam(name))
                    p->SetValue(old->Value());
                found.push_back(std::move(p));
            }
            i = j - 1;
        }
    }
    params_ = std::move(found);
}

QueryRequest TnxQuery::request(const QString& filter) const {
    QueryRequest r;
    r.Sql = SQLText();
    for (const auto& p : params_)
        r.Params.append({p->Name(), p->Value()});
    r.Filter = filter;
    r.ReadOnly = readOnly_;
    r.ScriptMode = scriptMode_;
    r.TimeOutMs = timeout_;
    return r;
}

CursorInfo TnxQuery::openCursor(const QString& activeFilter) {
    if (SQLText().trimmed().isEmpty())
        throw EDatabaseError(Name() + QStringLiteral(": No SQL statement available"));
    opened_ = request(activeFilter);
    CursorInfo info = engine().OpenQuery(sessionId(), databaseId(), opened_);
    rowsAffected_ = info.RowsAffected;
    return info;
}

void TnxQuery::afterCursorClosed() {
    opened_ = QueryRequest();
    counted_ = -1;
    countFailed_ = false;
}

std::int64_t TnxQuery::countRowsInEngine() {
    if (counted_ >= 0 || countFailed_ || opened_.ScriptMode)
        return counted_;
    // The text as it was opened, without the sort, wrapped: a trailing ";" would end the
    // statement inside the brackets, a comment on its last line would swallow the closing one.
    QString text = withoutFinalOrder(opened_.Sql);
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == QLatin1Char(';')))
        text.chop(1);
    QueryRequest count;
    count.Sql = QStringLiteral("SELECT COUNT(*) FROM (\r\n") + text + QStringLiteral("\r\n)");
    if (!opened_.Filter.trimmed().isEmpty())
        count.Sql += QStringLiteral(" WHERE (\r\n") + opened_.Filter + QStringLiteral("\r\n)");
    count.Params = opened_.Params;
    count.ReadOnly = true;
    count.TimeOutMs = opened_.TimeOutMs;
    CursorId cursor = 0;
    try {
        const CursorInfo info = engine().OpenQuery(sessionId(), databaseId(), count);
        cursor = info.Id;
        const RowBlock block = cursor ? engine().Fetch(sessionId(), cursor, 0, 1) : RowBlock();
        engine().CloseCursor(sessionId(), cursor);
        cursor = 0;
        bool ok = false;
        const qlonglong rows =
            block.Rows.isEmpty() ? -1 : RowCodec::Value(block.Rows.front(), 0).toLongLong(&ok);
        if (ok && rows >= 0)
            counted_ = rows;
        else
            countFailed_ = true;
    } catch (const EAbort&) {
        throw;
    } catch (const Exception&) {
        // A text that cannot stand inside a FROM (a PRAGMA, say): its rows are fetched instead.
        countFailed_ = true;
        if (cursor) {
            try {
                engine().CloseCursor(sessionId(), cursor);
            } catch (const Exception&) {
            }
        }
    }
    return counted_;
}

void TnxQuery::Prepare() {
    UnPrepare();
    Close();
    if (SQLText().trimmed().isEmpty())
        throw EDatabaseError(Name() + QStringLiteral(": No SQL statement available"));
    if (scriptMode_)
        throw EDatabaseError(Name() + QStringLiteral(": A script cannot be prepared"));
    ensureDatabaseOpen();
    preparedId_ = engine().PrepareStatement(sessionId(), databaseId(), request(QString()));
    preparedSession_ = sessionId();
    preparedDatabase_ = databaseId();
}

corvane::db::StatementReads TnxQuery::Reads() {
    if (SQLText().trimmed().isEmpty())
        throw EDatabaseError(Name() + QStringLiteral(": No SQL statement available"));
    ensureDatabaseOpen();
    return engine().ReadsOfStatement(sessionId(), databaseId(), SQLText());
}

void TnxQuery::UnPrepare() {
    if (preparedId_ == 0)
        return;
    const CursorId id = preparedId_;
    preparedId_ = 0;
    try {
        // A database closed since then took the statement with it.
        if (Database() && Database()->Active() && Database()->Session() &&
            databaseId() == preparedDatabase_ && sessionId() == preparedSession_)
            engine().CloseCursor(preparedSession_, id);
    } catch (const std::exception&) {
        // The link is gone; the server released the statement with the session.
    }
}

void TnxQuery::ExecSQL() {
    Close();
    if (blankLines(sql_))
        throw EDatabaseError(Name() + QStringLiteral(": No SQL statement available"));
    ensureDatabaseOpen();
    if (preparedId_ != 0) {
        if (databaseId() == preparedDatabase_ && sessionId() == preparedSession_) {
            QVector<ParamValue> values;
            values.reserve(qsizetype(params_.size()));
            for (const auto& p : params_)
                values.append({p->Name(), p->Value()});
            rowsAffected_ = engine().RunPrepared(sessionId(), preparedId_, values);
            return;
        }
        // The database was opened again: the statement went with the old one.
        preparedId_ = 0;
        Prepare();
        ExecSQL();
        return;
    }
    const CursorInfo info = engine().OpenQuery(sessionId(), databaseId(), request(QString()));
    rowsAffected_ = info.RowsAffected;
    if (info.Id != 0)
        engine().CloseCursor(sessionId(), info.Id);
}
