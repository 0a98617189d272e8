/*
 * Tests SecretStore, which protects secrets as tagged base64 text. It uses a key file made on
 * first use with owner-only rights and bound to a binding string such as the computer and account.
 * Reveal gives a RevealedSecret: a value, wasClear for untagged text read as it stands, and
 * unreadable with a problem text. The tests check that the problem text holds neither the secret
 * nor the stored payload. A damaged key file is kept aside as ".damaged" when the next secret is
 * protected, and a key file that cannot be written throws EInOutError.
 */
#include "platform/os/SecretStore.h"
#include "tests/support/TestSupport.h"
#include "platform/os/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace corvane::test;

namespace {

// Places each key file under the home folder given by homeDir().
QString keyPath(const QString& name) {
    return QDir(homeDir()).filePath(name);
}

} // namespace

TEST(SecretStoreTest, ProtectsWithAFreshOwnerOnlyKeyAndRevealsTheSecret) {
    // The "user" folder does not exist yet, so Protect must create it when it makes the key.
    const SecretStore store(keyPath("user/secret.key"), "this computer/uid:1000");
    const QString secret = QString::fromUtf8("Pässwort-4711 with blanks");
    const QString stored = store.Protect(secret);

    EXPECT_TRUE(stored.startsWith(SecretStore::Tag()));
    EXPECT_TRUE(SecretStore::IsProtected(stored));
    EXPECT_FALSE(stored.contains("4711"));
    // Protecting the same text twice gives different stored values because each value gets its own
    // nonce.
    EXPECT_NE(store.Protect(secret), stored) << "every value gets its own nonce";
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(store.KeyFilePath()).constData(), &info), 0);
    // Only the owner's read and write bits are set, giving 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(readFile(store.KeyFilePath()).contains("4711"));

    const RevealedSecret revealed = store.Reveal(stored);
    EXPECT_EQ(revealed.value, secret);
    EXPECT_FALSE(revealed.wasClear);
    EXPECT_FALSE(revealed.unreadable);

    // A second store on the same file (the next run of the program) reads it too.
    EXPECT_EQ(SecretStore(store.KeyFilePath(), "this computer/uid:1000").Reveal(stored).value, secret);
}

TEST(SecretStoreTest, EmptyStaysEmptyAndClearValuesAreReadAsTheyStand) {
    const SecretStore store(keyPath("secret.key"), "binding");
    EXPECT_EQ(store.Protect(""), "");
    EXPECT_FALSE(QFile::exists(store.KeyFilePath())) << "no key is made for nothing to protect";

    // Only text that starts with Tag counts as protected: a leading blank makes it clear text, and
    // an empty value is neither clear nor unreadable.
    const struct {
        QString stored;
        bool wasClear;
    } cases[] = {{"", false}, {"old clear password", true}, {" {cvsecret1} not at the start", true}};
    for (const auto& c : cases) {
        const RevealedSecret revealed = store.Reveal(c.stored);
        EXPECT_EQ(revealed.value, c.stored);
        EXPECT_EQ(revealed.wasClear, c.wasClear) << c.stored.toStdString();
        EXPECT_FALSE(revealed.unreadable);
    }
}

TEST(SecretStoreTest, AValueItsKeyCannotOpenReadsAsEmptyWithAReasonThatShowsNoSecret) {
    const QString secret = "Geheim-0815";
    const SecretStore mine(keyPath("mine.key"), "computer A/uid:1000");
    const QString stored = mine.Protect(secret);
    const SecretStore otherAccount(keyPath("other.key"), "computer A/uid:1001");
    // Protecting a value makes the other account's own key file, so this case tests a wrong key
    // rather than a missing one.
    otherAccount.Protect("their own");

    QString truncated = stored;
    // Dropping the last four characters damages the payload.
    truncated.chop(4);
    const struct {
        const char* what;
        SecretStore store;
        QString stored;
    } cases[] = {
        {"another account's key", otherAccount, stored},
        {"the same key file on another computer", SecretStore(mine.KeyFilePath(), "computer B/uid:1000"),
         stored},
        {"a lost key file", SecretStore(keyPath("missing.key"), "computer A/uid:1000"), stored},
        {"a damaged stored value", mine, truncated},
        {"a stored value that is not base64", mine, SecretStore::Tag() + "***"},
        {"a tag with nothing after it", mine, SecretStore::Tag()},
    };
    for (const auto& c : cases) {
        const RevealedSecret revealed = c.store.Reveal(c.stored);
        EXPECT_TRUE(revealed.unreadable) << c.what;
        EXPECT_EQ(revealed.value, "") << c.what;
        EXPECT_FALSE(revealed.problem.isEmpty()) << c.what;
        EXPECT_FALSE(revealed.problem.contains(secret)) << c.what;
        // The payload check is skipped for a bare tag, since mid would then be empty and every
        // problem text contains "".
        if (c.stored.size() > SecretStore::Tag().size()) {
            EXPECT_FALSE(revealed.problem.contains(c.stored.mid(SecretStore::Tag().size()))) << c.what;
        }
    }
}

TEST(SecretStoreTest, ADamagedKeyFileIsKeptAsideAndReplacedWhenTheNextSecretIsStored) {
    const SecretStore store(keyPath("secret.key"), "binding");
    const QString old = store.Protect("first");
    // Three kinds of damage are tried: plain text, an empty file and 64 bytes of 'z'.
    for (const QByteArray& damage : {QByteArray("not a key\n"), QByteArray(), QByteArray(64, 'z')}) {
        writeFile(store.KeyFilePath(), damage);
        const RevealedSecret revealed = store.Reveal(old);
        EXPECT_TRUE(revealed.unreadable);
        EXPECT_TRUE(revealed.problem.contains("damaged")) << revealed.problem.toStdString();

        const QString fresh = store.Protect("second");
        EXPECT_EQ(store.Reveal(fresh).value, "second");
        // The damaged bytes are moved to secret.key.damaged before a new key is written.
        EXPECT_EQ(readFile(store.KeyFilePath() + ".damaged"), damage);
    }
}

TEST(SecretStoreTest, AKeyFileThatCannotBeWrittenIsAnErrorNotAClearValue) {
    // A plain file stands where the key's folder should be, so the key file cannot be created.
    writeFile(keyPath("blocker"), "a file where the key's folder should be");
    const SecretStore store(keyPath("blocker/secret.key"), "binding");
    EXPECT_THROW(store.Protect("secret"), EInOutError);
}

TEST(SecretStoreTest, TheCurrentUsersKeyLivesBesideTheSettingsNotInThem) {
    // The store for the current user uses SecretKeyFilePath, and a second such store reveals what
    // the first protected.
    const SecretStore store = SecretStore::ForCurrentUser();
    EXPECT_EQ(store.KeyFilePath(), SecretStore::SecretKeyFilePath());
    const QString stored = store.Protect("mine");
    EXPECT_EQ(SecretStore::ForCurrentUser().Reveal(stored).value, "mine");
    EXPECT_TRUE(store.KeyFilePath().startsWith(homeDir())) << store.KeyFilePath().toStdString();
}
