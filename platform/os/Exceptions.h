// The exception family every layer of the suite raises: a message, a stable class name for
// log lines, and the few kinds the programs tell apart (abort, conversion, list index, ...).
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

/// Base of every exception the suite raises. `Message()` is the text shown to the user;
/// `ClassName()` is the stable name written to logs ("EConvertError", "EnxDatabaseError", ...).
class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    ~Exception() override = default;

    const QString& Message() const noexcept { return message_; }
    void SetMessage(const QString& message) {
        message_ = message;
        utf8_ = message_.toUtf8();
    }
    /// The stable class name of the exception's most derived kind.
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

/// Declares an exception kind `Name` derived from `Base` whose ClassName() is "Name".
#define CORVANE_DECLARE_EXCEPTION(Name, Base)                                                               \
    class Name : public Base {                                                                              \
    public:                                                                                                 \
        using Base::Base;                                                                                   \
        QString ClassName() const override { return QStringLiteral(#Name); }                                \
    }

/// A silent exception: it unwinds the current operation and is never shown to the user.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EAbort"); }
};

/// Raises the silent exception (the component library's Abort).
[[noreturn]] inline void Abort() { throw EAbort(); }

CORVANE_DECLARE_EXCEPTION(EConvertError, Exception);  ///< a text or value of the wrong kind
CORVANE_DECLARE_EXCEPTION(EListError, Exception);     ///< a list index out of bounds
CORVANE_DECLARE_EXCEPTION(EInOutError, Exception);    ///< a file could not be read or written
CORVANE_DECLARE_EXCEPTION(ERegistryException, Exception); ///< the settings store refused an operation
CORVANE_DECLARE_EXCEPTION(EDatabaseError, Exception); ///< data-set misuse: field not found, wrong state
CORVANE_DECLARE_EXCEPTION(EInvalidCast, Exception);   ///< an object is not of the class a cast asked for
