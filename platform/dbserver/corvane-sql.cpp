// corvane-sql: a small SQL shell for administrators and scripts.
//
//   corvane-sql --data <folder> --alias <alias> [--password <p>]... [--script] [-c "<sql>"]
//   corvane-sql --server <name> --transport W|R|N|S [--host <address>] [--port <n>] [--key <file>]
//               [--compress <type>] [--timeout <ms>] --alias <alias> ...
//
// Over a transport the shell is a client of the database server like the programs: W finds
// the server by discovery (--host: the address to ask, else the deployment settings'), R
// connects to --host (else the deployment settings' remote address), N to the server's local
// socket, S to this machine's installation in-process (--data, else the deployment settings').
// The key file defaults to the deployment settings' server key.
// With -c it runs one text and prints its result as CSV with a header line (RFC 4180
// quoting, lines ended by CR LF), booleans as True/False and NULL as an empty field, and exits
// 0; an error goes to standard error as the engine's message and exits 1. Without -c it reads
// standard input and runs each statement, in one session, as soon as a line ends it with ";",
// printing each result; it goes on after an error and exits 1 at the end if any failed.
// Passwords are session passwords (protected tables); they are never echoed.
#include "platform/db/EnxDatabaseError.h"
#include "platform/db/NetworkTransports.h"
#include "platform/db/RowCodec.h"
#include "platform/db/WireChannel.h"
#include "platform/dbengine/Connection.h"
#include "platform/dbengine/DataFolderLock.h"
#include "platform/dbengine/MultiFileCommit.h"
#include "platform/dbserver/ProgramContent.h"
#include "platform/os/DeploymentSettings.h"

#include <QCoreApplication>

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

using namespace corvane::dbengine;

struct Options {
    QString DataFolder;
    QString Alias = QStringLiteral("rlContact");
    QStringList Passwords;
    bool Script = false;
    bool HasCommand = false;
    QString Command;
    // Reaching a server through a transport instead of a data folder.
    QString Server;
    QString Transport;
    QString Host;
    quint16 Port = 0; ///< 0: the deployment settings' port
    QString KeyFile;
    int Compress = 0;
    int TimeOutMs = 2000;
};

// What the shell prints for one text: the rows of a SELECT, or the count of changed rows.
struct ShellResult {
    QStringList Header;
    QVector<QVector<QVariant>> Rows;
    QVector<FieldKind> Kinds;
};

// Where the SQL goes. The data-folder target runs the engine in this process; every way of
// reaching a database is chosen in openTarget() alone.
class ShellTarget {
public:
    virtual ~ShellTarget() = default;
    /// Runs one text (several statements in script mode) and answers its result.
    virtual ShellResult Run(const QString& sql, bool script) = 0;
};

class DataFolderTarget : public ShellTarget {
public:
    DataFolderTarget(const Options& o) : installation_(o.DataFolder) {
        if (!installation_.Complete()) {
            throw EnxDatabaseError(
                QStringLiteral("The data folder %1 holds no complete installation").arg(o.DataFolder),
                nxErrorCodes::TableNotFound);
        }
        owner_ = std::make_unique<DataFolderLock>(o.DataFolder, DataFolderLock::Kind::Share);
        // What a crash left of a transaction over several databases is finished before any read.
        RecoverMultiFileCommits(installation_);
        connection_ = std::make_unique<Connection>(installation_, o.Alias);
        for (const QString& p : o.Passwords) {
            connection_->AddPassword(p);
        }
    }

    ShellResult Run(const QString& sql, bool script) override {
        ShellResult result;
        if (script) {
            const ExecResult r = connection_->ExecuteScript(sql);
            result.Header << QStringLiteral("RowsAffected");
            result.Kinds << FieldKind::Integer;
            result.Rows.push_back({QVariant(qlonglong(r.RowsAffected))});
            return result;
        }
        auto st = connection_->Prepare(sql);
        st->Bind({});
        if (!st->ReturnsRows()) {
            st->Next();
            result.Header << QStringLiteral("RowsAffected");
            result.Kinds << FieldKind::Integer;
            result.Rows.push_back({QVariant(qlonglong(st->RowsAffected()))});
            return result;
        }
        for (const ColumnInfo& c : st->Columns()) {
            result.Header << c.Name;
            result.Kinds << c.Kind;
        }
        while (st->Next()) {
            result.Rows.push_back(st->Row());
        }
        return result;
    }

private:
    Installation installation_;
    std::unique_ptr<DataFolderLock> owner_; // this shell's share of the folder, while it runs
    std::unique_ptr<Connection> connection_;
};

// A session on the engine a transport reaches; it lives as long as the shell.
class EngineTarget : public ShellTarget {
public:
    explicit EngineTarget(Options o) {
        // Asking for the port makes no settings: a machine without them uses 16000.
        if (o.Port == 0)
            o.Port = o.Transport.compare(QLatin1String("S"), Qt::CaseInsensitive) == 0
                         ? quint16(16000)
                         : DeploymentSettings::Read().Port;
        transport_ = makeTransport(o);
        transport_->SetPort(o.Port);
        transport_->SetTimeOut(quint32(o.TimeOutMs));
        transport_->SetCompressType(o.Compress);
        transport_->SetActive(true);
        engine_ = transport_->Engine();
        session_ = engine_->OpenSession();
        for (const QString& p : o.Passwords) {
            engine_->AddPassword(session_, p);
        }
        database_ = engine_->OpenDatabase(session_, o.Alias);
    }

    ShellResult Run(const QString& sql, bool script) override {
        corvane::db::QueryRequest request;
        request.Sql = sql;
        request.ScriptMode = script;
        const corvane::db::CursorInfo info = engine_->OpenQuery(session_, database_, request);
        ShellResult result;
        if (info.Id == 0) {
            result.Header << QStringLiteral("RowsAffected");
            result.Rows.push_back({QVariant(qlonglong(info.RowsAffected))});
            return result;
        }
        for (const corvane::db::FieldDef& f : info.Fields) {
            result.Header << f.Name;
        }
        for (;;) {
            const corvane::db::RowBlock block = engine_->Fetch(session_, info.Id, result.Rows.size(), 1000);
            for (const QByteArray& row : block.Rows) {
                result.Rows.push_back(corvane::db::RowCodec::Decode(row));
            }
            if (block.Eof || block.Rows.isEmpty()) {
                break;
            }
        }
        engine_->CloseCursor(session_, info.Id);
        return result;
    }

private:
    static std::unique_ptr<TnxBaseTransport> makeTransport(const Options& o) {
        const QString letter = o.Transport.toUpper();
        if (letter == QLatin1String("S")) {
            // A folder named on the command line is opened only when it holds an installation,
            // as --data alone does: a mistyped name must not become a new, empty installation.
            if (!o.DataFolder.isEmpty() && !Installation(o.DataFolder).Complete()) {
                throw EnxDatabaseError(
                    QStringLiteral("The data folder %1 holds no complete installation").arg(o.DataFolder),
                    nxErrorCodes::TableNotFound);
            }
            auto s = std::make_unique<TnxSharedMemoryTransport>();
            s->SetDataFolder(o.DataFolder);
            s->SetInstallationName(o.Server);
            s->SetServerName(o.Server);
            s->SetInstallationContent(corvane::dbserver::ProgramInstallationContent());
            return s;
        }
        std::unique_ptr<TnxNetworkTransport> t;
        if (letter == QLatin1String("N")) {
            t = std::make_unique<TnxNamedPipeTransport>();
            t->SetServerName(o.Server);
        } else if (letter == QLatin1String("R")) {
            const QString host = o.Host.isEmpty() ? DeploymentSettings::Load().RemoteAddress : o.Host;
            t = std::make_unique<TnxRemoteWinsockTransport>();
            t->SetServerName(o.Server + QLatin1Char('@') + host);
        } else if (letter == QLatin1String("W")) {
            auto w = std::make_unique<TnxWinsockTransport>();
            if (!o.Host.isEmpty()) {
                w->SetDiscoveryAddresses({o.Host});
            }
            w->SetPort(o.Port);
            w->SetTimeOut(quint32(o.TimeOutMs));
            // The first server whose name contains the one asked for, as the programs choose.
            QString chosen;
            for (const QString& entry : w->GetServerNames()) {
                if (entry.section(QLatin1Char('@'), 0, 0).contains(o.Server, Qt::CaseInsensitive)) {
                    chosen = entry;
                    break;
                }
            }
            if (chosen.isEmpty()) {
                throw EnxDatabaseError(QStringLiteral("No server named %1 answered discovery on port %2")
                                           .arg(o.Server)
                                           .arg(o.Port),
                                       wire::errorCodes::ConnectFailed);
            }
            w->SetServerName(chosen);
            t = std::move(w);
        } else {
            throw EnxDatabaseError(
                QStringLiteral("Unknown transport \"%1\": use W, R, N or S").arg(o.Transport),
                nxErrorCodes::InvalidRequest);
        }
        if (!o.KeyFile.isEmpty()) {
            t->SetServerKey(wire::readKeyFile(o.KeyFile));
        }
        return t;
    }

    std::unique_ptr<TnxBaseTransport> transport_;
    std::shared_ptr<corvane::db::Engine> engine_;
    corvane::db::SessionId session_ = 0;
    corvane::db::DatabaseId database_ = 0;
};

std::unique_ptr<ShellTarget> openTarget(const Options& o) {
    if (!o.Transport.isEmpty() || !o.Server.isEmpty()) {
        return std::make_unique<EngineTarget>(o);
    }
    if (!o.DataFolder.isEmpty()) {
        return std::make_unique<DataFolderTarget>(o);
    }
    throw EnxDatabaseError(QStringLiteral("No database given: use --data <folder>"),
                           nxErrorCodes::InvalidRequest);
}

// ---- CSV ----------------------------------------------------------------------------------

QString csvField(const QString& text) {
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
        QString q = text;
        q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + q + QLatin1Char('"');
    }
    return text;
}

QString shown(const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        return QString();
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toHex());
    case QMetaType::QDateTime:
        return v.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    default:
        return v.toString();
    }
}

void print(const ShellResult& r) {
    QString out;
    QStringList header;
    for (const QString& h : r.Header) {
        header << csvField(h);
    }
    out += header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const auto& row : r.Rows) {
        QStringList fields;
        for (const QVariant& v : row) {
            fields << csvField(shown(v));
        }
        out += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    const QByteArray bytes = out.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void printError(const QString& message) {
    const QByteArray bytes = (message + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

const char* const usageText =
    "usage: corvane-sql --data <folder> [--alias <alias>] [--password <p>]... [--script] [-c \"<sql>\"]\n"
    "       corvane-sql --transport W|R|N|S [--server <name>] [--host <address>] [--port <n>] [--key "
    "<file>]\n"
    "                   [--compress <type>] [--timeout <ms>] [--data <folder>] [--alias <alias>] ...\n";

const char* const helpText =
    "Runs SQL on a Corvane installation and prints each result as CSV with a header line.\n"
    "\n"
    "Where the SQL goes:\n"
    "  --data <folder>        a data folder that holds an installation, opened in this process\n"
    "  --transport <letter>   through a transport, as the programs connect:\n"
    "                           W  the server found by discovery (--host: the address to ask)\n"
    "                           R  the server at --host (default: RemoteAddress of the deployment settings)\n"
    "                           N  the server's local socket on this machine\n"
    "                           S  this machine's installation in-process (--data, else DataFolder)\n"
    "  --server <name>        the server's name (default CorvaneNexusDB)\n"
    "  --port <n>             TCP and discovery port (default: Port of the deployment settings, 16000)\n"
    "  --key <file>           the server key file (default: ServerKey of the deployment settings)\n"
    "  --compress <0..10>     compression type (default 0)\n"
    "  --timeout <ms>         connection time-out (default 2000)\n"
    "\n"
    "What runs:\n"
    "  --alias <alias>        rlContact (default), rlPrivate, rlSample or rlCommon\n"
    "  --password <p>         a session password for protected tables; may repeat; never echoed\n"
    "  --script               run the text as a script of several statements\n"
    "  -c \"<sql>\"             run this text and exit; without -c, statements are read from\n"
    "                         standard input, each run when a line ends it with \";\"\n"
    "\n"
    "Exit status: 0 when everything ran, 1 when a statement or the connection failed, 2 for a\n"
    "refused argument (nothing is opened or made then).\n";

int usage() {
    printError(QString::fromUtf8(usageText).trimmed());
    return 2;
}

// A refused argument: what was wrong, then how to call the shell.
int refuse(const QString& message) {
    printError(QStringLiteral("corvane-sql: ") + message);
    return usage();
}

// Runs one text; false when it failed (the message is on standard error).
bool runOne(ShellTarget& target, const QString& sql, bool script) {
    try {
        print(target.Run(sql, script));
        return true;
    } catch (const Exception& e) {
        printError(e.Message());
    } catch (const std::exception& e) {
        printError(QString::fromUtf8(e.what()));
    }
    return false;
}

// A line "ends a statement" when, outside quotes and comments, its last character is ";".
bool endsStatement(const QString& pending) {
    bool inString = false, inName = false, inBlock = false, inLine = false;
    QChar last;
    for (int i = 0; i < pending.size(); ++i) {
        const QChar c = pending.at(i);
        const QChar next = i + 1 < pending.size() ? pending.at(i + 1) : QChar();
        if (inLine) {
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                inLine = false;
            }
            continue;
        }
        if (inBlock) {
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                inBlock = false;
                ++i;
            }
            continue;
        }
        if (inString) {
            inString = c != QLatin1Char('\'');
            last = QLatin1Char('\'');
            continue;
        }
        if (inName) {
            inName = c != QLatin1Char('"');
            last = QLatin1Char('"');
            continue;
        }
        if (c == QLatin1Char('\'')) {
            inString = true;
        } else if (c == QLatin1Char('"')) {
            inName = true;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            inLine = true;
            continue;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            inBlock = true;
            ++i;
            continue;
        }
        if (!c.isSpace()) {
            last = c;
        }
    }
    return !inString && !inName && !inBlock && last == QLatin1Char(';');
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const QString name = QString::fromStdString(a);
        const bool takesValue = a == "--data" || a == "--alias" || a == "--password" || a == "--server" ||
                                a == "--transport" || a == "--host" || a == "--key" || a == "--port" ||
                                a == "--compress" || a == "--timeout" || a == "-c";
        if (takesValue && i + 1 >= argc) {
            return refuse(QStringLiteral("%1 needs a value.").arg(name));
        }
        if (a == "--help" || a == "-h") {
            std::fputs(usageText, stdout);
            std::fputs("\n", stdout);
            std::fputs(helpText, stdout);
            return 0;
        } else if (a == "--data") {
            o.DataFolder = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--alias") {
            o.Alias = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--password") {
            o.Passwords << QString::fromLocal8Bit(argv[i + 1]);
            // Keep the password out of the process's visible command line from here on.
            std::memset(argv[i + 1], 'x', std::strlen(argv[i + 1]));
            ++i;
        } else if (a == "--server") {
            o.Server = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--transport") {
            o.Transport = QString::fromLocal8Bit(argv[++i]);
            if (!QStringList{"W", "R", "N", "S"}.contains(o.Transport.toUpper())) {
                return refuse(
                    QStringLiteral("--transport \"%1\" is not one of W, R, N or S.").arg(o.Transport));
            }
        } else if (a == "--host") {
            o.Host = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--key") {
            o.KeyFile = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--port" || a == "--compress" || a == "--timeout") {
            const QString text = QString::fromLocal8Bit(argv[++i]);
            bool ok = false;
            const int n = text.toInt(&ok);
            const int low = a == "--timeout" || a == "--port" ? 1 : 0;
            const int high = a == "--port" ? 65535 : a == "--compress" ? 10 : 600000;
            if (!ok || n < low || n > high) {
                return refuse(QStringLiteral("%1 needs a whole number from %2 to %3, not \"%4\".")
                                  .arg(name)
                                  .arg(low)
                                  .arg(high)
                                  .arg(text));
            }
            if (a == "--port") {
                o.Port = quint16(n);
            } else if (a == "--compress") {
                o.Compress = n;
            } else {
                o.TimeOutMs = n;
            }
        } else if (a == "--script") {
            o.Script = true;
        } else if (a == "-c") {
            o.HasCommand = true;
            o.Command = QString::fromLocal8Bit(argv[++i]);
        } else {
            return refuse(QStringLiteral("unknown argument \"%1\".").arg(name));
        }
    }
    const bool overTransport = !o.Transport.isEmpty() || !o.Server.isEmpty();
    if (overTransport && o.Server.isEmpty()) {
        o.Server = QStringLiteral("CorvaneNexusDB");
    }
    if (overTransport && o.Transport.isEmpty()) {
        return refuse(QStringLiteral("--server needs --transport W, R, N or S."));
    }
    if (!overTransport && o.DataFolder.isEmpty()) {
        return refuse(QStringLiteral("no database given: use --data <folder> or --transport."));
    }
    if (o.Alias.isEmpty()) {
        return refuse(QStringLiteral("--alias needs a value."));
    }
    // The transports are Qt objects that read the deployment settings.
    std::unique_ptr<QCoreApplication> app;
    if (overTransport) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    std::unique_ptr<ShellTarget> target;
    try {
        target = openTarget(o);
    } catch (const Exception& e) {
        printError(e.Message());
        return 1;
    }
    if (o.HasCommand) {
        return runOne(*target, o.Command, o.Script) ? 0 : 1;
    }
    bool failed = false;
    QString pending;
    std::string line;
    while (std::getline(std::cin, line)) {
        pending += QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        if (endsStatement(pending)) {
            if (!runOne(*target, pending, o.Script)) {
                failed = true;
            }
            pending.clear();
        } else {
            pending += QStringLiteral("\r\n");
        }
    }
    if (!pending.trimmed().isEmpty() && !runOne(*target, pending, o.Script)) {
        failed = true;
    }
    return failed ? 1 : 0;
}
