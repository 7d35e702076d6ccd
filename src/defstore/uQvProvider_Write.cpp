// Writing definitions: the main writer and the three per-user writers. A save replaces every row
// of the definition (all its pieces) with the new document, stamped with its identity and audit
// values, and rewrites the definition's cache file.

#include "uQvProvider.h"
#include "uQvProviderInternal.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uCompress.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uPieceRows.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sched.h>

#include <exception>
#include <future>
#include <optional>
#include <system_error>
#include <vector>

using namespace QvProviderInternal;

namespace {

const QString kReserved = QStringLiteral("Resource is an reserved word..Use another name to save the structure..");

// The row condition of a save with bound values: by position for the statements the writer runs
// itself, by marker name for the database layer's piece writers.
struct TRowCondition {
    QString bound;
    QStringList values;
    TWhereParams named;
};

void Bind(TXDS& ds, const QStringList& values)
{
    for (int i = 0; i < values.size(); ++i)
        ds.AssignParam(i, values[i], QStringLiteral("c"));
}

// A value of the stored first row of a definition, with the type letter it is written back with.
struct TStoredValue {
    QString column;
    QString value;
    QString type;
};

bool IsText(TFieldType t)
{
    return t == ftString || t == ftWideString || t == ftFixedChar || t == ftFixedWideChar;
}

bool IsBinary(TFieldType t)
{
    switch (t) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftOraBlob:
        return true;
    default:
        return false;
    }
}

// The columns of the stored first row of the definition with a value. A save replaces the rows
// by deleting and inserting them, so whatever the new row does not write itself is taken over
// from here: columns other tools keep in these tables (page categories, page types, shortcuts,
// the read-only flag, ...) survive a re-save. props is left out (the save writes it piece by
// piece), and so are binary columns and names that are not plain identifiers; a null stays
// unwritten, which leaves it null.
//
// textColumns: the columns other than blobno and props when every one of them holds text (so a
// value reads back as written), else empty.
//
// andDelete: on PostgreSQL the rows of the condition are deleted by the same statement, which
// answers row 1 of what it deleted (one round trip and one scan instead of two, and the values
// carried over are exactly those of the rows removed); deleted tells whether that was done.
std::vector<TStoredValue> StoredRowValues(TXDS& ds, const QString& table, const TRowCondition& cond,
                                          QStringList& textColumns, bool andDelete, bool& deleted)
{
    std::vector<TStoredValue> values;
    textColumns.clear();
    deleted = false;
    TXQuery* b = QueryOf(ds);
    if (!b)
        return values;
    ds.close();
    deleted = andDelete && ds.Connection && ds.Connection->Kind() == TDbKind::Postgre;
    if (deleted)
        ds.SetSqlText(QStringLiteral("with qvgone as (delete from ") + table + QStringLiteral(" where ") + cond.bound
                      + QStringLiteral(" returning *) select * from qvgone where blobno=1"));
    else
        ds.SetSqlText(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + cond.bound
                      + QStringLiteral(" and blobno=1"));
    Bind(ds, cond.values);
    ds.open();
    // A row sent as text (MariaDB or MySQL with the values as literals) reads as the bound
    // statement's row where the columns taken over are texts, whole numbers or decimals; for any
    // other column it is read again bound, so a value is taken over exactly as it was.
    if (b->PlainLiterals && ds.Connection && ds.Connection->Kind() == TDbKind::MySql && !ds.eof()) {
        bool alike = true;
        for (int i = 0; i < b->FieldCount() && alike; ++i) {
            const TXColumn& c = b->Column(i);
            const QString column = c.Name.toLower();
            if (column == u"props" || IsBinary(c.DataType) || !IsSqlIdentifier(column))
                continue;
            alike = IsText(c.DataType) || c.DecimalText || c.DataType == ftSmallint || c.DataType == ftInteger
                    || c.DataType == ftLargeint;
        }
        if (!alike) {
            ds.close();
            b->PlainLiterals = false;
            try {
                ds.open();
            } catch (...) {
                b->PlainLiterals = true;
                throw;
            }
            b->PlainLiterals = true;
        }
    }
    if (!ds.eof()) {
        bool allText = true;
        for (int i = 0; i < b->FieldCount(); ++i) {
            const TXColumn& c = b->Column(i);
            const QString column = c.Name.toLower();
            if (column != u"props" && column != u"blobno") {
                allText = allText && IsText(c.DataType) && IsSqlIdentifier(column);
                textColumns << c.Name;
            }
            if (column == u"props" || IsBinary(c.DataType) || !IsSqlIdentifier(column))
                continue;
            const QString value = ValueText(b->Value(i), c);
            if (!value.isEmpty())
                values.push_back({column, value, ds.GetFieldType(c.Name)});
        }
        if (!allText)
            textColumns.clear();
    }
    ds.close();
    return values;
}

// A worker that makes the save's bytes beside it keeps off the CPU the save's thread ran on when
// it started the worker. Linux starts a thread on its creator's CPU, where it then runs while the
// creator waits for the server, and the creator, woken by the server's answer, waits there until
// the worker's slice is over (about 1.4 ms for a 300-column iview), though other CPUs are idle.
// Where the process may run on one CPU only, or the CPU is not known, nothing changes; nor does
// anything the worker makes.
void KeepOffCpu(int cpu)
{
    if (cpu < 0)
        return;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)
        || CPU_COUNT(&allowed) < 2)
        return;
    CPU_CLR(cpu, &allowed);
    sched_setaffinity(0, sizeof allowed, &allowed);
}

} // namespace

QString TQvProvider::ServerNow()
{
    return G().ConvertToDBDateTime(dbm->Connection->DbType, dbm->GetServerDateTime());
}

bool TQvProvider::BeginOwnTransaction()
{
    if (dbm->InTransaction())
        return false;
    dbm->StartTransaction(G().connectionname);
    return true;
}

void TQvProvider::DeleteDerivedFiles(const QString& name)
{
    const QString folder = CacheFolder(G());
    for (const char* ext : {".res", ".cls", ".pfx", ".agf"}) {
        const QString path = folder + name + QLatin1String(ext);
        if (QFile::exists(path))
            QFile::remove(path);
    }
    for (const QString& f : FieldListCaches(folder, name))
        QFile::remove(folder + f);
}

namespace {

// The expression of the session's server-time query ("Select <expression> as sdt"), for a
// server whose select takes "limit"; empty for any other query or server.
QString ServerClockExpression(const TDBManager& dbm)
{
    if (!dbm.wdt || !dbm.wdt->CDS || !dbm.Connection || !dbm.Connection->dbx)
        return QString();
    const TDbKind kind = dbm.Connection->Kind();
    if (kind != TDbKind::Postgre && kind != TDbKind::MySql)
        return QString();
    static const QRegularExpression query(QStringLiteral("^\\s*select\\s+([a-z_]+\\(\\))\\s*as\\s+sdt\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = query.match(dbm.wdt->CDS->CommandText());
    return m.hasMatch() ? m.captured(1) : QString();
}

// On MariaDB and MySQL the statements of a save send their plain values as literals while this
// is held (see TXQuery::PlainLiterals); the dataset's own setting comes back afterwards.
class TPlainLiteralsHold {
public:
    explicit TPlainLiteralsHold(TXDS& ds) : FQuery(ds.Dbx.get())
    {
        if (FQuery) {
            FWas = FQuery->PlainLiterals;
            FQuery->PlainLiterals = true;
        }
    }
    ~TPlainLiteralsHold()
    {
        if (FQuery)
            FQuery->PlainLiterals = FWas;
    }
    TPlainLiteralsHold(const TPlainLiteralsHold&) = delete;
    TPlainLiteralsHold& operator=(const TPlainLiteralsHold&) = delete;

private:
    TXQuery* FQuery;
    bool FWas = false;
};

} // namespace

bool TQvProvider::ReadRowStampsAndNow(const QString& table, const QString& where, QString& now)
{
    TGeneralFunctions& gf = G();
    const QString clock = gf.QvpLocalDB ? QString() : ServerClockExpression(*dbm);
    if (clock.isEmpty()) {
        const bool found = GetRowStamps(table, where);
        forcds->close();
        now = ServerNow();
        return found;
    }
    // The stamps of the first row and the server's clock in one statement; the clock is read as
    // the session's own time query reads it (a buffered row, its sdt column as a date and time).
    // Without a row the clock is asked for alone, as before.
    CreatedOn.clear();
    CreatedBy.clear();
    ImportedOn.clear();
    ImportedBy.clear();
    std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
    ds->SetBuffered(true);
    const TPlainLiteralsHold plain(*ds);
    ds->CDS->SetCommandText(QStringLiteral("select createdon, createdby, importedon, importedby, ") + clock
                            + QStringLiteral(" as sdt from ") + table + QStringLiteral(" where ") + where
                            + QStringLiteral(" and blobno=1 limit 1"));
    Bind(*ds, FPendingValues);
    ds->open();
    const bool found = !ds->CDS->IsEmpty();
    if (found) {
        CreatedOn = ds->CDS->FieldByName(QStringLiteral("createdon"))->AsString();
        CreatedBy = ds->CDS->FieldByName(QStringLiteral("createdby"))->AsString();
        ImportedOn = ds->CDS->FieldByName(QStringLiteral("importedon"))->AsString();
        ImportedBy = ds->CDS->FieldByName(QStringLiteral("importedby"))->AsString();
        const TDateTime clockValue = ds->CDS->FieldByName(QStringLiteral("sdt"))->AsDateTime();
        now = gf.ConvertToDBDateTime(dbm->Connection->DbType, clockValue);
    }
    ds->close();
    if (!found)
        now = ServerNow();
    return found;
}

bool TQvProvider::GetRowStamps(const QString& table, const QString& where)
{
    CreatedOn.clear();
    CreatedBy.clear();
    ImportedOn.clear();
    ImportedBy.clear();
    forcds->close();
    // The stamps are those of the row's first piece, the one each save writes them to.
    forcds->SetSqlText(QStringLiteral("select createdon, createdby, importedon, importedby from ") + table
                       + QStringLiteral(" where ") + where + QStringLiteral(" and blobno=1"));
    Bind(*forcds, FPendingValues);
    forcds->open();
    if (forcds->eof())
        return false;
    CreatedOn = forcds->fieldbyname(QStringLiteral("createdon"))->AsString();
    CreatedBy = forcds->fieldbyname(QStringLiteral("createdby"))->AsString();
    ImportedOn = forcds->fieldbyname(QStringLiteral("importedon"))->AsString();
    ImportedBy = forcds->fieldbyname(QStringLiteral("importedby"))->AsString();
    return true;
}

void TQvProvider::SetStructure(const QString& sname, const QString& name, const QString& caption,
                               const IXMLDocument& xml, bool UpdSrcDate)
{
    WriteDefinition(TWriterKind::Main, sname, name, caption, QString(), QString(), xml, UpdSrcDate);
}

void TQvProvider::SetStructure(const QString& sname, const QString& name, const QString& caption,
                               const QString& uname, const IXMLDocument& xml, bool UpdSrcDate)
{
    WriteDefinition(TWriterKind::User, sname, name, caption, uname, QString(), xml, UpdSrcDate);
}

void TQvProvider::SetStructure(const QString& sname, const QString& name, const QString& caption,
                               const QString& uname, const QString& transid, const QString& /*purpose*/,
                               const IXMLDocument& xml)
{
    WriteDefinition(TWriterKind::UserTransid, sname, name, caption, uname, transid, xml, false);
}

void TQvProvider::SetStructure(const QString& sname, const QString& name, const QString& caption,
                               const QString& uname, const QString& transid, const IXMLDocument& xml,
                               bool UpdSrcDate)
{
    WriteDefinition(TWriterKind::UserWithTransid, sname, name, caption, uname, transid, xml, UpdSrcDate);
}

void TQvProvider::WriteDefinition(TWriterKind kind, const QString& sname, QString name, QString caption,
                                  const QString& uname, const QString& transid, const IXMLDocument& doc,
                                  bool UpdSrcDate)
{
    TGeneralFunctions& gf = G();
    StoredRowFound.reset();
    const bool main = kind == TWriterKind::Main;
    const bool perUser = !main;
    if (kind == TWriterKind::UserTransid)
        UpdSrcDate = false;
    if (kind != TWriterKind::UserWithTransid)
        servertime.clear();

    if (name.toLower() == u"resource") {
        if (kind == TWriterKind::UserWithTransid) {
            gf.DoDebug->Msg(kReserved);
            gf.DoDebug->Log(kReserved);
        } else {
            ShowMessage(kReserved);
        }
        return;
    }
    if (!doc || doc->DocumentElement().IsNull())
        throw EQvError(QStringLiteral("No definition document to save for ") + sname + QStringLiteral(" [") + name
                       + u']');
    CheckSqlIdentifier(sname, QStringLiteral("table"));
    if (main && sname == u"tstructs" && !name.isEmpty())
        DeleteDerivedFiles(CheckedBaseName(name, QStringLiteral("definition name")));

    const TXMLNode root = doc->DocumentElement();
    if (root.HasAttribute(QStringLiteral("readonly")))
        root.SetAttributes(QStringLiteral("readonly"), QString());

    // The service takes the definition as the caller named it; the defaults below are its answer.
    const QString givenName = name, givenCaption = caption;
    // Identity.
    if (name.isEmpty())
        name = caption.left(15);
    else if (caption.isEmpty())
        caption = name;

    // The cache file pair of the per-user writers. In the remote mode each of them keeps its
    // definition under name, table and user alone, where the remote reader looks for it.
    auto userCachePair = [&] {
        QString packed = name + u'.' + sname;
        if (kind == TWriterKind::UserTransid && !gf.RemoteLogin)
            packed += u'.' + transid;
        packed += u'.' + uname;
        return std::make_pair(CacheFile(name + QStringLiteral(".xml")), CacheFile(packed));
    };

    if (gf.RemoteLogin) {
        const QString reply = RemoteSetStructure(sname, givenName, givenCaption, perUser ? uname : QString(), doc);
        if (!reply.startsWith(QStringLiteral("done")))
            return;
        root.SetAttributes(QStringLiteral("updatedon"), reply.mid(4));
        root.SetAttributes(QStringLiteral("name"), name);
        root.SetAttributes(QStringLiteral("caption"), caption);
        if (perUser)
            root.SetAttributes(QStringLiteral("type"), QStringLiteral("lview"));
        else if (sname == u"tstructs")
            root.SetAttributes(QStringLiteral("pform"), QStringLiteral("yes"));
        if (main) {
            const bool noOrder = sname == u"qvpages" && root.Attributes(QStringLiteral("ordno")).isEmpty();
            if (name != u"pageorder" && !noOrder)
                SaveCachePair(doc, CacheFile(name + QStringLiteral(".xml")), CacheFile(name + u'.' + sname));
        } else {
            const auto [xmlPath, packed] = userCachePair();
            SaveCachePair(doc, xmlPath, packed);
        }
        return;
    }

    // The row condition: by name without regard to case, as the readers find it, so a save
    // replaces a definition whose stored name differs only in case.
    TRowCondition cond;
    if (!name.isEmpty()) {
        cond.bound = gf.SQLLower + QStringLiteral("(name)=:name");
        cond.values << name.toLower();
        cond.named << qMakePair(QStringLiteral("name"), name.toLower());
    } else {
        cond.bound = QStringLiteral("caption=:caption");
        cond.values << caption;
        cond.named << qMakePair(QStringLiteral("caption"), caption);
    }
    if (perUser) {
        cond.bound += QStringLiteral(" and username=:uname");
        cond.values << uname;
        cond.named << qMakePair(QStringLiteral("uname"), uname);
    }
    if (kind == TWriterKind::UserTransid) {
        cond.bound += QStringLiteral(" and transid =:transid");
        cond.values << transid;
        cond.named << qMakePair(QStringLiteral("transid"), transid);
    }
    // Where the server allows, the key narrows the rows first; the condition above decides.
    if (!name.isEmpty()) {
        QStringList keys;
        cond.bound += NameKeyPart(sname, name.toLower(), keys);
        for (int i = 0; i < keys.size(); ++i) {
            cond.values << keys[i];
            cond.named << qMakePair(QStringLiteral("nk") + QString::number(i), keys[i]);
        }
    }
    // Checked before anything is written: the cache file names the definition gets.
    const QString xmlPath = CacheFile(name + QStringLiteral(".xml"));
    const QString packedPath = CacheFile(name + u'.' + sname);
    std::pair<QString, QString> userPair;
    if (perUser)
        userPair = userCachePair();
    // The packed bytes of the cache pair and the compact bytes props is stored from, when they
    // are being made while the rows are written.
    std::future<QByteArray> packing, compact;
    // Writes the definition's cache pair and keeps it as the current one; answers the packed bytes.
    auto writeCache = [&](const QString& plain, const QString& packed) {
        sfile = plain;
        tfile = packed;
        const QByteArray bytes = packing.valid() ? packing.get() : TCompress::Compress(IndentedBytes(doc));
        WriteCachePair(bytes, sfile, tfile);
        return bytes;
    };

    FPendingValues = cond.values;
    QString now;
    const bool rowExists = ReadRowStampsAndNow(sname, cond.bound, now);
    StoredRowFound = rowExists;

    root.SetAttributes(QStringLiteral("name"), name);
    root.SetAttributes(QStringLiteral("caption"), caption);
    if (perUser)
        root.SetAttributes(QStringLiteral("type"), QStringLiteral("lview"));
    if (UpdSrcDate) {
        root.SetAttributes(QStringLiteral("importedon"), now);
        root.SetAttributes(QStringLiteral("importedby"), gf.username);
        // A document without a modification date of its own (the shipped default structures
        // carry none) is dated by the import that stores it: a blank date falls out of every
        // "changed on or after" list.
        if (Trim(root.Attributes(QStringLiteral("updatedon"))).isEmpty())
            root.SetAttributes(QStringLiteral("updatedon"), now);
        if (rowExists) {
            root.SetAttributes(QStringLiteral("createdon"), CreatedOn);
            root.SetAttributes(QStringLiteral("createdby"), CreatedBy);
        }
    } else {
        if (rowExists) {
            // A document that does not carry its created values keeps the stored ones instead of
            // saving them as empty.
            if (root.Attributes(QStringLiteral("createdon")).isEmpty())
                root.SetAttributes(QStringLiteral("createdon"), CreatedOn);
            if (root.Attributes(QStringLiteral("createdby")).isEmpty())
                root.SetAttributes(QStringLiteral("createdby"), CreatedBy);
        } else {
            root.SetAttributes(QStringLiteral("createdon"), now);
            root.SetAttributes(QStringLiteral("createdby"), gf.username);
            root.SetAttributes(QStringLiteral("importedon"), QString());
            root.SetAttributes(QStringLiteral("importedby"), QString());
        }
        root.SetAttributes(QStringLiteral("updatedon"), now);
        root.SetAttributes(QStringLiteral("updatedby"), gf.username);
    }

    bool pageFound = false;
    if (main && sname == u"qvpages") {
        q->close();
        q->SetSqlText(QStringLiteral("select type,parent,ordno,levelno,img,visible from ") + sname
                      + QStringLiteral(" where ") + cond.bound);
        Bind(*q, cond.values);
        q->open();
        if (!q->eof()) {
            pageFound = true;
            for (const char* c : {"img", "visible", "type", "ordno", "levelno", "parent"})
                root.SetAttributes(QLatin1String(c), q->fieldbyname(QLatin1String(c))->AsString());
        }
        q->close();
    }

    // Whether the save ends by writing the cache pair; a main tstructs save writes it while
    // storing, as its payload.
    const bool cacheAtEnd = main ? sname != u"tstructs" && name != u"pageorder" && (sname != u"qvpages" || pageFound)
                                 : name != u"pageorder";
    const bool packedPayload = main && sname == u"tstructs";
    if (gf.structSetTo != u"folder" && (cacheAtEnd || packedPayload)) {
        // The document is final from here on: nothing changes it until the save returns, and the
        // workers are done with it by then (the future of std::async waits for it when dropped).
        // Its compact form (the stored text) and its packed indented form (the cache pair) are
        // made there, side by side, while the rows are written and the server is waited for. The
        // bytes are the same, and so are the files, the points where they are written and those
        // where a failure to make them is raised. The workers only read the document: the
        // indented form is written without switching the document's indent.
        const int cpu = sched_getcpu();
        try {
            if (!packedPayload)
                compact = std::async(std::launch::async, [&doc, cpu] {
                    KeepOffCpu(cpu);
                    return doc->SaveToBytes();
                });
            packing = std::async(std::launch::async, [&doc, cpu] {
                KeepOffCpu(cpu);
                return TCompress::Compress(IndentedBytes(doc));
            });
        } catch (const std::system_error&) {
            // No thread to spare: what was not started is made where it is used.
        }
    }

    if (gf.structSetTo != u"folder") {
        bool own = false;
        // The row condition's values go into the save's own statements as literals where that
        // is safe (one round trip each on MariaDB instead of a prepare and an execute).
        const TPlainLiteralsHold plain(*q);
        try {
            own = BeginOwnTransaction();
            // In a transaction of its own the save rolls everything back when anything fails, so
            // its statements need no savepoint each.
            std::optional<TSavepointRuleHold> rule;
            if (own)
                rule.emplace(dbm->Connection);
            // Read in the transaction that replaces the rows, so what is carried over is what
            // the delete removes.
            std::vector<TStoredValue> stored;
            QStringList textColumns;
            bool deleted = false;
            // The delete goes with the read unless the dataset reports its statements.
            if (rowExists)
                stored = StoredRowValues(*q, sname, cond, textColumns, !q->UpdateChanges, deleted);
            q->close();
            if (!deleted) {
                q->SetSqlText(QStringLiteral("delete from ") + sname + QStringLiteral(" where ") + cond.bound);
                Bind(*q, cond.values);
                q->execsql();
            }

            // Every row of the condition is gone: the row is inserted.
            x->close();
            x->Append(sname);
            x->Submit(QStringLiteral("caption"), caption, QStringLiteral("c"));
            x->Submit(QStringLiteral("name"), name, QStringLiteral("c"));
            if (kind == TWriterKind::UserTransid || kind == TWriterKind::UserWithTransid)
                x->Submit(QStringLiteral("transid"), transid, QStringLiteral("c"));
            if (perUser)
                x->Submit(QStringLiteral("username"), uname, QStringLiteral("c"));
            x->Submit(QStringLiteral("blobno"), QStringLiteral("1"), QStringLiteral("n"));
            auto submit = [this](const char* c, const QString& v) {
                x->Submit(QLatin1String(c), v, QStringLiteral("c"));
            };
            if (UpdSrcDate) {
                submit("createdon", rowExists ? CreatedOn : root.Attributes(QStringLiteral("createdon")));
                submit("createdby", rowExists ? CreatedBy : root.Attributes(QStringLiteral("createdby")));
                submit("updatedon", root.Attributes(QStringLiteral("updatedon")));
                submit("updatedby", root.Attributes(QStringLiteral("updatedby")));
                submit("importedon", now);
                submit("importedby", gf.username);
            } else {
                if (rowExists) {
                    submit("createdon", root.Attributes(QStringLiteral("createdon")));
                    submit("createdby", root.Attributes(QStringLiteral("createdby")));
                    submit("importedon", ImportedOn);
                    submit("importedby", ImportedBy);
                } else {
                    submit("createdon", now);
                    submit("createdby", gf.username);
                }
                submit("updatedon", now);
                submit("updatedby", gf.username);
            }
            if (sname == u"tstructs" && root.HasAttribute(QStringLiteral("wflow")))
                submit("workflow", root.Attributes(QStringLiteral("wflow")));
            if (pageFound) {
                for (const char* c : {"img", "visible", "type", "parent"})
                    submit(c, root.Attributes(QLatin1String(c)));
                if (!root.Attributes(QStringLiteral("ordno")).isEmpty())
                    x->Submit(QStringLiteral("ordno"), root.Attributes(QStringLiteral("ordno")), QStringLiteral("n"));
                if (!root.Attributes(QStringLiteral("levelno")).isEmpty())
                    x->Submit(QStringLiteral("levelno"), root.Attributes(QStringLiteral("levelno")),
                              QStringLiteral("n"));
            }
            for (const TStoredValue& v : stored)
                if (x->Flds->IndexOf(v.column) < 0)
                    x->Submit(v.column, v.value, v.type);

            // props holds the row 1 just inserted alone, and takes its pieces from memory: a main
            // tstructs save stores the bytes of the cache file it has just written (its packed
            // payload), any other the document's compact text.
            if (main && sname == u"tstructs") {
                x->Post();
                const QByteArray payload = writeCache(xmlPath, packedPath);
                dbm->WriteChunks(QStringLiteral("props"), sname, cond.bound, cond.named, payload, true, true);
            } else {
                // The transfer file's name is still taken (and kept in s by overload 2), though
                // the text no longer goes through a file.
                const QString transfer = TempFolder(gf) + QStringLiteral("xmlmemo") + gf.GetNumber();
                if (kind == TWriterKind::User)
                    s = transfer;
                const QByteArray text = compact.valid() ? compact.get() : doc->SaveToBytes();
                // In the save's own transaction the row and its pieces go in one insert where
                // that writes the same rows (the table's columns are known from the stored row);
                // otherwise the row is inserted and its pieces written into it and after it.
                if (!(own && !textColumns.isEmpty()
                      && InsertRowWithPieces(*x, sname, QStringLiteral("props"), text, textColumns))) {
                    x->Post();
                    dbm->WriteChunks(QStringLiteral("props"), sname, cond.bound, cond.named, text, false, true);
                }
            }
            if (own)
                dbm->Commit(gf.connectionname);
        } catch (const std::exception& e) {
            const QString message = ErrorMessage(e);
            if (own)
                dbm->RollBack(gf.connectionname);
            if (main)
                throw EQvError(message);
            gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uQvprovider\\SetStructure(Overload with 7 params) - ")
                            + message);
        }
    } else if (main && sname == u"tstructs") {
        // Folder mode: the structure's packed file is all that is kept, so make it here.
        writeCache(xmlPath, packedPath);
    }

    if (kind != TWriterKind::UserWithTransid)
        servertime = now;

    if (cacheAtEnd)
        writeCache(main ? xmlPath : userPair.first, main ? packedPath : userPair.second);
}
