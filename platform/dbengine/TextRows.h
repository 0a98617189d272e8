// Rows of text values packed for a bulk append: the UTF-8 bytes of every value one after the
// other in one buffer, and where each ends. A large import fills one batch, hands it to the
// engine and fills it again, so its storage is allocated once and reused from batch to batch.
#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::dbengine {

/// A batch of rows, each of the same number of text values (UTF-8). An empty value is no value
/// (NULL), as an empty text stored through a data set is.
class TextRows {
public:
    /// Rows of `columns` values each.
    explicit TextRows(int columns = 0) : columns_(columns) {}

    int Columns() const { return columns_; }
    /// The number of complete rows held.
    qsizetype RowCount() const { return columns_ > 0 ? qsizetype(ends_.size()) / columns_ : 0; }
    /// The number of values held (a multiple of Columns() once every row is complete).
    qsizetype ValueCount() const { return qsizetype(ends_.size()); }
    /// The bytes of all the values held.
    qsizetype ByteSize() const { return qsizetype(text_.size()); }

    /// Appends one value.
    void Append(QByteArrayView utf8) {
        text_.append(utf8.data(), std::size_t(utf8.size()));
        ends_.push_back(text_.size());
    }
    /// The buffer a writer appends the bytes of the value it is making to, then ends the value
    /// with EndValue; bytes before the value in the buffer are not to be changed.
    std::string& Text() { return text_; }
    /// Ends the value made of the bytes appended to Text() since the previous value.
    void EndValue() { ends_.push_back(text_.size()); }

    /// The value at `column` of row `row`.
    QByteArrayView Value(qsizetype row, int column) const {
        return valueAt(std::size_t(row) * std::size_t(columns_) + std::size_t(column));
    }
    /// The value at position `index` of all values held, counted over the rows.
    QByteArrayView valueAt(std::size_t index) const {
        const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
        return QByteArrayView(text_.data() + begin, qsizetype(ends_[index] - begin));
    }

    /// Drops every row, keeping the storage.
    void Clear() {
        text_.clear();
        ends_.clear();
    }

private:
    int columns_;
    std::string text_;
    std::vector<std::size_t> ends_;
};

} // namespace corvane::dbengine
