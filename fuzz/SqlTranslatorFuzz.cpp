// The dialect front end on arbitrary SQL text: it either translates or refuses with an engine
// error, and every byte offset of its result maps back to a place inside the sent text. The
// translated text then goes to SQLite on an empty in-memory database, which must refuse or run
// it without crashing.
#include "platform/db/EnxDatabaseError.h"
#include "platform/dbengine/SqlFunctions.h"
#include "platform/dbengine/SqlTranslator.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace corvane::dbengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const SqlTranslator::Mode mode : {SqlTranslator::Mode::Statements, SqlTranslator::Mode::Expression}) {
        try {
            const TranslatedSql t = SqlTranslator::Translate(sql, mode);
            static const QRegularExpression place(QStringLiteral("^Line (\\d+) Pos (\\d+): $"));
            for (int off = 0; off <= t.Utf8().size(); off += 1 + off / 8) {
                const QString prefix = t.PrefixForOffset(off);
                if (!prefix.isEmpty()) {
                    const auto m = place.match(prefix);
                    if (!m.hasMatch() || m.captured(1).toInt() < 1 || m.captured(2).toInt() < 1 ||
                        m.captured(1).toInt() > sql.size() + 1) {
                        std::abort();
                    }
                }
            }
            if (mode == SqlTranslator::Mode::Statements) {
                static sqlite3* db = [] {
                    sqlite3* h = nullptr;
                    sqlite3_open(":memory:", &h);
                    RegisterSqlFunctions(h);
                    sqlite3_progress_handler(h, 10000, [](void*) { return 1; }, nullptr);
                    return h;
                }();
                sqlite3_stmt* st = nullptr;
                if (sqlite3_prepare_v2(db, t.Utf8().constData(), t.Utf8().size(), &st, nullptr) == SQLITE_OK && st &&
                    sqlite3_stmt_readonly(st)) {
                    for (int i = 0; i < 100 && sqlite3_step(st) == SQLITE_ROW; ++i) {
                    }
                }
                sqlite3_finalize(st);
            }
        } catch (const EnxDatabaseError& e) {
            if (e.ErrorCode() != nxErrorCodes::SqlError) {
                std::abort();
            }
        }
    }
    return 0;
}
