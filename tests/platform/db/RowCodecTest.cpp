/*
 * Round-trips every value kind through RowCodec's Encode, Validate, FieldCount, Decode and
 * per-field readers, and checks that the incremental RowBuilder writes byte-identical rows,
 * including wide ones. It also checks that malformed or forged rows are refused with
 * EnxDatabaseError instead of being read.
 */
#include "platform/db/RowCodec.h"

#include "platform/db/EnxDatabaseError.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <limits>

namespace corvane::db {
namespace {

TEST(RowCodec, EveryKindOfValueComesBackAsItWent) {
    // The integers sit on both sides of the one-byte signed range (127, 128, -129) and at the
    // 64-bit extremes. The text carries an embedded NUL, so its length of 13 is given explicitly
    // rather than found by scanning.
    const QVector<QVariant> values = {
        QVariant(),
        QVariant(qlonglong(0)),
        QVariant(qlonglong(-1)),
        QVariant(qlonglong(127)),
        QVariant(qlonglong(128)),
        QVariant(qlonglong(-129)),
        QVariant(std::numeric_limits<qlonglong>::max()),
        QVariant(std::numeric_limits<qlonglong>::min()),
        QVariant(true),
        QVariant(false),
        QVariant(-2.5),
        QVariant(QString()),
        QVariant(QString::fromUtf8("Zoë \u00e9\0nul", 13)),
        QVariant(QByteArray("\x00\x01\xff", 3)),
        QVariant(QDateTime(QDate(2026, 12, 15), QTime(18, 54, 8, 123), Qt::UTC)),
    };
    const QByteArray row = RowCodec::Encode(values);
    RowCodec::Validate(row);
    ASSERT_EQ(RowCodec::FieldCount(row), values.size());
    const QVector<QVariant> back = RowCodec::Decode(row);
    for (int i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        // Null values are compared by nullness alone, both after a full Decode and through IsNull
        // on the still-encoded row.
        EXPECT_EQ(back[i].isNull(), values[i].isNull());
        EXPECT_EQ(RowCodec::IsNull(row, i), values[i].isNull());
        if (!values[i].isNull()) {
            EXPECT_EQ(back[i], values[i]);
        }
    }
    // Replace yields a row whose field 2 is the new text; an index equal to the field count is out
    // of range and throws EListError.
    EXPECT_EQ(RowCodec::Value(RowCodec::Replace(row, 2, "x"), 2).toString(), "x");
    EXPECT_THROW(RowCodec::Value(row, values.size()), EListError);

    // A row beyond 64 KiB switches to wide offsets.
    const QByteArray wide = RowCodec::Encode({QString(70000, 'w'), qlonglong(5)});
    EXPECT_EQ(RowCodec::Value(wide, 0).toString().size(), 70000);
    EXPECT_EQ(RowCodec::Value(wide, 1).toLongLong(), 5);
}

TEST(RowCodec, TheBuilderPacksAsEncodeDoes) {
    // The builder is told the field count up front; AddDateTime takes milliseconds since the
    // epoch, which is why the Encode side uses fromMSecsSinceEpoch in UTC.
    RowCodec::RowBuilder b(6);
    b.AddNull();
    b.AddInt(-300);
    b.AddBool(true);
    b.AddDouble(0.25);
    b.AddText("Zo\xc3\xab", 4);
    b.AddDateTime(1000);
    const QByteArray built = b.Finish();
    EXPECT_EQ(built,
              RowCodec::Encode({QVariant(), qlonglong(-300), true, 0.25, QString::fromUtf8("Zo\xc3\xab"),
                                QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC)}));

    RowCodec::RowBuilder big(2);
    const QByteArray text(70000, 'b');
    big.AddText(text.constData(), int(text.size()));
    big.AddInt(7);
    const QByteArray wide = big.Finish();
    RowCodec::Validate(wide);
    EXPECT_EQ(RowCodec::Value(wide, 0).toString().size(), 70000);
    EXPECT_EQ(RowCodec::Value(wide, 1).toLongLong(), 7);

    // Finish on a builder holding fewer fields than it announced throws instead of producing a
    // short row.
    RowCodec::RowBuilder shortRow(2);
    shortRow.AddNull();
    EXPECT_THROW(shortRow.Finish(), EnxDatabaseError);
}

TEST(RowCodec, MalformedBytesAreRefused) {
    const QByteArray good = RowCodec::Encode({QString("abc"), qlonglong(300)});
    const QByteArray bad[] = {
        QByteArray(),
        QByteArray("\x00\x05\x00", 3),                 // five fields announced, no offsets
        good.left(good.size() - 1),                    // cut short
        good + QByteArray("x"),                        // trailing bytes
        QByteArray("\x00\x01\x00\x02\x00\x09\x00", 7), // an unknown kind tag
    };
    // Each bad row is printed as hex on failure, so the failing case can be identified.
    for (const QByteArray& b : bad)
        EXPECT_THROW(RowCodec::Validate(b), EnxDatabaseError) << b.toHex().toStdString();
}

// Validate, TextValue and Value must each throw EnxDatabaseError on this row rather than attempt
// the read.
TEST(RowCodec, HugeWideOffsetIsRefusedWithoutAllocating) {
    // A wide row whose first field claims to end 2 GB in: the bounds check once overflowed and
    // let a single field read ask for a 2 GB buffer.
    const QByteArray forged("\xa3\x02\x00\xff\xff\xff\x7f\x00\x00\x03\x00\x05\x01\x00", 14);
    EXPECT_THROW(RowCodec::Validate(forged), EnxDatabaseError);
    QString text;
    EXPECT_THROW(RowCodec::TextValue(forged, 0, text), EnxDatabaseError);
    EXPECT_THROW(RowCodec::Value(forged, 0), EnxDatabaseError);
}

} // namespace
} // namespace corvane::db
