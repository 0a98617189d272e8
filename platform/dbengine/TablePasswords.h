// Table passwords: a protected table's password is kept in its database only as a salted hash
// (engine table cvx_TablePasswords), and a session's password is checked against it. The
// passwords are long random secrets that the installation made, so a salted keyed BLAKE2b hash
// protects them as well as a slow hash would, and a check costs microseconds instead of a
// second of CPU and 64 MiB at every start and connection. Argon2id hashes stored earlier are
// still verified (then upgraded by the caller). Verified pairs are remembered for the life of
// the process.
#pragma once

#include <QString>

namespace corvane::dbengine {

class TablePasswords {
public:
    /// The stored form of a password: "$cvxkh1$" salt "$" keyed hash, in hexadecimal.
    /// Throws EnxDatabaseError.
    static QString Hash(const QString& password);
    /// True when `password` is the one `hash` was made from (either stored form).
    static bool Verify(const QString& hash, const QString& password);
    /// True for a stored form of an earlier kind that should be replaced by Hash().
    static bool NeedsUpgrade(const QString& hash);
};

} // namespace corvane::dbengine
