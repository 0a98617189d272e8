/*
 * Packs rows into one byte array each and reads single fields back without unpacking the rest.
 * Encode packs a whole QVector of QVariants at once. RowBuilder packs the same layout one typed
 * value at a time and can reuse its buffer between rows. Every reader goes through view(), which
 * parses the header, and through View::offsetAt, which locates one field's bytes. Widths can be
 * mixed: offsets start as 16-bit and are rewritten as 32-bit once the field bytes pass 65535.
 */
#include "platform/db/RowCodec.h"

#include "platform/db/EnxDatabaseError.h"
#include "platform/db/ValueKind.h"

#include <QDateTime>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <cstring>

namespace corvane::db::RowCodec {
namespace {

// The first byte of every field; decodeField rejects any other value as malformed.
enum Tag : quint8 {
    TagNull = 0,
    TagInt = 1,
    TagBool = 2,
    TagDouble = 3,
    TagText = 4,
    TagBytes = 5,
    TagDateTime = 6
};

constexpr int HeaderSize = 3; // flags byte + 16-bit count

// Every decoding check funnels here, so callers see a single EnxDatabaseError kind for bad bytes.
[[noreturn]] void malformed() {
    throw EnxDatabaseError(QStringLiteral("Malformed row data."), nxErrorCodes::InvalidRequest);
}

// Examples: 127 stays one byte (0x7f); 128 needs two (0x80 0x00) because one byte would read back
// as negative; -1 is 0xff and -128 is 0x80. Zero also takes one byte, so every integer payload is
// 1 to 8 bytes.
void appendInt(QByteArray& out, qint64 v) {
    // Shortest little-endian two's complement form: drop high bytes that only repeat the sign.
    int n = 8;
    while (n > 1) {
        const qint64 shifted = v >> ((n - 1) * 8 - 1);
        if (shifted == 0 || shifted == -1)
            --n;
        else
            break;
    }
    for (int i = 0; i < n; ++i)
        out.append(char((quint64(v) >> (i * 8)) & 0xff));
}

// Sign-extends from the top bit of the last byte: the single byte 0x80 reads back as -128, and
// 0x80 0x00 reads back as 128.
qint64 readInt(const char* p, int n) {
    if (n < 1 || n > 8)
        malformed();
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v |= quint64(quint8(p[i])) << (i * 8);
    if (n < 8 && (quint8(p[n - 1]) & 0x80))
        v |= ~quint64(0) << (n * 8);
    return qint64(v);
}

// No length is written; the field's extent comes from the offset table, so text and blob payloads
// are raw bytes.
void appendValue(QByteArray& out, const QVariant& value) {
    switch (KindOfValue(value)) {
    case ValueKind::Null:
        out.append(char(TagNull));
        return;
    case ValueKind::Boolean:
        out.append(char(TagBool));
        out.append(char(value.toBool() ? 1 : 0));
        return;
    case ValueKind::Integer:
        out.append(char(TagInt));
        appendInt(out, value.toLongLong());
        return;
    case ValueKind::Double: {
        out.append(char(TagDouble));
        const double d = value.toDouble();
        char raw[8];
        std::memcpy(raw, &d, 8);
        out.append(raw, 8);
        return;
    }
    case ValueKind::Blob:
        out.append(char(TagBytes));
        out.append(value.toByteArray());
        return;
    case ValueKind::DateTime:
        out.append(char(TagDateTime));
        appendInt(out, value.toDateTime().toMSecsSinceEpoch());
        return;
    case ValueKind::Text:
        out.append(char(TagText));
        out.append(value.toString().toUtf8());
        return;
    }
}

// A non-owning parse of a row's header; it is valid only while the QByteArray it came from is
// alive and unchanged.
struct View {
    const char* data;
    int size;
    bool wide;
    int count;
    int fieldsStart;

    int offsetAt(int i) const { // end offset of field i-1; offsetAt(0) == 0
        if (i == 0)
            return 0;
        // Field i occupies [offsetAt(i), offsetAt(i+1)) after fieldsStart, so slot i-1 holds the
        // end of field i-1.
        const char* p = data + HeaderSize + (i - 1) * (wide ? 4 : 2);
        return wide ? int(quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
                          quint32(quint8(p[3])) << 24)
                    : int(quint16(quint8(p[0]) | quint16(quint8(p[1])) << 8));
    }
};

// Confirms only that the header and offset table fit; the offset values themselves are checked by
// decodeField or Validate.
View view(const QByteArray& row) {
    if (row.size() < HeaderSize)
        malformed();
    View v{row.constData(), int(row.size()), (quint8(row[0]) & 1) != 0, 0, 0};
    v.count = int(quint8(row[1]) | (quint8(row[2]) << 8));
    v.fieldsStart = HeaderSize + v.count * (v.wide ? 4 : 2);
    if (v.fieldsStart > v.size)
        malformed();
    return v;
}

// The test end <= begin rejects empty fields, since every field holds at least its tag byte; n is
// the payload length after that tag.
QVariant decodeField(const View& v, int field) {
    const int begin = v.offsetAt(field);
    const int end = v.offsetAt(field + 1);
    if (begin < 0 || end <= begin || qint64(v.fieldsStart) + end > v.size)
        malformed();
    const char* p = v.data + v.fieldsStart + begin;
    const int n = end - begin - 1;
    switch (quint8(p[0])) {
    case TagNull:
        if (n != 0)
            malformed();
        return QVariant();
    case TagInt:
        return QVariant(qlonglong(readInt(p + 1, n)));
    case TagBool:
        if (n != 1)
            malformed();
        return QVariant(p[1] != 0);
    case TagDouble: {
        if (n != 8)
            malformed();
        double d;
        std::memcpy(&d, p + 1, 8);
        return QVariant(d);
    }
    case TagText:
        return QVariant(QString::fromUtf8(p + 1, n));
    case TagBytes:
        return QVariant(QByteArray(p + 1, n));
    case TagDateTime:
        // Read back in UTC, matching toMSecsSinceEpoch on the encoding side.
        return QVariant(QDateTime::fromMSecsSinceEpoch(readInt(p + 1, n), Qt::UTC));
    default:
        malformed();
    }
}

// Index errors raise EListError, unlike malformed bytes, so callers can tell a bad field number
// from bad data.
void checkIndex(const View& v, int field) {
    if (field < 0 || field >= v.count)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(field));
}

} // namespace

// Example: {null, 5} gives 00 02 00 | 01 00 03 00 | 00 | 01 05, that is flags, count, the ends 1
// and 3, then the two tagged fields.
QByteArray Encode(const QVector<QVariant>& values) {
    if (values.size() > 0xffff)
        throw EnxDatabaseError(QStringLiteral("Too many fields in a row."), nxErrorCodes::InvalidRequest);
    // One buffer: room for narrow offsets first, the fields after them; the offsets are filled
    // in at the end (or the fields moved along when the row turns out to need wide ones).
    const int count = int(values.size());
    qsizetype estimate = 0;
    for (const QVariant& v : values)
        estimate += 1 + (v.typeId() == QMetaType::QString ? 3 * qsizetype(v.toString().size()) : 9);
    QByteArray out;
    out.reserve(HeaderSize + count * 2 + estimate);
    out.append(char(0));
    out.append(char(count & 0xff));
    out.append(char((count >> 8) & 0xff));
    out.resize(HeaderSize + count * 2);
    const qsizetype start = out.size();
    QVarLengthArray<int, 64> ends;
    for (const QVariant& value : values) {
        // A null QString is left to appendValue, so it can be packed by its kind rather than as
        // empty text.
        if (value.typeId() == QMetaType::QString && !value.isNull()) {
            // Straight into the buffer, without a temporary byte array.
            const QString text = value.toString();
            out.append(char(TagText));
            const qsizetype at = out.size();
            // Three bytes per UTF-16 unit bounds the UTF-8 size; the buffer is then trimmed to the
            // bytes the encoder actually wrote.
            out.resize(at + 3 * text.size());
            QStringEncoder toUtf8(QStringEncoder::Utf8);
            char* end = toUtf8.appendToBuffer(out.data() + at, text);
            out.resize(end - out.constData());
        } else {
            appendValue(out, value);
        }
        ends.append(int(out.size() - start));
    }
    // Offsets are relative to the first field, so only the field bytes count toward the 0xffff
    // limit.
    const bool wide = out.size() - start > 0xffff;
    if (wide) {
        // The body is copied aside because each offset grows from 2 to 4 bytes, shifting all field
        // bytes by 2 per field.
        const QByteArray body = out.mid(start);
        out.resize(HeaderSize);
        out[0] = char(1);
        for (int end : ends) {
            out.append(char(end & 0xff));
            out.append(char((end >> 8) & 0xff));
            out.append(char((end >> 16) & 0xff));
            out.append(char((end >> 24) & 0xff));
        }
        out.append(body);
        return out;
    }
    // Narrow case: the slots reserved earlier are filled in place, with no move.
    char* p = out.data() + HeaderSize;
    for (int end : ends) {
        *p++ = char(end & 0xff);
        *p++ = char((end >> 8) & 0xff);
    }
    out.squeeze();
    return out;
}

// Reserves only for a valid count; start() then throws for an invalid one.
RowBuilder::RowBuilder(int fieldCount, int expectedBytes) {
    if (fieldCount >= 0 && fieldCount <= 0xffff)
        out_.reserve(HeaderSize + fieldCount * 2 + fieldCount + expectedBytes);
    start(fieldCount);
}

void RowBuilder::start(int fieldCount) {
    if (fieldCount < 0 || fieldCount > 0xffff)
        throw EnxDatabaseError(QStringLiteral("Too many fields in a row."), nxErrorCodes::InvalidRequest);
    count_ = fieldCount;
    added_ = 0;
    ends_.clear();
    out_.resize(HeaderSize + fieldCount * 2);
    out_[0] = char(0);
    out_[1] = char(fieldCount & 0xff);
    out_[2] = char((fieldCount >> 8) & 0xff);
}

void RowBuilder::Restart(int fieldCount) {
    // Reusing a buffer over 1 MiB would keep that memory tied up for every later, smaller row.
    if (out_.capacity() > (1 << 20))
        out_ = QByteArray(); // a row of large values leaves no large buffer behind
    start(fieldCount);
}

// All ends are kept in ends_ as well, so narrow slots written before the row outgrew 16 bits are
// simply rebuilt by widened(). Adding more values than count_ throws before anything is written
// into the slots.
void RowBuilder::ended() {
    // Narrow end offsets while they fit; a row that outgrows them is widened in Finish().
    const qsizetype end = out_.size() - (HeaderSize + qsizetype(count_) * 2);
    if (added_ >= count_)
        throw EnxDatabaseError(QStringLiteral("Too many values for the row."), nxErrorCodes::InvalidRequest);
    if (end <= 0xffff) {
        out_[HeaderSize + added_ * 2] = char(end & 0xff);
        out_[HeaderSize + added_ * 2 + 1] = char((end >> 8) & 0xff);
    } else {
        out_[0] = char(1); // the offsets are written wide in Finish()
    }
    ++added_;
    ends_.append(int(end));
}

void RowBuilder::AddNull() {
    out_.append(char(TagNull));
    ended();
}

void RowBuilder::AddInt(qint64 value) {
    out_.append(char(TagInt));
    appendInt(out_, value);
    ended();
}

void RowBuilder::AddBool(bool value) {
    out_.append(char(TagBool));
    out_.append(char(value ? 1 : 0));
    ended();
}

void RowBuilder::AddDouble(double value) {
    out_.append(char(TagDouble));
    char raw[8];
    std::memcpy(raw, &value, 8);
    out_.append(raw, 8);
    ended();
}

void RowBuilder::AddText(const char* utf8, int size) {
    out_.append(char(TagText));
    out_.append(utf8, size);
    ended();
}

void RowBuilder::AddBytes(const char* data, int size) {
    out_.append(char(TagBytes));
    out_.append(data, size);
    ended();
}

void RowBuilder::AddDateTime(qint64 msecsSinceEpoch) {
    out_.append(char(TagDateTime));
    appendInt(out_, msecsSinceEpoch);
    ended();
}

// Rebuilds the header with 32-bit ends; the flags byte is already 1, having been set in ended().
QByteArray RowBuilder::widened() const {
    const qsizetype start = HeaderSize + qsizetype(count_) * 2;
    QByteArray wide;
    wide.reserve(HeaderSize + count_ * 4 + (out_.size() - start));
    wide.append(out_.left(HeaderSize));
    for (int end : ends_) {
        wide.append(char(end & 0xff));
        wide.append(char((end >> 8) & 0xff));
        wide.append(char((end >> 16) & 0xff));
        wide.append(char((end >> 24) & 0xff));
    }
    wide.append(out_.constData() + start, out_.size() - start);
    return wide;
}

// Moves the buffer out, so a following Restart() allocates again; Copy() keeps the buffer for
// reuse.
QByteArray RowBuilder::Finish() {
    if (added_ != count_)
        throw EnxDatabaseError(QStringLiteral("A row is missing values."), nxErrorCodes::InvalidRequest);
    if (out_[0] == char(1))
        return widened();
    out_.squeeze();
    return std::move(out_);
}

QByteArray RowBuilder::Copy() const {
    if (added_ != count_)
        throw EnxDatabaseError(QStringLiteral("A row is missing values."), nxErrorCodes::InvalidRequest);
    if (out_[0] == char(1))
        return widened();
    return QByteArray(out_.constData(), out_.size());
}

int FieldCount(const QByteArray& row) {
    return view(row).count;
}

QVariant Value(const QByteArray& row, int field) {
    const View v = view(row);
    checkIndex(v, field);
    return decodeField(v, field);
}

// Performs the same bounds checks as decodeField but creates a QString only for text fields; any
// other tag answers false without decoding.
bool TextValue(const QByteArray& row, int field, QString& text) {
    const View v = view(row);
    checkIndex(v, field);
    const int begin = v.offsetAt(field);
    const int end = v.offsetAt(field + 1);
    if (begin < 0 || end <= begin || qint64(v.fieldsStart) + end > v.size)
        malformed();
    const char* p = v.data + v.fieldsStart + begin;
    if (quint8(p[0]) != TagText)
        return false;
    text = QString::fromUtf8(p + 1, end - begin - 1);
    return true;
}

// Reads only the tag byte, so it checks only that this byte lies inside the row, not where the
// field ends.
bool IsNull(const QByteArray& row, int field) {
    const View v = view(row);
    checkIndex(v, field);
    const int begin = v.offsetAt(field);
    if (begin < 0 || qint64(v.fieldsStart) + begin >= v.size)
        malformed();
    return quint8(v.data[v.fieldsStart + begin]) == TagNull;
}

QVector<QVariant> Decode(const QByteArray& row) {
    const View v = view(row);
    QVector<QVariant> values;
    values.reserve(v.count);
    for (int i = 0; i < v.count; ++i)
        values.append(decodeField(v, i));
    return values;
}

// Checks more than the readers do: ends must strictly increase, and the last must land exactly on
// the row's size, so trailing bytes are rejected. Then every field is decoded for tag and
// payload-length checks.
void Validate(const QByteArray& row) {
    const View v = view(row);
    int previous = 0;
    for (int i = 1; i <= v.count; ++i) {
        const int end = v.offsetAt(i);
        if (end <= previous || qint64(v.fieldsStart) + end > v.size)
            malformed();
        previous = end;
    }
    if (qint64(v.fieldsStart) + previous != v.size)
        malformed();
    for (int i = 0; i < v.count; ++i)
        decodeField(v, i);
}

// Decodes the whole row and re-encodes it, so the result may switch between narrow and wide
// offsets.
QByteArray Replace(const QByteArray& row, int field, const QVariant& value) {
    QVector<QVariant> values = Decode(row);
    if (field < 0 || field >= values.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(field));
    values[field] = value;
    return Encode(values);
}

} // namespace corvane::db::RowCodec
