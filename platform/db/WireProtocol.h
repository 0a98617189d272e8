// The database server's wire format below the encryption: length-prefixed frames of bounded
// size, the compression of frame bodies, and a bounds-checked reader and writer for the values
// inside requests and replies. Everything here is pure and testable without a socket.
#pragma once

#include "platform/os/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>

/// Malformed or oversized bytes from a peer. The connection that sent them is closed.
CORVANE_DECLARE_EXCEPTION(EWireFormatError, Exception);

namespace wire {

/// Largest frame body on the wire (after compression and encryption overhead).
constexpr std::uint32_t MaxFrameBytes = 16u * 1024u * 1024u;
/// Largest message after decompression.
constexpr std::uint32_t MaxMessageBytes = 32u * 1024u * 1024u;
/// Largest frame accepted before the handshake is complete.
constexpr std::uint32_t MaxHandshakeFrameBytes = 512;
/// Bytes of the length prefix of every frame.
constexpr int LengthPrefixBytes = 4;

/// The compression types a connection may negotiate: 0 none, 1..9 zlib at that level, 10 zstd.
constexpr int MaxCompressType = 10;

/// Prefixes a body with its length (big-endian 32 bits).
QByteArray encodeFrame(const QByteArray& body);

/// Splits a byte stream into frames. Feed it whatever arrived; take whole frames out.
/// A length above the limit puts the decoder into its failed state at once (before any of the
/// body is buffered), so a peer cannot make it hold more than one bounded frame.
class FrameDecoder {
public:
    /// A decoder that accepts bodies of at most `maxBody` bytes.
    explicit FrameDecoder(std::uint32_t maxBody = MaxFrameBytes) : maxBody_(maxBody) {}

    /// Sets the largest body accepted from now on (the limit grows after the handshake).
    void SetMaxBody(std::uint32_t maxBody) { maxBody_ = maxBody; }

    /// Adds received bytes. Throws EWireFormatError when a frame announces an oversized body;
    /// the decoder stays failed afterwards.
    void Feed(const char* data, std::size_t size);
    void Feed(const QByteArray& bytes) { Feed(bytes.constData(), std::size_t(bytes.size())); }

    /// The next whole frame body, if one has arrived.
    std::optional<QByteArray> Next();

    /// Bytes held that do not yet form a whole frame.
    std::size_t Pending() const { return std::size_t(partial_.size()); }

    /// True once an oversized length has been seen.
    bool Failed() const { return failed_; }

private:
    std::uint32_t maxBody_;
    QByteArray partial_;
    std::deque<QByteArray> ready_;
    bool failed_ = false;
};

/// Compresses a message for a frame with the negotiated type: the result starts with one
/// method byte (0 stored, 1 zlib, 2 zstd) and, when compressed, the 32-bit original length.
/// A message shorter than `limit`, or one that does not get smaller, is stored as it is.
QByteArray packMessage(const QByteArray& message, int compressType, std::uint32_t limit);

/// The inverse of packMessage. The original length is checked against MaxMessageBytes before
/// anything is allocated and the decompressed size must match it exactly. Throws EWireFormatError.
QByteArray unpackMessage(const QByteArray& packed);

/// Appends values in the wire's byte order (big-endian integers, UTF-8 texts with a length).
class WireWriter {
public:
    WireWriter& U8(std::uint8_t v);
    WireWriter& U16(std::uint16_t v);
    WireWriter& U32(std::uint32_t v);
    WireWriter& I32(std::int32_t v) { return U32(std::uint32_t(v)); }
    WireWriter& I64(std::int64_t v);
    WireWriter& F64(double v);
    WireWriter& Bool(bool v) { return U8(v ? 1 : 0); }
    /// Bytes with a 32-bit length.
    WireWriter& Bytes(const QByteArray& v);
    /// A text as UTF-8 with a 32-bit length.
    WireWriter& Text(const QString& v) { return Bytes(v.toUtf8()); }
    /// Bytes without a length (fixed-size fields such as nonces).
    WireWriter& Raw(const QByteArray& v);

    /// Makes room for `bytes` more, so that a large message is not copied as it grows.
    WireWriter& Reserve(qsizetype bytes) {
        data_.reserve(data_.size() + bytes);
        return *this;
    }

    const QByteArray& Data() const { return data_; }
    QByteArray Take() { return std::move(data_); }

private:
    QByteArray data_;
};

/// Reads values written by WireWriter; every read checks the bounds and throws
/// EWireFormatError on a short or malformed message.
class WireReader {
public:
    explicit WireReader(QByteArray data) : data_(std::move(data)) {}

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::int32_t I32() { return std::int32_t(U32()); }
    std::int64_t I64();
    double F64();
    bool Bool();
    QByteArray Bytes();
    QString Text();
    QByteArray Raw(int size);
    /// A count of items that follow, each taking at least `minItemBytes`: refuses counts the
    /// remaining bytes cannot hold, so a forged count cannot make the reader allocate.
    std::uint32_t Count(std::uint32_t minItemBytes = 1);

    bool AtEnd() const { return pos_ >= data_.size(); }
    qsizetype Remaining() const { return data_.size() - pos_; }
    /// Throws unless every byte was read (a message with trailing bytes is malformed).
    void ExpectEnd() const;

private:
    const char* Take(qsizetype size);
    QByteArray data_;
    qsizetype pos_ = 0;
};

} // namespace wire
