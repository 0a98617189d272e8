// A TCP relay on 127.0.0.1 that forwards one port to another and records every byte in each
// direction: what a packet capture of the connection would show. Tests read the recording to
// prove that no password, key or row crosses the wire in clear.
//
//   RecordingRelay relay(serverPort);      // listens on relay.Port()
//   ... connect a client to relay.Port() ...
//   relay.ClientToServer(), relay.ServerToClient()
#pragma once

#include <QByteArray>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::test {

class RecordingRelay {
public:
    /// Listens on a free loopback port and relays each connection to 127.0.0.1:`targetPort`.
    explicit RecordingRelay(quint16 targetPort);
    /// Closes the listener and every relayed connection.
    ~RecordingRelay();
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    /// The port clients connect to.
    quint16 Port() const { return port_; }
    /// Every byte sent by clients so far (all connections, in arrival order).
    QByteArray ClientToServer() const;
    /// Every byte sent by the server so far.
    QByteArray ServerToClient() const;

private:
    void AcceptLoop();
    void Pump(int from, int to, bool fromClient);
    quint16 target_;
    quint16 port_ = 0;
    int listenFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::vector<std::thread> pumps_;
    std::vector<int> fds_;
    mutable std::mutex mutex_;
    QByteArray up_;
    QByteArray down_;
};

} // namespace corvane::test
