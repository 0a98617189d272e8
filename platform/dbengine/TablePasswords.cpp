#include "platform/dbengine/TablePasswords.h"

#include "platform/dbengine/EnxDatabaseError.h"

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

const QLatin1String FastPrefix("$cvxkh1$");
constexpr int SaltBytes = 16;
constexpr int DigestBytes = 32;

QByteArray keyedDigest(const QByteArray& salt, const QString& password) {
    const QByteArray pw = password.toUtf8();
    unsigned char out[DigestBytes];
    crypto_generichash_state state;
    crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(salt.constData()),
                            std::size_t(salt.size()), sizeof out);
    static const char context[] = "corvane table password";
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(context), sizeof context);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(pw.constData()),
                              std::size_t(pw.size()));
    crypto_generichash_final(&state, out, sizeof out);
    return QByteArray(reinterpret_cast<const char*>(out), sizeof out);
}

// Checks the fast stored form; false for a malformed one.
bool verifyFast(const QString& hash, const QString& password) {
    const QStringList parts = hash.mid(FastPrefix.size()).split(QLatin1Char('$'));
    if (parts.size() != 2)
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[0].toLatin1());
    const QByteArray stored = QByteArray::fromHex(parts[1].toLatin1());
    if (salt.size() < SaltBytes || stored.size() != DigestBytes)
        return false;
    const QByteArray digest = keyedDigest(salt, password);
    return sodium_memcmp(digest.constData(), stored.constData(), DigestBytes) == 0;
}

} // namespace

QString TablePasswords::Hash(const QString& password) {
    initSodium();
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    randombytes_buf(salt.data(), std::size_t(salt.size()));
    return FastPrefix + QString::fromLatin1(salt.toHex()) + QLatin1Char('$') +
           QString::fromLatin1(keyedDigest(salt, password).toHex());
}

bool TablePasswords::NeedsUpgrade(const QString& hash) {
    return !hash.startsWith(FastPrefix);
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
    bool ok;
    if (hash.startsWith(FastPrefix)) {
        ok = verifyFast(hash, password);
    } else {
        const QByteArray h = hash.toLatin1();
        const QByteArray pw = password.toUtf8();
        ok = crypto_pwhash_str_verify(h.constData(), pw.constData(),
                                      static_cast<unsigned long long>(pw.size())) == 0;
    }
    std::lock_guard<std::mutex> lock(c.mutex);
    c.known.insert(key, ok);
    return ok;
}

} // namespace corvane::dbengine
