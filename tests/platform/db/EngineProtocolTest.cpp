// The requests and replies of the engine's calls: values of every kind and the structures
// made of them come back as they were written, including the smallest ones (a forged count
// must be refused, a genuine one never), and error replies raise the error they carry.
#include "platform/db/EngineProtocol.h"
#include "platform/db/EnxDatabaseError.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace corvane::db;
using namespace corvane::db::protocol;

TEST(EngineProtocol, ValuesOfEveryKindRoundTrip) {
    const QVector<QVariant> values = {QVariant(),
                                      QVariant(qlonglong(-9007199254740993LL)),
                                      QVariant(true),
                                      QVariant(-0.125),
                                      QVariant(QString("Ōtautahi \u0000 nul")),
                                      QVariant(QByteArray("\x00\xff", 2)),
                                      QVariant(QDateTime::fromMSecsSinceEpoch(1765000000123LL, Qt::UTC))};
    wire::WireWriter w;
    for (const QVariant& v : values)
        writeVariant(w, v);
    wire::WireReader r(w.Take());
    for (const QVariant& v : values)
        EXPECT_EQ(readVariant(r), v) << v.typeName();
    EXPECT_TRUE(r.AtEnd());
}

TEST(EngineProtocol, SmallestStructuresRoundTripAndForgedCountsAreRefused) {
    // One-letter and empty names make the smallest encodings the count check must allow.
    const QVector<FieldDef> fields = {{"", FieldKind::Integer},
                                      {"A", FieldKind::String, 1, true},
                                      {"B", FieldKind::AutoInc, 0, false, true, true}};
    TableInfo table;
    table.Name = "T";
    table.Fields = fields;
    table.Indexes = {{"", {}, false, false}, {"P", {"A"}, true, true}};
    RowBlock block;
    block.Rows = {QByteArray(), QByteArray("x")};
    block.Keys = {1, 2};
    block.Eof = true;
    // Alone in a message, so nothing after them hides a count check that is too strict.
    wire::WireWriter defsOnly;
    writeFieldDefs(defsOnly, fields);
    wire::WireReader defsReader(defsOnly.Take());
    EXPECT_EQ(readFieldDefs(defsReader), fields);

    wire::WireWriter w;
    writeTableInfo(w, table);
    writeRowBlock(w, block);
    writeFieldValues(w, {{0, QVariant()}, {1, 5}});
    wire::WireReader r(w.Take());
    const TableInfo back = readTableInfo(r);
    EXPECT_EQ(back.Fields, fields);
    EXPECT_EQ(back.Indexes, table.Indexes);
    const RowBlock rows = readRowBlock(r);
    EXPECT_EQ(rows.Rows, block.Rows);
    EXPECT_EQ(rows.Keys, block.Keys);
    EXPECT_TRUE(rows.Eof);
    EXPECT_EQ(readFieldValues(r).size(), 2);
    EXPECT_TRUE(r.AtEnd());

    wire::WireReader forged(wire::WireWriter().U32(100000).Raw(QByteArray(50, '\0')).Take());
    EXPECT_THROW(readFieldDefs(forged), EWireFormatError);
}

TEST(EngineProtocol, ErrorRepliesRaiseTheirOwnKind) {
    try {
        openReply(errorReply("EnxDatabaseError", 10004, "Record locked by another session"));
        FAIL();
    } catch (const EnxDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 10004);
        EXPECT_EQ(e.Message(), QString("Record locked by another session"));
    }
    EXPECT_THROW(openReply(errorReply("EConvertError", 0, "x")), EConvertError);
    EXPECT_THROW(openReply(errorReply("EListError", 0, "x")), EListError);
    EXPECT_THROW(openReply(QByteArray("\x07", 1)), EWireFormatError);
}

TEST(EngineProtocol, DispatcherRefusesUnknownOperationsAndForeignSessions) {
    EngineDispatcher dispatcher(nullptr);
    EXPECT_THROW(dispatcher.Handle(wire::WireWriter().U16(999).Take()), EWireFormatError);
    EXPECT_THROW(dispatcher.Handle(QByteArray("\x00", 1)), EWireFormatError);
    // Another connection's session id gets an error reply, and the connection stays usable.
    EXPECT_THROW(openReply(dispatcher.Handle(request(Method::AddPassword).I64(1).Text("pw").Take())),
                 EnxDatabaseError);
    EXPECT_NO_THROW(openReply(dispatcher.Handle(request(Method::Ping).Take())).ExpectEnd());
}
