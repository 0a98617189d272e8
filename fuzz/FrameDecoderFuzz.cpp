// Bytes from an unauthenticated or hostile peer: the frame decoder, the unpacking of
// compressed bodies, and the reading of a request by the server's dispatcher must refuse
// anything malformed with EWireFormatError and never crash, hang or allocate unbounded memory.
#include "platform/db/EngineProtocol.h"
#include "platform/db/WireProtocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Split the input at its first byte's position, so frames arrive in two pieces.
    const qsizetype cut = size ? qsizetype(data[0]) % (qsizetype(size) + 1) : 0;
    wire::FrameDecoder decoder(64 * 1024);
    try {
        decoder.Feed(bytes.left(cut));
        decoder.Feed(bytes.mid(cut));
    } catch (const EWireFormatError&) {
    }
    while (auto frame = decoder.Next()) {
        try {
            const QByteArray message = wire::unpackMessage(*frame);
            // Without an engine every well-formed request gets an error reply; malformed ones throw.
            corvane::db::protocol::EngineDispatcher dispatcher(nullptr);
            (void)dispatcher.Handle(message);
        } catch (const EWireFormatError&) {
        }
    }
    try {
        (void)wire::unpackMessage(bytes);
    } catch (const EWireFormatError&) {
    }
    try {
        wire::WireReader r(bytes);
        (void)corvane::db::protocol::readRowBlock(r);
    } catch (const EWireFormatError&) {
    }
    return 0;
}
