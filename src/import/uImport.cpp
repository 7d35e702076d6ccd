// The import object itself: creation, the data-entry engine of a run, the save and the
// validate-only check of one assembled transaction, and the two log tables of import runs.
#include "uImport.h"
#include "uImportPrivate.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uDoDebug.h"
#include "uEntryServices.h"
#include "uGeneralFunctions.h"
#include "uMDMap.h"
#include "uProvideLink.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uValidate.h"
#include "uXDS.h"

#include <QFile>

#include <utility>

using namespace ImportInternal;

TImport::TImport(TQvProvider* QvPro) : qvp(QvPro)
{
    seperator = QStringLiteral(",");
    OnlyAppend = true;
    DOSQLMapFields = true;
    if (qvp && qvp->dbm && qvp->dbm->gf) {
        ReportFile = qvp->dbm->gf->StartPath + QStringLiteral("Results.txt");
        DateFormat = FormatSettings().ShortDateFormat;
        timeformat = FormatSettings().ShortTimeFormat;
    }
}

TImport::~TImport()
{
    CSFList.clear();
    DbCall.reset();
    CloseTempXDS();
    TempList.clear();
    pktslist.clear();
    ClearXMaps();
    if (Rep && Rep->isOpen())
        Rep->close();
}

TGeneralFunctions& TImport::gf() const
{
    return *qvp->dbm->gf;
}

void TImport::Trace(const QString& s) const
{
    if (qvp && qvp->dbm && qvp->dbm->gf && gf().DoDebug && gf().DoDebug->Msg)
        gf().DoDebug->Msg(s);
}

void TImport::LogLine(const QString& routine, const QString& message) const
{
    if (qvp && gf().DoDebug)
        gf().DoDebug->Log(gf().Qvp_logstr + QStringLiteral("\\uImport\\") + routine + QStringLiteral(" - ") + message);
}

QString TImport::DbType() const
{
    const pConnection c = qvp->dbm->Connection;
    return c ? LowerCase(c->DbType) : QString();
}

TDbKind TImport::Kind() const
{
    const pConnection c = qvp->dbm->Connection;
    return c ? c->Kind() : TDbKind::Unknown;
}

void TImport::ClearXMaps()
{
    XMaps.clear();
}

void TImport::CloseTempXDS()
{
    if (OwnTempXDS) {
        try {
            OwnTempXDS->close();
        } catch (const std::exception&) {
            // Closing a dataset that failed to open: nothing to release but the object.
        }
        OwnTempXDS.reset();
    }
    TempXDS = nullptr;
}

void TImport::CreateDbCall()
{
    DbCall.reset();
    if (taskname == QLatin1String("rapidpost"))
        qvp->bForRapidPost = true;
    auto dc = std::make_unique<TDbCall>();
    dc->qvprovider = qvp;
    dc->Dbm = qvp->dbm;
    dc->Settransid(fTransType);
    if (!dc->structdef)
        throw EQvError(QStringLiteral("Structure Name not found for import"));
    if (dc->Validate) {
        dc->Validate->AutoAddToList = true;
        dc->Validate->FromMap = true;
        dc->Validate->ImpProcessMode = ImpProcessMode;
    }
    if (!gf().IsService || isScheduled)
        dc->CreateMapObjects();
    DbCall = std::move(dc);
}

void TImport::ResetDocVars()
{
    if (DbCall && DbCall->Parser) {
        DbCall->Parser->RegisterVar(QStringLiteral("ChildDoc"), QLatin1Char('c'), QStringLiteral("F"));
        DbCall->Parser->RegisterVar(QStringLiteral("recordid"), QLatin1Char('n'), QStringLiteral("0"));
    }
}

void TImport::MarkPacket(const QString& text)
{
    if (curind >= 0 && curind < pktslist.size())
        pktslist[curind] += seperator + text;
}

void TImport::ErrorBlock(const QString& heading, const QString& message)
{
    const TValidate* v = DbCall ? DbCall->Validate : nullptr;
    WriteToReport(heading);
    WriteToReport(QStringLiteral("Row No : ") + IntToStr(v ? v->error_row : 0));
    WriteToReport(QStringLiteral("Field : ") + (v ? v->error_fieldname : QString()));
    WriteToReport(QStringLiteral("Value : ") + (v ? v->error_value : QString()));
    WriteToReport(QStringLiteral("Reason : Invalid data"));
    WriteToReport(QStringLiteral("Error Message : ") + message);
    WriteToReport(QStringLiteral("Error Data :") + OneLine);
    WriteToReport(QStringLiteral(" "));
}

bool TImport::Save()
{
    TDBManager& dbm = *qvp->dbm;
    const QString conn = gf().connectionname;
    const bool InTrans = dbm.InTransaction();
    gf().RaiseErrOnDBReconnect = true;
    const bool own = !(AsUserDefinedTask && InTrans);
    bool started = false;
    const int N = SkipLines < 1 ? curLine : curind;
    try {
        if (own) {
            dbm.StartTransaction(conn);
            started = true;
        }
        DbCall->sqlpostkeyfld = sqlpostkeyfld;
        DbCall->ValidateAndSave();
        const QString E = DbCall->ErrorStr;
        if (E.isEmpty()) {
            if (started) {
                dbm.Commit(conn);
                started = false;
            }
            DbCall->Clear();
            if (fromQDX && !pktslist.isEmpty()) {
                MarkPacket(QStringLiteral("success"));
            } else if (FromCsv) {
                status = statupd ? QStringLiteral("Updated") : QStringLiteral("Inserted");
                statupd = false;
            }
            ++sucLine;
            Trace(QStringLiteral("Saving "));
            ResetDocVars();
            return true;
        }
        status = QStringLiteral("Error - ") + E;
        if (started) {
            dbm.RollBack(conn);
            started = false;
        }
        if (!own && !fromQDX) {
            if (!actSqlpost || breakonerror)
                throw EQvError(E);
            if (DbCall->sqlpostkeyfld != sqlpostkeyfld && !sqlpostkeyfld.isEmpty())
                WriteToReport(DbCall->sqlpostkeyfld);
        }
        if (!fromQDX) {
            InsertImportException(N, E);
            ErrorBlock(QStringLiteral("Error at Transactions no : ") + IntToStr(N), E);
            if (!ValidateBeforeImpFlag)
                errorrows += QLatin1Char(',') + IntToStr(N);
            if (FromCsv && !pktslist.isEmpty())
                MarkPacket(QStringLiteral("Error - ") + E);
        } else if (!pktslist.isEmpty()) {
            MarkPacket(E);
        }
        DbCall->Clear();
        ++errLine;
        ResetDocVars();
        return false;
    } catch (const std::exception& e) {
        const QString M = ErrorMessage(e);
        if (qvp)
            LogLine(QStringLiteral("Save"), M);
        status = QStringLiteral("Error - ") + M;
        if (started) {
            try {
                dbm.RollBack(conn);
            } catch (const std::exception&) {
                // The failure being reported is the save's.
            }
        }
        if (AsUserDefinedTask) {
            DbCall->Clear();
            ResetDocVars();
            throw EQvError(M);
        }
        if (fromQDX && !pktslist.isEmpty()) {
            MarkPacket(M);
        } else if (!fromQDX) {
            WriteToReport(QStringLiteral("[Message start]"));
            InsertImportException(N, M);
            ErrorBlock(QStringLiteral("Error at Transactions no : ") + IntToStr(N), M);
            if (!ValidateBeforeImpFlag)
                errorrows += QLatin1Char(',') + IntToStr(N);
            if (FromCsv && !pktslist.isEmpty())
                MarkPacket(QStringLiteral("Error - ") + M);
        }
        DbCall->Clear();
        ResetDocVars();
        ++errLine;
        return false;
    }
}

bool TImport::Validate()
{
    try {
        DbCall->DataValidate(QStringLiteral("s"), true);
        if (DbCall->ErrorStr.isEmpty()) {
            DbCall->Clear();
            if (fromQDX && !pktslist.isEmpty())
                MarkPacket(QStringLiteral("success"));
            ++sucLine;
            Trace(QStringLiteral("Validating "));
            return true;
        }
        const int N = grpField.isEmpty() ? curLine : curLine - 1;
        const QString E = DbCall->ErrorStr;
        if (!fromQDX) {
            ErrorBlock(QStringLiteral("Error at record no : ") + IntToStr(N), E);
            errorrows += QLatin1Char(',') + IntToStr(N);
        } else if (!pktslist.isEmpty()) {
            MarkPacket(E);
        }
        DbCall->Clear();
        ++errLine;
        DbCall->ErrorStr.clear();
        return false;
    } catch (const std::exception& e) {
        const QString M = ErrorMessage(e);
        if (qvp)
            LogLine(QStringLiteral("Validate"), M);
        try {
            if (!fromQDX) {
                WriteToReport(QStringLiteral("[Message start]"));
                ErrorBlock(QStringLiteral("Error at record no : ") + IntToStr(curLine), M);
                errorrows += QLatin1Char(',') + IntToStr(curLine);
            } else if (!pktslist.isEmpty()) {
                MarkPacket(M);
            }
        } catch (const std::exception& w) {
            LogLine(QStringLiteral("Validate"), ErrorMessage(w));
        }
        DbCall->Clear();
        ++errLine;
        DbCall->ErrorStr.clear();
        return false;
    }
}

// ---- Log tables ---------------------------------------------------------------------------

void TImport::CreateLogTables()
{
    const QString type = DbType();
    if (!qvp->TableFound(QStringLiteral("importdatadetails")))
        qvp->ExecSQL(ImportDetailsDDL(type), QString(), QString(), false);
    if (!qvp->TableFound(QStringLiteral("importdataexceptions")))
        qvp->ExecSQL(ImportExceptionsDDL(type), QString(), QString(), false);
}

void TImport::WriteImportLog(const QString& structname, double recordid, TXDS* paramds)
{
    try {
        CreateLogTables();
    } catch (const std::exception& e) {
        Trace(QStringLiteral("Quvera Log Error msg : ") + ErrorMessage(e));
    }
    QString text;
    if (paramds && MainValidate && MainValidate->Parser) {
        const QString sql = paramds->buffered() && paramds->CDS ? paramds->CDS->CommandText() : paramds->SqlText();
        const QStringList names = MainValidate->Parser->ExtractQueryParams(sql).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString name : names) {
            if (LowerCase(name).startsWith(QLatin1String("id__")))
                name = name.mid(4);
            text += name + QLatin1Char('=') + MainValidate->GetValue(name, 1) + QLatin1Char(',');
        }
    }
    InsertImportDetails(structname, recordid, text);
}

void TImport::InsertImportDetails(const QString& structname, double recordid, const QString& paramdetails)
{
    try {
        std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
        const TDateTime now = qvp->dbm->GetServerDateTime();
        x->Append(QStringLiteral("importdatadetails"));
        x->Submit(QStringLiteral("sessionid"), gf().d_sessionid, QStringLiteral("c"));
        x->Submit(QStringLiteral("username"), gf().username, QStringLiteral("c"));
        x->Submit(QStringLiteral("calledon"), DateTimeToStr(now), QStringLiteral("d"));
        x->Submit(QStringLiteral("structname"), structname, QStringLiteral("c"));
        x->Submit(QStringLiteral("recordid"), TStructDef::RowNumText(recordid), QStringLiteral("n"));
        x->Submit(QStringLiteral("recordcount"), IntToStr(curLine), QStringLiteral("n"));
        x->Submit(QStringLiteral("paramdetails"), paramdetails.left(250), QStringLiteral("c"));
        x->Submit(QStringLiteral("filename"), ImpFname.left(200), QStringLiteral("c"));
        x->Submit(QStringLiteral("success"), IntToStr(sucLine), QStringLiteral("n"));
        nowstrID = gf().NowString();
        x->Submit(QStringLiteral("id"), nowstrID, QStringLiteral("c"));
        x->Submit(QStringLiteral("mapfields"), ColNames.left(250), QStringLiteral("c"));
        x->Submit(DbMySqlFamily(Kind()) ? QStringLiteral("inptfile") : QStringLiteral("infile"),
                  IntToStr(Infile), QStringLiteral("n"));
        x->Post();
        x->close();
    } catch (const std::exception& e) {
        Trace(QStringLiteral("Quvera Log Error msg : ") + ErrorMessage(e));
    }
}

void TImport::InsertImportException(int recno, const QString& msg)
{
    try {
        if (!qvp->TableFound(QStringLiteral("importdataexceptions")))
            qvp->ExecSQL(ImportExceptionsDDL(DbType()), QString(), QString(), false);
        std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
        const TDateTime now = qvp->dbm->GetServerDateTime();
        x->Append(QStringLiteral("importdataexceptions"));
        x->Submit(QStringLiteral("sessionid"), gf().d_sessionid, QStringLiteral("c"));
        x->Submit(QStringLiteral("username"), gf().username, QStringLiteral("c"));
        x->Submit(QStringLiteral("calledon"), DateTimeToStr(now), QStringLiteral("d"));
        x->Submit(QStringLiteral("recordno"), IntToStr(recno), QStringLiteral("n"));
        x->Submit(QStringLiteral("errormsg"), msg.left(250), QStringLiteral("c"));
        x->Submit(QStringLiteral("id"), nowstrID, QStringLiteral("c"));
        x->Post();
        x->close();
    } catch (const std::exception& e) {
        Trace(QStringLiteral("Quvera Log Error msg : ") + ErrorMessage(e));
    }
}

// ---- The program's factories ----------------------------------------------------------------

void InstallDataImport()
{
    ImportFactory() = [](TQvProvider* p) -> std::unique_ptr<IImport> { return std::make_unique<TImport>(p); };
    TDoCoreAction::DefaultDataImportFactory() = [](TQvProvider* p) -> std::unique_ptr<IDataImport> {
        return std::make_unique<TImport>(p);
    };
}

// ---- Shared helpers -----------------------------------------------------------------------

namespace ImportInternal {

QString ImportDetailsDDL(const QString& dbtype)
{
    const TDbKind kind = DbKindOf(dbtype);
    if (kind == TDbKind::Oracle)
        return QStringLiteral(
            "create table importdatadetails (Sessionid Varchar2(30), Username Varchar2(50), Calledon Date, "
            "Structname Varchar2(6), Recordid Number(15), Recordcount Number(5), Paramdetails Varchar2(250), "
            "Filename Varchar2(200), Success Number(5), ID Varchar2(30), Mapfields Varchar2(250), Infile Number(1))");
    if (DbMySqlFamily(kind))
        return QStringLiteral(
            "create table importdatadetails (Sessionid varchar(30), Username varchar(50), Calledon Datetime, "
            "Structname varchar(6), Recordid numeric(15), Recordcount numeric(5), Paramdetails varchar(250), "
            "Filename varchar(200), Success numeric(5), ID numeric(30), Mapfields varchar(250), Inptfile numeric(1))");
    if (kind == TDbKind::Postgre)
        return QStringLiteral(
            "create table importdatadetails (Sessionid varchar(30), Username varchar(50), Calledon Timestamp, "
            "Structname varchar(6), Recordid numeric(15), Recordcount numeric(5), Paramdetails varchar(250), "
            "Filename varchar(200), Success numeric(5), ID numeric(30), Mapfields varchar(250), Infile numeric(1))");
    // MS SQL, and every other type (Access among them) with the same column list.
    return QStringLiteral(
        "create table importdatadetails (Sessionid varchar(30), Username varchar(50), Calledon Datetime, "
        "Structname varchar(6), Recordid numeric(15), Recordcount numeric(5), Paramdetails varchar(250), "
        "Filename varchar(200), Success numeric(5), ID numeric(30), Mapfields varchar(250), Infile numeric(1))");
}

QString ImportExceptionsDDL(const QString& dbtype)
{
    if (DbKindOf(dbtype) == TDbKind::Oracle)
        return QStringLiteral(
            "create table importdataexceptions (Sessionid Varchar2(30), Username Varchar2(50), Calledon Date, "
            "Recordno Number(5), Errormsg Varchar2(250), ID Varchar2(30))");
    return QStringLiteral(
        "create table importdataexceptions (Sessionid varchar(30), Username varchar(50), Calledon Date, "
        "Recordno numeric(5), Errormsg varchar(250), ID Varchar(30))");
}

void CheckName(const QString& name, const QString& what)
{
    QvProviderInternal::CheckSqlIdentifier(name, what);
}

void CheckSchemaPrefix(const QString& prefix)
{
    if (prefix.isEmpty())
        return;
    QvProviderInternal::CheckSqlIdentifier(prefix.endsWith(u'.') ? prefix.chopped(1) : prefix,
                                           QStringLiteral("schema"));
}

void CheckTableName(const QString& name, const QString& what)
{
    QvProviderInternal::CheckQualifiedSqlIdentifier(name, what);
}

QString CheckedFileName(const QString& name, const QString& what)
{
    return QvProviderInternal::CheckedBaseName(name, what);
}

TFileText TextEncodingOf(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return TFileText::Utf8Marked;
    return QByteArrayView(bytes).isValidUtf8() ? TFileText::Utf8 : TFileText::Cp1252;
}

TFileText TextFileEncoding(const QString& path, const QString& shownAs)
{
    const QString name = shownAs.isEmpty() ? path : shownAs;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot read file \"") + name + QStringLiteral("\". ") + f.errorString());
    constexpr qint64 kBlock = 1 << 20;
    QByteArray block = f.read(kBlock);
    if (block.startsWith("\xEF\xBB\xBF"))
        return TFileText::Utf8Marked;
    // Each block is checked up to its last whole character; a character cut by the block's end
    // is checked with the next block.
    QByteArray carry;
    while (!block.isEmpty()) {
        if (!carry.isEmpty())
            block.prepend(carry);
        qsizetype cut = block.size();
        if (!f.atEnd()) {
            qsizetype lead = block.size() - 1;
            while (lead > 0 && block.size() - lead < 4 && (uchar(block.at(lead)) & 0xC0) == 0x80)
                --lead;
            const uchar c = uchar(block.at(lead));
            const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (block.size() - lead < length)
                cut = lead;
        }
        if (!QByteArrayView(block.constData(), cut).isValidUtf8())
            return TFileText::Cp1252;
        carry = block.mid(cut);
        block = f.read(kBlock);
    }
    if (f.error() != QFileDevice::NoError)
        throw EQvError(QStringLiteral("Cannot read file \"") + name + QStringLiteral("\". ") + f.errorString());
    return carry.isEmpty() || QByteArrayView(carry).isValidUtf8() ? TFileText::Utf8 : TFileText::Cp1252;
}

QString DecodedText(const QByteArray& bytes, TFileText encoding)
{
    switch (encoding) {
    case TFileText::Utf8Marked:
        return bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3)
                                                 : QString::fromUtf8(bytes);
    case TFileText::Utf8:
        return QString::fromUtf8(bytes);
    case TFileText::Cp1252:
        break;
    }
    return FromCp1252(bytes);
}

QStringList ReadTextFileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot open file \"") + path + QStringLiteral("\". ") + f.errorString());
    const QByteArray bytes = f.readAll();
    QString text;
    if (bytes.startsWith("\xFF\xFE"))
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    else if (bytes.startsWith("\xFE\xFF")) {
        QByteArray swapped = bytes.mid(2);
        for (qsizetype i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(swapped.constData()), swapped.size() / 2);
    } else
        text = DecodedText(bytes, TextEncodingOf(bytes));
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QByteArray ReportLineBytes(const QString& line)
{
    QByteArray b = ToCp1252(line);
    b.append("\r\n", 2);
    return b;
}

} // namespace ImportInternal
