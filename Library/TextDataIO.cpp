#include "Library/TextDataIO.h"

#include "Library/cvProgressMgr.h"
#include "platform/db/DataSetGuards.h"
#include "platform/db/MemTable.h"
#include "platform/os/DialogService.h"
#include "platform/os/LocaleText.h"
#include "platform/os/TextFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>

// ---- CsvText ------------------------------------------------------------------------------------

namespace CsvText {

TDelimitedTextRules CommaRules() {
    TDelimitedTextRules rules;
    rules.Delimiter = u',';
    rules.QuoteChar = u'"';
    rules.StrictDelimiter = false;
    rules.BlanksSeparate = false;
    return rules;
}

TDelimitedTextRules TabRules() {
    TDelimitedTextRules rules;
    rules.Delimiter = u'\t';
    rules.QuoteChar = u'"';
    rules.StrictDelimiter = true;
    return rules;
}

QString ValueToData(QStringView value) {
    qsizetype begin = 0;
    qsizetype end = value.size();
    if (!value.contains(u'<')) {
        // No tag: only the trimming applies, without copying the untrimmed text first.
        while (begin < end && value[begin].unicode() <= 32)
            ++begin;
        while (end > begin && value[end - 1].unicode() <= 32)
            --end;
        return value.mid(begin, end - begin).toString();
    }
    // One pass does both replacements: neither tag can overlap the other or be formed by
    // replacing one, so this gives what replacing every blank tag and then every line-break
    // tag gives.
    QString data;
    data.reserve(value.size());
    const qsizetype n = value.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n;) {
        if (value[i] == u'<') {
            const QStringView rest = value.mid(i);
            if (rest.startsWith(SpaceTag)) {
                data.append(value.mid(runStart, i - runStart));
                data.append(u' ');
                i += SpaceTag.size();
                runStart = i;
                continue;
            }
            if (rest.startsWith(CRtag)) {
                data.append(value.mid(runStart, i - runStart));
                data.append(u"\r\n");
                i += CRtag.size();
                runStart = i;
                continue;
            }
        }
        ++i;
    }
    data.append(value.mid(runStart));
    end = data.size();
    while (begin < end && data[begin].unicode() <= 32)
        ++begin;
    while (end > begin && data[end - 1].unicode() <= 32)
        --end;
    if (begin == 0 && end == data.size())
        return data;
    return data.mid(begin, end - begin);
}

QString ValueToData(const QString& value) {
    const qsizetype n = value.size();
    if (n == 0 || (value.front().unicode() > 32 && value.back().unicode() > 32 && !value.contains(u'<')))
        return value;
    return ValueToData(QStringView(value));
}

qsizetype SizingLength(QStringView value) {
    if (!value.contains(u'<'))
        return value.size();
    return value.size() - value.count(SpaceTag) * (SpaceTag.size() - 1);
}

void AppendValueData(QByteArrayView value, std::string& data) {
    const auto blankOrControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    if (!value.contains('<')) {
        qsizetype begin = 0;
        qsizetype end = value.size();
        while (begin < end && blankOrControl(value[begin]))
            ++begin;
        while (end > begin && blankOrControl(value[end - 1]))
            --end;
        data.append(value.data() + begin, std::size_t(end - begin));
        return;
    }
    // As ValueToData: both tags replaced in one pass, then the ends trimmed.
    const std::size_t start = data.size();
    const qsizetype n = value.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n;) {
        if (value[i] == '<') {
            const QByteArrayView rest = value.sliced(i);
            if (rest.startsWith("<SPACE>")) {
                data.append(value.data() + runStart, std::size_t(i - runStart));
                data.push_back(' ');
                i += SpaceTag.size();
                runStart = i;
                continue;
            }
            if (rest.startsWith("<CR>")) {
                data.append(value.data() + runStart, std::size_t(i - runStart));
                data.append("\r\n");
                i += CRtag.size();
                runStart = i;
                continue;
            }
        }
        ++i;
    }
    data.append(value.data() + runStart, std::size_t(n - runStart));
    while (data.size() > start && blankOrControl(data.back()))
        data.pop_back();
    std::size_t lead = start;
    while (lead < data.size() && blankOrControl(data[lead]))
        ++lead;
    data.erase(start, lead - start);
}

qsizetype SizingLength(QByteArrayView utf8Value) {
    qsizetype units = 0;
    for (const char c : utf8Value) {
        const auto b = static_cast<unsigned char>(c);
        units += (b & 0xC0) != 0x80; // a character begins at every byte that is not 10xxxxxx
        units += b >= 0xF0;          // four bytes make a surrogate pair
    }
    if (!utf8Value.contains('<'))
        return units;
    return units - utf8Value.count("<SPACE>") * (SpaceTag.size() - 1);
}

} // namespace CsvText

// ---- TCsvRecordReader ---------------------------------------------------------------------------

namespace {

// What the reader looks for in a byte: line ends, double quotes, NULs and bytes that are not
// ASCII. Every one of them is ASCII in both encodings the suite reads, so no multi-byte sequence
// of UTF-8 holds one, and lines and quotes are found in the bytes before any decoding.
enum : unsigned char { kLineEnd = 1, kQuote = 2, kNul = 4, kHigh = 8 };

constexpr std::array<unsigned char, 256> byteClasses() {
    std::array<unsigned char, 256> classes{};
    classes['\r'] = kLineEnd;
    classes['\n'] = kLineEnd;
    classes['"'] = kQuote;
    classes[0] = kNul;
    for (int b = 0x80; b < 0x100; ++b)
        classes[std::size_t(b)] = kHigh;
    return classes;
}
constexpr std::array<unsigned char, 256> kByteClass = byteClasses();

constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr qsizetype kWindowBytes = 1 << 20;
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

} // namespace

struct TCsvRecordReader::Line {
    QByteArrayView bytes;
    int quotes = 0;
    bool nul = false;
    bool high = false;
};

TCsvRecordReader::TCsvRecordReader(QIODevice* device)
    : device_(device), utf8Decoder_(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                              QStringDecoder::Flag::ConvertInitialBom) {}

TCsvRecordReader::~TCsvRecordReader() = default;

void TCsvRecordReader::readFailed() const {
    const auto* file = qobject_cast<const QFile*>(device_);
    throw EInOutError(QStringLiteral("Cannot read \"%1\": %2")
                          .arg(file ? file->fileName() : QStringLiteral("the text"), device_->errorString()));
}

void TCsvRecordReader::findTextEnd() {
    // NULs that only trail the text (a padded or preallocated file) end it.
    qint64 end = device_->size();
    QByteArray block;
    while (end > 0) {
        const qint64 n = std::min<qint64>(end, 64 * 1024);
        if (!device_->seek(end - n))
            readFailed();
        block = device_->read(n);
        if (block.size() != n)
            readFailed();
        for (qsizetype i = block.size(); i > 0; --i) {
            if (block[i - 1] != '\0') {
                textEnd_ = end - n + i;
                return;
            }
        }
        end -= n;
    }
    textEnd_ = 0;
}

void TCsvRecordReader::Rewind() {
    head_ = tail_ = 0;
    readAt_ = textStart_;
    lineNumber_ = 0;
    recordStart_ = 0;
}

void TCsvRecordReader::fill(qsizetype keepFrom) {
    const qsizetype kept = tail_ - keepFrom;
    if (keepFrom > 0 && kept > 0)
        std::memmove(window_.data(), window_.constData() + keepFrom, std::size_t(kept));
    head_ -= keepFrom;
    tail_ = kept;
    if (window_.size() == 0)
        window_.resize(qsizetype(std::min<qint64>(kWindowBytes, std::max<qint64>(textEnd_ - readAt_, 16))));
    else if (tail_ == window_.size())
        window_.resize(window_.size() * 2); // a line longer than the window
    if (device_->pos() != readAt_ && !device_->seek(readAt_))
        readFailed();
    const qint64 wanted = std::min<qint64>(window_.size() - tail_, textEnd_ - readAt_);
    const qint64 got = device_->read(window_.data() + tail_, wanted);
    if (got <= 0)
        readFailed();
    tail_ += qsizetype(got);
    readAt_ += got;
}

bool TCsvRecordReader::nextLine(Line& line) {
    if (head_ == tail_ && readAt_ >= textEnd_)
        return false;
    line = Line();
    qsizetype scanned = head_; // bytes before this are classified already
    for (;;) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(window_.constData());
        qsizetype i = scanned;
        while (i < tail_) {
            const unsigned char c = kByteClass[bytes[i]];
            if (c) {
                if (c & kLineEnd)
                    break;
                if (c & kQuote)
                    ++line.quotes;
                else if (c & kNul)
                    line.nul = true;
                else
                    line.high = true;
            }
            ++i;
        }
        const bool more = readAt_ < textEnd_;
        // A CR at the end of the window may be the first half of a CR LF.
        if ((i == tail_ || (bytes[i] == '\r' && i + 1 == tail_)) && more) {
            const qsizetype offset = i - head_;
            fill(head_);
            scanned = head_ + offset;
            continue;
        }
        line.bytes = QByteArrayView(window_.constData() + head_, i - head_);
        if (i < tail_)
            i += bytes[i] == '\r' && i + 1 < tail_ && bytes[i + 1] == '\n' ? 2 : 1;
        head_ = i;
        ++lineNumber_;
        break;
    }
    if (!checked_) {
        if (line.nul)
            throw ECsvFileError(
                QStringLiteral("The file holds a NUL character in line %1.").arg(lineNumber_));
        if (line.high && utf8_ && !line.bytes.isValidUtf8())
            utf8_ = false;
    }
    return true;
}

bool TCsvRecordReader::nextRecord(QByteArrayView& bytes) {
    Line line;
    if (!nextLine(line))
        return false;
    recordStart_ = lineNumber_;
    int parity = line.quotes & 1;
    if (parity == 0) {
        bytes = line.bytes;
        return true;
    }
    // A quoted value is open: the record goes on over the next lines, joined by the tag.
    joined_.resize(0); // keeps its buffer for the next such record
    joined_.append(line.bytes.data(), line.bytes.size());
    while (parity) {
        if (!nextLine(line))
            throw ECsvFileError(
                QStringLiteral("Record %1, which begins on line %2, has a double quote that is never closed.")
                    .arg(recordCount_ + 1)
                    .arg(recordStart_));
        joined_.append("<CR>");
        joined_.append(line.bytes.data(), line.bytes.size());
        parity ^= line.quotes & 1;
    }
    bytes = joined_;
    return true;
}

void TCsvRecordReader::decode(QByteArrayView bytes, QString& text) {
    if (utf8_) {
        text.resize(utf8Decoder_.requiredSpace(bytes.size()));
        const QChar* end = utf8Decoder_.appendToBuffer(text.data(), bytes);
        text.resize(end - text.constData());
        return;
    }
    text.resize(bytes.size());
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b);
    }
}

bool TCsvRecordReader::Check(const std::function<void(QByteArrayView record)>& record) {
    checked_ = false;
    utf8_ = true;
    recordCount_ = 0;
    findTextEnd();
    // A byte-order mark that begins the file goes before either decoding; as UTF-8, a second
    // one goes too. The records are read as UTF-8 until a line proves the text is not UTF-8;
    // the lines and records are the same in either encoding.
    if (!device_->seek(0))
        readFailed();
    const QByteArray start = device_->read(std::min<qint64>(textEnd_, 6));
    const qint64 firstMark = start.startsWith(kUtf8Bom) ? 3 : 0;
    textStart_ = firstMark > 0 && start.mid(3, 3) == kUtf8Bom ? 6 : firstMark;
    Rewind();
    QByteArrayView bytes;
    while (nextRecord(bytes)) {
        ++recordCount_;
        if (record)
            record(bytes);
    }
    if (!utf8_)
        textStart_ = firstMark; // a second mark is text in Windows-1252
    if (textEnd_ <= textStart_)
        throw EListError(QStringLiteral("The file holds no lines."));
    checked_ = true;
    Rewind();
    return utf8_;
}

bool TCsvRecordReader::Next(QString& record) {
    if (!checked_)
        Check();
    QByteArrayView bytes;
    if (!nextRecord(bytes))
        return false;
    decode(bytes, record);
    return true;
}

bool TCsvRecordReader::NextUtf8(QByteArrayView& record) {
    if (!checked_)
        Check();
    if (!nextRecord(record))
        return false;
    if (utf8_)
        return true;
    converted_.clear();
    for (const char c : record) {
        const auto b = static_cast<unsigned char>(c);
        const char16_t u = b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b);
        if (u < 0x80) {
            converted_.push_back(char(u));
        } else if (u < 0x800) {
            converted_.push_back(char(0xC0 | (u >> 6)));
            converted_.push_back(char(0x80 | (u & 0x3F)));
        } else {
            converted_.push_back(char(0xE0 | (u >> 12)));
            converted_.push_back(char(0x80 | ((u >> 6) & 0x3F)));
            converted_.push_back(char(0x80 | (u & 0x3F)));
        }
    }
    record = QByteArrayView(converted_.data(), qsizetype(converted_.size()));
    return true;
}

// ---- TCsvFile -----------------------------------------------------------------------------------

TCsvFile::TCsvFile() : FCRtag(CsvText::CRtag.toString()), FSpaceTag(CsvText::SpaceTag.toString()) {}

void TCsvFile::LoadFile(const QString& Path) {
    clear();
    recordLines_.clear();
    if (!QFileInfo(Path).isFile()) {
        if (QFileInfo::exists(Path))
            throw EInOutError(QStringLiteral("Cannot read \"%1\": it is not a file.").arg(Path));
        return;
    }
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot read \"%1\": %2").arg(Path, file.errorString()));
    load(&file);
}

void TCsvFile::LoadBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    load(&buffer);
}

void TCsvFile::load(QIODevice* device) {
    clear();
    recordLines_.clear();
    TCsvRecordReader reader(device);
    reader.Check();
    QString record;
    while (reader.Next(record)) {
        append(record);
        recordLines_.append(reader.RecordLine());
    }
}

void TCsvFile::DeleteRecord(qsizetype index) {
    removeAt(index);
    recordLines_.removeAt(index);
}

// ---- TTextDataIO --------------------------------------------------------------------------------

namespace {

const QString kSequenceField = QStringLiteral("S1");

/// Upper-cases ASCII letters only, as the system's case rules are defined for them.
QString asciiUpper(const QString& text) {
    QString result = text;
    for (QChar& c : result)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return result;
}

/// Removes characters with codes 0 to 32 from both ends.
QString trimControls(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString listIndexMessage(qsizetype index) {
    return QStringLiteral("List index out of bounds (%1)").arg(index);
}

QString notIntegerMessage(const QString& text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

/// The name part of a map line (before the first "=").
QString mapName(const QString& line) {
    const qsizetype at = line.indexOf(u'=');
    return at < 0 ? line : line.left(at);
}

/// The value of the first map line whose name is `name` (compared trimmed, case ignored).
QString mapValue(const QStringList& map, const QString& name) {
    const QString wanted = name.trimmed();
    for (const QString& line : map) {
        const qsizetype at = line.indexOf(u'=');
        if (at >= 0 && line.left(at).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return line.mid(at + 1);
    }
    return QString();
}

/// Runs the progress bar over records 0 to count - 1 while alive.
class ProgressRun {
public:
    ProgressRun(TcvProgressMgr* progress, qsizetype count) : progress_(progress) {
        if (!progress_)
            return;
        progress_->SetMin(0);
        progress_->SetMax(static_cast<int>(count - 1));
        progress_->SetValue(0);
        progress_->SetText(QStringLiteral("Loading CSV data file..."));
        progress_->SetMode(pmValueChange);
        progress_->Start(true);
    }
    ~ProgressRun() {
        if (progress_)
            progress_->Stop();
    }
    ProgressRun(const ProgressRun&) = delete;
    ProgressRun& operator=(const ProgressRun&) = delete;
    void SetValue(qsizetype value) {
        if (progress_)
            progress_->SetValue(static_cast<int>(value));
    }

private:
    TcvProgressMgr* progress_;
};

} // namespace

/// One line of the import or export map, resolved once per run.
struct TTextDataIO::MapEntry {
    QString name; // trimmed, upper-cased
    qsizetype position = -1;
    QString positionError; // the position is not a number
    TField* field = nullptr;
    QString fieldError; // the data set has no field of that name
};

TTextDataIO::TTextDataIO() : FCsvFile(std::make_unique<TCsvFile>()) {
    setSplitMode(false);
}

TTextDataIO::~TTextDataIO() = default;

void TTextDataIO::setSplitMode(bool tab) {
    splitRules_ = tab ? CsvText::TabRules() : CsvText::CommaRules();
    FRecordStrings.clear();
}

void TTextDataIO::splitRecord(const QString& record, QStringList& values) const {
    values.clear();
    SplitDelimitedText(record, splitRules_, values);
}

void TTextDataIO::AddErrorString(const QString& Error) {
    const QString key = Error.toCaseFolded();
    if (errorKeys_.contains(key))
        return;
    errorKeys_.insert(key);
    FErrorStrings.append(Error);
}

void TTextDataIO::CleanStrings(QStringList& InputStrings) {
    QStringList cleaned;
    for (const QString& item : std::as_const(InputStrings)) {
        const QString trimmed = trimControls(item);
        if (!trimmed.isEmpty())
            cleaned.append(trimmed);
    }
    InputStrings = cleaned;
}

std::vector<TTextDataIO::MapEntry> TTextDataIO::resolveMap(const QStringList& map, TDataSet* dataSet,
                                                           bool resolveFields) const {
    std::vector<MapEntry> entries;
    entries.reserve(map.size());
    for (const QString& line : map) {
        MapEntry entry;
        entry.name = asciiUpper(mapName(line).trimmed());
        const QString positionText = mapValue(map, entry.name).trimmed();
        if (positionText.isEmpty())
            continue;
        bool ok = false;
        entry.position = positionText.toLongLong(&ok);
        if (!ok) {
            entry.position = -1;
            entry.positionError = notIntegerMessage(positionText);
        }
        if (resolveFields) {
            entry.field = dataSet->FindField(entry.name);
            if (!entry.field) {
                try {
                    dataSet->FieldByName(entry.name);
                    entry.fieldError = QStringLiteral("Field '%1' not found").arg(entry.name);
                } catch (const EDatabaseError& error) {
                    entry.fieldError = error.Message();
                }
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void TTextDataIO::writeFields(const std::vector<MapEntry>& entries, QStringList& values) {
    for (const MapEntry& entry : entries) {
        if (!entry.positionError.isEmpty()) {
            AddErrorString(entry.positionError);
            continue;
        }
        if (entry.position < 0 || entry.position >= values.size()) {
            AddErrorString(listIndexMessage(entry.position));
            continue;
        }
        const QString data = CsvText::ValueToData(values[entry.position]);
        values[entry.position] = data;
        if (!entry.field) {
            AddErrorString(entry.fieldError);
            continue;
        }
        try {
            entry.field->SetAsString(data);
        } catch (const EConvertError& error) {
            AddErrorString(error.Message());
        } catch (const EListError& error) {
            AddErrorString(error.Message());
        } catch (const EDatabaseError& error) {
            AddErrorString(error.Message());
        }
    }
}

void TTextDataIO::importRecords(TcvProgressMgr* ProgressMgr, TDataSet* dataSet, TImportType type) {
    FImportType = type;
    const TDisabledControls quiet(*dataSet);
    if (type == itAppend)
        appendRecords(ProgressMgr, dataSet);
    else
        updateRecords(ProgressMgr, dataSet, type);
}

void TTextDataIO::appendRecords(TcvProgressMgr* ProgressMgr, TDataSet* dataSet) {
    const std::vector<MapEntry> entries = resolveMap(FImportMap, dataSet, true);
    TField* sequence = dataSet->FindField(kSequenceField);
    ProgressRun progress(ProgressMgr, FCsvFile->size());
    qint64 counter = 0;
    try {
        for (qsizetype i = 0; i < FCsvFile->size(); ++i) {
            splitRecord(FCsvFile->at(i), FRecordStrings);
            if (FRecordStrings.isEmpty())
                continue;
            dataSet->Append();
            if (sequence)
                sequence->SetAsInteger(counter);
            else
                AddErrorString(QStringLiteral("Field '%1' not found").arg(kSequenceField));
            ++counter;
            progress.SetValue(i);
            writeFields(entries, FRecordStrings);
            dataSet->Post();
        }
    } catch (...) {
        // A row half written is never left behind.
        if (dataSet->State() == dsInsert || dataSet->State() == dsEdit)
            dataSet->Cancel();
        throw;
    }
    dataSet->First();
}

void TTextDataIO::updateRecords(TcvProgressMgr* ProgressMgr, TDataSet* dataSet, TImportType type) {
    if (FLocateField.isEmpty()) {
        AddErrorString(QStringLiteral("LocateField not specified."));
        return;
    }
    const QString keyText = mapValue(FImportMap, FLocateField).trimmed();
    bool ok = false;
    const qsizetype keyPosition = keyText.toLongLong(&ok);
    if (!ok) {
        AddErrorString(notIntegerMessage(keyText));
        return;
    }
    const std::vector<MapEntry> entries = resolveMap(FImportMap, dataSet, true);
    TBookmark remembered = dataSet->GetBookmark();
    ProgressRun progress(ProgressMgr, FCsvFile->size());
    try {
        for (qsizetype i = 0; i < FCsvFile->size(); ++i) {
            splitRecord(FCsvFile->at(i), FRecordStrings);
            progress.SetValue(i);
            if (FRecordStrings.isEmpty())
                continue;
            if (keyPosition < 0 || keyPosition >= FRecordStrings.size()) {
                AddErrorString(listIndexMessage(keyPosition));
                continue;
            }
            // The key is compared as the field would store it (tags turned back, outer blanks
            // gone); compared as split, a key with a blank could never match its row.
            const QString key = CsvText::ValueToData(FRecordStrings[keyPosition]);
            if (dataSet->Locate(FLocateField, key, loCaseInsensitive)) {
                dataSet->Edit();
            } else if (type == itDataMerge) {
                dataSet->Append();
            } else {
                continue;
            }
            writeFields(entries, FRecordStrings);
            dataSet->Post();
        }
    } catch (...) {
        if (dataSet->State() == dsInsert || dataSet->State() == dsEdit)
            dataSet->Cancel();
        if (!remembered.isEmpty())
            dataSet->GotoBookmark(remembered);
        throw;
    }
    if (!remembered.isEmpty())
        dataSet->GotoBookmark(remembered);
    dataSet->FreeBookmark(remembered);
}

void TTextDataIO::ImportData(TcvProgressMgr* ProgressMgr, TDataSet* ImportDataSet, TImportType ImportType,
                             const QString& ImportFile) {
    FDataSet = ImportDataSet;
    FImportFileName = ImportFile;
    if (!QFileInfo::exists(ImportFile))
        return;
    FCsvFile->LoadFile(ImportFile);
    if (FMapFromFile && !FCsvFile->isEmpty())
        FCsvFile->DeleteRecord(0);
    if (FImportMap.isEmpty())
        return;
    importRecords(ProgressMgr, ImportDataSet, ImportType);
}

void TTextDataIO::LoadMapFromDataSet(QStringList& MapStrings, TDataSet* DataSet) {
    MapStrings.clear();
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        MapStrings.append(DataSet->Fields(i)->FieldName() + u'=' + QString::number(i));
}

void TTextDataIO::LoadMapFromFile(QStringList& MapStrings, const QString& DataFile) {
    FRecordStrings.clear();
    MapStrings.clear();
    if (!QFileInfo(DataFile).isFile())
        return;
    QFile file(DataFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot read \"%1\": %2").arg(DataFile, file.errorString()));
    FFileStrings = SplitLines(DecodeFileText(file.readAll()));
    CleanStrings(FFileStrings);
    if (FFileStrings.isEmpty())
        throw EListError(QStringLiteral("The file holds no lines."));
    const QStringList names = SplitCommaText(FFileStrings.front());
    // Positions count from 0 here as in every other map, so the header's names land on the
    // values beneath them.
    for (qsizetype i = 0; i < names.size(); ++i)
        if (!names[i].isEmpty())
            FImportMap.append(names[i] + u'=' + QString::number(i));
    FMapFromFile = true;
}

/// The size and type of one column of a file, found from all its values.
struct TTextDataIO::ColumnShape {
    qsizetype longest = 0;
    bool memo = false;
};

bool TTextDataIO::ImportUnknownData(TcvProgressMgr* ProgressMgr, TnxMemTable* ImportDataSet,
                                    const QString& FieldNamePrefix, const QString& ImportFile) {
    FDataSet = ImportDataSet;
    FImportFileName = ImportFile;
    if (!QFileInfo::exists(ImportFile))
        return false;
    try {
        // The file is read twice, a record at a time: once to check it and size its columns,
        // once to insert its rows. Neither its text nor its records are held whole.
        FCsvFile->clear();
        if (!QFileInfo(ImportFile).isFile())
            throw EInOutError(QStringLiteral("Cannot read \"%1\": it is not a file.").arg(ImportFile));
        QFile file(ImportFile);
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Cannot read \"%1\": %2").arg(ImportFile, file.errorString()));
        TCsvRecordReader reader(&file);
        std::vector<ColumnShape> columns;
        // Records are split as bytes: every character the splitting and the tags look at is
        // ASCII, so the values are the same in either encoding, and only their lengths differ.
        TDelimitedByteSplitter values;
        bool first = true;
        auto measure = [&](QByteArrayView record) {
            if (first) {
                // The first record decides the splitting mode.
                FTabDelimited = !forceCommaMode_ && record.contains('\t');
                setSplitMode(FTabDelimited);
                first = false;
            }
            values.Split(record, splitRules_);
            if (columns.size() < static_cast<size_t>(values.size()))
                columns.resize(static_cast<size_t>(values.size()));
            for (qsizetype p = 0; p < values.size(); ++p) {
                ColumnShape& column = columns[static_cast<size_t>(p)];
                const QByteArrayView value = values[p];
                column.longest = std::max(column.longest, CsvText::SizingLength(value));
                column.memo = column.memo || CsvText::HoldsLineBreak(value);
            }
        };
        if (!reader.Check(measure)) {
            // Not UTF-8 after all: the columns are measured again on the records' true text.
            columns.clear();
            first = true;
            QByteArrayView record;
            while (reader.NextUtf8(record))
                measure(record);
            reader.Rewind();
        }

        // Any rows the table held before go with the old definitions.
        ImportDataSet->Close();
        ImportDataSet->ClearFieldDefs();
        ImportDataSet->AddFieldDef(kSequenceField, ftInteger);
        FImportMap.clear();
        for (size_t p = 0; p < columns.size(); ++p) {
            const QString name = FieldNamePrefix + QString::number(p);
            if (columns[p].memo)
                ImportDataSet->AddFieldDef(name, ftMemo);
            else
                ImportDataSet->AddFieldDef(name, ftString, static_cast<int>(columns[p].longest + 2));
            FImportMap.append(name + u'=' + QString::number(p));
        }
        ImportDataSet->Open();
        ImportDataSet->EmptyTable();
        FMapFromFile = false;
        FImportType = itAppend;
        {
            const TDisabledControls quiet(*ImportDataSet);
            bulkAppend(ProgressMgr, ImportDataSet, reader);
        }
        return true;
    } catch (const std::exception& error) {
        const auto* own = dynamic_cast<const Exception*>(&error);
        QString cause = own ? own->Message() : QString::fromLocal8Bit(error.what());
        // Neither an earlier file's rows nor part of this one stay behind. A table never defined
        // holds no rows to remove.
        try {
            if (ImportDataSet->Active() || !ImportDataSet->MemFieldDefs().isEmpty())
                ImportDataSet->EmptyTable();
        } catch (const std::exception& emptying) {
            const auto* ownEmptying = dynamic_cast<const Exception*>(&emptying);
            cause += u'\n';
            cause += ownEmptying ? ownEmptying->Message() : QString::fromLocal8Bit(emptying.what());
        }
        MessageDlg(QStringLiteral("Data import failure!\n") + cause, mtError, Buttons({mbOK}));
        return false;
    }
}

void TTextDataIO::bulkAppend(TcvProgressMgr* ProgressMgr, TDataSet* dataSet, TCsvRecordReader& reader) {
    // Rows go to the table in bounded batches of their UTF-8 bytes, so a large file costs few
    // calls to the engine and memory for one batch only; the data set fetches them back as they
    // are shown. Values are turned into data straight into the batch.
    constexpr qsizetype batchBytes = 4 << 20;
    ProgressRun progress(ProgressMgr, reader.RecordCount());
    QByteArrayView record;
    TDelimitedByteSplitter values;
    qsizetype index = -1;
    qint64 counter = 0;
    const int columns = dataSet->FieldCount();
    dataSet->AppendTextRowsInBatches(
        [&](corvane::db::TextRows& batch) {
            while (reader.NextUtf8(record)) {
                ++index;
                values.Split(record, splitRules_);
                if (values.isEmpty())
                    continue;
                if (values.size() >= columns) // more values than the first reading found
                    throw ECsvFileError(QStringLiteral("The file changed while it was read."));
                std::string& text = batch.Text();
                char digits[24];
                const auto written = std::to_chars(digits, digits + sizeof digits, counter++);
                text.append(digits, std::size_t(written.ptr - digits));
                batch.EndValue();
                for (qsizetype p = 0; p < values.size(); ++p) {
                    CsvText::AppendValueData(values[p], text);
                    batch.EndValue();
                }
                for (qsizetype p = values.size() + 1; p < columns; ++p)
                    batch.EndValue(); // a short record leaves the last fields empty
                progress.SetValue(index);
                return true;
            }
            return false;
        },
        batchBytes);
    dataSet->First();
}

namespace {

// A number as the shortest text that reads back to the same value, with the user's decimal
// separator and no digit grouping; plain digits unless the value is very large or very small.
QString regionalNumberText(double value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const double magnitude = std::fabs(value);
    const bool exponent = std::isfinite(value) && magnitude != 0.0 && (magnitude >= 1e15 || magnitude < 1e-4);
    return locale.toString(value, exponent ? 'g' : 'f', QLocale::FloatingPointShortest);
}

// A field's value as an exported file holds it: numbers and dates in the user's regional
// format, everything else in the data-access layer's text form.
QString exportText(const TField& field) {
    const QVariant value = field.Value();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return regionalNumberText(value.toDouble());
    case QMetaType::QDateTime:
        return DateTimeToStrFullYear(value.toDateTime());
    case QMetaType::QDate:
        return DateTimeToStrFullYear(QDateTime(value.toDate(), QTime(0, 0)));
    default:
        return field.AsString();
    }
}

} // namespace

void TTextDataIO::ExportData(TDataSet* ExportDataSet, const QString& ExportFile, bool ExportFieldNames) {
    FFileStrings.clear();
    FDataSet = ExportDataSet;
    FExportFileName = ExportFile;

    const std::vector<MapEntry> entries = resolveMap(FExportMap, ExportDataSet, true);
    qsizetype highest = 0;
    for (const MapEntry& entry : entries)
        if (entry.positionError.isEmpty())
            highest = std::max(highest, entry.position);

    QString text;
    {
        const TDisabledControls quiet(*ExportDataSet);
        TBookmarkGuard place(*ExportDataSet);
        QStringList record;
        auto emptyRecord = [&] {
            record.clear();
            for (qsizetype i = 0; i <= highest; ++i)
                record.append(QString());
        };
        if (ExportFieldNames) {
            emptyRecord();
            for (const MapEntry& entry : entries)
                if (entry.positionError.isEmpty() && entry.position >= 0)
                    record[entry.position] = entry.name;
            QString header = JoinDelimitedText(record);
            const qsizetype ident = header.indexOf(QStringLiteral("IDENT"));
            if (ident >= 0)
                header.replace(ident, 5, QStringLiteral("\"IDENT\""));
            text += header;
            text += QStringLiteral("\r\n");
        }
        ExportDataSet->First();
        while (!ExportDataSet->Eof()) {
            emptyRecord();
            for (const MapEntry& entry : entries) {
                if (!entry.positionError.isEmpty()) {
                    AddErrorString(entry.positionError);
                } else if (entry.position < 0) {
                    AddErrorString(listIndexMessage(entry.position));
                } else if (!entry.field) {
                    AddErrorString(entry.fieldError);
                } else {
                    try {
                        record[entry.position] = exportText(*entry.field);
                    } catch (const EConvertError& error) {
                        AddErrorString(error.Message());
                    } catch (const EListError& error) {
                        AddErrorString(error.Message());
                    } catch (const EDatabaseError& error) {
                        AddErrorString(error.Message());
                    }
                }
            }
            AppendDelimitedText(text, record);
            text += QStringLiteral("\r\n");
            ExportDataSet->Next();
        }
        place.Return();
    }
    // Written through a temporary file renamed over the old one, so a failed write leaves an
    // earlier file of that name as it was.
    QSaveFile file(ExportFile);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Cannot create \"%1\": %2").arg(ExportFile, file.errorString()));
    const QByteArray bytes = text.toUtf8();
    // A write cut short by the system (a full disk, a file size limit) can still be reported as
    // written and committed; only the size of what reached the file tells, so it is checked
    // before the new file replaces the old one.
    const bool written = file.write(bytes) == bytes.size() && file.flush() && file.size() == bytes.size();
    if (!written) {
        const QString reason =
            file.size() != bytes.size()
                ? QStringLiteral("only %1 of %2 bytes were written").arg(file.size()).arg(bytes.size())
                : file.errorString();
        file.cancelWriting();
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(ExportFile, reason));
    }
    if (!file.commit())
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(ExportFile, file.errorString()));
}
