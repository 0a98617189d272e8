// The database engine's error, which the client and the server raise too: an engine or server
// failure with its error code.
#pragma once

#include "platform/os/Exceptions.h"

/// Error codes the programs test for.
namespace nxErrorCodes {
constexpr int LostCommunication = 11276; ///< "Lost communication with network server."
constexpr int General = 10000;           ///< any other engine failure
constexpr int SqlError = 10001;          ///< the SQL text or a filter is wrong (syntax, unknown name, ...)
constexpr int TableNotFound = 10002;     ///< no such table, index or alias
constexpr int AccessDenied = 10003;      ///< a protected table without its password; a refused operation
constexpr int RecordLocked = 10004;      ///< another session holds the row's record lock
constexpr int RecordNotFound = 10005;    ///< the row is gone
constexpr int ConstraintViolation =
    10006;                      ///< a required field left null, a unique key repeated, a string too long
constexpr int ReadOnly = 10007; ///< a read-only query or cursor asked to change data
constexpr int TimeOut = 10008;  ///< the statement ran longer than its time-out
constexpr int Busy = 10009;     ///< the database stayed locked by another writer
constexpr int InvalidRequest = 10010; ///< a call the engine cannot serve (unknown id, wrong state)
} // namespace nxErrorCodes

/// A failure reported by the database engine or server. `ErrorCode()` is the engine's code;
/// 11276 means the link to the server was lost. No message ever carries a password.
class EnxDatabaseError : public EDatabaseError {
public:
    EnxDatabaseError(QString message, int errorCode = 0)
        : EDatabaseError(std::move(message)), errorCode_(errorCode) {}
    int ErrorCode() const noexcept { return errorCode_; }
    QString ClassName() const override { return QStringLiteral("EnxDatabaseError"); }

    /// The error every call over a lost link raises.
    static EnxDatabaseError LostCommunication() {
        return EnxDatabaseError(QStringLiteral("Lost communication with network server."),
                                nxErrorCodes::LostCommunication);
    }

private:
    int errorCode_;
};
