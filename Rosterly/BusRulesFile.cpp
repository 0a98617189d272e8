#include "Rosterly/BusRulesFile.h"

#include "Library/TextDataIO.h"
#include "Library/cvFileUtils.h"
#include "Library/cvProgressMgr.h"
#include "Library/cvWinUtils.h"
#include "Rosterly/AdvancedAllow.h"
#include "Rosterly/CRDataModule.h"
#include "platform/db/MemTable.h"
#include "platform/os/DialogService.h"
#include "platform/os/Exceptions.h"
#include "platform/os/LocaleText.h"
#include "platform/os/MachineFacts.h"
#include "platform/os/TextFiles.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

namespace {

const QString kDefaultSection = QStringLiteral("Default");
const QString kPathIdent = QStringLiteral("BusRulesPath");
const QString kFileFilter = QStringLiteral("cvBus files (*.cvBus)|*.cvBus");
const QString kDefaultExt = QStringLiteral("cvBus");
const QString kCouldNotImport = QStringLiteral("< could not be imported due to errors!");

enum class Section { Expressions, Templates, AddressFormats, Categories, Filters, SheetLayouts };

// One data section: its table and the table's columns in record order (position 0 first).
struct SectionSpec {
    Section section;
    QString name;
    QString errorPrefix;
    TnxTable* TdmCR::*table;
    QStringList columns;
    int keyColumn;
};

const std::array<SectionSpec, 6>& sectionSpecs() {
    static const std::array<SectionSpec, 6> specs{{
        {Section::Expressions,
         QStringLiteral("Expressions"),
         QStringLiteral("Expression >"),
         &TdmCR::tblExprs,
         {QStringLiteral("ID"), QStringLiteral("Identifier"), QStringLiteral("DisplayName"),
          QStringLiteral("Expression")},
         1},
        {Section::Templates,
         QStringLiteral("Templates"),
         QStringLiteral("Template >"),
         &TdmCR::tblKeywordsTemps,
         {QStringLiteral("ID"), QStringLiteral("DisplayName"), QStringLiteral("Template"),
          QStringLiteral("PromptForInput")},
         1},
        {Section::AddressFormats,
         QStringLiteral("Address Formats"),
         QStringLiteral("Address format >"),
         &TdmCR::tblAddrFormats,
         {QStringLiteral("ID"), QStringLiteral("Country"), QStringLiteral("AddressFormat")},
         1},
        {Section::Categories,
         QStringLiteral("Categories"),
         QStringLiteral("Category >"),
         &TdmCR::tblQueryCat,
         {QStringLiteral("ID"), QStringLiteral("Category")},
         1},
        {Section::Filters,
         QStringLiteral("Filters"),
         QStringLiteral("Filter >"),
         &TdmCR::tblFilterSQL,
         {QStringLiteral("ID"), QStringLiteral("CatID"), QStringLiteral("Description"),
          QStringLiteral("ColumnsClause"), QStringLiteral("ConditionsClause"), QStringLiteral("OrderClause"),
          QStringLiteral("OrderDir")},
         2},
        {Section::SheetLayouts,
         QStringLiteral("Sheet Layouts"),
         QStringLiteral("Label sheet >"),
         &TdmCR::tblLabelSheet,
         {QStringLiteral("ID"), QStringLiteral("Description"), QStringLiteral("Memo"),
          QStringLiteral("PageWidth"), QStringLiteral("PageHeight"), QStringLiteral("LeftMargin"),
          QStringLiteral("RightMargin"), QStringLiteral("TopMargin"), QStringLiteral("BottomMargin"),
          QStringLiteral("LabelWidth"), QStringLiteral("LabelHeight"), QStringLiteral("LabelsAcross"),
          QStringLiteral("LabelsDown"), QStringLiteral("CornerRadius")},
         1},
    }};
    return specs;
}

bool isDataSection(const QString& name) {
    for (const SectionSpec& spec : sectionSpecs())
        if (spec.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A header line "[Name]" (blanks around it allowed); the name, or nothing.
std::optional<QString> sectionHeader(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith(u'[') || !trimmed.endsWith(u']'))
        return std::nullopt;
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

// The operating system as the file names it: product name and kernel version in brackets.
QString operatingSystemText() {
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelVersion() + u')';
}

// A private folder for the run's scratch file, removed with everything in it when the run ends.
class ScratchFolder {
public:
    ScratchFolder() : folder_(QDir::tempPath() + QStringLiteral("/rosterly-busrules-XXXXXX")) {
        if (!folder_.isValid())
            throw EInOutError(QStringLiteral("No scratch file can be made for the business rules: %1")
                                  .arg(folder_.errorString()));
    }
    QString FilePath() const { return folder_.filePath(QStringLiteral("section.csv")); }

private:
    QTemporaryDir folder_;
};

// Restores a table's filter switch when the import ends.
class FilterLift {
public:
    explicit FilterLift(TDataSet* table) : table_(table), filtered_(table->Filtered()) {
        if (filtered_)
            table_->SetFiltered(false);
    }
    ~FilterLift() {
        if (filtered_ && table_) {
            try {
                table_->SetFiltered(true);
            } catch (const Exception&) {
                // The table shows all rows then; the next choice of a category filters again.
            }
        }
    }
    FilterLift(const FilterLift&) = delete;
    FilterLift& operator=(const FilterLift&) = delete;

private:
    QPointer<TDataSet> table_;
    bool filtered_;
};

// Runs the progress bar for one filter's test while alive.
class FilterTestProgress {
public:
    FilterTestProgress(TcvProgressMgr* progress, const QString& description) : progress_(progress) {
        if (!progress_)
            return;
        progress_->SetMax(0);
        progress_->SetText(QStringLiteral("Testing Filter SQL: ") + description);
        progress_->Start(true);
    }
    ~FilterTestProgress() {
        if (progress_)
            progress_->Stop();
    }
    FilterTestProgress(const FilterTestProgress&) = delete;
    FilterTestProgress& operator=(const FilterTestProgress&) = delete;

private:
    TcvProgressMgr* progress_;
};

double numberFromText(const QString& text) {
    bool ok = false;
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

qint64 integerFromText(const QString& text) {
    bool ok = false;
    qint64 value = QLocale().toLongLong(text, &ok);
    if (!ok)
        value = QLocale::c().toLongLong(text, &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

// Writes a record's text into a field by the field's kind; an empty text stores NULL.
void writeValue(TField& field, const QString& text) {
    if (text.isEmpty()) {
        field.Clear();
        return;
    }
    switch (field.DataType()) {
    case ftBoolean: {
        const QChar first = text.front();
        field.SetAsBoolean(first == u'T' || first == u't' || first == u'Y' || first == u'y');
        break;
    }
    case ftFloat:
        field.SetAsFloat(numberFromText(text));
        break;
    case ftSmallint:
    case ftInteger:
    case ftAutoInc:
        field.SetAsInteger(integerFromText(text));
        break;
    default:
        field.SetAsString(text);
        break;
    }
}

// The row of the table whose field holds the key, ignoring case; an empty key finds a row whose
// field is NULL or empty. Moves there and answers true, or answers false.
bool locateKey(TDataSet& table, const QString& field, const QString& key) {
    if (!key.isEmpty())
        return table.Locate(field, key, loCaseInsensitive);
    TField* column = table.FieldByName(field);
    for (table.First(); !table.Eof(); table.Next())
        if (column->AsString().isEmpty())
            return true;
    return false;
}

// The number of values of each record of a section, in the order the engine makes its rows
// (records without values give no row).
QList<qsizetype> valueCounts(const QByteArray& bytes) {
    TCsvFile records;
    records.LoadBytes(bytes);
    QList<qsizetype> counts;
    TDelimitedSplitter values;
    const TDelimitedTextRules rules = CsvText::CommaRules();
    for (const QString& record : records) {
        values.Split(record, rules);
        if (!values.isEmpty())
            counts.append(values.size());
    }
    return counts;
}

class BusRulesImport {
public:
    BusRulesImport(TdmCR& dm, TcvProgressMgr* progress) : dm_(dm), progress_(progress) {}

    void Run(const QList<TBusRulesSection>& sections) {
        ScratchFolder scratch;
        TTextDataIO engine;
        engine.SetForceCommaMode(true);
        TnxMemTable records;
        records.SetName(QStringLiteral("BusRulesImport"));
        records.SetDatabase(dm_.contactDB);
        records.SetTableName(QStringLiteral("BusRulesImport"));
        // Keys are matched among all rows of a table, whatever the main window filters.
        std::vector<std::unique_ptr<FilterLift>> lifts;
        for (const SectionSpec& spec : sectionSpecs())
            lifts.push_back(std::make_unique<FilterLift>(dm_.*spec.table));

        for (const SectionSpec& spec : sectionSpecs()) {
            const TBusRulesSection* section = find(sections, spec.name);
            if (!section || section->Lines.isEmpty())
                continue;
            const QByteArray bytes = JoinLinesCrLf(section->Lines).toUtf8();
            QList<qsizetype> counts;
            try {
                counts = valueCounts(bytes);
            } catch (const ECsvFileError& error) {
                errors_.append(QStringLiteral("[%1] could not be read: %2").arg(spec.name, error.Message()));
                continue;
            }
            if (counts.isEmpty())
                continue;
            if (!WriteFileAtomically(scratch.FilePath(), bytes, true))
                throw EInOutError(
                    QStringLiteral("The scratch file of the business rules cannot be written."));
            if (!engine.ImportUnknownData(nullptr, &records, QStringLiteral("f"), scratch.FilePath())) {
                errors_.append(QStringLiteral("[%1] could not be read!").arg(spec.name));
                continue;
            }
            importSection(spec, records, counts);
        }
    }

    const QStringList& Errors() const { return errors_; }

    /// What was stored, a line per section that had records: "[Expressions] 12 records".
    QStringList Summary() const {
        QStringList lines;
        for (const SectionSpec& spec : sectionSpecs())
            if (const int count = imported_.value(spec.name); count > 0)
                lines << QStringLiteral("[%1] %2 %3")
                             .arg(spec.name)
                             .arg(count)
                             .arg(count == 1 ? QStringLiteral("record") : QStringLiteral("records"));
        return lines;
    }

    // Leaves every table of the import browsing.
    void CancelPending() {
        for (const SectionSpec& spec : sectionSpecs()) {
            TDataSet* table = dm_.*spec.table;
            if (table && (table->State() == dsEdit || table->State() == dsInsert)) {
                try {
                    table->Cancel();
                } catch (const Exception&) {
                }
            }
        }
    }

private:
    static const TBusRulesSection* find(const QList<TBusRulesSection>& sections, const QString& name) {
        for (const TBusRulesSection& section : sections)
            if (section.Name.compare(name, Qt::CaseInsensitive) == 0)
                return &section;
        return nullptr;
    }

    void importSection(const SectionSpec& spec, TnxMemTable& records, const QList<qsizetype>& counts) {
        TDataSet& table = *(dm_.*spec.table);
        const int columns = int(spec.columns.size());
        int row = 0;
        for (records.First(); !records.Eof(); records.Next(), ++row) {
            QStringList values;
            for (int p = 0; p < columns; ++p) {
                TField* field = records.FindField(QStringLiteral("f") + QString::number(p));
                values.append(field ? field->AsString() : QString());
            }
            const QString key = values[spec.keyColumn];
            // A record of another shape would put its values into the wrong columns.
            if (row >= counts.size() || counts[row] != columns) {
                errors_.append(spec.errorPrefix + key + kCouldNotImport);
                continue;
            }
            if (spec.section == Section::Categories) {
                importCategory(spec, table, values);
                continue;
            }
            QVariant catId;
            if (spec.section == Section::Filters) {
                const auto mapped = categoryIds_.constFind(values[1].trimmed());
                if (mapped == categoryIds_.constEnd()) {
                    errors_.append(spec.errorPrefix + key + kCouldNotImport);
                    continue;
                }
                catId = *mapped;
            }
            const QString keyField = spec.columns[spec.keyColumn];
            try {
                if (locateKey(table, keyField, key)) {
                    table.Edit();
                } else {
                    table.Append();
                    writeValue(*table.FieldByName(keyField), key);
                }
                for (int p = 1; p < columns; ++p) {
                    if (p == spec.keyColumn)
                        continue;
                    TField& field = *table.FieldByName(spec.columns[p]);
                    if (spec.section == Section::Filters && p == 1)
                        field.SetValue(catId);
                    else
                        writeValue(field, values[p]);
                }
                if (post(spec, table, key))
                    ++imported_[spec.name];
            } catch (const EConvertError& error) {
                // The import stops here; the user is told where the bad value stands.
                throw EConvertError(QStringLiteral("[%1] record %2 (\"%3\"): %4")
                                        .arg(spec.name)
                                        .arg(row + 1)
                                        .arg(key, error.Message()));
            }
        }
    }

    void importCategory(const SectionSpec& spec, TDataSet& table, const QStringList& values) {
        const QString name = values[1];
        if (name.isEmpty()) {
            errors_.append(spec.errorPrefix + name + kCouldNotImport);
            return;
        }
        if (!locateKey(table, spec.columns[1], name)) {
            table.Append();
            table.FieldByName(spec.columns[1])->SetAsString(name);
            if (!post(spec, table, name))
                return;
            if (!locateKey(table, spec.columns[1], name)) {
                errors_.append(spec.errorPrefix + name + kCouldNotImport);
                return;
            }
        }
        categoryIds_.insert(values[0].trimmed(), table.FieldByName(QStringLiteral("ID"))->Value());
        ++imported_[spec.name];
    }

    // Posts the row; a row that fails its checks is cancelled and gets its line.
    bool post(const SectionSpec& spec, TDataSet& table, const QString& key) {
        try {
            std::unique_ptr<FilterTestProgress> shown;
            if (spec.section == Section::Filters)
                shown = std::make_unique<FilterTestProgress>(progress_, key);
            table.Post();
            return true;
        } catch (const EConvertError&) {
            throw;
        } catch (const Exception&) {
            table.Cancel();
            errors_.append(spec.errorPrefix + key + kCouldNotImport);
            return false;
        }
    }

    TdmCR& dm_;
    TcvProgressMgr* progress_;
    QStringList errors_;
    QHash<QString, QVariant> categoryIds_; // old ID as written -> ID of the receiving category
    QHash<QString, int> imported_;         // records stored, by section name
};

void showErrors(const QStringList& errors) {
    if (errors.isEmpty())
        return;
    QString text;
    for (const QString& line : errors)
        text += line + QStringLiteral("\r\n");
    MessageDlg(text, mtError, Buttons({mbOK}));
}

// Advanced mode gates both directions of the file.
bool advancedModeOn(const TdmCR& dm) {
    return CheckAdvancedRight(dm, TAdvancedFeature::BusinessRules);
}

} // namespace

QList<TBusRulesSection> ReadBusRulesSections(const QString& text) {
    QList<TBusRulesSection> sections;
    const QStringList lines = SplitLines(text);
    TBusRulesSection* current = nullptr;
    bool discard = false;   // the section appeared before: its lines are not read again
    bool data = false;      // the current section holds records
    bool openQuote = false; // a record of the current data section runs on
    TBusRulesSection discarded;
    for (const QString& line : lines) {
        if (!openQuote) {
            if (const std::optional<QString> name = sectionHeader(line)) {
                data = isDataSection(*name);
                discard = false;
                for (const TBusRulesSection& known : sections)
                    discard = discard || known.Name.compare(*name, Qt::CaseInsensitive) == 0;
                if (discard) {
                    discarded = TBusRulesSection{*name, {}};
                    current = &discarded;
                } else {
                    sections.append(TBusRulesSection{*name, {}});
                    current = &sections.last();
                }
                continue;
            }
            if (line.trimmed().isEmpty())
                continue;
        }
        if (!current)
            continue;
        if (data && (line.count(u'"') % 2) != 0)
            openQuote = !openQuote;
        current->Lines.append(line);
    }
    return sections;
}

QString BusRulesFileText(TdmCR& dm, const QDateTime& exportTime) {
    QStringList lines{
        QStringLiteral("[Client Info]"),
        QStringLiteral("Rosterly Version=") + FileVersionString(nullptr),
        QStringLiteral("Database=") + dm.contactDB->AliasName(),
        QStringLiteral("Operating System=") + operatingSystemText(),
        QStringLiteral("Computer Name=") + LocalComputerName(),
        QStringLiteral("Computer User=") + LocalUserName(),
        QString(),
        QStringLiteral("[Import Info]"),
        QStringLiteral("Export Time=") + DateTimeText(exportTime),
        QStringLiteral("Description=Exported from Rosterly"),
        QString(),
    };
    ScratchFolder scratch;
    for (const SectionSpec& spec : sectionSpecs()) {
        TDataSet* table = dm.*spec.table;
        TTextDataIO engine;
        engine.LoadMapFromDataSet(engine.ExportMap(), table);
        engine.ExportData(table, scratch.FilePath(), false);
        QFile file(scratch.FilePath());
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(
                QStringLiteral("Cannot read \"%1\": %2").arg(file.fileName(), file.errorString()));
        lines.append(u'[' + spec.name + u']');
        lines.append(SplitLines(DecodeFileText(file.readAll())));
        lines.append(QString());
    }
    return JoinLinesCrLf(lines);
}

void ExportBusRulesFile(TdmCR& dm, const QString& path) {
    const QByteArray bytes = BusRulesFileText(dm, QDateTime::currentDateTime()).toUtf8();
    QString error;
    if (!WriteFileAtomically(path, bytes, false, &error))
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(path, error));
}

QStringList ImportBusRulesFile(TdmCR& dm, const QString& path, TcvProgressMgr* progress) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot read \"%1\": %2").arg(path, file.errorString()));
    const QList<TBusRulesSection> sections = ReadBusRulesSections(DecodeFileText(file.readAll()));
    bool any = false;
    for (const TBusRulesSection& section : sections)
        any = any || isDataSection(section.Name);
    if (!any) {
        MessageDlg(QStringLiteral("\"%1\" holds no business rules.").arg(QFileInfo(path).fileName()), mtError,
                   Buttons({mbOK}));
        return {};
    }
    BusRulesImport import(dm, progress);
    try {
        import.Run(sections);
    } catch (...) {
        import.CancelPending();
        showErrors(import.Errors());
        throw;
    }
    if (import.Errors().isEmpty()) {
        // A merge that worked says so, and what it brought.
        const QStringList summary = import.Summary();
        MessageDlg(
            QStringLiteral("The business rules of \"%1\" were imported.").arg(QFileInfo(path).fileName()) +
                (summary.isEmpty() ? QStringLiteral("\r\nThe file held no records.")
                                   : QStringLiteral("\r\n\r\n") + summary.join(QStringLiteral("\r\n"))),
            mtInformation, Buttons({mbOK}));
    }
    showErrors(import.Errors());
    return import.Errors();
}

void ExportBusRules(TdmCR& dm) {
    if (!advancedModeOn(dm))
        return;
    TFileDialogRequest request;
    request.initialDir = dm.cvReg_CU->ReadValue(kDefaultSection, kPathIdent, QString()).toString();
    request.fileName = CleanFileName(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")), u'_');
    request.filter = kFileFilter;
    request.defaultExt = kDefaultExt;
    request.overwritePrompt = true;
    const std::optional<QString> chosen = Dialogs().SaveFileName(request);
    if (!chosen)
        return;
    dm.cvReg_CU->WriteValue(kDefaultSection, kPathIdent, QFileInfo(*chosen).absolutePath());
    ExportBusRulesFile(dm, *chosen);
}

void ImportBusRules(TdmCR& dm, QWidget* owner, TcvProgressMgr* progress) {
    if (!advancedModeOn(dm))
        return;
    TFileDialogRequest request;
    request.initialDir = dm.cvReg_CU->ReadValue(kDefaultSection, kPathIdent, QString()).toString();
    request.filter = kFileFilter;
    request.defaultExt = kDefaultExt;
    request.mustExist = true;
    const std::optional<QString> chosen = Dialogs().OpenFileName(request);
    if (!chosen)
        return;
    if (owner)
        owner->repaint();
    dm.cvReg_CU->WriteValue(kDefaultSection, kPathIdent, QFileInfo(*chosen).absolutePath());
    ImportBusRulesFile(dm, *chosen, progress);
}
