#include "Library/cvAdminPassword.h"

#include "Library/cvNexusUtils.h"
#include "platform/os/Exceptions.h"

#include <sodium.h>

#include <memory>

const QString AdminPassword::Section = QStringLiteral("Advanced Login");
const QString AdminPassword::Key = QStringLiteral("Password");

namespace {

void startSodium() {
    static const int rc = sodium_init();
    if (rc < 0)
        throw Exception(QStringLiteral("The password library could not be started."));
}

// Every stored form libsodium writes for its Argon2 variants begins so.
const QLatin1String HashPrefix("$argon2");

// A keyed digest, so that two clear texts are compared in constant time whatever their lengths.
QByteArray digest(const QByteArray& key, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), std::size_t(out.size()),
                       reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()),
                       reinterpret_cast<const unsigned char*>(key.constData()), std::size_t(key.size()));
    return out;
}

} // namespace

QString AdminPassword::Normalise(const QString& typed) {
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && typed.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && typed.at(end - 1).unicode() <= 32)
        --end;
    QString result = typed.mid(begin, end - begin);
    for (QChar& c : result)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return result;
}

QString AdminPassword::Hash(const QString& typed) {
    const QString normal = Normalise(typed);
    if (normal.isEmpty())
        return QString();
    startSodium();
    const QByteArray bytes = normal.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw Exception(QStringLiteral("The password could not be stored: not enough memory to hash it."));
    return QString::fromLatin1(out);
}

bool AdminPassword::IsHashed(const QString& stored) {
    return stored.trimmed().startsWith(HashPrefix);
}

bool AdminPassword::IsSet(const QString& stored) {
    return !stored.trimmed().isEmpty();
}

bool AdminPassword::Verify(const QString& stored, const QString& typed) {
    if (!IsSet(stored))
        return false;
    startSodium();
    const QString normal = Normalise(typed);
    if (IsHashed(stored)) {
        const QByteArray hash = stored.trimmed().toLatin1();
        // The library reads the stored form as a C string of bounded length.
        if (hash.size() >= qsizetype(crypto_pwhash_STRBYTES) || hash.contains('\0'))
            return false;
        const QByteArray bytes = normal.toUtf8();
        return crypto_pwhash_str_verify(hash.constData(), bytes.constData(),
                                        static_cast<unsigned long long>(bytes.size())) == 0;
    }
    QByteArray key(crypto_generichash_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), std::size_t(key.size()));
    const QByteArray a = digest(key, Normalise(stored));
    const QByteArray b = digest(key, normal);
    return sodium_memcmp(a.constData(), b.constData(), std::size_t(a.size())) == 0;
}

QString AdminPassword::Stored(const TMemIniFile& ini) {
    return ini.ReadString(Section, Key, QString());
}

void AdminPassword::Set(TMemIniFile& ini, const QString& typed) {
    ini.WriteString(Section, Key, Hash(typed));
}

bool AdminPassword::UpgradeClearValue(TNetworkIni& ini, const QString& typed) {
    const QString clear = Stored(ini);
    if (!NeedsUpgrade(clear) || !Verify(clear, typed))
        return false;
    const QString hash = Hash(typed);
    TNetworkIni fresh(ini.Dataset(), ini.FieldName());
    if (!fresh.LoadIniData() || Stored(fresh) != clear)
        return false;
    fresh.WriteString(Section, Key, hash);
    if (!fresh.SaveIniData())
        return false;
    const bool modified = ini.Modified();
    ini.WriteString(Section, Key, hash);
    ini.SetModified(modified);
    return true;
}
