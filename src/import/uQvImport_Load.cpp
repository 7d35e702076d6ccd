// The loading step of a rapid import job: the temporary table, its bulk load (PostgreSQL's COPY
// from the client, Oracle's loader), the row numbers, the definition's own procedure, and the
// assignment of every group of rows to a worker.
#include "uQvImport.h"
#include "uImportPg.h"
#include "uImportPrivate.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "DateTime.h"
#include "Errors.h"
#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace ImportInternal;

namespace {

// A name read from the file's first line: a letter followed by letters, digits or underscores.
bool PlainIdentifier(const QString& s)
{
    if (s.isEmpty() || !(s[0].isLetter() && s[0].unicode() < 128))
        return false;
    for (QChar c : s)
        if (!((c.isLetterOrNumber() && c.unicode() < 128) || c == u'_'))
            return false;
    return true;
}

constexpr int kTempNameMax = 28; // "p_" + the name fits the 30 characters of temptablename
constexpr qsizetype kChunk = 1 << 20;
// A load in pieces: its blocks, the file's bytes per connection, and the most connections.
constexpr qsizetype kBlock = 256 << 10;
constexpr qint64 kPieceBytes = 1 << 20;
constexpr int kMaxPieces = 8;

} // namespace

QString TQvImport::GetTimeStamp()
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(Now(), y, mo, d, h, mi, s, ms);
    return QStringLiteral("%1%2%3%4%5%6%7")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(mo, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'))
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(mi, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'))
        .arg(ms, 3, 10, QLatin1Char('0'));
}

QString TQvImport::GetTempColumnDef(const QString& name, const QString& typeLetter, int size) const
{
    const TDbKind kind = Kind();
    QString def;
    if (kind == TDbKind::Oracle)
        def = typeLetter == QLatin1String("t") ? name + QStringLiteral(" NClob")
                                               : name + QStringLiteral(" Varchar2(") + QString::number(size) + u')';
    else if (kind == TDbKind::Postgre)
        def = typeLetter == QLatin1String("t") ? name + QStringLiteral(" Text") : name + QStringLiteral(" Varchar ");
    else
        return QString();
    const QString low = LowerCase(name);
    if (low == QLatin1String("qvdataimpstatus"))
        def += QStringLiteral(" DEFAULT ('To be uploaded')");
    else if (low == QLatin1String("threadorder"))
        def += QStringLiteral(" DEFAULT ('-1')");
    return def;
}

QString TQvImport::GetLoaderFieldDef(const QString& name, const QString& typeLetter, int size) const
{
    const TDbKind kind = Kind();
    if (kind != TDbKind::Oracle && kind != TDbKind::Postgre)
        return QString();
    return typeLetter == QLatin1String("t") ? name + QStringLiteral(" CHAR(4000)")
                                            : name + QStringLiteral(" CHAR(") + QString::number(size) + u')';
}

int TQvImport::LinesBeforeData() const
{
    // The definition's header rows, none when it says 0; a first line that names the fields is
    // never a row, whatever the count says.
    return qMax(HeaderRows, MapInFile ? 1 : 0);
}

int TQvImport::ImportFileEncoding() const
{
    if (FileEncoding < 0)
        FileEncoding = int(TextFileEncoding(ReadPath(), ImportFile));
    return FileEncoding;
}

QStringList TQvImport::ReadFirstLineNames() const
{
    QFile f(ReadPath());
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot read file \"") + ImportFile + QStringLiteral("\". ") + f.errorString());
    QByteArray line = f.readLine();
    if (line.isEmpty())
        throw EQvError(QStringLiteral("The file ") + ImportFile + QStringLiteral(" is empty: it names no field"));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const QString text = DecodedText(line, TFileText(ImportFileEncoding()));
    // The names are read as the load reads every line: a quote opens or closes a quoted
    // stretch, in which the separator is text and a doubled quote is a quote.
    const QChar separator = FldSeperator.isEmpty() ? QChar(u',') : FldSeperator.at(0);
    QStringList names;
    QString name;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"') {
            if (quoted && i + 1 < text.size() && text.at(i + 1) == u'"') {
                name += c;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == separator && !quoted) {
            names << name;
            name.clear();
        } else {
            name += c;
        }
    }
    names << name;
    return names;
}

QString TQvImport::NewTempTableName() const
{
    // The user name is data: only its letters, digits and underscores go into the name, cut so
    // that the reshaped table's "p_" name still fits the upload-job row.
    QString user;
    for (QChar c : LowerCase(gf().username))
        if ((c.isLetterOrNumber() && c.unicode() < 128) || c == u'_')
            user += c;
    // The session's connection number follows the stamp: two jobs of one user started in the
    // same millisecond by two processes still get tables of their own.
    const QString stamp = GetTimeStamp() + gf().LeftPad(QString::number(gf().SesCount), 4, u'0');
    const QString trans = LowerCase(Transid);
    user = user.left(qMax(0, kTempNameMax - int(trans.size()) - int(stamp.size())));
    const QString name = trans + user + stamp;
    CheckName(name, QStringLiteral("temporary table"));
    if (name.size() > kTempNameMax)
        throw EQvError(QStringLiteral("The structure name ") + Transid + QStringLiteral(" is too long for a temporary table"));
    return name;
}

void TQvImport::UpdateBackgroundAction()
{
    try {
        Select_Script.clear();
        OracleVersion.clear();
        FileEncoding = -1;
        QStringList names;
        const QStringList read = MapInFile ? ReadFirstLineNames()
                                 : !Trim(MapFields).isEmpty() ? MapFields.split(u',')
                                                              : QStringList();
        for (const QString& n : read) {
            if (Trim(n).isEmpty())
                break;
            names << Trim(n);
        }
        TStructDef sdef(qvprovider, Transid, QString(), QString());
        const bool oracle = Kind() == TDbKind::Oracle;
        QStringList columns, selects, loaders, columnNames;
        for (const QString& n : std::as_const(names)) {
            pFld f = sdef.GetField(n);
            QString col, letter = QStringLiteral("c");
            if (BindToTstruct || f) {
                if (!f)
                    throw EQvError(QStringLiteral("Field ") + n + QStringLiteral(" not found."));
                col = f->FieldName;
                letter = f->DataType.left(1);
            } else {
                if (MapInFile && !PlainIdentifier(n))
                    throw EQvError(QStringLiteral("Field ") + n + QStringLiteral(" not found."));
                col = n;
            }
            // Every name becomes part of SQL text: it must be a plain identifier.
            CheckName(col, QStringLiteral("column"));
            CheckName(n, QStringLiteral("column"));
            columns << GetTempColumnDef(col, letter, 4000);
            selects << (MapInFile ? col : n);
            loaders << (oracle ? GetLoaderFieldDef(col, letter, 4000) : col);
            columnNames << col;
        }
        QString columnList = columns.join(QStringLiteral(" , "));
        if (ProcName.isEmpty() && !columnList.isEmpty())
            columnList += u',' + QStringList{GetTempColumnDef(QStringLiteral("QVDataImpStatus"), QStringLiteral("c"), 1000),
                                             GetTempColumnDef(QStringLiteral("QvDataImpRemarks"), QStringLiteral("c"), 3000),
                                             GetTempColumnDef(QStringLiteral("starttime"), QStringLiteral("c"), 25),
                                             GetTempColumnDef(QStringLiteral("endtime"), QStringLiteral("c"), 25),
                                             GetTempColumnDef(QStringLiteral("ThreadOrder"), QStringLiteral("c"), 3)}
                                     .join(u',');
        QString selectList = selects.join(u',');
        if (!columnList.isEmpty())
            TempTableName = CreateTempTableAndUploadDataFromCSV(columnList, loaders.join(u','), columnNames);
        if (!ProcName.isEmpty() && !TempTableName.isEmpty())
            selectList = GetTableColumns(TempTableName);
        if (!selectList.isEmpty()) {
            if (oracle && OracleVersion < QLatin1String("12.0.0.0.0"))
                Select_Script = QStringLiteral("select rownum as qvp_impsno,") + selectList + QStringLiteral(" from ")
                                + TempTableName;
            else if (oracle || Kind() == TDbKind::Postgre)
                Select_Script = QStringLiteral("select qvp_impsno,") + selectList + QStringLiteral(" from ") + TempTableName;
            else
                Select_Script = selectList;
        }
        if (!TempTableName.isEmpty())
            UpdateIntoQVEJobs(TempTableName, Select_Script);
        else
            throw EQvError(QStringLiteral("The import definition maps no field"));
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Trace(QStringLiteral(" Error while updating UpdateBackgroundAction : ") + m);
        throw EQvError(m);
    }
}

QString TQvImport::CreateTempTableAndUploadDataFromCSV(const QString& columns, const QString& loaderfields,
                                                        const QStringList& columnNames)
{
    // Only a load that dealt every row of this table says so.
    LoadDealtEveryRow = false;
    try {
        TempTableName = NewTempTableName();
        Trace(QStringLiteral(" Creating temporary table ") + TempTableName);
        const bool pg = Kind() == TDbKind::Postgre;
        if (pg)
            // The row numbers are taken in file order by the load itself, and the table is not
            // logged: it is working data that the job drops after a success.
        {
            qvprovider->ExecSQL(QStringLiteral("Create unlogged table ") + TempTableName + u'(' + columns
                                    + QStringLiteral(", qvp_impsno serial)"),
                                QString(), QString(), false);
            // The table names its job, so that the next run drops it when this one dies before
            // its upload row names it (killed while the file loads).
            qvprovider->ExecSQL(QStringLiteral("comment on table ") + TempTableName + QStringLiteral(" is ")
                                    + QuotedStr(RunLockSubject(ImpJobId)),
                                QString(), QString(), false);
        }
        else
            qvprovider->ExecSQL(QStringLiteral("Create table ") + TempTableName + u'(' + columns + u')', QString(),
                                QString(), false);
        // Without the definition's own procedure the table keeps its columns, and the load
        // itself writes each row's worker: the table is written once, not again by the
        // assignment. A group field the file does not map is left to the assignment, which
        // says so.
        int groupColumn = -1;
        if (pg && ProcName.isEmpty() && FldSeperator.left(1).at(0).unicode() < 128)
            for (int i = 0; i < columnNames.size(); ++i)
                if (LowerCase(columnNames[i]) == LowerCase(GroupFld))
                    groupColumn = i;
        if (Kind() == TDbKind::Oracle)
            OracleLoad(loaderfields);
        else if (pg) {
            CopyFileIntoTable(TempTableName, columnNames, groupColumn);
            LoadDealtEveryRow = groupColumn >= 0;
        }
        else
            throw EQvError(QStringLiteral("No loader for the database type ") + DbType());
        AddRowNumberColumn();
        if (!ProcName.isEmpty()) {
            UpdateIntoQVEJobs(TempTableName, QString());
            QString unused;
            RunImportProcedure(unused);
        }
        if (!GroupFld.isEmpty() && ThreadCount > 0 && groupColumn < 0) {
            CheckName(GroupFld, QStringLiteral("group field"));
            std::unique_ptr<TXDS> x(dbm().GetXDS(nullptr));
            x->close();
            x->StoredProcExec(QStringLiteral("pr_executescript_thread_new"),
                              TempTableName + QStringLiteral("~ThreadOrder~") + LowerCase(GroupFld) + u'~'
                                  + QString::number(ThreadCount),
                              QString());
        }
        return TempTableName;
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Trace(QStringLiteral(" Error while executing CreateTempTableAndUploadDataFromCSV : ") + m);
        throw EQvError(QStringLiteral("Error in creating temporary table :") + m);
    }
}

int& TQvImport::LoadConnections()
{
    static int count = 0;
    return count;
}

void TQvImport::CopyFileIntoTable(const QString& table, const QStringList& columns, int groupColumn)
{
    QFile f(ReadPath());
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot read file \"") + ImportFile + QStringLiteral("\". ") + f.errorString());
    const QString sep = FldSeperator.left(1);
    if (sep == QLatin1String("\"") || sep == QLatin1String("\r") || sep == QLatin1String("\n"))
        throw EQvError(QStringLiteral("The field separator ") + sep + QStringLiteral(" cannot separate fields"));
    // A file whose records the load reads itself (it writes each one's worker) is loaded in
    // pieces on several connections when it is large enough to repay their making: the server
    // parses and converts each piece on its own backend.
    int pieces = 1;
    if (groupColumn >= 0)
        pieces = LoadConnections() > 0 ? LoadConnections()
                                       : int(qBound(qint64(1), f.size() / kPieceBytes, qint64(kMaxPieces)));
    const qsizetype blockSize = pieces > 1 ? kBlock : kChunk;
    // The encoding is decided on the whole file before any piece is sent: UTF-8 after a
    // byte-order mark or when every byte of the file is valid UTF-8, else the project's 8-bit code
    // page, which the server converts.
    const TFileText encoding = TFileText(ImportFileEncoding());
    const bool utf8 = encoding != TFileText::Cp1252;
    QByteArray first = f.read(blockSize);
    if (encoding == TFileText::Utf8Marked && first.startsWith("\xEF\xBB\xBF"))
        first.remove(0, 3);
    int skip = LinesBeforeData();
    auto skipLines = [&](QByteArray& chunk) {
        while (skip > 0 && !chunk.isEmpty()) {
            const qsizetype nl = chunk.indexOf('\n');
            if (nl < 0) {
                chunk.clear();
                return;
            }
            chunk.remove(0, nl + 1);
            --skip;
        }
    };
    // With the records read here, each one's number in file order is written by the load too,
    // not drawn from the serial column's sequence row by row.
    const QString cols = columns.join(u',');
    const QString statement = QStringLiteral("COPY ") + table + u'(' + cols
                              + (groupColumn >= 0 ? QStringLiteral(",ThreadOrder,qvp_impsno") : QString())
                              + QStringLiteral(") FROM STDIN WITH (FORMAT csv, DELIMITER ") + QuotedStr(sep)
                              + QStringLiteral(", FORCE_NOT_NULL (") + cols + QStringLiteral("), ENCODING ")
                              + (utf8 ? QStringLiteral("'UTF8'") : QStringLiteral("'WIN1252'")) + u')';
    std::unique_ptr<TCsvWorkerColumn> workers;
    if (groupColumn >= 0)
        workers = std::make_unique<TCsvWorkerColumn>(char(sep.at(0).unicode()), int(columns.size()), groupColumn,
                                                     ThreadCount, LinesBeforeData(), true);
    bool firstSent = false, done = false;
    const auto next = [&](QByteArray& chunk) {
        if (done)
            return false;
        if (!firstSent) {
            firstSent = true;
            chunk = std::move(first);
        } else
            chunk = f.read(blockSize);
        skipLines(chunk);
        done = f.atEnd();
        if (workers) {
            QByteArray out;
            out.reserve(chunk.size() + chunk.size() / 4);
            workers->Feed(chunk, done, out);
            chunk = std::move(out);
        }
        return true;
    };
    if (pieces < 2 || !PgCopyInPieces(dbm(), statement, pieces, next))
        PgCopyIn(dbm(), statement, next);
}

QStringList TQvImport::OracleControlLines(const QString& loaderfields) const
{
    return {QStringLiteral("OPTIONS (SKIP=") + QString::number(LinesBeforeData()) + u')',
            QStringLiteral("LOAD DATA "),
            QStringLiteral("INFILE ") + QuotedStr(ImportFile),
            QStringLiteral("INTO TABLE ") + TempTableName,
            // The definition's separator, not always the comma.
            QStringLiteral("FIELDS TERMINATED BY ") + QuotedStr(FldSeperator.left(1))
                + QStringLiteral(" OPTIONALLY ENCLOSED BY '\"'"),
            QStringLiteral("TRAILING NULLCOLS"),
            QStringLiteral("("),
            loaderfields,
            QStringLiteral(")")};
}

QString TQvImport::OracleBatchLine(const QString& controlFile, const QString& logFile) const
{
    const pConnection c = dbm().Connection;
    return QStringLiteral("sqlldr ") + c->ProjectName + u'@' + c->DbName + QStringLiteral(" control=")
           + QuotedStr(controlFile) + QStringLiteral(" log=") + QuotedStr(logFile);
}

void TQvImport::OracleLoad(const QString& loaderfields)
{
    const QString folder = gf().StartPath + QStringLiteral("temp/");
    QDir().mkpath(folder);
    const QString ctl = folder + TempTableName + QStringLiteral(".ctl");
    const QString log = ctl + QStringLiteral(".log");
    QFile c(ctl);
    if (!c.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EQvError(QStringLiteral("Cannot write file \"") + ctl + QStringLiteral("\". ") + c.errorString());
    for (const QString& l : OracleControlLines(loaderfields))
        c.write(ToCp1252(l) + "\r\n");
    c.close();
    // The batch line is kept as the record of the load; the loader itself is started with an
    // argument list, so no name in it is read by a shell, and the password goes to its input.
    QFile b(folder + TempTableName + QStringLiteral(".bat"));
    if (!b.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EQvError(QStringLiteral("SQLLoader batch file is not available."));
    b.write(ToCp1252(OracleBatchLine(ctl, log)) + "\r\n");
    b.close();
    const pConnection conn = dbm().Connection;
    RunOracleLoader({conn->ProjectName + u'@' + conn->DbName, QStringLiteral("control=") + ctl,
                     QStringLiteral("log=") + log},
                    (conn->DbPwd + u'\n').toUtf8(), log);
}

void TQvImport::RunOracleLoader(const QStringList& args, const QByteArray& input, const QString& log)
{
    const int code = RunAndWait(QStringLiteral("sqlldr"), args, input);
    // The loader's own codes: 0 success, 2 some rows rejected (its log names them; the load goes
    // on with the rows it took), 1 failure and 3 fatal error. A failed load leaves the table
    // empty or part-filled, which must not go on as a whole file.
    if (code == 1 || code == 3 || code < 0)
        throw EQvError(QStringLiteral("The Oracle loader failed (exit status %1). ")
                           .arg(code < 0 ? QStringLiteral("none: it stopped abnormally") : QString::number(code))
                       + LastLogLines(log));
}

QString TQvImport::LastLogLines(const QString& logFile)
{
    constexpr int kLines = 10;
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Its log \"") + logFile + QStringLiteral("\" cannot be read.");
    QStringList lines;
    for (const QByteArray& l : f.readAll().split('\n')) {
        const QString t = Trim(FromCp1252(l));
        if (!t.isEmpty())
            lines << t;
    }
    return QStringLiteral("Its log ends: ") + lines.mid(std::max<qsizetype>(0, lines.size() - kLines)).join(u'\n');
}

int TQvImport::RunAndWait(const QString& program, const QStringList& args, const QByteArray& input)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    if (!p.waitForStarted())
        throw EQvError(p.errorString());
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void TQvImport::AddRowNumberColumn()
{
    if (Kind() != TDbKind::Oracle)
        return; // PostgreSQL: declared with the table and filled by the load
    OracleVersion = GetOracleVersion();
    if (!(OracleVersion < QLatin1String("12.0.0.0.0")))
        qvprovider->ExecSQL(QStringLiteral("alter table ") + TempTableName
                                + QStringLiteral(" add qvp_impsno NUMBER GENERATED ALWAYS as IDENTITY(START with 1 "
                                                 "INCREMENT by 1) "),
                            QString(), QString(), false);
}

void TQvImport::RunImportProcedure(QString& selectList)
{
    CheckName(ProcName, QStringLiteral("procedure"));
    std::unique_ptr<TXDS> x(dbm().GetXDS(nullptr));
    x->close();
    x->StoredProcExec(ProcName, TempTableName + QStringLiteral("~p_") + TempTableName, QString());
    TempTableName = QStringLiteral("p_") + TempTableName;
    selectList = GetTableColumns(TempTableName);
    AddStatusColumns();
}

QString TQvImport::GetTableColumns(const QString& table)
{
    CheckName(table, QStringLiteral("table"));
    std::unique_ptr<TXDS> x(dbm().GetXDS(nullptr));
    x->close();
    x->SetBuffered(true);
    x->CDS->SetCommandText(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=2"));
    x->open();
    QStringList names;
    for (int i = 0; i < x->CDS->FieldCount(); ++i) {
        const QString n = x->CDS->Fields(i)->FieldName();
        if (LowerCase(n) != QLatin1String("qvp_impsno"))
            names << n;
    }
    x->close();
    return names.join(u',');
}

void TQvImport::AddStatusColumns()
{
    qvprovider->CreateField(TempTableName, QStringLiteral("QVDataImpStatus"), QStringLiteral("c"), 1000, 0);
    qvprovider->CreateField(TempTableName, QStringLiteral("QvDataImpRemarks"), QStringLiteral("c"), 3000, 0);
    qvprovider->CreateField(TempTableName, QStringLiteral("starttime"), QStringLiteral("c"), 25, 0);
    qvprovider->CreateField(TempTableName, QStringLiteral("endtime"), QStringLiteral("c"), 25, 0);
    qvprovider->CreateField(TempTableName, QStringLiteral("ThreadOrder"), QStringLiteral("c"), 3, 0);
}

void TQvImport::DropUnpostedTable()
{
    // A load that failed gave its table to no worker: nothing of it was posted, no failed-records
    // row points into it, and another run loads the file into a table of its own. Kept, it would
    // only pile up in the schema, one per failed run. (A job whose workers or rows failed keeps
    // its table: the failed-records rows point into it by row number.)
    if (!TempTableName.isEmpty())
        DropTableWithItsPair(TempTableName);
}

void TQvImport::DropTableWithItsPair(const QString& table)
{
    QStringList tables{table};
    tables << (table.startsWith(QLatin1String("p_")) ? table.mid(2) : QStringLiteral("p_") + table);
    for (const QString& t : tables) {
        try {
            if (!qvprovider->TableFound(t))
                continue;
            Trace(QStringLiteral("Dropping temporary table ") + t);
            qvprovider->ExecSQL(QStringLiteral("drop table ") + t, QString(), QString(), false);
        } catch (const std::exception& e) {
            Trace(QStringLiteral(" Error while droping temporary table") + t + QStringLiteral(" : ")
                  + ErrorMessage(e));
        }
    }
}

void TQvImport::DropTempTable()
{
    Trace(QStringLiteral("Dropping temporary table ") + TempTableName);
    try {
        qvprovider->ExecSQL(QStringLiteral("drop table ") + TempTableName, QString(), QString(), false);
        if (TempTableName.startsWith(QLatin1String("p_")))
            qvprovider->ExecSQL(QStringLiteral("drop table ") + TempTableName.mid(2), QString(), QString(), false);
    } catch (const std::exception& e) {
        Trace(QStringLiteral(" Error while droping temporary table") + TempTableName + QStringLiteral(" : ")
              + ErrorMessage(e));
    }
}
