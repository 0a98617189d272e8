// Table passwords: a protected table's password is kept in its database only as a salted
// Argon2id hash (engine table cvx_TablePasswords), and a session's password is checked
// against it. Verified pairs are remembered for the life of the process so that opening
// many connections does not pay for the hash each time.
#pragma once

#include <QString>

namespace corvane::dbengine {

class TablePasswords {
public:
    /// The stored form of a password (libsodium's Argon2id string). Throws EnxDatabaseError.
    static QString Hash(const QString& password);
    /// True when `password` is the one `hash` was made from.
    static bool Verify(const QString& hash, const QString& password);
};

} // namespace corvane::dbengine
