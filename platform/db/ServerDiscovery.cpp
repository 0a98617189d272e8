#include "platform/db/ServerDiscovery.h"

#include "platform/db/EnxDatabaseError.h"
#include "platform/db/WireChannel.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wire {

namespace {

constexpr int DatagramBytes = 64;
const QByteArray QueryText("CVNX-DISCOVER 1\n");
const QByteArray AnswerText("CVNX-SERVER 1\n");

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

QByteArray discoveryQuery() {
    QByteArray q = QueryText;
    q.append(QByteArray(DatagramBytes - q.size(), '\0'));
    return q;
}

bool isDiscoveryQuery(const QByteArray& datagram) {
    return datagram == discoveryQuery();
}

QByteArray discoveryAnswer(const QString& serverName) {
    return (AnswerText + serverName.toUtf8()).left(DatagramBytes);
}

QString serverNameOfAnswer(const QByteArray& datagram) {
    if (datagram.size() > DatagramBytes || !datagram.startsWith(AnswerText))
        return QString();
    const QString name = QString::fromUtf8(datagram.mid(AnswerText.size()));
    return isValidServerName(name) ? name : QString();
}

bool isValidServerName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_-][A-Za-z0-9_.-]{0,39}\\z"));
    return pattern.match(name).hasMatch();
}

QString localSocketFolder() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime + QStringLiteral("/corvane-db");
}

QString localSocketPath(const QString& serverName) {
    if (!isValidServerName(serverName))
        throw EnxDatabaseError(QStringLiteral("\"%1\" is not a valid server name.").arg(serverName),
                               errorCodes::ConnectFailed);
    return localSocketFolder() + QLatin1Char('/') + serverName;
}

QStringList defaultDiscoveryAddresses() {
    QStringList addresses;
    if (!loopbackOnly()) {
        for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
            if (!(nic.flags() & QNetworkInterface::IsUp) || !(nic.flags() & QNetworkInterface::CanBroadcast))
                continue;
            for (const QNetworkAddressEntry& entry : nic.addressEntries())
                if (!entry.broadcast().isNull() && !addresses.contains(entry.broadcast().toString()))
                    addresses.append(entry.broadcast().toString());
        }
    }
    addresses.append(QStringLiteral("127.0.0.1"));
    return addresses;
}

QStringList discoverNetworkServers(const QStringList& addresses, quint16 port, int timeoutMs) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw EnxDatabaseError(QStringLiteral("No socket for server discovery could be made."),
                               errorCodes::ConnectFailed);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    const QByteArray query = discoveryQuery();
    const bool guard = loopbackOnly();
    for (const QString& text : addresses) {
        QHostAddress address(text.trimmed());
        bool isV4 = false;
        const quint32 v4 = address.toIPv4Address(&isV4);
        if (!isV4 || (guard && !isLoopback(address)))
            continue;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(v4);
        ::sendto(fd, query.constData(), std::size_t(query.size()), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
    }
    QStringList entries;
    const std::int64_t deadline = nowMs() + std::max(timeoutMs, 0);
    for (;;) {
        const std::int64_t left = deadline - nowMs();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, int(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        char buffer[DatagramBytes + 1];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got =
            ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got <= 0)
            continue;
        const QString name = serverNameOfAnswer(QByteArray(buffer, int(got)));
        if (name.isEmpty())
            continue;
        const QString entry = name + QLatin1Char('@') + QHostAddress(ntohl(from.sin_addr.s_addr)).toString();
        if (!entries.contains(entry))
            entries.append(entry);
    }
    ::close(fd);
    return entries;
}

QStringList discoverLocalServers() {
    QStringList names;
    const QDir folder(localSocketFolder());
    for (const QString& name : folder.entryList(QDir::System | QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!isValidServerName(name))
            continue;
        const QString path = folder.filePath(name);
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
            info.st_uid != ::getuid())
            continue;
        // A server that was killed leaves its socket file behind: list only those that answer.
        try {
            ::close(connectLocal(path, 200));
            names.append(name);
        } catch (const EnxDatabaseError&) {
        }
    }
    return names;
}

} // namespace wire
