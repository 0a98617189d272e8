// The quick filter on arbitrary typed text, run by the engine on a small table: the filter
// must always be valid SQL, and the rows it keeps must be exactly those in which the text (or
// every word of it) occurs, ignoring case, in one of the fields. A typed "%" stands for any
// run of characters and "_" for any one character; every other character matches only itself.
#include "Library/CommaText.h"
#include "Library/cvaneDataSetFilter.h"
#include "Rosterly/content/InstallationContent.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Transport.h"
#include "platform/os/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const std::vector<std::vector<const char*>> rows = {
    {"Smith", "John", "Route 50 Diner"}, {"O'Neil", "Mary", "O'Neil & Sons"}, {"Jones", "Rosa", "50% Off"},
    {"Brown", "Ann", "under_score"},     {"Müller", "Jürgen", "Back\\slash"}, {"White", "Jo", nullptr},
    {"Quote\"d", "x') OR ('", "%_"},
};

struct Installation {
    QTemporaryDir folder;
    TnxSharedMemoryTransport transport;
    TnxRemoteServerEngine engine;
    TnxSession session;
    TnxDatabase database;
    std::unique_ptr<TnxQuery> grid;
    TDataSource source;
    TcvaneDataSetFilter filter;

    Installation() {
        transport.SetDataFolder(folder.path());
        transport.SetInstallationContent(corvane::content::InstallationContent::Shipped());
        engine.SetTransport(&transport);
        session.SetServerEngine(&engine);
        database.SetSession(&session);
        database.SetAliasName(QStringLiteral("rlPrivate"));
        database.Open();
        TnxQuery make;
        make.SetDatabase(&database);
        make.SetScriptMode(true);
        QString sql =
            QStringLiteral("CREATE TABLE People (SeqNo INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "Surname VARCHAR(40), Firstname VARCHAR(40), \"Company Name\" VARCHAR(80));");
        for (const auto& row : rows) {
            QStringList values;
            for (const char* value : row)
                values << (value ? QLatin1Char('\'') + QString::fromUtf8(value).replace("'", "''") +
                                       QLatin1Char('\'')
                                 : QStringLiteral("NULL"));
            sql += QStringLiteral("INSERT INTO People (Surname, Firstname, \"Company Name\") VALUES (%1);")
                       .arg(values.join(QLatin1Char(',')));
        }
        make.SetSQLText(sql);
        make.ExecSQL();
        grid = std::make_unique<TnxQuery>();
        grid->SetDatabase(&database);
        grid->SetSQLText(QStringLiteral("SELECT * FROM People ORDER BY SeqNo"));
        grid->Open();
        source.SetDataSet(grid.get());
        filter.SetDataSource(&source);
        filter.SetFilterFields(
            {QStringLiteral("Surname"), QStringLiteral("Firstname"), QStringLiteral("Company Name")});
    }
};

Installation& installation() {
    static QTemporaryDir home(QDir::tempPath() + "/corvane-filterfuzz-home-XXXXXX");
    static const bool environment = [] {
        const QByteArray root = QFile::encodeName(home.path());
        ::setenv("HOME", root.constData(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
        ::setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
        ::setenv("CORVANE_MACHINE_CONFIG_DIR", (root + "/machine").constData(), 1);
        ::setenv("CORVANE_LOOPBACK_ONLY", "1", 1);
        return true;
    }();
    (void)environment;
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Function statics: freed at exit in the reverse order, the installation before the program.
    static QCoreApplication app(argc, argv);
    static Installation it;
    return it;
}

// The rows the filter must keep, computed without SQL.
std::vector<int> expectedRows(const QString& typed) {
    const QString text = typed.left(typed.indexOf(QChar(0)));
    const QStringList words = SplitCommaText(text);
    std::vector<int> kept;
    if (words.isEmpty())
        return {0, 1, 2, 3, 4, 5, 6};
    const auto matches = [](int row, const QString& piece) {
        // Literal runs are escaped whole, so that a character outside the BMP stays one pair.
        QString pattern, literal;
        for (const QChar c : piece.toUpper()) {
            if (c != QLatin1Char('%') && c != QLatin1Char('_')) {
                literal += c;
                continue;
            }
            pattern += QRegularExpression::escape(literal) +
                       (c == QLatin1Char('%') ? QStringLiteral(".*") : QStringLiteral("."));
            literal.clear();
        }
        pattern += QRegularExpression::escape(literal);
        const QRegularExpression like(pattern, QRegularExpression::DotMatchesEverythingOption);
        for (const char* value : rows[row])
            if (value && like.match(QString::fromUtf8(value).toUpper()).hasMatch())
                return true;
        return false;
    };
    for (int row = 0; row < int(rows.size()); ++row) {
        bool keep;
        if (words.size() == 1) {
            keep = matches(row, words.first());
        } else {
            keep = matches(row, text.trimmed());
            bool all = true;
            for (const QString& word : words)
                all = all && matches(row, word);
            keep = keep || all;
        }
        if (keep)
            kept.push_back(row);
    }
    return kept;
}

} // namespace

// The program and the installation are made once, before the first input,
// so that what they keep for the whole run is not taken for a leak of one input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    installation();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 200)
        return 0;
    Installation& it = installation();
    const QString typed =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<int> shown;
    try {
        // What the edit's change handler does with the text, without a window.
        if (SplitCommaText(typed).isEmpty()) {
            it.grid->SetFiltered(false);
        } else {
            it.grid->SetFilter(it.filter.FilterFor(typed));
            it.grid->SetFiltered(true);
        }
        for (it.grid->First(); !it.grid->Eof(); it.grid->Next())
            shown.push_back(int(it.grid->FieldByName(QStringLiteral("SeqNo"))->AsInteger()) - 1);
    } catch (const Exception& e) {
        std::fprintf(stderr, "the filter broke the SQL: %s\nfilter: %s\n", e.Message().toUtf8().constData(),
                     it.grid->Filter().toUtf8().constData());
        std::abort();
    }
    if (shown != expectedRows(typed)) {
        std::fprintf(stderr, "the filter kept the wrong rows\nfilter: %s\n",
                     it.grid->Filter().toUtf8().constData());
        std::abort();
    }
    it.grid->SetFiltered(false);
    return 0;
}
