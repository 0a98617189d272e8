#include "platform/os/SecretStore.h"

#include "platform/os/Exceptions.h"
#include "platform/os/MachineFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kKeyBytes = 32;

void initSodium() {
    static const int ready = sodium_init();
    if (ready < 0)
        throw EInOutError(QStringLiteral("The encryption library could not be started."));
}

QByteArray thisComputer() {
    QByteArray id = QSysInfo::machineUniqueId();
    if (id.isEmpty())
        id = LocalComputerName().toUtf8();
    return id;
}

} // namespace

SecretStore SecretStore::ForCurrentUser() {
    return SecretStore(SecretKeyFilePath(), thisComputer() + QByteArrayLiteral("/uid:") +
                                                QByteArray::number(qulonglong(::getuid())));
}

SecretStore::SecretStore(QString keyFilePath, QByteArray binding)
    : keyFilePath_(std::move(keyFilePath)), binding_(std::move(binding)) {}

QString SecretStore::SecretKeyFilePath() {
    return QDir(UserConfigFolder()).filePath(QStringLiteral("secret.key"));
}

bool SecretStore::IsProtected(const QString& stored) {
    return stored.startsWith(Tag());
}

QByteArray SecretStore::readKey(QString* problem) const {
    QFile file(keyFilePath_);
    if (!file.exists()) {
        *problem = QStringLiteral("the key file %1 is missing").arg(keyFilePath_);
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("the key file %1 cannot be read: %2").arg(keyFilePath_, file.errorString());
        return {};
    }
    const QByteArray text = file.read(4 * kKeyBytes).trimmed();
    const QByteArray key = QByteArray::fromHex(text);
    if (text.size() != 2 * kKeyBytes || key.size() != kKeyBytes || key.toHex() != text.toLower()) {
        *problem = QStringLiteral("the key file %1 is damaged").arg(keyFilePath_);
        return {};
    }
    return key;
}

QByteArray SecretStore::makeKey() const {
    initSodium();
    QString problem;
    QByteArray key = readKey(&problem);
    if (!key.isEmpty())
        return key;
    const QFileInfo info(keyFilePath_);
    if (!EnsureOwnerOnlyFolder(info.absolutePath()))
        throw EInOutError(QStringLiteral("The folder of the key file %1 cannot be made.").arg(keyFilePath_));
    if (info.exists()) {
        // Damaged: kept for whoever looks into it, never overwritten in place.
        const QString aside = keyFilePath_ + QStringLiteral(".damaged");
        QFile::remove(aside);
        if (!QFile::rename(keyFilePath_, aside))
            throw EInOutError(
                QStringLiteral("The damaged key file %1 cannot be put aside.").arg(keyFilePath_));
    }
    key.resize(kKeyBytes);
    randombytes_buf(key.data(), kKeyBytes);
    // Written owner-only under a temporary name and linked into place, so that two programs
    // making the key at once end up sharing the one that came first.
    const QString temporary = keyFilePath_ + QStringLiteral(".%1.tmp").arg(::getpid());
    {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            file.write(key.toHex() + '\n') != 2 * kKeyBytes + 1 || !file.flush()) {
            const QString reason = file.errorString();
            file.close();
            QFile::remove(temporary);
            throw EInOutError(
                QStringLiteral("The key file %1 cannot be written: %2").arg(keyFilePath_, reason));
        }
        ::fsync(file.handle());
    }
    const int linked =
        ::link(QFile::encodeName(temporary).constData(), QFile::encodeName(keyFilePath_).constData());
    const int linkError = errno;
    QFile::remove(temporary);
    if (linked == 0)
        return key;
    if (linkError == EEXIST) {
        key = readKey(&problem);
        if (!key.isEmpty())
            return key;
    }
    throw EInOutError(
        QStringLiteral("The key file %1 cannot be written: %2")
            .arg(keyFilePath_, linkError == EEXIST ? problem : QString::fromLocal8Bit(strerror(linkError))));
}

QByteArray SecretStore::boxKey(const QByteArray& fileKey) const {
    static const QByteArray context = QByteArrayLiteral("corvane secret store 1\n");
    const QByteArray message = context + binding_;
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_generichash(
        reinterpret_cast<unsigned char*>(key.data()), std::size_t(key.size()),
        reinterpret_cast<const unsigned char*>(message.constData()), std::size_t(message.size()),
        reinterpret_cast<const unsigned char*>(fileKey.constData()), std::size_t(fileKey.size()));
    return key;
}

QString SecretStore::Protect(const QString& secret) const {
    if (secret.isEmpty())
        return {};
    initSodium();
    QByteArray key = boxKey(makeKey());
    const QByteArray clear = secret.toUtf8();
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size(),
                      Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(
        out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(clear.constData()),
        std::size_t(clear.size()), out, reinterpret_cast<const unsigned char*>(key.constData()));
    sodium_memzero(key.data(), std::size_t(key.size()));
    return Tag() + QString::fromLatin1(sealed.toBase64());
}

RevealedSecret SecretStore::Reveal(const QString& stored) const {
    RevealedSecret result;
    if (!IsProtected(stored)) {
        result.value = stored;
        result.wasClear = !stored.isEmpty();
        return result;
    }
    const auto unreadable = [&result](const QString& why) {
        result.unreadable = true;
        result.problem = why;
        return result;
    };
    const auto result64 = QByteArray::fromBase64Encoding(stored.mid(Tag().size()).toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& decoded = result64.decoded;
    if (!result64 || decoded.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return unreadable(QStringLiteral("the stored value is damaged"));
    initSodium();
    QString problem;
    const QByteArray fileKey = readKey(&problem);
    if (fileKey.isEmpty())
        return unreadable(problem);
    QByteArray key = boxKey(fileKey);
    const auto* in = reinterpret_cast<const unsigned char*>(decoded.constData());
    const std::size_t sealedSize = std::size_t(decoded.size()) - crypto_secretbox_NONCEBYTES;
    QByteArray clear(int(sealedSize - crypto_secretbox_MACBYTES), Qt::Uninitialized);
    const int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                                  in + crypto_secretbox_NONCEBYTES, sealedSize, in,
                                                  reinterpret_cast<const unsigned char*>(key.constData()));
    sodium_memzero(key.data(), std::size_t(key.size()));
    if (opened != 0)
        return unreadable(
            QStringLiteral("it was protected with another key, for another account or on another computer"));
    result.value = QString::fromUtf8(clear);
    sodium_memzero(clear.data(), std::size_t(clear.size()));
    return result;
}
