/*
 * Imports exported responsibilities, roles and users into the definition store, each selected
 * object in a transaction of its own. DoImportRRU runs the loops in a fixed order; for every name
 * RunLoop first lets a Check method compare the files' columns with the tables, and only then
 * opens the transaction in which ImportRows writes the rows. The variants with associated objects
 * go on from a user to its roles and from a role to its responsibilities. The member datasets are
 * shared, so a result must be read out before calling a method that loads or opens the same
 * dataset again.
 */
#include "uImportRRUDef.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

using QvProviderInternal::CheckedBaseName;
using QvProviderInternal::IsSqlIdentifier;

namespace {

const QString kRoot = QStringLiteral("qvuseraccess");

// Reports go to the current directory of the process, which need not be the folder of the run
// journal.
QString ReportPath(const char* name)
{
    return QDir::current().filePath(QLatin1String(name));
}

} // namespace

// The condition of one row: text with ":name" markers and their values. entry is the key without
// the piece number, which groups the pieces of one long value, and entryWhere the condition of
// those pieces (markers of params as well).
struct TImportRRUDef::TRowKey {
    QString where;
    TWhereParams params;
    QString entry;
    QString entryWhere;
};

TImportRRUDef::TImportRRUDef(TQvProvider* PQvpro, bool PFromService)
    : Qvpro(PQvpro), FromService(PFromService), Uxds(std::make_unique<TClientDataSet>())
{
    if (!Qvpro || !Qvpro->dbm)
        throw EQvError(QStringLiteral("The import needs a signed-in session"));
    TDBManager* dbm = Qvpro->dbm;
    // This object owns the datasets it is handed here. Ixds takes the rows of a file, Pxds writes
    // them, and Exds and Rxds run the lookups.
    Ixds.reset(dbm->GetXDS(nullptr));
    Exds.reset(dbm->GetXDS(nullptr));
    Pxds.reset(dbm->GetXDS(nullptr));
    Rxds.reset(dbm->GetXDS(nullptr));
    Ixds->SetBuffered(true);
    Exds->SetBuffered(true);
    Rxds->SetBuffered(true);
}

TImportRRUDef::~TImportRRUDef() = default;

QString TImportRRUDef::RolesReportFile()
{
    return ReportPath("impwithoutroles.txt");
}

QString TImportRRUDef::UsersReportFile()
{
    return ReportPath("impwithoutrolesforusers.txt");
}

// The letter decides how ImportRows treats a column: c, n and d are submitted with the row, while
// t marks a long text that is gathered over several rows. An empty result means the column is not
// imported at all.
QString TImportRRUDef::TypeLetter(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftUnknown:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftCursor:
    case ftADT:
    case ftArray:
    case ftReference:
    case ftDataSet:
    case ftVariant:
    case ftInterface:
    case ftIDispatch:
    case ftGuid:
        return QStringLiteral("c");
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftBytes:
    case ftVarBytes:
    case ftAutoInc:
    case ftLargeint:
    case ftFMTBcd:
        return QStringLiteral("n");
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        return QStringLiteral("d");
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
    case ftWideMemo:
        return QStringLiteral("t");
    default:
        return QString();
    }
}

void TImportRRUDef::Trace(const QString& s) const
{
    TGeneralFunctions* gf = Qvpro->dbm->gf;
    if (gf && gf->DoDebug && gf->DoDebug->Msg)
        gf->DoDebug->Msg(s);
}

QString TImportRRUDef::LowerOf(const QString& column) const
{
    return Qvpro->dbm->gf->SQLLower + u'(' + column + u')';
}

// With lower as SQLLower, the column rname gives lower(rname) = :rname. Only the column side is
// lowered, so callers must pass a value that is lower-cased already, under a parameter named like
// the column.
QString TImportRRUDef::NameFilter(const QString& column) const
{
    return LowerOf(column) + QStringLiteral(" = :") + column;
}

// ---- The run ---------------------------------------------------------------------------------

void TImportRRUDef::DoImportRRU()
{
    // RunLoop takes the remainder of a division by StepWhen, so zero must not get through.
    if (StepWhen < 1)
        StepWhen = 1;
    // The tables may have changed since the last run.
    FTableColumns.clear();
    auto status = [this](const QString& s) {
        if (!FromService && WriteStatus)
            WriteStatus(s);
    };
    // Responsibilities come before roles so that the list of stored names which the Roles loop
    // opens already contains the ones imported in this run.
    status(QStringLiteral("Importing Responsibilities"));
    RunLoop(TLoop::Responsibilities);
    if (FImportRolesWithAResp) {
        status(QStringLiteral("Importing Roles with Associated Responsibilities"));
        RunLoop(TLoop::RolesWithResp);
    } else {
        status(QStringLiteral("Importing Roles"));
        RunLoop(TLoop::Roles);
    }
    if (FImportUsersWithARespRole) {
        status(QStringLiteral("Importing Users with Associated Responsibilities & Roles"));
        RunLoop(TLoop::UsersWithRoles);
    } else {
        status(QStringLiteral("Importing Users"));
        RunLoop(TLoop::Users);
    }
    // An exception from any loop skips this, so a failed service run keeps its files.
    if (FromService)
        DeleteImportedFiles();
}

// Picks the name list and the operation for one kind of object and applies it name by name. The
// first object that fails ends the loop with an exception; the objects before it are committed and
// stay imported.
void TImportRRUDef::RunLoop(TLoop loop)
{
    TStringList* list = nullptr;
    QString prefix;
    std::function<void(const QString&)> operation;
    switch (loop) {
    case TLoop::Responsibilities:
        list = SelectedResponsibility;
        prefix = QStringLiteral("Importing Responsibility - ");
        // The check stands outside the transaction: a file that does not fit the table is refused
        // before the old rows are deleted.
        operation = [this](const QString& n) {
            CheckResponsibilityFiles(n);
            InTransaction([&] { ImportResponsibility(n); });
        };
        break;
    case TLoop::RolesWithResp:
        list = SelectedRole;
        prefix = QStringLiteral("Importing Role with Associated Responsibilities - ");
        operation = [this](const QString& n) {
            CheckRoleFiles(n, true);
            InTransaction([&] { ImportRoleWithAResp(n); });
        };
        break;
    case TLoop::Roles:
        list = SelectedRole;
        prefix = QStringLiteral("Importing Role - ");
        operation = [this](const QString& n) {
            CheckRoleFiles(n, false);
            InTransaction([&] { ImportRole(n); });
        };
        break;
    case TLoop::UsersWithRoles:
        list = SelectedUser;
        prefix = QStringLiteral("Importing User with Associated Responsibilities & Roles - ");
        operation = [this](const QString& n) {
            CheckUserFiles(n, true);
            InTransaction([&] { ImportUserWithARespRole(n); });
        };
        break;
    case TLoop::Users:
        list = SelectedUser;
        prefix = QStringLiteral("Importing User - ");
        operation = [this](const QString& n) {
            CheckUserFiles(n, false);
            InTransaction([&] { ImportUser(n); });
        };
        break;
    }

    if (loop == TLoop::Roles) {
        // While ChkResp is set, ImportRole reports responsibilities that are missing from the
        // store. It searches the names opened here, so Rxds must stay open and untouched until
        // this loop ends.
        ChkResp = true;
        Rxds->close();
        Rxds->CDS->SetCommandText(QStringLiteral("Select distinct(rname) from qvuseraccess"));
        Rxds->open();
    } else if (loop == TLoop::Users) {
        ChkUser = true;
    } else if (loop == TLoop::UsersWithRoles) {
        // Here the roles bring their responsibilities along, so ImportRole must not look for
        // missing ones; Rxds holds no list of names in this loop.
        ChkResp = false;
    }

    auto finish = [&] {
        if (loop == TLoop::Roles) {
            if (ChkResplog) {
                // The report is closed before it is shown, because the viewer opens the file by
                // its name and must find every buffered line in it.
                CloseReport(false);
                if (!FromService && ShowReport)
                    ShowReport(QStringLiteral("Import Roles Without Responsibility"), RolesReportFile());
                ChkResplog = false;
            }
            Rxds->close();
            ChkResp = false;
        } else if (loop == TLoop::Users) {
            if (ChkUserlog) {
                CloseReport(true);
                if (!FromService && ShowReport)
                    ShowReport(QStringLiteral("Import Users Without Roles"), UsersReportFile());
                ChkUserlog = false;
            }
            ChkUser = false;
        }
    };

    try {
        const int n = list ? list->Count() : 0;
        for (int i = 0; i < n; ++i) {
            // With StepWhen at 3 the bar moves for the objects 0, 3, 6 and so on.
            if (i % StepWhen == 0 && !FromService && StepIt)
                StepIt();
            const QString entry = list->Strings(i);
            // Service runs pass file names, so sales.rol becomes sales; the lower bound of 0
            // covers entries shorter than an extension. RRUName keeps the listed object's name for
            // the report lines.
            RRUName = FromService ? entry.left(std::max<qsizetype>(0, entry.size() - 4)) : entry;
            const QString line = prefix + RRUName;
            if (!FromService && WriteStatus)
                WriteStatus(line);
            if (WriteLog)
                WriteLog(line);
            operation(RRUName);
        }
    } catch (...) {
        // A report begun before the failure is still closed (and not left open for the next run).
        if (f1)
            f1.reset();
        ChkResplog = ChkUserlog = false;
        // If ChkResp stayed set, a later run with associated responsibilities would search for
        // names in an Rxds that is closed.
        ChkResp = ChkUser = false;
        Rxds->close();
        throw;
    }
    finish();
}

// ---- Files -------------------------------------------------------------------------------------

QString TImportRRUDef::TransferFile(const QString& name, const QString& ext) const
{
    // An empty result means that there is no such file, which callers take as nothing to import
    // and not as an error. The name goes through CheckedBaseName first because it may come from
    // the content of a file or a table, not just from the user's selection.
    const QString file = CheckedBaseName(name, QStringLiteral("object name")) + ext;
    const QDir dir(FImpDir);
    // The exact spelling wins. Failing that, the first file in name order that differs only in
    // case is taken, so sales finds Sales.rol.
    const QString exact = dir.filePath(file);
    if (QFileInfo(exact).isFile())
        return exact;
    // Names arrive lower-cased while the files keep the capitals of the exported names.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& e : entries)
        if (e.compare(file, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    return QString();
}

bool TImportRRUDef::LoadPacket(TClientDataSet& cds, const QString& path) const
{
    cds.Close();
    cds.LoadFromFile(path);
    // Column names become SQL text (the generated insert and update name them): only plain
    // identifiers pass, before any statement runs.
    for (int i = 0; i < cds.FieldCount(); ++i) {
        const QString& column = cds.Fields(i)->FieldName();
        if (!IsSqlIdentifier(column))
            throw EQvError(QStringLiteral("Invalid column name \"%1\" in the file %2").arg(column, path));
    }
    // False means that the file has no rows; unsuitable column names have already thrown by then.
    return !cds.IsEmpty();
}

bool TImportRRUDef::LoadObjectPacket(TClientDataSet& cds, const QString& path, const QString& table)
{
    // A file without rows writes nothing, so its columns are not compared with the table.
    if (!LoadPacket(cds, path))
        return false;
    CheckColumns(cds, path, table);
    return true;
}

// ---- What an object reads, checked before anything of it is written --------------------------

const QSet<QString>& TImportRRUDef::TableColumns(const QString& table)
{
    const auto found = FTableColumns.constFind(table);
    if (found != FTableColumns.constEnd())
        return *found;
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    x->SetBuffered(true);
    // The condition is never true: the query brings no rows but still describes the columns. The
    // result is kept per table until DoImportRRU clears it, so a run over many objects asks once
    // for each table.
    x->CDS->SetCommandText(QStringLiteral("select * from ") + table + QStringLiteral(" where 1 = 2"));
    x->open();
    QSet<QString> columns;
    for (int i = 0; i < x->CDS->FieldCount(); ++i)
        columns.insert(x->CDS->Fields(i)->FieldName().toLower());
    x->close();
    return *FTableColumns.insert(table, columns);
}

void TImportRRUDef::CheckColumns(TClientDataSet& cds, const QString& path, const QString& table)
{
    // A file from an application whose table has more columns than this one's (a newer version):
    // the server would refuse the row only once the object's other rows were written.
    const QSet<QString>& have = TableColumns(table);
    // All missing columns are collected before throwing, so one message names them together.
    // Columns whose type has no letter are ignored, since ImportRows does not write them.
    QStringList missing;
    for (int i = 0; i < cds.FieldCount(); ++i) {
        const TField* f = cds.Fields(i);
        if (!TypeLetter(f->DataType()).isEmpty() && !have.contains(f->FieldName().toLower()))
            missing << f->FieldName();
    }
    if (!missing.isEmpty())
        throw EQvError(QStringLiteral("The file %1 cannot be imported: the table %2 has no %3 %4")
                           .arg(QDir::toNativeSeparators(path), table,
                                missing.size() == 1 ? QStringLiteral("column") : QStringLiteral("columns"),
                                missing.join(QStringLiteral(", "))));
}

bool TImportRRUDef::CheckFile(TClientDataSet& cds, const QString& path, const QString& table)
{
    return !path.isEmpty() && LoadObjectPacket(cds, path, table);
}

// Blank pieces are dropped and the others trimmed: "sales, ,stock " gives sales and stock.
QStringList TImportRRUDef::ResponsibilityNames(const QString& userroles)
{
    QStringList names;
    for (const QString& piece : userroles.split(u','))
        if (const QString name = Trim(piece); !name.isEmpty())
            names << name;
    return names;
}

QStringList TImportRRUDef::StoredValues(const QString& sql, const QString& param, const QString& value)
{
    // A dataset of its own leaves the shared ones as they are. The result holds the first column
    // of every matching row and is empty when none matches.
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    x->SetBuffered(true);
    x->CDS->SetCommandText(sql);
    x->CDS->Params().ParamByName(param)->SetAsString(value);
    x->open();
    QStringList values;
    for (x->CDS->First(); !x->CDS->Eof(); x->CDS->Next())
        values << x->CDS->Fields(0)->AsString();
    x->close();
    return values;
}

void TImportRRUDef::CheckResponsibilityFiles(const QString& name)
{
    TClientDataSet cds;
    // The result is not needed: a missing or empty file passes, and a file that does not fit
    // throws.
    CheckFile(cds, TransferFile(name, QStringLiteral(".rsp")), kRoot);
}

void TImportRRUDef::CheckRoleFiles(const QString& name, bool withResponsibilities)
{
    TClientDataSet cds;
    const bool rows = CheckFile(cds, TransferFile(name, QStringLiteral(".rol")), QStringLiteral("qvusergroups"));
    if (!withResponsibilities)
        return;
    // The responsibilities the role brings are those of its userroles once the file is applied:
    // the file's last row (each row overwrites the one before), else what is stored.
    const TField* userroles = rows ? cds.FindField(QStringLiteral("userroles")) : nullptr;
    // Rows without a userroles column do not change the stored list, so that case reads the store
    // just like a role without a file.
    QString list;
    if (userroles) {
        cds.Last();
        list = userroles->AsString();
    } else {
        const QStringList stored = StoredValues(QStringLiteral("select userroles from qvusergroups where ")
                                                    + NameFilter(QStringLiteral("groupname")),
                                                QStringLiteral("groupname"), LowerCase(name));
        list = stored.isEmpty() ? QString() : stored.first();
    }
    for (const QString& resp : ResponsibilityNames(list))
        CheckResponsibilityFiles(resp);
}

void TImportRRUDef::CheckUserFiles(const QString& name, bool withRoles)
{
    const QString users = TransferFile(name, QStringLiteral(".usr"));
    TClientDataSet cds;
    bool roleRows = false;
    // ImportUser does nothing for a user without a .usr file, even if a .uwr file is there, so the
    // check does not read that file either.
    if (!users.isEmpty()) {
        CheckFile(cds, users, QStringLiteral("qvusers"));
        roleRows = CheckFile(cds, TransferFile(name, QStringLiteral(".uwr")), QStringLiteral("qvuserlevelgroups"));
    }
    if (!withRoles)
        return;
    // The user's roles once its files are applied: those of its role file, else what is stored.
    QStringList roles;
    if (roleRows) {
        const TField* usergroup = cds.FindField(QStringLiteral("usergroup"));
        for (cds.First(); !cds.Eof(); cds.Next())
            roles << (usergroup ? usergroup->AsString() : QString());
    } else {
        roles = StoredValues(QStringLiteral("select usergroup from qvuserlevelgroups where ") + NameFilter(QStringLiteral("username")),
                             QStringLiteral("username"), LowerCase(name));
    }
    // Each role is checked together with its responsibilities, the same path
    // ImportUserWithARespRole takes later. One unsuitable file at the far end therefore stops the
    // user before any row is written.
    for (const QString& role : roles)
        CheckRoleFiles(role, true);
}

// ---- Transactions and rows ------------------------------------------------------------------

void TImportRRUDef::InTransaction(const std::function<void()>& work)
{
    // Runs work as one unit on the connection of Pxds, the dataset that writes the rows. It
    // commits only if work returns; a standard exception rolls back and leaves as EQvError with
    // the same message.
    TDBManager* dbm = Qvpro->dbm;
    const QString connection = Pxds->Connection->ConnectionName;
    dbm->StartTransaction(connection);
    try {
        {
            // Any failure rolls the whole object back, so its statements need no savepoint each.
            TSavepointRuleHold hold(Pxds->Connection);
            work();
        }
        // The hold has gone out of scope by now, so it covers the work but not the commit.
        dbm->Commit(connection);
    } catch (const std::exception& e) {
        // The message is taken before the rollback, and an error of the rollback itself is
        // swallowed, so the caller learns the first cause.
        const QString message = ErrorMessage(e);
        try {
            dbm->RollBack(connection);
        } catch (const std::exception&) {
        }
        throw EQvError(message);
    }
}

// Writes every row of cds into table. keyOf is called once per row, with cds standing on that row,
// and deleted says that the caller has already removed the object's rows in this transaction. Rows
// of one entry must follow each other in the file, in the order in which their long texts are to
// be joined, because a change of entry writes out what was gathered.
void TImportRRUDef::ImportRows(TClientDataSet& cds, const QString& table, bool deleted,
                               const std::function<TRowKey()>& keyOf)
{
    // Long texts ("t" columns) are gathered over the pieces of one entry and written whole once
    // its last piece is in: each row written alone would overwrite the one before.
    struct TMemo {
        QString column;
        QString text;
    };
    QList<TMemo> memos;
    TRowKey pending;
    // Uses pending and not the current key: when the entry changes, the loop already stands on the
    // first row of the next one.
    auto flush = [&] {
        for (const TMemo& m : memos) {
            // A blank text is no XML document. It is left out, where parsing it would fail the
            // whole object.
            if (Trim(m.text).isEmpty())
                continue;
            // The value must be a whole XML document; the parser's message fails the object.
            IXMLDocument doc = LoadXMLData(m.text);
            Q_UNUSED(doc);
            Qvpro->dbm->WriteChunks(m.column, table, pending.entryWhere, pending.params, m.text.toUtf8(), false, false);
        }
        memos.clear();
    };

    // After the object's rows were deleted in this transaction a row whose condition was not
    // written yet cannot be there: it is inserted without looking for it first.
    QSet<QString> written;
    cds.First();
    while (!cds.Eof()) {
        const TRowKey key = keyOf();
        // If blobno 1 holds "<a>" and blobno 2 holds "</a>", both rows share one entry and are
        // gathered as "<a></a>". The first row of another entry triggers the write.
        if (!memos.isEmpty() && key.entry != pending.entry)
            flush();
        // Values submitted for the previous row must not reach this one; a date that is null here,
        // for instance, submits nothing that would replace the old value.
        Pxds->ClearEdit();
        QStringList memoColumns;
        for (int i = 0; i < cds.FieldCount(); ++i) {
            TField* f = cds.Fields(i);
            const QString letter = TypeLetter(f->DataType());
            if (letter == u"d") {
                if (f->IsNull())
                    continue;
                const TDateTime dt = f->AsDateTime();
                // The whole value, its time of day included (a role's period is a date and time),
                // in the text Submit reads back: the record it reads with, seconds always.
                const TFormatSettings& fs = FormatSettings();
                // A zero date counts as no date and is not submitted, just like a null one.
                if (dt != 0)
                    Pxds->Submit(f->FieldName(), FormatDateTime(fs.ShortDateFormat + QStringLiteral(" hh:nn:ss"), dt, fs),
                                 letter);
            } else if (letter == u"t") {
                memoColumns << f->FieldName();
            } else if (!letter.isEmpty()) {
                // blobno is part of the access table's key: a file without it holds the first piece.
                const bool firstPiece = table == kRoot && f->IsNull()
                                        && f->FieldName().compare(QStringLiteral("blobno"), Qt::CaseInsensitive) == 0;
                Pxds->Submit(f->FieldName(), firstPiece ? QStringLiteral("1") : f->AsString(), letter);
            }
        }
        // The condition text alone does not identify a row, since the names stand in the
        // parameters, so their values are added, kept apart by line breaks. If a file repeats a
        // key after the delete, the second row is found in written and goes to AddOrEdit, not into
        // a second insert.
        QString signature = key.where;
        for (const auto& p : key.params)
            signature += u'\n' + p.second;
        if (deleted && !written.contains(signature))
            Pxds->insert(table);
        else
            Pxds->AddOrEdit(table, key.where, key.params);
        written.insert(signature);
        for (const QString& column : memoColumns) {
            const QString piece = cds.FieldByName(column)->AsString();
            // Each column has one gathered text: the first piece creates it and later pieces are
            // appended in file order.
            auto it = std::find_if(memos.begin(), memos.end(), [&](const TMemo& m) { return m.column == column; });
            if (it == memos.end())
                memos.append({column, piece});
            else
                it->text += piece;
        }
        pending = key;
        cds.Next();
    }
    // No further row changes the entry after the last one, so its texts are written here.
    if (!memos.isEmpty())
        flush();
}

// ---- Objects ---------------------------------------------------------------------------------

TImportRRUDef::TRowKey TImportRRUDef::NameKey(const QString& column, const QString& lname) const
{
    // The name alone is the key, so row and entry share one condition. All rows of such a file
    // meet the same stored row, and the last one prevails. lname must be in lower case because
    // NameFilter lowers the column.
    TRowKey k;
    k.where = NameFilter(column);
    k.params = {{column, lname}};
    k.entry = lname;
    k.entryWhere = k.where;
    return k;
}

// Replaces the responsibility as a whole: its stored rows are deleted and those of the file
// written, so entries that the file lacks disappear. The file is loaded before the delete, and one
// that is missing or has no rows leaves the store as it is.
void TImportRRUDef::ImportResponsibility(const QString& name)
{
    const QString path = TransferFile(name, QStringLiteral(".rsp"));
    if (path.isEmpty())
        return;
    Ixds->close();
    TClientDataSet& cds = *Ixds->CDS;
    if (!LoadObjectPacket(cds, path, kRoot))
        return;
    // These pointers serve every row, as a field gives the value of the row the dataset stands on.
    // A column the file lacks yields null, and the key then uses an empty text or leaves the
    // blobno condition out.
    TField* sname = cds.FindField(QStringLiteral("sname"));
    TField* stype = cds.FindField(QStringLiteral("stype"));
    TField* blobno = cds.FindField(QStringLiteral("blobno"));
    const QString lname = LowerCase(name);
    Pxds->ClearEdit();
    Pxds->DeleteRecord(kRoot, NameFilter(QStringLiteral("rname")), {{QStringLiteral("rname"), lname}});
    ImportRows(cds, kRoot, true, [&] {
        TRowKey k;
        const QString s = sname ? LowerCase(sname->AsString()) : QString();
        const QString t = stype ? LowerCase(stype->AsString()) : QString();
        k.where = NameFilter(QStringLiteral("rname")) + QStringLiteral(" and ") + NameFilter(QStringLiteral("sname"))
                  + QStringLiteral(" and ") + NameFilter(QStringLiteral("stype"));
        k.params = {{QStringLiteral("rname"), lname}, {QStringLiteral("sname"), s}, {QStringLiteral("stype"), t}};
        k.entry = lname + u'\n' + s + u'\n' + t;
        // Taken before blobno is added, so it covers all pieces of the entry: pieces 1, 2 and 3
        // share this condition, while where singles out one of them.
        k.entryWhere = k.where;
        // The pieces of one long props each go to their own row.
        if (blobno)
            k.where += QStringLiteral(" and blobno = ") + QString::number(blobno->IsNull() ? 1 : blobno->AsInteger());
        return k;
    });
}

// Unlike a responsibility, a role is not deleted first: its row goes through AddOrEdit under the
// group name.
void TImportRRUDef::ImportRole(const QString& name)
{
    const QString path = TransferFile(name, QStringLiteral(".rol"));
    if (path.isEmpty())
        return;
    Ixds->close();
    TClientDataSet& cds = *Ixds->CDS;
    if (!LoadObjectPacket(cds, path, QStringLiteral("qvusergroups")))
        return;
    const QString lname = LowerCase(name);
    TField* userroles = cds.FindField(QStringLiteral("userroles"));
    // Missing responsibilities are only reported, and the role is imported all the same. The loop
    // leaves the dataset at its end, which does no harm because ImportRows starts again at the
    // first row.
    if (ChkResp)
        for (cds.First(); !cds.Eof(); cds.Next())
            CheckRoleResponsibilities(userroles ? userroles->AsString() : QString());
    ImportRows(cds, QStringLiteral("qvusergroups"), false, [&] { return NameKey(QStringLiteral("groupname"), lname); });
}

// The responsibilities are read from the store after ImportRole, so they are those the file has
// just brought. A role without a file still brings the ones named in its stored row.
void TImportRRUDef::ImportRoleWithAResp(const QString& name)
{
    ImportRole(name);
    try {
        Exds->close();
        Exds->CDS->SetCommandText(QStringLiteral("select userroles from qvusergroups where ") + LowerOf(QStringLiteral("groupname"))
                                  + QStringLiteral(" = :groupname"));
        Exds->CDS->Params().ParamByName(QStringLiteral("groupname"))->SetAsString(LowerCase(name));
        Exds->open();
        if (Exds->CDS->IsEmpty()) {
            Exds->close();
            return;
        }
        const QString roles = Exds->CDS->Fields(0)->AsString();
        Exds->close();
        for (const QString& resp : ResponsibilityNames(roles))
            ImportResponsibility(resp);
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        Trace(QStringLiteral("Loading from qvusergroups.Error-") + message);
        // Passing the failure on makes the surrounding transaction undo the role along with the
        // responsibilities already written for it.
        throw EQvError(message);
    }
}

// A user comes in two files, .usr for qvusers and .uwr for qvuserlevelgroups. Without the first
// the user is passed over; with it, each table is written only if its file has rows.
void TImportRRUDef::ImportUser(const QString& name)
{
    const QString path = TransferFile(name, QStringLiteral(".usr"));
    if (path.isEmpty())
        return;
    Ixds->close();
    TClientDataSet& cds = *Ixds->CDS;
    const bool users = LoadObjectPacket(cds, path, QStringLiteral("qvusers"));
    const QString rolesPath = TransferFile(name, QStringLiteral(".uwr"));
    // The role rows get a dataset of their own because Ixds still holds the user's rows. Both
    // files are loaded before either table is touched.
    const bool roles = !rolesPath.isEmpty() && LoadObjectPacket(*Uxds, rolesPath, QStringLiteral("qvuserlevelgroups"));
    if (!users && !roles)
        return;
    const QString lname = LowerCase(name);
    if (users)
        ImportRows(cds, QStringLiteral("qvusers"), false, [&] { return NameKey(QStringLiteral("username"), lname); });
    if (!roles)
        return;
    // The role assignments are replaced as a set, so one that is no longer in the file goes away.
    // A missing or empty .uwr file returned above and leaves the stored ones alone.
    Pxds->ClearEdit();
    Pxds->DeleteRecord(QStringLiteral("qvuserlevelgroups"), NameFilter(QStringLiteral("username")),
                       {{QStringLiteral("username"), lname}});
    TField* username = Uxds->FindField(QStringLiteral("username"));
    TField* usergroup = Uxds->FindField(QStringLiteral("usergroup"));
    if (ChkUser)
        for (Uxds->First(); !Uxds->Eof(); Uxds->Next())
            CheckUserRoles(usergroup ? usergroup->AsString() : QString());
    ImportRows(*Uxds, QStringLiteral("qvuserlevelgroups"), true, [&] {
        TRowKey k;
        const QString u = username ? username->AsString() : QString();
        const QString g = usergroup ? usergroup->AsString() : QString();
        // The values are compared exactly as the file spells them. That is enough, because the
        // stored rows of this user are gone and only rows written from this file can match.
        k.where = QStringLiteral("username = :username and usergroup = :usergroup");
        k.params = {{QStringLiteral("username"), u}, {QStringLiteral("usergroup"), g}};
        k.entry = u + u'\n' + g;
        k.entryWhere = k.where;
        return k;
    });
}

// Goes from the user to the roles and on to their responsibilities, all inside the transaction
// opened for the user, so a failure in one responsibility undoes the user too. A role shared by
// two selected users is imported once with each.
void TImportRRUDef::ImportUserWithARespRole(const QString& name)
{
    ImportUser(name);
    try {
        Rxds->close();
        Rxds->CDS->SetCommandText(QStringLiteral("select usergroup from qvuserlevelgroups where ")
                                  + LowerOf(QStringLiteral("username")) + QStringLiteral(" = :username"));
        Rxds->CDS->Params().ParamByName(QStringLiteral("username"))->SetAsString(LowerCase(name));
        Rxds->open();
        // The roles are read first: importing them reuses the datasets.
        QStringList roles;
        for (Rxds->CDS->First(); !Rxds->CDS->Eof(); Rxds->CDS->Next())
            roles << Rxds->CDS->Fields(0)->AsString();
        Rxds->close();
        for (const QString& role : roles)
            ImportRoleWithAResp(role);
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        Trace(QStringLiteral("Loading from qvuserlevelgroups.Error-") + message);
        throw EQvError(message);
    }
}

// ---- Missing-item reports ----------------------------------------------------------------------

void TImportRRUDef::WriteReportLine(bool users, const QString& line)
{
    // The flag selects the report and tells whether it has been started. The file is created with
    // the first missing item, so a run without any shows no report. Both reports use f1, which
    // works because RunLoop closes one before the next loop begins.
    bool& open = users ? ChkUserlog : ChkResplog;
    if (!open) {
        f1 = std::make_unique<QFile>(users ? UsersReportFile() : RolesReportFile());
        if (!f1->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            throw EQvError(QStringLiteral("Cannot create file \"%1\". %2").arg(f1->fileName(), f1->errorString()));
        open = true;
    }
    f1->write((line + u'\n').toUtf8());
}

void TImportRRUDef::CloseReport(bool)
{
    if (f1) {
        f1->close();
        f1.reset();
    }
}

// Relies on Rxds being open on the stored names, which holds only while RunLoop has ChkResp set.
// Pieces are numbered from 1 and compared without regard to case.
void TImportRRUDef::CheckRoleResponsibilities(const QString& list)
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    for (int n = 1;; ++n) {
        const QString piece = gf.GetNthString(list, n, u',');
        if (piece.isEmpty())
            break;
        if (!Rxds->CDS->Locate(QStringLiteral("rname"), piece, loCaseInsensitive))
            WriteReportLine(false, QStringLiteral("Resposibility ") + piece + QStringLiteral(" is not found for the role ")
                                       + RRUName);
    }
}

void TImportRRUDef::CheckUserRoles(const QString& role)
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    // Rxds is opened afresh for each call and closed at the end, whereas CheckRoleResponsibilities
    // uses the list that RunLoop opened.
    Rxds->close();
    Rxds->CDS->SetCommandText(QStringLiteral("Select usergroup from qvusers where ") + gf.SQLLower
                              + QStringLiteral(" (username)= ") + gf.SQLLower + QStringLiteral("(:name)"));
    Rxds->CDS->Params().ParamByName(QStringLiteral("name"))->SetAsString(LowerCase(RRUName));
    Rxds->open();
    for (int n = 1;; ++n) {
        const QString piece = gf.GetNthString(role, n, u',');
        if (piece.isEmpty())
            break;
        if (!Rxds->CDS->Locate(QStringLiteral("usergroup"), piece, loCaseInsensitive))
            WriteReportLine(true, QStringLiteral("Role ") + piece + QStringLiteral(" is not found for the User ") + RRUName);
    }
    Rxds->close();
}

// Entries carry their extension here, since only service runs get this far. For clerk.usr this
// removes clerk.usr, c__clerk.usr, clerk.uwr and c__clerk.uwr; a file that is not there is passed
// over. Files of roles or responsibilities that came in only through an association are not in the
// lists and stay.
void TImportRRUDef::DeleteImportedFiles()
{
    const QDir dir(FImpDir);
    auto remove = [&](const QString& entry) {
        const QString file = CheckedBaseName(entry, QStringLiteral("file name"));
        QFile::remove(dir.filePath(file));
        QFile::remove(dir.filePath(QStringLiteral("c__") + file));
    };
    for (TStringList* list : {SelectedResponsibility, SelectedRole, SelectedUser}) {
        if (!list)
            continue;
        for (int i = 0; i < list->Count(); ++i) {
            const QString entry = list->Strings(i);
            remove(entry);
            if (list == SelectedUser)
                remove(entry.left(std::max<qsizetype>(0, entry.size() - 4)) + QStringLiteral(".uwr"));
        }
    }
}
