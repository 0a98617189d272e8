// Finding database servers: the UDP query of the local-network transport (answers collected
// for the full time-out) and the listing of the local sockets in the runtime folder. Also the
// small texts both the server and the clients must agree on: the discovery datagrams and where
// a server's local socket lives.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace wire {

/// The datagram a client sends to find servers (fixed size, so an answer is never larger).
QByteArray discoveryQuery();
/// True when a datagram is exactly the discovery query.
bool isDiscoveryQuery(const QByteArray& datagram);
/// The answer of a server named `serverName` (no longer than the query).
QByteArray discoveryAnswer(const QString& serverName);
/// The server name in an answer; empty when the datagram is no valid answer.
QString serverNameOfAnswer(const QByteArray& datagram);

/// True for names a server may have: 1 to 40 letters, digits, '_', '-' or '.', not starting
/// with '.' (the name becomes a file name of the local socket, so nothing else is allowed).
bool isValidServerName(const QString& name);

/// The folder of the servers' local sockets: "corvane-db" in the runtime folder
/// ($XDG_RUNTIME_DIR), owner-only.
QString localSocketFolder();
/// The local socket of the server named `serverName`. Throws EnxDatabaseError for a name that
/// is not valid.
QString localSocketPath(const QString& serverName);

/// The addresses discovery sends to when the deployment settings name none: every broadcast
/// address of the machine and 127.0.0.1; under the loopback guard 127.0.0.1 alone.
QStringList defaultDiscoveryAddresses();

/// Sends the discovery query to port `port` of each address and collects the answers for the
/// whole `timeoutMs`. Entries read "ServerName@host" in the order they arrived, each once.
/// Under the loopback guard only loopback addresses are asked (others are skipped). Throws
/// EnxDatabaseError when no socket can be made.
QStringList discoverNetworkServers(const QStringList& addresses, quint16 port, int timeoutMs);

/// The servers whose local sockets are in the runtime folder and answer a connection, by
/// name, sorted.
QStringList discoverLocalServers();

} // namespace wire
