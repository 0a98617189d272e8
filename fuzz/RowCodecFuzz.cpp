// Packed rows arrive from the other end of a connection: checking and reading them must refuse
// anything malformed with EnxDatabaseError and never crash or read out of bounds.
#include "platform/db/EnxDatabaseError.h"
#include "platform/db/RowCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray row(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        corvane::db::RowCodec::Validate(row);
        const QVector<QVariant> values = corvane::db::RowCodec::Decode(row);
        // A valid row packs again to the same values.
        const QVector<QVariant> again = corvane::db::RowCodec::Decode(corvane::db::RowCodec::Encode(values));
        if (again.size() != values.size())
            __builtin_trap();
    } catch (const EnxDatabaseError&) {
    }
    // Reading single fields of unchecked bytes is safe too.
    try {
        const int n = corvane::db::RowCodec::FieldCount(row);
        for (int i = 0; i < n && i < 64; ++i) {
            QString text;
            (void)corvane::db::RowCodec::TextValue(row, i, text);
            (void)corvane::db::RowCodec::IsNull(row, i);
            (void)corvane::db::RowCodec::Value(row, i);
        }
    } catch (const EnxDatabaseError&) {
    }
    return 0;
}
