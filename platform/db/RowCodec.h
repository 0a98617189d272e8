// The packed form of a row: one byte array per row holding every field value, read field by
// field without unpacking the rest. Data sets keep their cached rows this way (a few bytes of
// overhead per field instead of a heap object per value) and engines send rows in it.
//
// Layout: a flags byte (bit 0: offsets are 32-bit, else 16-bit), the field count (16-bit), the
// end offset of each field's bytes (relative to the first field's start), then per field a kind
// tag and its payload: nothing for null, the shortest little-endian two's complement for
// integers and date-times (milliseconds since 1970 UTC), one byte for booleans, eight for
// doubles, UTF-8 for text, the bytes themselves for blobs.
#pragma once

#include "platform/dbengine/RowSink.h"

#include <QByteArray>
#include <QVarLengthArray>
#include <QVariant>
#include <QVector>

namespace corvane::db::RowCodec {

/// Packs a row field by field, in field order, without QVariants (an engine statement hands it
/// its columns straight, Statement::ReadRow). Finish() answers the packed row.
class RowBuilder final : public dbengine::RowSink {
public:
    explicit RowBuilder(int fieldCount, int expectedBytes = 256);
    void AddNull() override;
    void AddInt(qint64 value) override;
    void AddBool(bool value) override;
    void AddDouble(double value) override;
    /// UTF-8 text.
    void AddText(const char* utf8, int size) override;
    void AddBytes(const char* data, int size) override;
    /// Milliseconds since 1970 UTC.
    void AddDateTime(qint64 msecsSinceEpoch) override;
    /// The packed row; throws EnxDatabaseError when not every field was added.
    QByteArray Finish();
    /// Starts another row of `fieldCount` fields in the memory of the last one, so that a
    /// builder packing many rows allocates only the rows it hands out.
    void Restart(int fieldCount);
    /// The packed row as Finish() gives it, in a copy of its exact size; the builder keeps its
    /// memory for Restart().
    QByteArray Copy() const;

private:
    void ended();
    void start(int fieldCount);
    QByteArray widened() const;
    QByteArray out_;
    QVarLengthArray<int, 64> ends_;
    int count_;
    int added_ = 0;
};

/// Packs values (null, qlonglong/int, bool, double, QString, QByteArray, QDateTime; anything
/// else is packed as its string form). Throws EnxDatabaseError for more than 65535 fields.
QByteArray Encode(const QVector<QVariant>& values);

/// The number of fields of a packed row; throws EnxDatabaseError when the bytes are malformed.
int FieldCount(const QByteArray& row);

/// The value of field `field` (0-based) as a QVariant of the kinds above; null QVariant for
/// NULL. Throws EListError for a field index out of range, EnxDatabaseError for malformed bytes.
QVariant Value(const QByteArray& row, int field);

/// When field `field` holds text, sets `text` to it and answers true (without a QVariant);
/// otherwise answers false. Throws as Value.
bool TextValue(const QByteArray& row, int field, QString& text);

/// True when field `field` is NULL.
bool IsNull(const QByteArray& row, int field);

/// All values of a packed row.
QVector<QVariant> Decode(const QByteArray& row);

/// Checks a packed row received from elsewhere; throws EnxDatabaseError when malformed.
void Validate(const QByteArray& row);

/// Replaces one field of a packed row and answers the new row.
QByteArray Replace(const QByteArray& row, int field, const QVariant& value);

} // namespace corvane::db::RowCodec
