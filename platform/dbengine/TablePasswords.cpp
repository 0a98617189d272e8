#include "TablePasswords.h"

#include "platform/db/EnxDatabaseError.h"

#include <sodium.h>

#include <QHash>

#include <mutex>

namespace corvane::dbengine {

namespace {

void initSodium() {
    static const int rc = sodium_init();
    if (rc < 0) {
        throw EnxDatabaseError(QStringLiteral("The password library could not be started"),
                               nxErrorCodes::General);
    }
}

// Remembers verified pairs by a keyed digest of hash and password, never the password itself.
class VerifiedCache {
public:
    VerifiedCache() { randombytes_buf(key_, sizeof key_); }
    QByteArray digest(const QString& hash, const QString& password) const {
        const QByteArray text = hash.toUtf8() + '\0' + password.toUtf8();
        unsigned char out[32];
        crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.constData()),
                           static_cast<unsigned long long>(text.size()), key_, sizeof key_);
        return QByteArray(reinterpret_cast<const char*>(out), sizeof out);
    }
    std::mutex mutex;
    QHash<QByteArray, bool> known;

private:
    unsigned char key_[32];
};

VerifiedCache& cache() {
    initSodium();
    static VerifiedCache c;
    return c;
}

} // namespace

QString TablePasswords::Hash(const QString& password) {
    initSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw EnxDatabaseError(QStringLiteral("The table password could not be stored"),
                               nxErrorCodes::General);
    }
    return QString::fromLatin1(out);
}

bool TablePasswords::Verify(const QString& hash, const QString& password) {
    VerifiedCache& c = cache();
    const QByteArray key = c.digest(hash, password);
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        auto it = c.known.constFind(key);
        if (it != c.known.constEnd()) {
            return *it;
        }
    }
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    const bool ok = crypto_pwhash_str_verify(h.constData(), pw.constData(),
                                             static_cast<unsigned long long>(pw.size())) == 0;
    std::lock_guard<std::mutex> lock(c.mutex);
    c.known.insert(key, ok);
    return ok;
}

} // namespace corvane::dbengine
