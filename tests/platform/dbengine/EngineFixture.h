// A fresh installation in a private folder with a few known contacts in rlContact, for the
// engine's tests.
#pragma once

#include "Rosterly/content/InstallationContent.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/dbengine/Connection.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace corvane::test {

// Inline, so every test that includes this header uses the same password, and the one the
// installation was made with is the one a test can pass back to reach protected tables.
inline const QString kTablePassword = QStringLiteral("label-secret");

// Each test gets its own temporary folder with an installation in its "data" subfolder, made from
// the shipped content, and a connection to rlContact holding four contacts with Idents 1 to 4. The
// four rows mix NULL with empty text, upper with lower case, and accented letters, so comparisons,
// NULL handling and collation can all be tested against known data.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The installation lives below dir_, so when dir_ is removed after the test, every
        // database file goes with it.
        installation_ = std::make_unique<dbengine::Installation>(dir_.path() + QStringLiteral("/data"));
        dbengine::InstallationOptions options;
        options.Content = corvane::content::InstallationContent::Shipped();
        options.ProtectedTablePassword = kTablePassword;
        // Ensure must come before the Connection; on a folder without its databases a Connection
        // throws EnxDatabaseError instead of creating them.
        installation_->Ensure(options);
        db_ = std::make_unique<dbengine::Connection>(*installation_, QStringLiteral("rlContact"));
        // Ident, first name, surname, country, company, user tag, notes
        db_->ExecuteScript(
            QStringLiteral("INSERT INTO Contact (Ident, FIRSTNAME, SURNAME, COUNTRY, COMPANY, USER_TAG, "
                           "NOTES, MOBILE) VALUES "
                           "(1, 'John', 'Smith', 'AUSTRALIA', NULL, True, 'alpha', '0491 570 001');\r\n"
                           "INSERT INTO Contact (Ident, FIRSTNAME, SURNAME, COUNTRY, COMPANY, USER_TAG, "
                           "NOTES, MOBILE) VALUES "
                           "(2, 'mary', 'jones', NULL, '', False, NULL, NULL);\r\n"
                           "INSERT INTO Contact (Ident, FIRSTNAME, SURNAME, COUNTRY, COMPANY, USER_TAG, "
                           "NOTES, MOBILE) VALUES "
                           "(3, 'Zoe', 'Zeta', 'Germany', 'Straße AG', False, 'beta', '');\r\n"
                           "INSERT INTO Contact (Ident, FIRSTNAME, SURNAME, COUNTRY, COMPANY, USER_TAG, "
                           "NOTES, MOBILE) VALUES "
                           "(4, 'Ève', 'Élan', 'FRANCE', 'Élan SA', False, NULL, NULL);"));
    }

    /// The rows of a query, each row's values joined by "|", NULL shown as "NULL".
    QStringList rows(const QString& sql, const QVector<dbengine::Param>& params = {},
                     const dbengine::StatementOptions& options = {}) {
        // The options pass through to Prepare, so a caller can run the same text read-only or with
        // other statement settings.
        auto st = db_->Prepare(sql, options);
        st->Bind(params);
        QStringList out;
        while (st->Next()) {
            QStringList values;
            for (const QVariant& v : st->Row()) {
                // Worked: selecting FIRSTNAME, COMPANY, NOTES for Ident 2 gives "mary||NULL"; the
                // empty COMPANY stays empty, and only a real NULL becomes the word NULL.
                values << (v.isNull() ? QStringLiteral("NULL") : v.toString());
            }
            out << values.join(QLatin1Char('|'));
        }
        return out;
    }

    /// The message of the error a text raises (fails the test when it raises none).
    QString errorOf(const QString& sql, int* code = nullptr, const dbengine::StatementOptions& options = {}) {
        try {
            // The rows are thrown away, since only the exception matters; exceptions of any other
            // type are not caught here and reach the test.
            rows(sql, {}, options);
        } catch (const EnxDatabaseError& e) {
            // code is optional; when a pointer is given, it receives the error's code along with
            // the message.
            if (code) {
                *code = e.ErrorCode();
            }
            return e.Message();
        }
        // Reached only when the statement ran to its end without throwing; the empty string
        // returned also makes the caller's comparison fail.
        ADD_FAILURE() << "no error for: " << sql.toStdString();
        return QString();
    }

    // dir_ is declared first, so it is destroyed last: db_ and installation_ are gone before the
    // temporary folder and its files are removed.
    QTemporaryDir dir_;
    std::unique_ptr<dbengine::Installation> installation_;
    std::unique_ptr<dbengine::Connection> db_;
};

} // namespace corvane::test
