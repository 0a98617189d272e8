#include "platform/dbengine/StatementHandle.h"

#include <sqlite3.h>

namespace corvane::dbengine {

StatementHandle::~StatementHandle() {
    sqlite3_finalize(st_);
}

int StatementHandle::Prepare(sqlite3* db, const char* sql, int size, unsigned flags, const char** tail) {
    sqlite3_finalize(std::exchange(st_, nullptr));
    return sqlite3_prepare_v3(db, sql, size, flags, &st_, tail);
}

} // namespace corvane::dbengine
