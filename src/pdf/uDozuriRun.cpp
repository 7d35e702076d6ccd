/*
 * Produces the print document of a saved record or a list of records. PrintQvreport drives it: a
 * design is read from the database into a file and loaded, its queries receive field and parameter
 * values, local data sets are attached when the database is local, and the pages are prepared.
 * These then go to an exporter, a printer or an fp3 file. The steps pass their results through
 * members: frxReport holds the design and pages, while Reportname, Output_Format, fastpath and
 * outfile may change along the way, so the steps depend on this order.
 */
#include "uDozuriRun.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uCompress.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uFrxReport.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// A value refused for the SQL text: it must not be answered with the text unchanged.
class ESqlValueRefused : public EQvError {
public:
    using EQvError::EQvError;
};

// Returns a complete SQL literal: O'Neil becomes 'O''Neil'. The caller must not put quotes around
// it again.
QString Quoted(const QString& s)
{
    return u'\'' + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + u'\'';
}

// The part after the last folder separator of either kind.
QString BaseName(const QString& s)
{
    // Without a separator both searches give -1, so the cut starts at 0 and the whole text is
    // kept. A text that ends in a separator gives an empty name.
    const int p = int(std::max(s.lastIndexOf(u'/'), s.lastIndexOf(u'\\')));
    return s.mid(p + 1);
}

// A name built from data that becomes a file name: only its base name, never "." or "..".
QString SafeFileName(const QString& s, const QString& what)
{
    // A folder part is dropped, not refused: "x/y/Invoice" becomes Invoice. The message quotes the
    // text as it was given, so that the folder part can be seen.
    const QString b = BaseName(s);
    if (b.trimmed().isEmpty() || b == QLatin1String(".") || b == QLatin1String(".."))
        throw EQvError(QStringLiteral("The %1 \"%2\" is not a valid file name.").arg(what, s));
    return b;
}

// An odd number of quotes before the position means it lies inside a literal: in a='{x}' one quote
// precedes the brace. A doubled quote adds two and keeps the count right, which is why values put
// in earlier must have their quotes doubled.
bool InsideQuote(const QString& text, qsizetype pos)
{
    return text.left(pos).count(u'\'') % 2 == 1;
}

// Matches one item or a comma list of items made of letters, digits, underscores and dots, each
// with an optional minus: "12", "-3.5, 4" and "A1,B2" match. An empty text, a quote, a bracket or
// a blank within an item does not.
const QRegularExpression& SafeList()
{
    static const QRegularExpression r(QStringLiteral("^\\s*-?[A-Za-z0-9_.]+(\\s*,\\s*-?[A-Za-z0-9_.]+)*\\s*$"));
    return r;
}

// An empty folder would become "/", the root of the file system, so PrintQvreport leaves an empty
// fastpath as it is.
QString WithSlash(const QString& folder)
{
    return folder.endsWith(u'/') || folder.endsWith(u'\\') ? folder : folder + u'/';
}

} // namespace

// The provider and its dbm must be set up before construction, as connectDozuri uses both at once.
TDozuriRun::TDozuriRun(TQvProvider* qvpro) : Qvpro1(qvpro)
{
    parser = nullptr;
    ShowPrintDialogForPrint = true;
    DoFastPrint = SavefrToDB = IsDirectPrint = exportfp3 = SaveFastRepAsHtml = isScheduled = false;
    connectDozuri();
}

// Defined in the source, where the report and exporter types held by unique_ptr are complete and
// can be deleted.
TDozuriRun::~TDozuriRun() = default;

// Builds the report and its exporters from scratch. Calling it again replaces frxReport and with
// it a loaded design and its prepared pages.
void TDozuriRun::connectDozuri()
{
    TGeneralFunctions* gf = Qvpro1->dbm->gf;
    frxReport = std::make_unique<TfrxReport>();
    frxExportPDF = std::make_unique<TfrxPDFExport>();
    frxHTMLExport = std::make_unique<TfrxHTMLExport>();
    // The handler holds a plain pointer to this object, which owns the exporter, so the exporter
    // must not be handed to something that outlives the run.
    frxHTMLExport->Trace = [this](const QString& line) { Trace(line); };
    frxRTFExport = std::make_unique<TfrxRTFExport>();
    frxDocxExport = std::make_unique<TfrxDocxExport>();
    DocxWriter = &WriteDocxPages;
    frxDotMatrixExport = std::make_unique<TfrxDotMatrixExport>();
    frxXLSXExport = std::make_unique<TfrxXLSXExport>();
    frxXLSXExport->Trace = [this](const QString& line) { Trace(line); };
    // The list holds plain pointers to objects of the report that was just replaced, so it must
    // not keep them.
    FrxObjects.clear();
    // With a local database LocalStep opens the DBX queries through its own data sets, so the
    // report's database components are switched on for the other case.
    if (!gf->QvpLocalDB) {
        frxDBXComponents = frxADOComponents = true;
    }
    frxReport->Connection = Qvpro1->dbm->Connection;
    frxReport->gf = gf;
    frxReport->SilentMode = true;
    frxReport->UseFileCache = true;
    frxReport->PictureCacheInFile = true;
}

// Does nothing without a debug writer that has a message handler, so the steps can trace without
// asking first.
void TDozuriRun::Trace(const QString& s) const
{
    TGeneralFunctions* gf = Qvpro1->dbm->gf;
    if (gf->DoDebug && gf->DoDebug->Msg)
        gf->DoDebug->Msg(s);
}

// Gives "0" when no record data is attached. The text becomes part of file names and is the
// recordid under which a document is stored.
QString TDozuriRun::RecordIdText() const
{
    return FloatToStr(storedata ? storedata->LastSavedRecordId : 0);
}

// ---- Storage --------------------------------------------------------------------------------

namespace {

// The inflated design into its file; false, with no part of it left behind, when that fails
// (the read then goes on as after a design that did not inflate).
bool WriteDesign(const QString& file, const QByteArray& design)
{
    QFile f(file);
    // A short write, as on a full disk, fails the size test, and the flush brings up errors that
    // buffering would hide until the close.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(design) == design.size() && f.flush())
        return true;
    // Closed before the removal, because some platforms refuse to delete an open file.
    f.close();
    QFile::remove(file);
    return false;
}

} // namespace

void TDozuriRun::ReadFastReport(const QString& Whrstr, const QString& sfile, const QString& tfile)
{
    ReadFastReport(Whrstr, {}, sfile, tfile);
}

// A design stored in several parts is read straight into tfile and left for the caller to load. A
// design in one part is expected to be compressed: it goes to sfile, is inflated into tfile and is
// loaded here. Whrstr becomes part of the statements as it stands, so its values belong in params,
// under the names it uses.
void TDozuriRun::ReadFastReport(const QString& Whrstr, const TWhereParams& params, const QString& sfile,
                                const QString& tfile)
{
    TDBManager& dbm = *Qvpro1->dbm;
    std::unique_ptr<TXDS> x;
    // Cleared before the first step that can fail, so that after an error the caller does not take
    // the design of an earlier read for this one.
    FLoadedDesign.clear();
    try {
        x.reset(dbm.GetXDS(nullptr));
        x->SetBuffered(true);
        x->SetCDSName(QStringLiteral("DoZuriRun_ReadFastReport_") + (storedata ? storedata->TransType() : Structname)
                      + u'_' + Reportname);
        x->CDS->SetCommandText(QStringLiteral("Select caption from RediroZozedur where ") + Whrstr
                               + QStringLiteral(" and blobno>1 "));
        for (const auto& [name, value] : params)
            x->CDS->Params().ParamByName(name)->SetAsString(value);
        x->open();
        const int count = x->CDS->RecordCount();
        Trace(QStringLiteral("Blob count for the report :") + QString::number(count) + u'\n');
        // A row with a blobno above 1 shows that the design was stored in parts; a design in one
        // piece has no such row and takes the other branch.
        if (count > 0) {
            Trace(QStringLiteral("Reading Blob by spliting\n"));
            dbm.ReadBlob(QStringLiteral("DESIGN"), QStringLiteral("redirozozedur"), Whrstr, params, tfile);
        } else {
            dbm.ReadBlob(QStringLiteral("DESIGN"), QStringLiteral("redirozozedur"), Whrstr, params, sfile, true);
            Trace(QStringLiteral("Reading Blob without split\n"));
            // The design is inflated in memory, written out once and parsed in those same bytes.
            QByteArray design;
            // The file is written only after the inflating succeeded. Both must work, since the
            // load below takes the bytes from memory and the file name for the same design.
            const bool inflated = TCompress().DecompressFile(sfile, design) && WriteDesign(tfile, design);
            // A value that did not inflate has no design in tfile: a file left there by an earlier
            // read would load without fault and be taken for this one.
            if (!inflated)
                QFile::remove(tfile);
            frxReport->Errors.clear();
            frxReport->SilentMode = true;
            // When nothing was inflated, tfile has just been removed. This load therefore has no
            // file to read, and the errors it leaves lead to the plain read below.
            FLoadedDesignOk = inflated ? frxReport->LoadFromFile(tfile, std::move(design)) : frxReport->LoadFromFile(tfile);
            FLoadedDesign = tfile;
            const QString errors = frxReport->Errors.join(QStringLiteral("\n")).trimmed();
            // Only a value that is no compressed design is read again as a plain one: a design
            // our layer refuses (a kind it does not print) keeps its bytes and its message.
            if (!errors.isEmpty() && (!inflated || frxReport->Malformed)) {
                frxReport->Errors.clear();
                // The file is about to be replaced by the plain value, which is not loaded here.
                // Clearing the name makes LoadFastReport load it.
                FLoadedDesign.clear();
                Trace(QStringLiteral("Error while Loading the report from DB.\n") + errors + u'\n');
                QFile::remove(tfile);
                dbm.ReadBlob(QStringLiteral("DESIGN"), QStringLiteral("redirozozedur"), Whrstr, params, tfile);
            }
        }
        x->close();
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Trace(QStringLiteral("Error : ") + m);
        throw EQvError(m);
    }
}

void TDozuriRun::WriteFastReport(const QString& Whrstr, const QString& sfile, const QString& tfile)
{
    WriteFastReport(Whrstr, {}, sfile, tfile);
}

// Stores the design file, compressed, in the DESIGN column of the rows that Whrstr selects. A file
// that cannot be compressed raises with the compressor's message before the database is touched.
void TDozuriRun::WriteFastReport(const QString& Whrstr, const TWhereParams& params, const QString& sfile,
                                 const QString& tfile)
{
    try {
        if (QFileInfo::exists(tfile))
            QFile::remove(tfile);
        // Compressed in memory and bound from there: the scratch file tfile is not needed.
        TCompress c;
        QByteArray packed;
        if (!c.CompressFile(sfile, packed))
            throw EQvError(c.LastError());
        if (params.isEmpty())
            Qvpro1->dbm->WriteBlobBytes(QStringLiteral("DESIGN"), QStringLiteral("redirozozedur"), Whrstr, packed);
        else
            Qvpro1->dbm->WriteBlobBytes(QStringLiteral("DESIGN"), QStringLiteral("redirozozedur"), Whrstr, params, packed);
    } catch (const std::exception& e) {
        throw EQvError(ErrorMessage(e));
    }
}

// Reads the output format and the font flag of the current structure and report, compared in lower
// case. If several rows match, the last one counts. Without a structure or a matching row both
// stay empty, and Export treats an empty format as pdf.
void TDozuriRun::GetOutputFormat()
{
    Output_Format.clear();
    Embeddedfont.clear();
    if (Structname.isEmpty())
        return;
    TDBManager& dbm = *Qvpro1->dbm;
    TGeneralFunctions& gf = *dbm.gf;
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->SetBuffered(true);
    x->SetCDSName(QStringLiteral("DoZuriRun_GetOutputFormat_") + Structname + u'_' + Reportname);
    // Kept as a lambda because the statement and its two values must be set again for the second
    // open after a failure.
    auto prepare = [&] {
        x->CDS->SetCommandText(QStringLiteral("Select TRANSID,CAPTION,OUTPUT,EFONT From Dozurilink where ") + gf.SQLLower
                               + QStringLiteral("(transid) =:transid and ") + gf.SQLLower
                               + QStringLiteral("(caption) =:caption"));
        x->CDS->Params().ParamByName(QStringLiteral("transid"))->SetAsString(Structname.trimmed().toLower());
        x->CDS->Params().ParamByName(QStringLiteral("caption"))->SetAsString(Reportname.trimmed().toLower());
    };
    Errorstr.clear();
    prepare();
    try {
        x->open();
    } catch (const std::exception& e) {
        Errorstr = ErrorMessage(e);
        Trace(QStringLiteral("Error in GetOutputFormat :") + Errorstr);
        // A failed open may mean a table without the newer columns, so each is looked up and
        // created if absent, and the query is tried once more. If the second open fails too, its
        // error goes to the caller.
        if (!Qvpro1->FieldFound(QStringLiteral("OUTPUT"), QStringLiteral("Dozurilink"))) {
            Qvpro1->CreateField(QStringLiteral("Dozurilink"), QStringLiteral("OUTPUT"), QStringLiteral("C"), 50, 0);
            Trace(QStringLiteral("Output field created in Dozurilink"));
        }
        if (!Qvpro1->FieldFound(QStringLiteral("EFONT"), QStringLiteral("Dozurilink"))) {
            Qvpro1->CreateField(QStringLiteral("Dozurilink"), QStringLiteral("EFONT"), QStringLiteral("C"), 1, 0);
            Trace(QStringLiteral("EFONT field created in Dozurilink"));
        }
        x->close();
        prepare();
        x->open();
    }
    for (x->CDS->First(); !x->CDS->Eof(); x->CDS->Next()) {
        Output_Format = x->CDS->FieldByName(QStringLiteral("output"))->AsString();
        Embeddedfont = x->CDS->FieldByName(QStringLiteral("Efont"))->AsString();
    }
    x->close();
}

// Answers false on failure instead of raising, so a problem with this lookup does not stop the
// print. PrepareOrExport then goes on without mapping the image folder.
bool TDozuriRun::IsReportHasFileServerImage()
{
    try {
        if (!Qvpro1->FieldFound(QStringLiteral("hasserverimage"), QStringLiteral("Dozurilink"))) {
            Qvpro1->CreateField(QStringLiteral("Dozurilink"), QStringLiteral("hasserverimage"), QStringLiteral("C"), 5, 0);
            Trace(QStringLiteral("HasServerImage field created in Dozurilink"));
            // A column created a moment ago cannot hold a value for this report yet, so the query
            // is not needed.
            return false;
        }
        TDBManager& dbm = *Qvpro1->dbm;
        std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
        x->SetBuffered(true);
        x->SetCDSName(QStringLiteral("DoZuriRun_IsReportHasFileServerImage_") + Structname + u'_' + Reportname);
        x->CDS->SetCommandText(
            QStringLiteral("Select hasserverimage from Dozurilink where Caption=:caption and transid =:transid"));
        x->CDS->Params().ParamByName(QStringLiteral("caption"))->SetAsString(Reportname.toLower());
        x->CDS->Params().ParamByName(QStringLiteral("transid"))->SetAsString(Structname.toLower());
        x->open();
        bool r = false;
        if (!x->CDS->IsEmpty()) {
            const QString v = x->CDS->Fields(0)->AsString().toLower();
            r = v == QLatin1String("t") || v == QLatin1String("true");
        }
        x->close();
        return r;
    } catch (const std::exception& e) {
        Trace(ErrorMessage(e));
        return false;
    }
}

// A missing output file raises. Failures to create the table or to store the document are logged
// and traced, so a document that was already produced is not reported as failed.
void TDozuriRun::SaveFastReportInToDB(const QString& transid, const QString& recordid, const QString& /*format*/,
                                      const QString& folder, const QString& filename)
{
    const QString path = WithSlash(folder) + filename;
    if (filename.isEmpty() || !QFileInfo(path).isFile())
        throw EQvError(QStringLiteral("Fastreport (") + filename + QStringLiteral(") file does not exist."));
    TDBManager& dbm = *Qvpro1->dbm;
    TGeneralFunctions& gf = *dbm.gf;
    auto log = [&](const QString& m) {
        if (gf.DoDebug)
            gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uDoZuriRun\\SaveFastReportInToDB - ") + m);
    };
    // The table is created on first use with the column types of the database at hand. The transid
    // is 5 characters wide, the record id 16 and the file name 255.
    if (!Qvpro1->TableFound(QStringLiteral("qvfastdocs"))) {
        const TDbKind kind = dbm.Connection->Kind();
        QString sql;
        if (kind == TDbKind::Oracle)
            sql = QStringLiteral("create table qvfastdocs(transid varchar2(5),recordid varchar2(16),frfilename "
                                 "varchar2(255),frreport blob,blobno number(3),createdby varchar2(30),createdon date)");
        else if (kind == TDbKind::MsSql)
            sql = QStringLiteral("create table qvfastdocs(transid varchar(5),recordid varchar(16),frfilename "
                                 "varchar(255),frreport varbinary(MAX),blobno numeric(3),createdby varchar(30),createdon "
                                 "datetime)");
        else if (kind == TDbKind::Postgre)
            sql = QStringLiteral("create table qvfastdocs(transid varchar(5),recordid varchar(16),frfilename "
                                 "varchar(255),frreport bytea,blobno numeric(3),createdby varchar(30),createdon timestamp)");
        else if (DbMySqlFamily(kind))
            // longblob: a blob column holds 64 KiB, too little for most produced documents.
            sql = QStringLiteral("create table qvfastdocs(transid varchar(5),recordid varchar(16),frfilename "
                                 "varchar(255),frreport longblob,blobno numeric(3),createdby varchar(30),createdon "
                                 "datetime)");
        try {
            // Raised inside the try so that an unknown database type is logged like a failed
            // create statement. The store below is still attempted and logs its own error.
            if (sql.isEmpty())
                throw EQvError(QStringLiteral("No table statement for the database type ") + dbm.Connection->DbType.toLower());
            Qvpro1->ExecSQL(sql, QString(), QString(), false);
        } catch (const std::exception& e) {
            log(ErrorMessage(e));
            Trace(QStringLiteral("Firing SQL ") + sql + QStringLiteral(". Error : ") + ErrorMessage(e));
        }
    }
    try {
        // One condition serves both writes: structure, record and file name identify a document,
        // so producing the same file for the same record again updates its row.
        const QString where = QStringLiteral("transid = :transid and recordid= :recordid and frfilename= :frfilename");
        const TWhereParams values{{QStringLiteral("transid"), transid},
                                  {QStringLiteral("recordid"), recordid},
                                  {QStringLiteral("frfilename"), filename}};
        std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
        x->Submit(QStringLiteral("transid"), transid, QStringLiteral("c"));
        x->Submit(QStringLiteral("recordid"), recordid, QStringLiteral("c"));
        x->Submit(QStringLiteral("frfilename"), filename, QStringLiteral("c"));
        x->Submit(QStringLiteral("createdon"), DateTimeToStr(dbm.GetServerDateTime()), QStringLiteral("d"));
        x->Submit(QStringLiteral("createdby"), gf.username, QStringLiteral("c"));
        x->AddOrEdit(QStringLiteral("qvfastdocs"), where, values);
        // The row must exist before this call, as the document goes into the frreport column of
        // the row found by the same condition.
        dbm.WriteBlob(QStringLiteral("frreport"), QStringLiteral("qvfastdocs"), where, values, path, true);
    } catch (const std::exception& e) {
        log(ErrorMessage(e));
        Trace(QStringLiteral("Updating SaveFastReportInToDB. Error : ") + ErrorMessage(e));
    }
}

// ---- Parameters -----------------------------------------------------------------------------

QString TDozuriRun::ReplaceFieldsInSQL(const QString& sql)
{
    // Replaces {name} by the field's value in row 1 and {name*} by the values of the grid's rows.
    // With an unknown field or unbalanced braces the original text comes back, without the
    // replacements already made. A value refused outside quotes is raised instead, so that the
    // statement does not run with the placeholder in it.
    TGeneralFunctions& gf = *Qvpro1->dbm->gf;
    QString text = sql;
    try {
        while (text.contains(u'{')) {
            const qsizetype open = text.indexOf(u'{');
            const qsizetype close = text.indexOf(u'}');
            if (close < 0)
                throw EQvError(QStringLiteral("Invalid SQL"));
            if (close < open)
                throw EQvError(QStringLiteral("Invalid SQL"));
            QString name = text.mid(open + 1, close - open - 1).trimmed();
            // The star may follow a blank: both {item*} and {item *} ask for the field item over
            // its rows.
            const bool all = name.endsWith(u'*');
            if (all)
                name = name.left(name.size() - 1).trimmed();
            // Without record data no field is found, so a statement with placeholders comes back
            // unchanged. Past the check below storedata is known to be set.
            TStructDef* sd = storedata ? storedata->structdef : nullptr;
            pFld fld = sd ? sd->GetField(name) : nullptr;
            if (!fld)
                throw EQvError(QStringLiteral("Field ") + name + QStringLiteral(" not found"));
            const bool numeric = fld->DataType.left(1).toLower() == QLatin1String("n");
            // A field's value is the display's text; in the statement it stands in the server's form.
            auto numberText = [&](const QString& v) {
                // A blank value, or one that is still no number after the conversion, becomes 0,
                // so a comparison such as qty > {qty} stays valid SQL.
                QString s = gf.ServerNumberText(v).trimmed();
                if (s.isEmpty())
                    return QStringLiteral("0");
                bool ok = false;
                s.toDouble(&ok);
                return ok ? s : QStringLiteral("0");
            };
            QString value;
            // Tested on the text as replaced so far, at the position of the opening brace, so the
            // quotes of earlier values are counted too.
            const bool quoted = InsideQuote(text, open);
            if (!all) {
                const QString v = storedata->GetFieldValue(name, 1);
                // For a text field, O'Neil inside quotes becomes O''Neil and stays within its
                // literal. Outside quotes the same value is refused, while a plain list such as
                // 10,20 is accepted.
                value = numeric ? numberText(v) : QString(v).replace(QLatin1Char('\''), QStringLiteral("''"));
                if (!numeric && !quoted && !SafeList().match(value).hasMatch())
                    throw ESqlValueRefused(QStringLiteral("The value of {%1} cannot be put into the SQL outside quotes: "
                                                          "\"%2\" is not a number or a list of numbers or names.")
                                               .arg(name, v));
            } else {
                TFrm* frame = nullptr;
                for (const auto& f : sd->frames)
                    if (f->FrameNo == fld->FrameNo)
                        frame = f.get();
                // In a grid each row gives one item, and text items bring their own quotes: rows A
                // and B become 'A','B'. The placeholder is therefore written without quotes, as in
                // "code in ({code*})". For a numeric field the rows 5 and blank become 5,0.
                if (frame && frame->AsGrid) {
                    QStringList items;
                    const int rows = storedata->GetRowCount(fld->FrameNo);
                    for (int r = 1; r <= rows; ++r) {
                        const QString v = storedata->GetFieldValue(name, r);
                        items << (numeric ? numberText(v) : Quoted(v));
                    }
                    // A grid without rows still gives one item, 0 or '', because an empty list in
                    // "in ()" would be a syntax error.
                    value = items.isEmpty() ? (numeric ? QStringLiteral("0") : QStringLiteral("''"))
                                            : items.join(QLatin1Char(','));
                } else {
                    // Outside a grid the star takes the text of row 1 as it is, even for a numeric
                    // field. A field that holds 1,2,3 can thus serve as a list, which the number
                    // conversion would not keep.
                    const QString v = storedata->GetFieldValue(name, 1);
                    value = QString(v).replace(QLatin1Char('\''), QStringLiteral("''"));
                    if (!quoted && !SafeList().match(value).hasMatch())
                        throw ESqlValueRefused(
                            QStringLiteral("The value of {%1} cannot be put into the SQL outside quotes: \"%2\" is not "
                                           "a number or a list of numbers or names.")
                                .arg(name, v));
                }
            }
            Trace(name + QStringLiteral(" = ") + value);
            text = text.left(open) + value + text.mid(close + 1);
        }
        return text;
    } catch (const ESqlValueRefused&) {
        throw;
    } catch (const std::exception&) {
        return sql;
    }
}

// Prepares the queries of the loaded design for the current record: placeholders in the SQL first,
// then the parameters. It must run after the design is loaded and before the queries are opened.
void TDozuriRun::SetParamValues()
{
    Trace(QStringLiteral("Assign Params Values to the Report Sql"));
    for (const auto& cp : frxReport->AllObjects()) {
        TfrxComponent* q = cp.get();
        const bool dbx = q->Kind == TfrxKind::DBXQuery;
        if (!dbx && q->Kind != TfrxKind::ADOQuery)
            continue;
        if (dbx)
            dbquery = q;
        else
            adoquery = q;
        Trace((dbx ? QStringLiteral("DBX Report SQL Text : ") : QStringLiteral("ADO Report SQL Text : ")) + q->SQL);
        // This also covers ADO parameters with an expression, which the loop below skips, so their
        // strings are bound as wide text too.
        for (TfrxParam& p : q->Params)
            if (!dbx && p.DataType == ftString)
                p.DataType = ftWideString;
        q->SQL = ReplaceFieldsInSQL(q->SQL.trimmed());
        for (TfrxParam& p : q->Params) {
            // A parameter with an expression of its own keeps it; no value is assigned over it
            // here.
            if (!p.Expression.trimmed().isEmpty())
                continue;
            // The record's field comes first. An empty field value counts as none, and the
            // parser's variable of the same name is used instead.
            QString v = storedata ? storedata->GetFieldValue(p.Name, 1) : QString();
            if (v.isEmpty() && parser)
                v = parser->GetVarValue(p.Name);
            if (p.DataType == ftDateTime && !v.trimmed().isEmpty()) {
                try {
                    // Bound as a date-time value, which each driver passes in its own form.
                    p.Value = QVariant(double(StrToDateTime(v.trimmed())));
                } catch (const std::exception&) {
                    // A text that is no readable date is bound as it stands, so one bad value does
                    // not end the run here.
                    p.Value = v;
                }
            } else {
                if (p.DataType == ftString)
                    p.DataType = ftWideString;
                p.Value = v;
            }
            Trace(p.Name + QStringLiteral(" : ") + v);
        }
        // Left closed, so that the next open runs with the SQL and values just set.
        q->Active = false;
    }
    Trace(QStringLiteral("Assign Params Completed"));
}

// ---- Local data sets ------------------------------------------------------------------------

QString TDozuriRun::StripDupSuffix(const QString& name)
{
    // The suffix is found in either case and cut with what follows it: "invhdr___dup2" gives
    // invhdr. A name without it is returned whole.
    const qsizetype p = name.indexOf(QStringLiteral("___dup"), 0, Qt::CaseInsensitive);
    return p < 0 ? name : name.left(p);
}

// Parameters are matched by position, not by name, so both lists must have the same order. A
// surplus on either side is ignored.
void TDozuriRun::CopyQueryParams(TfrxComponent& query, TXDS& x)
{
    TParams& ps = x.CDS->Params();
    for (int i = 0; i < ps.Count() && i < int(query.Params.size()); ++i)
        ps.Items(i)->SetAsString(query.Params[size_t(i)].Value.toString());
}

// Replaces each DBX query of the design with a data set of the same name, filled over the
// application's own connection. A design without queries takes its rows from local data files
// instead.
void TDozuriRun::ExecuteQueryAndAssignDataSet()
{
    Trace(QStringLiteral("ExecuteQueryAndAssignDataSet Starts"));
    TDBManager& dbm = *Qvpro1->dbm;
    // The pointers are copied first because the loop removes objects from the report and adds
    // others, which changes the list it would be walking.
    std::vector<TfrxComponent*> all;
    for (const auto& c : frxReport->AllObjects())
        all.push_back(c.get());
    int queries = 0;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        TfrxComponent* q = *it;
        if (q->Kind == TfrxKind::DBXQuery) {
            ++queries;
            dbquery = q;
            // FOwnXDS keeps the opened query alive. The report's data set points straight at its
            // rows, so it must not be released while pages are prepared.
            FOwnXDS.emplace_back(dbm.GetXDS(nullptr));
            TXDS* x = FOwnXDS.back().get();
            frXDS.push_back(x);
            x->SetBuffered(true);
            x->close();
            x->CDS->SetCommandText(q->SQL);
            CopyQueryParams(*q, *x);
            // Copied before the query object is removed, as the new data set needs both names
            // afterwards.
            const QString name = q->Name, user = q->UserName;
            x->open();
            // Taken out of FrxObjects before the removal, so that the rebinding below does not
            // walk over a pointer to an object that is gone. dbquery is reset for the same reason.
            std::erase(FrxObjects, q);
            frxReport->RemoveObject(q);
            dbquery = nullptr;
            TfrxComponent* d = frxReport->AddDataset(name, user);
            d->Rows = x->CDS.get();
            d->Active = true;
            frxDBDataset.push_back(d);
            frxReport->DataSets().push_back(d);
            frxReport->EnabledDataSets().push_back(d);
            RebindQueryObjects(name, name);
        } else if (q->Kind == TfrxKind::ADOQuery) {
            // An ADO query is counted but not replaced. One such query is enough to keep the local
            // data files from being loaded.
            adoquery = q;
            ++queries;
        }
    }
    if (queries == 0) {
        LoadLocalDataSets();
        for (TfrxComponent* d : frxDBDataset) {
            frxReport->DataSets().push_back(d);
            frxReport->EnabledDataSets().push_back(d);
            BindBandsToDataSet(d->Name);
        }
    }
    Trace(QStringLiteral("ExecuteQueryAndAssignDataSet ends"));
}

// Adds a data set for each frame whose file exists in today's archive folder; frames without a
// file are passed over. The file name is the structure and the table, such as inv_invhdr.LDS.
// Without record data nothing is loaded.
void TDozuriRun::LoadLocalDataSets()
{
    TGeneralFunctions& gf = *Qvpro1->dbm->gf;
    if (!storedata || !storedata->structdef)
        return;
    TStructDef& sd = *storedata->structdef;
    const QString folder = WithSlash(gf.LDSArchivePath) + gf.GetDayOf(Now()) + u'/';
    for (const auto& f : sd.frames) {
        const QString file = folder + storedata->TransType() + u'_' + f->TableName + QStringLiteral(".LDS");
        if (!QFileInfo::exists(file))
            continue;
        TfrxComponent* d = frxReport->AddDataset(f->TableName, f->TableName);
        // OwnRows holds the data set and Rows points at it. In the query case Rows points at data
        // owned elsewhere, and the report reads through Rows in both.
        d->OwnRows = std::make_unique<TClientDataSet>(f->TableName);
        d->Rows = d->OwnRows.get();
        d->Rows->LoadFromFile(file);
        d->Active = true;
        // The data-packet dataset has no filter of its own: the report layer keeps to the rows of
        // the record.
        d->FilterField = sd.LDSUniqueFld;
        d->FilterValue = storedata->GetFieldValue(sd.LDSUniqueFld, 1);
        frxDBDataset.push_back(d);
    }
}

// Points bands, memos and pictures that name the data set at the new one. With an empty query name
// the objects of these four kinds are bound whatever data set they name. If no such data set
// exists, the matching objects are left without one.
void TDozuriRun::RebindQueryObjects(const QString& queryName, const QString& datasetName)
{
    TfrxComponent* ds = nullptr;
    for (TfrxComponent* d : frxReport->DataSets())
        if (d->Kind == TfrxKind::DBDataset && d->Name.compare(datasetName, Qt::CaseInsensitive) == 0)
            ds = d;
    // FrxObjects is the list taken by LocalStep. Each object is looked up again by name, and the
    // one found in the report is changed.
    for (TfrxComponent* o : FrxObjects) {
        const TfrxKind k = o->Kind;
        if (k != TfrxKind::MasterData && k != TfrxKind::DetailData && k != TfrxKind::MemoView
            && k != TfrxKind::PictureView)
            continue;
        if (!queryName.isEmpty() && !o->DataSet && o->DataSetName.isEmpty())
            continue;
        if (o->DataSetName.compare(datasetName, Qt::CaseInsensitive) == 0 || queryName.isEmpty())
            if (TfrxComponent* found = frxReport->FindObject(o->Name))
                found->DataSet = ds;
    }
}

// For data loaded from local files: a master or detail band belongs to a data set when its name,
// without the dup suffix, is the table name. A band "invhdr___dup1" is bound to invhdr together
// with its children.
void TDozuriRun::BindBandsToDataSet(const QString& datasetName)
{
    TfrxComponent* ds = nullptr;
    for (TfrxComponent* d : frxReport->DataSets())
        if (d->Name.compare(datasetName, Qt::CaseInsensitive) == 0)
            ds = d;
    for (TfrxComponent* o : FrxObjects) {
        if (o->Kind != TfrxKind::MasterData && o->Kind != TfrxKind::DetailData)
            continue;
        TfrxComponent* band = frxReport->FindObject(o->Name);
        if (!band || StripDupSuffix(band->Name).compare(datasetName, Qt::CaseInsensitive) != 0)
            continue;
        band->DataSet = ds;
        band->DataSetName = datasetName;
        for (TfrxComponent* v : band->Children)
            BindObjectDataSet(*v, ds);
    }
}

// Handles one child of a bound band. Memos and pictures get the data set; other kinds are left
// alone, and the field binding that follows applies to memos.
void TDozuriRun::BindObjectDataSet(TfrxComponent& object, TfrxComponent* dataset)
{
    TfrxComponent* o = frxReport->FindObject(object.Name);
    if (!o || (o->Kind != TfrxKind::MemoView && o->Kind != TfrxKind::PictureView))
        return;
    o->DataSet = dataset;
    BindMemoToField(*o, dataset);
}

// A memo named after a field of the structure shows that field: its text becomes [dataset.field],
// with the field name quoted. A memo whose name is no field keeps its own text.
void TDozuriRun::BindMemoToField(TfrxComponent& object, TfrxComponent* dataset)
{
    TGeneralFunctions& gf = *Qvpro1->dbm->gf;
    if (!storedata || !storedata->structdef || !dataset || object.Kind != TfrxKind::MemoView)
        return;
    pFld f = storedata->structdef->GetField(object.Name);
    if (!f)
        return;
    object.Text = u'[' + dataset->Name + u'.' + gf.DoubleQuotedStr(f->FieldName) + u']';
    object.DataField = f->FieldName;
}

// ---- The run --------------------------------------------------------------------------------

void TDozuriRun::LoadFastReport()
{
    // fastpath must already end in a separator, as PrintQvreport leaves it. If it is empty, the
    // folder is relative to the current directory.
    QString folder = fastpath + QStringLiteral("frxtemp");
    const QString name = SafeFileName(Reportname, QStringLiteral("report name"));
    // Kept in a member so that PrintQvreport can delete the design file at the end, also after an
    // error. The scratch file is removed in this method.
    FDesignFile = folder + u'/' + name + QStringLiteral(".fr3");
    const QString scratch = folder + u'/' + name + QStringLiteral(".RFDB");
    try {
        if (!QDir().mkpath(folder))
            throw EQvError(QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
        ReadFastReport(Qvpro1->dbm->gf->SQLLower + QStringLiteral("(caption) = :caption"),
                       {{QStringLiteral("caption"), Reportname.toLower()}}, scratch, FDesignFile);
        QFile::remove(scratch);
        // A design the read has just loaded from that file is not loaded again.
        const bool loaded = FLoadedDesign == FDesignFile ? FLoadedDesignOk : frxReport->LoadFromFile(FDesignFile);
        FLoadedDesign.clear();
        if (!loaded)
            throw EQvError(frxReport->Errors.join(QStringLiteral("\n")));
    } catch (const std::exception& e) {
        Trace(QStringLiteral("Error : ") + ErrorMessage(e));
        QFile::remove(scratch);
        throw EQvError(ErrorMessage(e));
    }
}

QString TDozuriRun::MapNetWorkDrive(const QString& folder)
{
    TGeneralFunctions& gf = *Qvpro1->dbm->gf;
    Trace(QStringLiteral("MapNetWorkDrive executing."));
    QString path = folder;
    if (!(storedata && storedata->structdef && storedata->structdef->HasImgPath)) {
        QString sub = parser ? parser->GetVarValue(QStringLiteral("QvpImagePath")) : QString();
        if (!sub.endsWith(u'\\') && !sub.endsWith(u'/'))
            sub += u'\\';
        path = folder + sub;
    }
    if (!gf.IsAccessiblePath(path))
        throw EQvError(QStringLiteral("You do not have the access for the path which is used in the report."));
    Trace(QStringLiteral("MapNetWorkDrive execution ends."));
    return path;
}

// Runs one of two steps with the image folder connected around it. When preparing, the filter is
// not used and may be null; when exporting, it must be set and clearLast has no effect. Errors of
// the preparing step stay in frxReport->Errors for the caller to read.
void TDozuriRun::PrepareOrExport(bool prepare, bool clearLast, TfrxExportFilter* filter)
{
    TGeneralFunctions& gf = *Qvpro1->dbm->gf;
    Trace(prepare ? QStringLiteral("frx PrepareReoprt executing.") : QStringLiteral("frx ExportReoprt executing."));
    QString folder = parser ? parser->GetVarValue(QStringLiteral("QvpImageServer")).trimmed() : QString();
    // A missing variable thus becomes a single backslash, which the condition below takes as no
    // image server.
    if (!folder.endsWith(u'\\'))
        folder += u'\\';
    bool mapped = false;
    if (IsReportHasFileServerImage() && folder != QLatin1String("\\") && !gf.sMapUserName.isEmpty()
        && !gf.sMapPassword.isEmpty()) {
        MapNetWorkDrive(folder);
        mapped = true;
    }
    if (prepare) {
        frxReport->PrepareReport(clearLast);
    } else if (!frxReport->Export(*filter)) {
        // The drive is released before the error is raised, since the release further down is not
        // reached in that case.
        if (mapped)
            gf.DisconnectMap(folder, false);
        throw EQvError(frxReport->Errors.join(QStringLiteral("\n")));
    }
    if (mapped)
        gf.DisconnectMap(folder, false);
    Trace(prepare ? QStringLiteral("frx PrepareReoprt ends.") : QStringLiteral("frx ExportReoprt ends."));
}

// Runs for a local database, after SetParamValues, because the queries are opened with the SQL and
// values set there. The object list is taken anew for each record, as the step before may have
// replaced queries in the report.
void TDozuriRun::LocalStep()
{
    if (!Qvpro1->dbm->gf->QvpLocalDB)
        return;
    FrxObjects.clear();
    for (const auto& c : frxReport->AllObjects())
        FrxObjects.push_back(c.get());
    ExecuteQueryAndAssignDataSet();
}

// Writes the batch that prints text job n and returns its name without the folder.
// PrinterDetails.txt next to the program selects a network printer: its first line is the
// computer, its second the share. Without that file the local printer is used.
// DefaultRunPrintBatch reads the second batch line back by pattern, so the wording must change in
// both places.
QString TDozuriRun::CreatePrintBatch(int n)
{
    TGeneralFunctions& gf = *Qvpro1->dbm->gf;
    const QString job = QStringLiteral("DPfile") + QString::number(n) + QStringLiteral(".txt");
    const QString textFile = gf.StartPath + job;
    Trace(QStringLiteral("Dos-filename :") + textFile);
    auto write = [](const QString& path, const QStringList& lines) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            throw EQvError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
        f.write(ToCp1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    };
    try {
        const QString details = gf.StartPath + QStringLiteral("PrinterDetails.txt");
        if (QFileInfo::exists(details)) {
            Trace(QStringLiteral("Connecting Network printer... "));
            TStringList d;
            d.LoadFromFile(details);
            if (d.Count() < 2)
                throw EQvError(QStringLiteral("Printer information not found in the file ''PrinterDetails.txt'"));
            if (d[0].trimmed().isEmpty())
                throw EQvError(QStringLiteral("Please provide the computer name or the IP address where the printer is "
                                              "located in the file 'PrinterDetails.txt'"));
            if (d[1].trimmed().isEmpty())
                throw EQvError(
                    QStringLiteral("Please provide the share name of the printer in the file ''PrinterDetails.txt'"));
            // Two lines, as Handle.bat has: the text print rewrites the second one for its own job.
            write(gf.StartPath + QStringLiteral("HandleNetworkPrint.bat"),
                  {QStringLiteral("cd %1"),
                   QStringLiteral("print /d:\\\\") + d[0] + u'\\' + d[1] + u' ' + textFile});
            return QStringLiteral("HandleNetworkPrint.bat");
        }
        Trace(QStringLiteral("Connecting Local printer... "));
        // The job is named without its folder, so the batch has to run with StartPath as its
        // working directory.
        write(gf.StartPath + QStringLiteral("Handle.bat"),
              {QStringLiteral("cd %1"), QStringLiteral("type ") + job + QStringLiteral(" >prn")});
        return QStringLiteral("Handle.bat");
    } catch (const std::exception& e) {
        Trace(ErrorMessage(e));
        throw EQvError(ErrorMessage(e));
    }
}

void TDozuriRun::DefaultRunPrintBatch(const QString& folder, const QString& batch)
{
    // The batch's second line names the job; it runs as a plain program with its arguments.
    TStringList lines;
    lines.LoadFromFile(folder + batch);
    if (lines.Count() < 2)
        return;
    const QString line = lines[1].trimmed();
    static const QRegularExpression local(QStringLiteral("^type\\s+(\\S+)\\s+>\\s*prn$"), QRegularExpression::CaseInsensitiveOption);
    // The last group takes the rest of the line, so a job path with blanks in it is kept whole.
    static const QRegularExpression net(QStringLiteral("^print\\s+/d:\\\\\\\\([^\\\\]+)\\\\(\\S+)\\s+(.+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Handed over and not waited for, as the text print does; a program that cannot be started
    // fails the print as it fails there, and the job's bytes go to the printer raw.
    QString program;
    QStringList args;
    if (const auto m = local.match(line); m.hasMatch()) {
        program = QStringLiteral("lp");
        // The double hyphen ends the options, so the job name is read as a file even if it starts
        // with a hyphen.
        args = {QStringLiteral("-o"), QStringLiteral("raw"), QStringLiteral("--"), m.captured(1)};
    } else if (const auto m2 = net.match(line); m2.hasMatch()) {
        const QString file = m2.captured(3).trimmed();
        // Quotes are removed from the path because the command encloses it in its own pair; one
        // left inside would end the name early.
        QString cmd = QStringLiteral("print \"") + QString(file).remove(u'"') + u'"';
        program = QStringLiteral("smbclient");
        args = {QStringLiteral("//") + m2.captured(1) + u'/' + m2.captured(2), QStringLiteral("-N"), QStringLiteral("-c"), cmd};
    } else {
        // A second line of neither form starts nothing and raises nothing.
        return;
    }
    // The folder is the working directory, which the local form needs because its job name carries
    // no path.
    if (!QProcess::startDetached(program, args, folder))
        throw EQvError(QStringLiteral("Cannot start ") + program);
}

// Chooses the file name and the exporter for the pages already prepared. An empty format means
// pdf, and a format not handled below writes nothing. On the way outfile, and in some cases
// Reportname and fastpath, are changed, and the caller uses them afterwards.
void TDozuriRun::Export()
{
    TGeneralFunctions& gf = *Qvpro1->dbm->gf;
    const QString format = Output_Format.trimmed().toLower();
    const QString requested = outfile.trimmed();
    QString ext = QFileInfo(BaseName(requested)).suffix().toLower();
    // The requested extension is kept when it equals the format, is doc, or the format is msword.
    // Otherwise it is cleared: with the format pdf, "a.xlsx" counts as a name without a usable
    // extension.
    if (!(ext == format || ext == QLatin1String("doc") || format == QLatin1String("msword")))
        ext.clear();
    Trace(QStringLiteral("Output Format :") + Output_Format);
    Trace(QStringLiteral("Embeddedfont :") + Embeddedfont);
    QString base = BaseName(requested);
    const double recid = storedata ? storedata->LastSavedRecordId : 0;
    if (parser) {
        const QString w = parser->GetVarValue(QStringLiteral("qvp_fastreportwithrecid")).toLower();
        // The record id goes in front of the name that will be used: 1045-offer.pdf for a
        // requested offer.pdf, or 1045-Invoice when no name was requested. It must happen before
        // rname and blank are worked out.
        if ((w == QLatin1String("t") || w == QLatin1String("true")) && recid != 0) {
            if (base.trimmed().isEmpty())
                Reportname = RecordIdText() + u'-' + Reportname;
            else
                base = RecordIdText() + u'-' + base;
        }
    }
    const bool blank = base.trimmed().isEmpty();
    const QString rname = SafeFileName(Reportname, QStringLiteral("report name"));
    // Reads fastpath at the moment of the call, so a branch that changes the folder must do so
    // first. outfile becomes the bare file name, which the caller joins with fastpath.
    auto setup = [&](TfrxExportFilter& f, const QString& name) {
        f.ShowDialog = false;
        f.ShowProgress = false;
        f.DefaultPath = fastpath;
        f.FileName = name;
        outfile = name;
    };
    // Cuts at the first dot, so "offer.v2.doc" gives offer. The pdf branch uses completeBaseName,
    // which cuts at the last one.
    auto cutExt = [](const QString& s) {
        const qsizetype p = s.indexOf(u'.');
        return p < 0 ? s : s.left(p);
    };
    if (format == QLatin1String("pdf") || format.isEmpty()) {
        QString name;
        if (blank) {
            name = rname + QStringLiteral(".pdf");
        } else if (!ext.isEmpty()) {
            name = base;
        } else {
            name = QFileInfo(base).completeBaseName() + QStringLiteral(".pdf");
            // In a service, a name without a usable extension goes into a pdf folder: /out/
            // becomes /out/pdf/, while a folder that already ends in pdf is kept. Trailing
            // separators are removed first so that the last three letters can be compared.
            if (gf.IsService) {
                QString f = fastpath;
                while (f.endsWith(u'\\') || f.endsWith(u'/'))
                    f.chop(1);
                f = f.right(3).toLower() == QLatin1String("pdf") ? f + u'/' : f + QStringLiteral("/pdf/");
                QDir().mkpath(f);
                fastpath = f;
            }
        }
        setup(*frxExportPDF, name);
        frxExportPDF->EmbeddedFonts = Embeddedfont.trimmed().toLower() == QLatin1String("t");
        frxExportPDF->UserPassword = storedata ? storedata->GetFieldValue(QStringLiteral("pdf_password"), 1).trimmed() : QString();
        frxExportPDF->Compressed = true;
        frxExportPDF->Quality = 30;
        frxExportPDF->PrintOptimized = true;
        frxExportPDF->Background = true;
        PrepareOrExport(false, false, frxExportPDF.get());
        Trace(QStringLiteral("PDF Exported"));
    } else if (format == QLatin1String("msword") || format == QLatin1String("docx")) {
        const bool word = format == QLatin1String("msword");
        const QString e = word ? QStringLiteral(".doc") : QStringLiteral(".docx");
        // A usable extension is cut and the one of the format added, so for msword "letter.docx"
        // becomes letter.doc. A name without one just gets it appended.
        const QString name = blank ? rname + e : (!ext.isEmpty() ? cutExt(base) : base) + e;
        if (word) {
            setup(*frxRTFExport, name);
            frxRTFExport->SuppressPageHeadersFooters = true;
            frxRTFExport->HeaderFooterMode = 1;
            PrepareOrExport(false, false, frxRTFExport.get());
            Trace(QStringLiteral("Ms-word Exported"));
        } else {
            setup(*frxDocxExport, name);
            frxDocxExport->Writer = DocxWriter;
            PrepareOrExport(false, false, frxDocxExport.get());
            Trace(QStringLiteral("Docx Exported"));
        }
    } else if (format == QLatin1String("html") || format == QLatin1String("xlsx")) {
        const QString e = u'.' + format;
        // An extension that does not fit the format stays part of the name: "a.pdf" exported as
        // xlsx becomes a.pdf.xlsx.
        const QString name = blank ? rname + e : (!ext.isEmpty() ? base : base + e);
        if (format == QLatin1String("html")) {
            setup(*frxHTMLExport, name);
            frxHTMLExport->Background = true;
            PrepareOrExport(false, false, frxHTMLExport.get());
            Trace(QStringLiteral("HTML Exported"));
        } else {
            setup(*frxXLSXExport, name);
            frxXLSXExport->ExportPageBreaks = true;
            frxXLSXExport->EmptyLines = true;
            frxXLSXExport->Wysiwyg = false;
            PrepareOrExport(false, false, frxXLSXExport.get());
            Trace(QStringLiteral("XLSX Exported"));
        }
    } else if (format == QLatin1String("dos")) {
        // The dos format prints or previews and leaves no output file for the caller, so the name
        // is emptied.
        outfile.clear();
        frxDotMatrixExport->ShowDialog = false;
        frxDotMatrixExport->ShowProgress = false;
        if (DoFastPrint) {
            // The number, 0 to 98, names the text file here and is passed on to CreatePrintBatch,
            // whose batch must refer to the same file.
            const int n = int(QRandomGenerator::global()->bounded(99));
            frxDotMatrixExport->DefaultPath.clear();
            frxDotMatrixExport->FileName = gf.StartPath + QStringLiteral("DPfile") + QString::number(n) + QStringLiteral(".txt");
            frxDotMatrixExport->SaveToFile = true;
            frxDotMatrixExport->PageBreaks = false;
            PrepareOrExport(false, false, frxDotMatrixExport.get());
            Trace(QStringLiteral("DOS Exported"));
            const QString batch = CreatePrintBatch(n);
            if (batch.isEmpty())
                throw EQvError(QStringLiteral("Unable to find 'Handle.bat' file."));
            if (RunPrintBatch)
                RunPrintBatch(gf.StartPath, batch);
            else
                DefaultRunPrintBatch(gf.StartPath, batch);
        } else {
            // The preview is a temporary PDF shown by the owner.
            if (!gf.IsService && OpenDocument) {
                // The session count and the report name are part of the file name, which keeps the
                // previews of different sessions and reports apart.
                const QString folder = gf.StartPath + QStringLiteral("temp/");
                QDir().mkpath(folder);
                TfrxPDFExport preview;
                preview.FileName = folder + QStringLiteral("preview") + QString::number(gf.SesCount) + u'_' + rname
                                   + QStringLiteral(".pdf");
                frxReport->Export(preview);
                OpenDocument(preview.FileName);
            }
            Trace(QStringLiteral("DOS Preview created."));
        }
    }
}

// Each failure ends in the handler at the bottom, which logs it, deletes the design file and
// raises it again as EQvError. A cancelled or failed direct print is the exception: it is logged
// and the run ends normally.
void TDozuriRun::PrintQvreport()
{
    TGeneralFunctions& gf = *Qvpro1->dbm->gf;
    auto logLine = [&](const QString& m) {
        if (gf.DoDebug)
            gf.DoDebug->Log(DateTimeToStr(Now()) + QStringLiteral(": ") + gf.Qvp_logstr
                            + QStringLiteral("\\uDoZuriRun\\PrintQvreport - ") + m);
    };
    // Emptied first, so that an error before the design is loaded does not delete a file named by
    // an earlier run.
    FDesignFile.clear();
    try {
        frxReport->Errors.clear();
        frxReport->ChoosePrinter = nullptr;
        QString fp = fastpath;
        // The leading pair is doubled because the next step turns each double backslash into a
        // single one: \\srv\\out becomes \\\\srv\\out and then \\srv\out. Without it a network
        // path would lose its start.
        if (fp.startsWith(QStringLiteral("\\\\")))
            fp = QStringLiteral("\\\\") + fp;
        fp = gf.FindAndReplace(fp, QStringLiteral("\\\\"), QStringLiteral("\\")).trimmed();
        fastpath = fp.isEmpty() ? fp : WithSlash(fp);
        if (!fastpath.isEmpty())
            QDir().mkpath(fastpath);
        if (Reclist && Reclist->Count() > 0) {
            // Both lists are checked to the end before the first page is prepared, so a blank
            // entry late in a list does not surface after half the work.
            for (int i = 0; i < Reclist->Count(); ++i)
                if (Reclist->Strings(i).trimmed().isEmpty())
                    throw EQvError(QStringLiteral("Recordid not defined to create the print document."));
            const bool forms = F_PrintFormList && F_PrintFormList->Count() > 0;
            if (forms)
                for (int i = 0; i < F_PrintFormList->Count(); ++i)
                    if (F_PrintFormList->Strings(i).trimmed().isEmpty())
                        throw EQvError(QStringLiteral("Print form not defined to create the print document."));
            double prev = 0;
            QString prevName, prevFormat;
            bool formatKnown = false;
            for (int i = 0; i < Reclist->Count(); ++i) {
                const double id = StrToFloat(Reclist->Strings(i).trimmed());
                // The record is loaded when the id differs from the one before, so neighbouring
                // entries with the same id use the data already there.
                if (id != prev && SetRecid)
                    SetRecid(id);
                prev = id;
                if (forms) {
                    // When there are more records than forms, the last form serves the rest: three
                    // records with the forms A and B print as A, B, B.
                    Reportname = F_PrintFormList->Strings(std::min(i, F_PrintFormList->Count() - 1)).toLower().trimmed();
                    Trace(QStringLiteral("Multiple printdocument - ") + Reportname);
                    if (Reportname != prevName) {
                        GetOutputFormat();
                        // The pages of the forms end in one output, so their formats must agree.
                        // The flag is needed because an empty format is a valid first value and
                        // could not be told from none read yet.
                        if (formatKnown && prevFormat != Output_Format)
                            throw EQvError(QStringLiteral(" The Selected Print Documents should have similar output format. "));
                        prevFormat = Output_Format;
                        formatKnown = true;
                        prevName = Reportname;
                        LoadFastReport();
                    }
                } else if (i == 0) {
                    // With one form for the records, the design is loaded for the first record and
                    // kept for the others.
                    LoadFastReport();
                }
                SetParamValues();
                LocalStep();
                // The pages are added to those of the earlier records; a single record, in the
                // other branch, starts with cleared pages.
                PrepareOrExport(true, false, nullptr);
                // Stops at the first record that leaves errors. They are raised after the loop, so
                // the pages prepared until then are not exported.
                if (!frxReport->Errors.join(QString()).trimmed().isEmpty())
                    break;
            }
        } else {
            LoadFastReport();
            Trace(Reportname + QStringLiteral(" is loaded from quverareports"));
            SetParamValues();
            LocalStep();
            PrepareOrExport(true, true, nullptr);
        }
        const QString errors = frxReport->Errors.join(QStringLiteral("\n")).trimmed();
        if (!errors.isEmpty())
            throw EQvError(errors);
        const double recid = storedata ? storedata->LastSavedRecordId : 0;
        if (exportfp3) {
            const QString name = QFileInfo(BaseName(outfile)).completeBaseName();
            // Gives names such as anna_1045_Invoice.fp3, without the number when no record is
            // saved. A known client address is put in front.
            QString saved = gf.username + u'_' + (recid != 0 ? RecordIdText() + u'_' : QString()) + name + QStringLiteral(".fp3");
            if (!gf.ClientIP.isEmpty())
                saved = gf.ClientIP + u'-' + saved;
            saved = SafeFileName(saved, QStringLiteral("prepared report name"));
            outfile = name;
            QDir().mkpath(gf.FrPrintPath);
            frxReport->PreparedPages.SaveToFile(WithSlash(gf.FrPrintPath) + saved);
            if (!FDesignFile.isEmpty())
                QFile::remove(FDesignFile);
            // The prepared pages are the result here, so the run ends before the format is chosen,
            // and neither an export nor the database copy follows.
            return;
        }
        // A forced html wins over the stored format. The database is asked when no format is set,
        // for a scheduled run, or when the settings demand it; otherwise the format already in the
        // member is used.
        if (SaveFastRepAsHtml)
            Output_Format = QStringLiteral("html");
        else if (Output_Format.isEmpty() || isScheduled || gf.CallGetOutputFormat)
            GetOutputFormat();
        const QString format = Output_Format.trimmed().toLower();
        // The dos format goes to Export even for a direct print, because its text file and batch
        // are made there.
        if ((DoFastPrint || IsDirectPrint) && format != QLatin1String("dos")) {
            // The dialog is left out only for a direct print with the dialog switched off. A
            // service has no user to ask, so it gets no dialog in either case.
            const bool dialog = ShowPrintDialogForPrint || !IsDirectPrint;
            if (dialog && !gf.IsService)
                frxReport->ChoosePrinter = PrintDialog;
            if (!frxReport->Print()) {
                try {
                    // Writing the log must not turn a cancelled print into a failed one, so
                    // whatever this raises is swallowed.
                    if (gf.DoDebug)
                        gf.DoDebug->Log(DateTimeToStr(Now()) + QStringLiteral(": PRINT cancelled. DocId ")
                                        + (parser ? parser->GetVarValue(QStringLiteral("docid")) : QString())
                                        + QStringLiteral(" Reportname ") + Reportname + QStringLiteral(". username ")
                                        + gf.username);
                } catch (...) {
                }
            }
            const QString perr = frxReport->Errors.join(QStringLiteral("\n")).trimmed();
            if (!perr.isEmpty())
                logLine(perr);
        } else {
            Export();
        }
        if (!FDesignFile.isEmpty())
            QFile::remove(FDesignFile);
        Trace(QStringLiteral("Outfile: ") + outfile);
        // Comes last, because it reads the finished file from fastpath and outfile, which Export
        // may have changed.
        if (SavefrToDB)
            SaveFastReportInToDB(Structname, RecordIdText(), Output_Format, fastpath, outfile);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        logLine(m);
        // The design file is removed on this path as well, so a failed run does not leave it in
        // the frxtemp folder.
        if (!FDesignFile.isEmpty())
            QFile::remove(FDesignFile);
        Trace(QStringLiteral("Exeception on  : ") + m);
        throw EQvError(m);
    }
}
