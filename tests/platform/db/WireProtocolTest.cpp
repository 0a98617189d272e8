// The frame layer below the encryption: splitting a byte stream into bounded frames,
// compression that never grows a message and is bounded when unpacked, and the value reader's
// refusal of short or forged input.
#include "platform/db/WireProtocol.h"

#include <QList>

#include <gtest/gtest.h>

#include <functional>

using namespace wire;

namespace {

// Builds exactly size bytes by repeating one comma-separated line and cutting the last copy short,
// so the text is highly repetitive and compresses well; a size of 0 gives an empty array.
QByteArray sampleText(int size) {
    QByteArray text;
    while (text.size() < size)
        text += "Jones,Sarah,12 Harbour Road,Tidewell,0412 555 019\r\n";
    return text.left(size);
}

} // namespace

TEST(WireProtocol, FrameDecoderReassemblesFramesSplitAnywhere) {
    // The empty body checks that a zero-length frame still comes out: Next returns an engaged
    // optional holding an empty array, so the while loop below takes it. The 70000-byte body spans
    // many feeds at the small chunk sizes.
    const QList<QByteArray> bodies = {"", "a", sampleText(70000), "last"};
    QByteArray stream;
    for (const QByteArray& b : bodies)
        stream += encodeFrame(b);
    // Every chunk size from byte-by-byte to all at once must give the same frames.
    for (int chunk : {1, 3, 4, 5, 1000, int(stream.size())}) {
        // Each chunk size gets a fresh decoder, since bytes left buffered from the previous pass
        // would shift every frame after them.
        FrameDecoder decoder;
        QList<QByteArray> got;
        for (qsizetype i = 0; i < stream.size(); i += chunk) {
            decoder.Feed(stream.mid(i, chunk));
            // Draining after every feed, rather than once at the end, checks two things: Next
            // gives only whole frames, and a partial frame stays buffered for the next feed.
            while (auto frame = decoder.Next())
                got.append(*frame);
        }
        EXPECT_EQ(got, bodies) << "chunk " << chunk;
        // Once every frame has been taken, nothing may stay buffered. Pending counts bytes held
        // but not yet delivered.
        EXPECT_EQ(decoder.Pending(), 0u);
    }
}

TEST(WireProtocol, FrameDecoderRefusesOversizedLengthBeforeBufferingBody) {
    // The body limit is 1024 bytes. The first four bytes of an encoded frame are its header, and
    // here that header announces 1025.
    FrameDecoder decoder(1024);
    const QByteArray header = encodeFrame(QByteArray(1025, 'x')).left(4);
    // Feed throws on the header alone, before any body byte arrives, so nothing of the body has to
    // be buffered to refuse it.
    EXPECT_THROW(decoder.Feed(header), EWireFormatError);
    EXPECT_TRUE(decoder.Failed());
    EXPECT_EQ(decoder.Pending(), 0u);
    // A failed decoder stays failed: the connection is finished.
    EXPECT_THROW(decoder.Feed(encodeFrame("ok")), EWireFormatError);

    // The limit is inclusive: a body of exactly 1024 bytes is delivered.
    FrameDecoder atLimit(1024);
    atLimit.Feed(encodeFrame(QByteArray(1024, 'x')));
    EXPECT_EQ(atLimit.Next()->size(), 1024);
}

TEST(WireProtocol, FrameDecoderHoldsTruncatedFrameWithoutDeliveringIt) {
    FrameDecoder decoder;
    // Seven bytes are the four header bytes plus three of the eight body bytes. Next gives
    // nothing, and all seven stay pending.
    decoder.Feed(encodeFrame("complete").left(7));
    EXPECT_FALSE(decoder.Next());
    EXPECT_EQ(decoder.Pending(), 7u);
}

TEST(WireProtocol, PackedMessagesRoundTripForEveryCompressionType) {
    const QByteArray big = sampleText(20000);
    // MaxCompressType is included in the loop. Type 0 stores the message without compression.
    for (int type = 0; type <= MaxCompressType; ++type) {
        // The threshold of 4096 is below the 20000-byte text, so every non-zero type compresses
        // it.
        const QByteArray packed = packMessage(big, type, 4096);
        EXPECT_EQ(unpackMessage(packed), big) << "type " << type;
        // The stored form is one method byte followed by the message, hence size + 1. For each
        // compressing type, the repetitive text must shrink below half its size.
        if (type == 0)
            EXPECT_EQ(packed.size(), big.size() + 1);
        else
            EXPECT_LT(packed.size(), big.size() / 2) << "type " << type;
    }
}

TEST(WireProtocol, MessagesUnderTheLimitOrIncompressibleAreStored) {
    const QByteArray small = sampleText(4095);
    // 4095 bytes, one below the threshold, are stored with method byte 0 even though type 6 asks
    // for compression. 4096 bytes are compressed, so a size equal to the threshold counts as
    // reaching it.
    EXPECT_EQ(packMessage(small, 6, 4096), '\0' + small);
    EXPECT_NE(packMessage(sampleText(4096), 6, 4096).at(0), '\0');

    QByteArray noise(8192, Qt::Uninitialized);
    // A linear congruential generator seeded with 12345 gives repeatable noise. The top byte of
    // each state is taken because the low bits of such a generator cycle quickly.
    std::uint32_t x = 12345;
    for (auto& c : noise) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    // With a threshold of 16 these types would compress, but noise does not shrink. So each
    // message is stored as it is, behind method byte 0, rather than packed larger.
    for (int type : {1, 9, 10})
        EXPECT_EQ(packMessage(noise, type, 16), '\0' + noise) << "type " << type;
}

TEST(WireProtocol, UnpackRefusesForgedAndCorruptFrames) {
    // Type 6 with a threshold of 16 compresses the 10000 bytes. Byte 0 is the method and the bytes
    // after it carry the announced unpacked length, which the cases below alter.
    const QByteArray good = packMessage(sampleText(10000), 6, 16);
    QByteArray wrongLength = good;
    wrongLength[4] = char(wrongLength[4] + 1); // announces one byte more than inside
    QByteArray bomb = good;
    bomb[1] = char(0x7f); // announces about 2 GB
    QByteArray corrupt = good;
    // Flipping bits in the middle of the compressed data leaves the header intact, so only the
    // decompression itself or the length check can catch it.
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x55);
    const QByteArray zstdGood = packMessage(sampleText(10000), 10, 16);
    QByteArray zstdWrongLength = zstdGood;
    zstdWrongLength[4] = char(zstdWrongLength[4] - 1);
    const struct {
        const char* name;
        QByteArray packed;
    } cases[] = {
        {"empty", QByteArray()},
        {"unknown method", QByteArray("\x07"
                                      "abc",
                                      4)},
        {"truncated header", good.left(3)},
        {"announced length differs", wrongLength},
        {"announced length over the limit", bomb},
        {"corrupt zlib data", corrupt},
        {"truncated zlib data", good.left(good.size() - 10)},
        {"zstd announced length differs", zstdWrongLength},
        {"truncated zstd data", zstdGood.left(zstdGood.size() - 3)},
    };
    for (const auto& c : cases)
        EXPECT_THROW(unpackMessage(c.packed), EWireFormatError) << c.name;
}

TEST(WireProtocol, ReaderReadsWhatWriterWrote) {
    // Each writer call returns the writer, so the calls chain. Reading back in the same order must
    // give every value, including a U32 above the signed range and a text with a non-ASCII letter.
    WireWriter w;
    w.U8(200)
        .U16(65000)
        .U32(4000000000u)
        .I32(-5)
        .I64(-1234567890123LL)
        .F64(2.5)
        .Bool(true)
        .Text("Zoë")
        .Bytes(QByteArray("\0x", 2));
    WireReader r(w.Take());
    EXPECT_EQ(r.U8(), 200);
    EXPECT_EQ(r.U16(), 65000);
    EXPECT_EQ(r.U32(), 4000000000u);
    EXPECT_EQ(r.I32(), -5);
    EXPECT_EQ(r.I64(), -1234567890123LL);
    EXPECT_EQ(r.F64(), 2.5);
    EXPECT_TRUE(r.Bool());
    EXPECT_EQ(r.Text(), QString("Zoë"));
    // Bytes keeps an embedded NUL, because its length comes from a prefix, as the forged-length
    // cases below show, and not from a terminator.
    EXPECT_EQ(r.Bytes(), QByteArray("\0x", 2));
    // ExpectEnd passes only when every byte has been read; the trailing-bytes case below shows one
    // unread byte makes it throw.
    EXPECT_NO_THROW(r.ExpectEnd());
}

TEST(WireProtocol, ReaderRefusesShortAndForgedInput) {
    const struct {
        const char* name;
        QByteArray bytes;
        std::function<void(WireReader&)> read;
    } cases[] = {
        {"short integer", QByteArray("\x01\x02", 2), [](WireReader& r) { r.U32(); }},
        {"text longer than message", WireWriter().U32(100).Raw("abc").Take(),
         [](WireReader& r) { r.Text(); }},
        {"huge text length", WireWriter().U32(0xffffffffu).Take(), [](WireReader& r) { r.Bytes(); }},
        {"count beyond bytes", WireWriter().U32(1000000).Raw("abcd").Take(),
         [](WireReader& r) { r.Count(4); }},
        {"truth value not 0 or 1", QByteArray("\x02"), [](WireReader& r) { r.Bool(); }},
        {"trailing bytes", QByteArray("\x01\x02"),
         [](WireReader& r) {
             r.U8();
             r.ExpectEnd();
         }},
    };
    // Each case reads from a fresh reader and must throw: half of a U32, a text length of 100
    // before three bytes, a count of a million before four bytes, a boolean byte of 2, and a byte
    // left after U8.
    for (const auto& c : cases) {
        WireReader r(c.bytes);
        EXPECT_THROW(c.read(r), EWireFormatError) << c.name;
    }
}
