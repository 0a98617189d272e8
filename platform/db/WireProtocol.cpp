#include "platform/db/WireProtocol.h"

#include <zlib.h>
#include <zstd.h>

#include <cstring>

namespace wire {

namespace {

enum Method : std::uint8_t { Stored = 0, Zlib = 1, Zstd = 2 };

void putU32(char* out, std::uint32_t v) {
    out[0] = char(v >> 24);
    out[1] = char(v >> 16);
    out[2] = char(v >> 8);
    out[3] = char(v);
}

std::uint32_t getU32(const char* in) {
    auto b = [&](int i) { return std::uint32_t(std::uint8_t(in[i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

QByteArray stored(const QByteArray& message) {
    QByteArray out;
    out.reserve(message.size() + 1);
    out.append(char(Stored));
    out.append(message);
    return out;
}

} // namespace

QByteArray encodeFrame(const QByteArray& body) {
    QByteArray out(LengthPrefixBytes, Qt::Uninitialized);
    putU32(out.data(), std::uint32_t(body.size()));
    out.append(body);
    return out;
}

void FrameDecoder::Feed(const char* data, std::size_t size) {
    if (failed_)
        throw EWireFormatError(QStringLiteral("The connection sent malformed data."));
    partial_.append(data, qsizetype(size));
    for (;;) {
        if (partial_.size() < LengthPrefixBytes)
            return;
        const std::uint32_t length = getU32(partial_.constData());
        if (length > maxBody_) {
            failed_ = true;
            partial_.clear();
            throw EWireFormatError(QStringLiteral("A frame of %1 bytes exceeds the limit of %2 bytes.")
                                       .arg(length)
                                       .arg(maxBody_));
        }
        const qsizetype whole = qsizetype(length) + LengthPrefixBytes;
        if (partial_.size() < whole) {
            // Room for the whole frame at once: it is not copied again as it grows.
            if (partial_.capacity() < whole)
                partial_.reserve(whole);
            return;
        }
        if (partial_.size() == whole) {
            // The frame is all that arrived: hand the buffer over instead of copying it.
            QByteArray body = std::move(partial_);
            partial_ = QByteArray();
            body.remove(0, LengthPrefixBytes);
            ready_.push_back(std::move(body));
            return;
        }
        ready_.push_back(partial_.mid(LengthPrefixBytes, qsizetype(length)));
        partial_.remove(0, whole);
    }
}

std::optional<QByteArray> FrameDecoder::Next() {
    if (ready_.empty())
        return std::nullopt;
    QByteArray body = std::move(ready_.front());
    ready_.pop_front();
    return body;
}

QByteArray packMessage(const QByteArray& message, int compressType, std::uint32_t limit) {
    if (compressType <= 0 || compressType > MaxCompressType || std::uint32_t(message.size()) < limit ||
        message.isEmpty())
        return stored(message);
    QByteArray out;
    if (compressType <= 9) {
        uLongf bound = compressBound(uLong(message.size()));
        out.resize(qsizetype(bound) + 5);
        if (compress2(reinterpret_cast<Bytef*>(out.data() + 5), &bound,
                      reinterpret_cast<const Bytef*>(message.constData()), uLong(message.size()),
                      compressType) != Z_OK)
            return stored(message);
        out.resize(qsizetype(bound) + 5);
        out[0] = char(Zlib);
    } else {
        const std::size_t bound = ZSTD_compressBound(std::size_t(message.size()));
        out.resize(qsizetype(bound) + 5);
        const std::size_t n =
            ZSTD_compress(out.data() + 5, bound, message.constData(), std::size_t(message.size()), 3);
        if (ZSTD_isError(n))
            return stored(message);
        out.resize(qsizetype(n) + 5);
        out[0] = char(Zstd);
    }
    if (out.size() >= message.size() + 1)
        return stored(message);
    putU32(out.data() + 1, std::uint32_t(message.size()));
    return out;
}

QByteArray unpackMessage(const QByteArray& packed) {
    if (packed.isEmpty())
        throw EWireFormatError(QStringLiteral("An empty frame arrived."));
    const auto method = std::uint8_t(packed[0]);
    if (method == Stored)
        return packed.mid(1);
    if (method != Zlib && method != Zstd)
        throw EWireFormatError(QStringLiteral("A frame names an unknown compression method %1.").arg(method));
    if (packed.size() < 5)
        throw EWireFormatError(QStringLiteral("A compressed frame is truncated."));
    const std::uint32_t length = getU32(packed.constData() + 1);
    if (length > MaxMessageBytes)
        throw EWireFormatError(
            QStringLiteral("A compressed frame announces %1 bytes, over the limit.").arg(length));
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    const char* src = packed.constData() + 5;
    const std::size_t srcSize = std::size_t(packed.size() - 5);
    if (method == Zlib) {
        uLongf size = length;
        uLong consumed = uLong(srcSize);
        const int rc = uncompress2(reinterpret_cast<Bytef*>(out.data()), &size,
                                   reinterpret_cast<const Bytef*>(src), &consumed);
        if (rc != Z_OK || size != length || consumed != srcSize)
            throw EWireFormatError(QStringLiteral("A compressed frame is corrupt."));
    } else {
        const unsigned long long announced = ZSTD_getFrameContentSize(src, srcSize);
        if (announced != length)
            throw EWireFormatError(QStringLiteral("A compressed frame is corrupt."));
        const std::size_t n = ZSTD_decompress(out.data(), length, src, srcSize);
        if (ZSTD_isError(n) || n != length)
            throw EWireFormatError(QStringLiteral("A compressed frame is corrupt."));
    }
    return out;
}

WireWriter& WireWriter::U8(std::uint8_t v) {
    data_.append(char(v));
    return *this;
}

WireWriter& WireWriter::U16(std::uint16_t v) {
    data_.append(char(v >> 8));
    data_.append(char(v));
    return *this;
}

WireWriter& WireWriter::U32(std::uint32_t v) {
    char b[4];
    putU32(b, v);
    data_.append(b, 4);
    return *this;
}

WireWriter& WireWriter::I64(std::int64_t v) {
    const auto u = std::uint64_t(v);
    U32(std::uint32_t(u >> 32));
    return U32(std::uint32_t(u));
}

WireWriter& WireWriter::F64(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return I64(std::int64_t(u));
}

WireWriter& WireWriter::Bytes(const QByteArray& v) {
    U32(std::uint32_t(v.size()));
    data_.append(v);
    return *this;
}

WireWriter& WireWriter::Raw(const QByteArray& v) {
    data_.append(v);
    return *this;
}

const char* WireReader::Take(qsizetype size) {
    if (size < 0 || size > Remaining())
        throw EWireFormatError(QStringLiteral("A message is truncated."));
    const char* p = data_.constData() + pos_;
    pos_ += size;
    return p;
}

std::uint8_t WireReader::U8() {
    return std::uint8_t(*Take(1));
}

std::uint16_t WireReader::U16() {
    const char* p = Take(2);
    return std::uint16_t((std::uint8_t(p[0]) << 8) | std::uint8_t(p[1]));
}

std::uint32_t WireReader::U32() {
    return getU32(Take(4));
}

std::int64_t WireReader::I64() {
    const std::uint64_t hi = U32();
    const std::uint64_t lo = U32();
    return std::int64_t((hi << 32) | lo);
}

double WireReader::F64() {
    const auto u = std::uint64_t(I64());
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

bool WireReader::Bool() {
    const std::uint8_t v = U8();
    if (v > 1)
        throw EWireFormatError(QStringLiteral("A message holds a malformed truth value."));
    return v == 1;
}

QByteArray WireReader::Bytes() {
    const std::uint32_t size = U32();
    if (std::uint64_t(size) > std::uint64_t(Remaining()))
        throw EWireFormatError(QStringLiteral("A message is truncated."));
    return QByteArray(Take(qsizetype(size)), qsizetype(size));
}

QString WireReader::Text() {
    return QString::fromUtf8(Bytes());
}

QByteArray WireReader::Raw(int size) {
    return QByteArray(Take(size), size);
}

std::uint32_t WireReader::Count(std::uint32_t minItemBytes) {
    const std::uint32_t n = U32();
    if (minItemBytes == 0)
        minItemBytes = 1;
    if (std::uint64_t(n) * minItemBytes > std::uint64_t(Remaining()))
        throw EWireFormatError(QStringLiteral("A message announces more items than it holds."));
    return n;
}

void WireReader::ExpectEnd() const {
    if (!AtEnd())
        throw EWireFormatError(QStringLiteral("A message has trailing bytes."));
}

} // namespace wire
