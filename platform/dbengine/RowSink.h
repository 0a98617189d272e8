// What a statement hands the values of a row to, field by field in column order, without a
// QVariant per value: the client's packed-row builder is one.
#pragma once

#include <QtGlobal>

namespace corvane::dbengine {

class RowSink {
public:
    virtual void AddNull() = 0;
    virtual void AddInt(qint64 value) = 0;
    virtual void AddBool(bool value) = 0;
    virtual void AddDouble(double value) = 0;
    /// UTF-8 text.
    virtual void AddText(const char* utf8, int size) = 0;
    virtual void AddBytes(const char* data, int size) = 0;
    /// Milliseconds since 1970 UTC.
    virtual void AddDateTime(qint64 msecsSinceEpoch) = 0;

protected:
    ~RowSink() = default;
};

} // namespace corvane::dbengine
