// The database client's error: an engine or server failure with its error code.
#pragma once

#include "platform/os/Exceptions.h"

/// Error codes the programs test for.
namespace nxErrorCodes {
constexpr int LostCommunication = 11276; ///< "Lost communication with network server."
}

/// A failure reported by the database engine or server. `ErrorCode()` is the engine's code;
/// 11276 means the link to the server was lost. No message ever carries a password.
class EnxDatabaseError : public EDatabaseError {
public:
    EnxDatabaseError(QString message, int errorCode = 0) : EDatabaseError(std::move(message)), errorCode_(errorCode) {}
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
