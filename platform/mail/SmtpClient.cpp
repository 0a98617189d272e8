#include "platform/mail/SmtpClient.h"

#include <QRegularExpression>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::mail {

namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool loopbackOnly() {
    return qEnvironmentVariable("CORVANE_LOOPBACK_ONLY") == QLatin1String("1");
}

bool isLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) ||
               (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127);
    }
    return false;
}

// A write to a connection the peer dropped raises SIGPIPE in the writing thread (OpenSSL writes
// with plain write()); blocked here, it stays pending and never ends the program.
void blockBrokenPipeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

size_t discardOutput(char*, size_t size, size_t count, void*) {
    return size * count;
}

} // namespace

struct SmtpClient::Curl {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QByteArray upload;
    qsizetype uploadOffset = 0;
    QString refusedAddress; ///< set by the loopback guard
    curl_slist* recipients = nullptr;

    ~Curl() {
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        curl_slist_free_all(recipients);
    }

    static size_t read(char* buffer, size_t size, size_t count, void* self) {
        auto* c = static_cast<Curl*>(self);
        const qsizetype n =
            std::min<qsizetype>(static_cast<qsizetype>(size * count), c->upload.size() - c->uploadOffset);
        std::memcpy(buffer, c->upload.constData() + c->uploadOffset, static_cast<size_t>(n));
        c->uploadOffset += n;
        return static_cast<size_t>(n);
    }

    static curl_socket_t openSocket(void* self, curlsocktype, curl_sockaddr* address) {
        auto* c = static_cast<Curl*>(self);
        if (loopbackOnly() && !isLoopback(&address->addr)) {
            char text[INET6_ADDRSTRLEN] = {};
            if (address->family == AF_INET)
                inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address->addr)->sin_addr, text,
                          sizeof text);
            else if (address->family == AF_INET6)
                inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address->addr)->sin6_addr, text,
                          sizeof text);
            c->refusedAddress = QString::fromLatin1(text);
            return CURL_SOCKET_BAD;
        }
        return ::socket(address->family, address->socktype, address->protocol);
    }
};

bool ValidSmtpHost(const QString& host) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]{0,251}[A-Za-z0-9])?$"));
    if (name.match(host).hasMatch())
        return true;
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        in6_addr address{};
        return inet_pton(AF_INET6, host.mid(1, host.size() - 2).toLatin1().constData(), &address) == 1;
    }
    return false;
}

SmtpClient::SmtpClient(SmtpSettings settings) : settings_(std::move(settings)) {}

SmtpClient::~SmtpClient() {
    releaseHandles();
}

void SmtpClient::Abort() {
    aborted_ = true;
    std::lock_guard lock(handleMutex_);
    if (curl_ && curl_->multi)
        curl_multi_wakeup(curl_->multi);
}

void SmtpClient::releaseHandles() {
    std::unique_ptr<Curl> old;
    {
        std::lock_guard lock(handleMutex_);
        old = std::move(curl_);
    }
    blockBrokenPipeSignal();
    old.reset();
}

void SmtpClient::Connect() {
    if (connected_)
        return;
    if (!ValidSmtpHost(settings_.host))
        throw ESmtpError(QStringLiteral("Invalid SMTP host name \"%1\".").arg(settings_.host), true, 0);
    if (!curl_) {
        initialiseCurlOnce();
        auto handles = std::make_unique<Curl>();
        handles->multi = curl_multi_init();
        handles->easy = curl_easy_init();
        if (!handles->multi || !handles->easy)
            throw ESmtpError(QStringLiteral("The SMTP client could not be created."), false, 0);
        std::lock_guard lock(handleMutex_);
        curl_ = std::move(handles);
        CURL* e = curl_->easy;
        const QByteArray url =
            "smtp://" + settings_.host.toLatin1() + ":" + QByteArray::number(settings_.port);
        curl_easy_setopt(e, CURLOPT_URL, url.constData());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp");
        // The trace would show the login exchange: it stays off whatever the environment says.
        curl_easy_setopt(e, CURLOPT_VERBOSE, 0L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, curl_->errorBuffer);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectTimeoutMs));
        curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                         static_cast<long>(settings_.responseTimeoutSeconds));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.exchangeTimeoutMs));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discardOutput);
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &Curl::read);
        curl_easy_setopt(e, CURLOPT_READDATA, curl_.get());
        curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Curl::openSocket);
        curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, curl_.get());
        if (!settings_.userName.isEmpty()) {
            // A login goes only over a verified TLS session: a server without STARTTLS gets none.
            curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
            if (!settings_.trustedCertificates.isEmpty())
                curl_easy_setopt(e, CURLOPT_CAINFO, settings_.trustedCertificates.toLocal8Bit().constData());
            curl_easy_setopt(e, CURLOPT_USERNAME, settings_.userName.toUtf8().constData());
            curl_easy_setopt(e, CURLOPT_PASSWORD, settings_.password.toUtf8().constData());
        } else {
            curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
        }
    }
    CURL* e = curl_->easy;
    curl_easy_setopt(e, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(e, CURLOPT_MAIL_RCPT, static_cast<curl_slist*>(nullptr));
    curl_easy_setopt(e, CURLOPT_MAIL_FROM, static_cast<const char*>(nullptr));
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "NOOP");
    perform("connect");
}

void SmtpClient::Send(const QString& from, const QStringList& recipients, const QByteArray& message) {
    if (recipients.isEmpty())
        throw ESmtpError(QStringLiteral("The message has no recipient."), true, 0);
    Connect();
    CURL* e = curl_->easy;
    curl_slist_free_all(curl_->recipients);
    curl_->recipients = nullptr;
    for (const QString& r : recipients)
        curl_->recipients = curl_slist_append(curl_->recipients, ("<" + r.toUtf8() + ">").constData());
    const QByteArray sender = "<" + from.toUtf8() + ">";
    curl_->upload = message;
    curl_->uploadOffset = 0;
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    curl_easy_setopt(e, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(e, CURLOPT_MAIL_FROM, sender.constData());
    curl_easy_setopt(e, CURLOPT_MAIL_RCPT, curl_->recipients);
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    perform("send");
}

void SmtpClient::Disconnect() {
    if (!curl_)
        return;
    connected_ = false;
    if (Aborted()) {
        // Ending at once: no QUIT waits for a reply while the program is closing.
        curl_socket_t socket = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(curl_->easy, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK &&
            socket != CURL_SOCKET_BAD)
            ::shutdown(socket, SHUT_RDWR);
    }
    releaseHandles();
}

void SmtpClient::perform(const char* what) {
    if (Aborted())
        throw ESmtpError(QStringLiteral("SMTP exchange aborted: the program is closing."), false, 0);
    blockBrokenPipeSignal();
    CURL* e = curl_->easy;
    curl_->errorBuffer[0] = 0;
    curl_->refusedAddress.clear();
    curl_multi_add_handle(curl_->multi, e);
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(curl_->multi, &running) != CURLM_OK) {
            result = CURLE_SEND_ERROR;
            break;
        }
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(curl_->multi, &left))
            if (m->msg == CURLMSG_DONE && m->easy_handle == e) {
                result = m->data.result;
                done = true;
            }
        if (done)
            break;
        if (Aborted()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(curl_->multi, nullptr, 0, 100, nullptr);
        if (Aborted()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
    }
    curl_multi_remove_handle(curl_->multi, e);
    if (result != CURLE_OK) {
        connected_ = false;
        fail(result, what);
    }
    connected_ = true;
}

void SmtpClient::fail(int code, const char* what) {
    const auto result = static_cast<CURLcode>(code);
    long reply = 0;
    curl_easy_getinfo(curl_->easy, CURLINFO_RESPONSE_CODE, &reply);
    const QString where = settings_.host + u':' + QString::number(settings_.port);
    QString detail = QString::fromUtf8(curl_->errorBuffer).trimmed();
    if (detail.isEmpty())
        detail = QString::fromUtf8(curl_easy_strerror(result));
    bool permanent = reply >= 500 && reply < 600;
    // 535 and 534: the login was denied; 530: the server wants a login it did not get.
    const bool loginRefused = result == CURLE_LOGIN_DENIED || reply == 530 || reply == 534 || reply == 535;
    QString message;
    if (!curl_->refusedAddress.isEmpty()) {
        message = QStringLiteral("Connection to %1 refused: only loopback addresses may be reached (%2).")
                      .arg(curl_->refusedAddress, where);
    } else if (result == CURLE_ABORTED_BY_CALLBACK) {
        message = QStringLiteral("SMTP exchange aborted: the program is closing.");
        permanent = false;
    } else if (result == CURLE_USE_SSL_FAILED) {
        message =
            QStringLiteral("The mail server %1 does not offer STARTTLS; the login is only sent over TLS.")
                .arg(where);
        permanent = true;
    } else if (result == CURLE_PEER_FAILED_VERIFICATION) {
        message =
            QStringLiteral("The certificate of the mail server %1 failed its check: %2").arg(where, detail);
        permanent = true;
    } else if (loginRefused) {
        message = QStringLiteral("SMTP login refused: the mail server %1 %2 (reply %3: %4)")
                      .arg(where, settings_.userName.isEmpty()
                                      ? QStringLiteral("requires a user name and password")
                                      : QStringLiteral("did not accept the user name and password"))
                      .arg(reply)
                      .arg(detail);
        permanent = true;
    } else if (reply > 0) {
        message = QStringLiteral("SMTP %1 failed at %2 (reply %3): %4")
                      .arg(QString::fromLatin1(what), where)
                      .arg(reply)
                      .arg(detail);
    } else {
        message = QStringLiteral("SMTP %1 failed at %2: %3").arg(QString::fromLatin1(what), where, detail);
    }
    // A failed exchange leaves the session in an unknown state: the next one starts afresh.
    releaseHandles();
    throw ESmtpError(message, permanent, static_cast<int>(reply), loginRefused);
}

} // namespace corvane::mail
