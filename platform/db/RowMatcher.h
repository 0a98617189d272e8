// Whether a row matches the keys of a Locate, decided in one place for every side that searches:
// the data set over the rows it holds, the remote engine over a result it holds whole, and the
// in-process engine over its statement's rows as they are stepped, without packing them. Text is
// compared as the data set shows it (ValueText); without letter case as QString compares it.
#pragma once

#include "platform/db/Engine.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <vector>

namespace corvane::dbengine {
class Statement;
}

namespace corvane::db {

/// A field value as the data set's fields show it as text (null: the empty text).
QString ValueText(const QVariant& value);

class RowMatcher {
public:
    /// Throws EnxDatabaseError InvalidRequest for a key without a field (negative index).
    explicit RowMatcher(const LocateRequest& request);

    /// True when a packed row (RowCodec) matches every key.
    bool Matches(const QByteArray& row) const;
    /// True when the current row of a statement, whose columns are the cursor's fields,
    /// matches every key.
    bool Matches(const dbengine::Statement& statement) const;
    /// The highest field index a key names (-1 when there are no keys).
    int HighestField() const;

private:
    struct Key {
        int field = 0;
        bool textual = false;
        bool numeric = false; // numbers and booleans compare as numbers
        QVariant value;       // null: the field must be null
        bool null = false;    // value is null
        QString text;         // the wanted text of a textual key
        QByteArray utf8;      // the same as UTF-8
    };
    bool matchesValue(const Key& key, const QVariant& value) const;
    bool matchesText(const Key& key, const QString& text) const;
    bool matchesUtf8(const Key& key, const char* utf8, int size) const;

    std::vector<Key> keys_;
    bool caseless_ = false;
    bool partial_ = false;
};

} // namespace corvane::db
