// The advanced-login password of a contact database, kept in its administration ini as
// [Advanced Login] "Password". A person chooses it, so it is stored as an Argon2id hash of its
// normalised form, in libsodium's self-describing text ("$argon2id$v=19$m=...,t=...,p=1$salt$hash").
// A value in no hash form was written by an older version: it is a clear password, still
// accepted, and replaced by its hash as soon as it has matched.
#pragma once

#include <QString>

class TMemIniFile;
class TNetworkIni;

class AdminPassword {
public:
    static const QString Section; ///< "Advanced Login"
    static const QString Key;     ///< "Password"

    /// The password as compared: characters of code 32 and below removed at both ends, the
    /// letters a to z turned into A to Z, every other character kept as it is.
    static QString Normalise(const QString& typed);

    /// The stored form of `typed`: an Argon2id hash of the UTF-8 bytes of its normalised form
    /// with a fresh random salt. Empty when the normalised form is empty (no password).
    /// Throws Exception when the hash cannot be made (the library cannot start, no memory).
    static QString Hash(const QString& typed);

    /// True when `stored` is in a hash form (it may still fail to parse, and then never matches).
    static bool IsHashed(const QString& stored);
    /// True when a password is set: `stored` is not empty after removing blanks at both ends.
    static bool IsSet(const QString& stored);
    /// True when `stored` is a clear password of an older version, to be replaced by Hash().
    static bool NeedsUpgrade(const QString& stored) { return IsSet(stored) && !IsHashed(stored); }

    /// True when `typed` matches the stored value: the hash verified in constant time, or, for a
    /// clear value, the two normalised texts equal. A hash value that does not parse never
    /// matches. An unset password matches nothing (callers treat it as "no prompt").
    static bool Verify(const QString& stored, const QString& typed);

    /// The stored value in `ini` ("" when absent).
    static QString Stored(const TMemIniFile& ini);
    /// Sets the password of `ini` in memory to the stored form of `typed` (an empty value when
    /// `typed` is empty after normalising). The caller saves the ini.
    static void Set(TMemIniFile& ini, const QString& typed);

    /// After `typed` matched the clear value held in `ini`: writes its hash into a freshly
    /// loaded copy of the stored ini and saves that copy, so that only this one value changes in
    /// the database; `ini` takes the same hash in memory without being marked modified. When
    /// the stored value is no longer that clear value (another user changed it meanwhile) the
    /// database is left alone. True when the hash was stored. Data-layer errors pass on.
    static bool UpgradeClearValue(TNetworkIni& ini, const QString& typed);
};
