// Secrets a user keeps in the settings store (the SMTP password): encrypted at rest with a
// random key of this user, kept in an owner-only file outside the settings store and bound to
// this computer, so that the stored text is useless to another account or on another machine.
// The stored form carries a tag that tells it apart from a value an older version kept in clear.
#pragma once

#include <QByteArray>
#include <QString>

/// What a stored text reads as.
struct RevealedSecret {
    QString value;           ///< the secret; empty when it is empty or cannot be read
    bool wasClear = false;   ///< stored in clear: store it protected when it is next written
    bool unreadable = false; ///< protected, but not with this key on this computer
    QString problem;         ///< why it is unreadable; never holds the secret
};

class SecretStore {
public:
    /// The current user's store on this computer: the key file SecretKeyFilePath(), bound to the
    /// machine's identity and the user's account.
    static SecretStore ForCurrentUser();
    /// A store on the key file `keyFilePath`, bound to `binding` (the computer and account).
    SecretStore(QString keyFilePath, QByteArray binding);

    /// The stored form of `secret`: empty for an empty secret, else Tag() and the encrypted
    /// text. Makes the key file when it is missing; a damaged key file is kept beside the new one
    /// (".damaged"). Throws EInOutError when the key file cannot be written.
    QString Protect(const QString& secret) const;
    /// The secret a stored text holds: a text without the tag is a clear value and is returned
    /// as it stands (wasClear); a tagged text that this key cannot open reads as empty
    /// (unreadable, with the reason in `problem`).
    RevealedSecret Reveal(const QString& stored) const;

    /// True when the text is in the protected form.
    static bool IsProtected(const QString& stored);
    /// The tag that starts every protected text.
    static QString Tag() { return QStringLiteral("{cvsecret1}"); }
    /// The current user's key file: UserConfigFolder()/secret.key.
    static QString SecretKeyFilePath();

    const QString& KeyFilePath() const { return keyFilePath_; }

private:
    /// The file's key, or empty when it is missing or damaged (`problem` says which).
    QByteArray readKey(QString* problem) const;
    QByteArray makeKey() const;
    QByteArray boxKey(const QByteArray& fileKey) const;

    QString keyFilePath_;
    QByteArray binding_;
};
