// Validation of converted definitions: the record checks of a structure and of an iview.
#include "uOnlineValidate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "uDBManager.h"
#include "uDesignerSet.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uIViewTables.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uStructInTable.h"
#include "uValidate.h"
#include "uXDS.h"

#include <functional>
#include <memory>

namespace {

// A designer structure opened for checking records: the object set of the record writer, its
// validator with the checks on.
std::unique_ptr<TDesignerSet> OpenSet(TQvProvider* qvp, const char* unit, const char* structure)
{
    // The returned set is ready for CheckRecord: prepared on the definition application behind
    // qvp, with the checks flag on. Ownership passes to the caller, so the set is released when
    // its check method returns or raises. Prepare gets false as its last argument here, where the
    // writer of uStructOnline.cpp passes true.
    auto set = std::make_unique<TDesignerSet>(QLatin1String(unit));
    set->Prepare(qvp, QLatin1String(structure), false);
    set->Validate->Validation = true;
    return set;
}

// One record: loaded into the set's definition and put through the pass of a save; the
// validator's message when it does not pass, else empty. Raises what loading raises.
QString CheckRecord(TDesignerSet& set, double id)
{
    // One set serves a whole loop of rows, so the list of the previous record is cleared before
    // the next id is loaded into the same definition.
    set.Def->ClearList();
    set.Def->RapidLoadTrans(id);
    if (set.Validate->RapidFillAndValidate(true))
        return QString();
    // A failure without a message would not show the definition as failed.
    return set.Validate->ErrorStr.isEmpty() ? QStringLiteral("The record is not valid") : set.Validate->ErrorStr;
}

// The id is taken by position, because its column has a different name in each table; the selects
// in this file therefore list the id first, and a new one must do so too. It is read as a double,
// which holds whole numbers exactly up to 2 to the power 53.
double RecordId(TClientDataSet& cds)
{
    return cds.Fields(0)->AsFloat();
}

// A missing column, a null and an empty text all come back as an empty string, so a header can be
// built from a bare row: a null caption beside the name dc1 gives "(dc1)".
QString Col(TClientDataSet& cds, const char* name)
{
    TField* f = cds.FindField(QLatin1String(name));
    return f && !f->IsNull() ? f->AsString() : QString();
}

// A run has one data set for its queries, so it is closed before the command text changes. The
// parameters are read after SetCommandText because they belong to the new text. Each of them gets
// the same definition name, which is what lets the field query use both :name and :name2.
void Open(TXDS* xds, const QString& sql, const QString& name)
{
    xds->close();
    xds->SetBuffered(true);
    xds->CDS->SetCommandText(sql);
    TParams& p = xds->CDS->Params();
    for (int i = 0; i < p.Count(); ++i)
        p[i].SetAsString(name);
    xds->open();
}

void LogLine(TQvProvider* qvp, const char* routine, const QString& message)
{
    TGeneralFunctions* gf = qvp && qvp->dbm ? qvp->dbm->gf : nullptr;
    if (gf && gf->DoDebug)
        gf->DoDebug->Log(gf->Qvp_logstr + QLatin1String(routine) + message);
}

// One validation run: Steps over a buffered check data set of the definition application,
// which xds names while they run; what they raise goes to Failed with its message, and the
// run goes on to close the data set.
void RunChecks(TQvProvider* defQvp, TQvProvider*& qvp, TXDS*& xds, const std::function<void()>& steps,
               const std::function<void(const QString& message)>& failed)
{
    // qvp and xds are references to the validator's own members, so the steps find both filled in
    // when they run. qvp keeps its value after the run, while xds goes back to null.
    qvp = defQvp;
    // This raise sits before the try block, so a missing definition application reaches the caller
    // as an exception instead of passing through failed.
    if (!qvp)
        throw EQvError(QStringLiteral("The validation needs the definition application"));
    std::unique_ptr<TXDS> check(qvp->dbm->GetXDS(nullptr));
    check->SetBuffered(true);
    xds = check.get();
    try {
        // The first error to escape the steps ends them: if the query for the fields raises, the
        // map and fill grid checks after it do not run, and failed is called once with that
        // message.
        steps();
    } catch (const std::exception& e) {
        failed(ErrorMessage(e));
    }
    // An error from closing is swallowed so that the reset below is reached: check is destroyed on
    // return, and xds would otherwise keep pointing at it.
    try {
        check->close();
    } catch (...) {
    }
    xds = nullptr;
}

QString CaptionName(TClientDataSet& cds)
{
    return Col(cds, "caption") + QLatin1Char('(') + Col(cds, "name") + QLatin1Char(')');
}

} // namespace

// ---- Structures -----------------------------------------------------------------------------------

TStructValidate::TStructValidate(TstructInTable& Owner) : owner(Owner) {}

TStructValidate::~TStructValidate() = default;

// The comparison is exact and case-sensitive: "Select From Sql" is a select mode, while "select
// from sql" or an empty mode is not, and ValidateFieldRecords then checks the record against
// NF_AG.
bool TStructValidate::IsSelectFieldMode(const QString& Mode)
{
    return Mode == QLatin1String("Select From List") || Mode == QLatin1String("Select From Form")
           || Mode == QLatin1String("Select From Sql");
}

// Writes without a null check, so the list must exist; ValidateStructure creates it before the
// first step, and a record method called on its own depends on that having happened.
void TStructValidate::Add(const QString& line)
{
    owner.ValidateErrList->Add(line);
}

void TStructValidate::OpenQuery(const QString& sql, const QString& name, bool)
{
    Open(xds, sql, name);
}

void TStructValidate::ValidateStructure(const QString& Name)
{
    if (!owner.ValidateErrList)
        owner.ValidateErrList = std::make_unique<TStringList>();
    owner.ValidateErrList->Clear();
    // The steps run in this order and share the data set, each reopening it with its own query.
    // Record failures are handled inside the steps; what reaches the second lambda is an error
    // from outside a record, and it goes to the session log, the save log and the error list
    // alike.
    RunChecks(
        owner.defQvp, qvp, xds,
        [&] {
            ValidateTstructRecord(Name);
            ValidateDcRecords(Name);
            ValidateFieldRecords(Name);
            ValidateMDMapRecords(Name);
            ValidateGenMapRecords(Name);
            ValidateFillGridRecords(Name);
        },
        [&](const QString& m) {
            LogLine(qvp, "\\uStructInTable\\ValidateStructure - ", m);
            const QString line = QStringLiteral("Error in - ") + Name + QStringLiteral(": ") + m;
            owner.WriteLine(line);
            Add(line);
        });
}

// Unlike the element checks below, preparing the designer structure and reading the id lie inside
// this method's own try block. An error there adds the header and the message, and the run goes on
// with the dc records.
void TStructValidate::ValidateTstructRecord(const QString& Name)
{
    const QString header = QStringLiteral(">>Error in saving tstruct");
    std::unique_ptr<TDesignerSet> set;
    try {
        owner.WriteLine(QStringLiteral(" Validating TStruct :") + Name);
        set = OpenSet(qvp, "uStructInTable", "ad__t");
        OpenQuery(QStringLiteral("select qvpdef_tstructid from qvpdef_tstruct where ntransid = :name"), Name, false);
        TClientDataSet& cds = *xds->CDS;
        if (!cds.IsEmpty()) {
            cds.First();
            const QString err = CheckRecord(*set, RecordId(cds));
            if (!err.isEmpty()) {
                Add(header);
                Add(err);
            }
        }
    } catch (const std::exception& e) {
        Add(header);
        Add(ErrorMessage(e));
    }
}

// PrepareFirst decides what a designer structure that cannot be prepared costs. When true, the
// failure ends the run even for a definition without such elements; when false, the structure is
// opened after the query has returned at least one row. Either way that error leaves through
// RunChecks.
void TStructValidate::CheckElements(const char* Structure, const QString& Sql, const QString& Name, bool PrepareFirst,
                                    const std::function<QString(TClientDataSet&)>& LogText,
                                    const std::function<QString(TClientDataSet&)>& Header)
{
    std::unique_ptr<TDesignerSet> set;
    if (PrepareFirst)
        set = OpenSet(qvp, "uStructInTable", Structure);
    OpenQuery(Sql, Name, true);
    TClientDataSet& cds = *xds->CDS;
    if (cds.IsEmpty())
        return;
    if (!set)
        set = OpenSet(qvp, "uStructInTable", Structure);
    for (cds.First(); !cds.Eof(); cds.Next()) {
        owner.WriteLine(LogText(cds));
        // The try block is inside the loop, so one bad record is reported and the next row is
        // still checked. Header reads the current row of cds, which CheckRecord does not move
        // because it loads into the set.
        try {
            const QString err = CheckRecord(*set, RecordId(cds));
            if (!err.isEmpty()) {
                Add(QString());
                Add(Header(cds));
                Add(err);
            }
        } catch (const std::exception& e) {
            Add(Header(cds));
            Add(ErrorMessage(e));
        }
    }
}

void TStructValidate::ValidateDcRecords(const QString& Name)
{
    CheckElements(
        "ad__d", QStringLiteral("select qvpdef_dcid,name,caption from qvpdef_dc where stransid = :name"), Name, true,
        [](TClientDataSet& c) { return QStringLiteral(" Validating dc :") + CaptionName(c); },
        [](TClientDataSet& c) { return QStringLiteral(">>Error in saving dc ") + CaptionName(c); });
}

void TStructValidate::ValidateFieldRecords(const QString& Name)
{
    // The select fields' records (mntss) are kept in their own table: both tables give the
    // structure's field records, the mode of entry choosing the designer structure of each.
    auto plain = OpenSet(qvp, "uStructInTable", "NF_AG");
    // Both sets are prepared before the query, since rows of either kind can follow one another; a
    // failure to prepare one of them ends the run.
    auto select = OpenSet(qvp, "uStructInTable", "mntss");
    // A union takes its column names from the first select, so Col finds caption, name and
    // modeofentry in rows of both halves, and RecordId reads by position whichever id the half
    // supplies.
    OpenQuery(QStringLiteral("select coretstructhdrid,name,caption,modeofentry from coretstructhdr where stransid = :name "
                             "union all select qvpdef_selectfieldid,name,caption,modeofentry from qvpdef_selectfield "
                             "where stransid = :name2"),
              Name, true);
    TClientDataSet& cds = *xds->CDS;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        owner.WriteLine(QStringLiteral(" Validating field :") + CaptionName(cds));
        const QString header = QStringLiteral(">>Error in saving field ") + CaptionName(cds);
        try {
            TDesignerSet& set = IsSelectFieldMode(Col(cds, "modeofentry")) ? *select : *plain;
            const QString err = CheckRecord(set, RecordId(cds));
            if (!err.isEmpty()) {
                Add(QString());
                Add(header);
                Add(err);
            }
        } catch (const std::exception& e) {
            Add(header);
            Add(ErrorMessage(e));
        }
    }
}

// Prepares late: a structure without md maps returns before ad_md is opened. The gen map and fill
// grid checks work the same way.
void TStructValidate::ValidateMDMapRecords(const QString& Name)
{
    CheckElements(
        "ad_md", QStringLiteral("select qvpdef_mdmapid,name,caption from qvpdef_mdmap where stransid = :name"), Name, false,
        [](TClientDataSet& c) { return QStringLiteral(" Validating mdmap :") + CaptionName(c); },
        [](TClientDataSet& c) { return QStringLiteral(">>Error in saving mdmap ") + CaptionName(c); });
}

void TStructValidate::ValidateGenMapRecords(const QString& Name)
{
    CheckElements(
        "ad_ge", QStringLiteral("select qvpdef_genmapid,name,caption from qvpdef_genmap where stransid = :name"), Name,
        false, [](TClientDataSet& c) { return QStringLiteral(" Validating genmap :") + CaptionName(c); },
        [](TClientDataSet& c) { return QStringLiteral(">>Error in saving genmap ") + CaptionName(c); });
}

void TStructValidate::ValidateFillGridRecords(const QString& Name)
{
    CheckElements(
        "ad_fg", QStringLiteral("select qvpdef_fillgridid,name,caption from qvpdef_fillgrid where stransid = :name"), Name,
        false, [](TClientDataSet& c) { return QStringLiteral(" Validating fillgrid :") + CaptionName(c); },
        [](TClientDataSet& c) { return QStringLiteral(">>Error in saving fillgrid ") + CaptionName(c); });
}

// ---- Iviews -----------------------------------------------------------------------------------

TIviewValidate::TIviewValidate(TIViewTables& Owner) : owner(Owner) {}

TIviewValidate::~TIviewValidate() = default;

void TIviewValidate::OpenQuery(const QString& sql, const QString& name, bool)
{
    Open(xds, sql, name);
}

void TIviewValidate::ValidateStructure(const QString& Name)
{
    // The owner holds this list by value, so clearing is all it needs; lines of an earlier iview
    // would otherwise be read as failures of this one.
    owner.ValidateErrList.clear();
    RunChecks(
        owner.defQvp, qvp, xds,
        [&] {
            ValidateIviewRecord(Name);
            ValidateIviewTransRecord(Name);
            ValidateSqlRecords(Name);
            ValidateParamRecords(Name);
            ValidateColumnRecords(Name);
            ValidateSubTotalRecords(Name);
            ValidateHyperlinkRecords(Name);
            ValidateColumnFormatRecords(Name);
        },
        [&](const QString& m) {
            // The session log gets the routine's line, the iview converter's error file the item's.
            owner.ReportFailure(QStringLiteral("ValidateStructure"), m);
            owner.ValidateErrList << QStringLiteral("Error in - ") + Name + QStringLiteral(": ") + m;
        });
}

// Preparation, query and check share one try block, so an error becomes the header plus its
// message and the next Validate method still runs. A name with no row adds nothing.
void TIviewValidate::CheckFirst(const char* Structure, const QString& Sql, const QString& Name, const QString& Header)
{
    std::unique_ptr<TDesignerSet> set;
    try {
        set = OpenSet(qvp, "uIViewTables", Structure);
        OpenQuery(Sql, Name, false);
        TClientDataSet& cds = *xds->CDS;
        if (!cds.IsEmpty()) {
            cds.First();
            const QString err = CheckRecord(*set, RecordId(cds));
            if (!err.isEmpty())
                owner.ValidateErrList << Header << err;
        }
    } catch (const std::exception& e) {
        owner.ValidateErrList << Header << ErrorMessage(e);
    }
}

// The counterpart of CheckElements without a progress line. Errors from preparing the structure or
// opening the query pass to RunChecks and end the run, while an error within a row is reported and
// the loop moves on. A failed check adds three entries: an empty one, the header and the message.
void TIviewValidate::CheckEvery(const char* Structure, const QString& Sql, const QString& Name, bool PrepareFirst,
                                const std::function<QString(TClientDataSet&)>& Header)
{
    std::unique_ptr<TDesignerSet> set;
    if (PrepareFirst)
        set = OpenSet(qvp, "uIViewTables", Structure);
    OpenQuery(Sql, Name, true);
    TClientDataSet& cds = *xds->CDS;
    if (cds.IsEmpty())
        return;
    if (!set)
        set = OpenSet(qvp, "uIViewTables", Structure);
    for (cds.First(); !cds.Eof(); cds.Next()) {
        try {
            const QString err = CheckRecord(*set, RecordId(cds));
            if (!err.isEmpty())
                owner.ValidateErrList << QString() << Header(cds) << err;
        } catch (const std::exception& e) {
            owner.ValidateErrList << Header(cds) << ErrorMessage(e);
        }
    }
}

void TIviewValidate::ValidateIviewRecord(const QString& Name)
{
    CheckFirst("ad_i", QStringLiteral("select zir_iviewsid from zir_iviews where name = :name"), Name,
               QStringLiteral(">>Error in saving iview ") + Name);
}

void TIviewValidate::ValidateIviewTransRecord(const QString& Name)
{
    CheckFirst("ad_ia", QStringLiteral("select ZIR_IVIEWMAINid from ZIR_IVIEWMAIN where iname = :name"), Name,
               QStringLiteral(">>Error in saving iviewtrans ") + Name);
}

void TIviewValidate::ValidateSqlRecords(const QString& Name)
{
    CheckEvery("ad_iq", QStringLiteral("select ZIR_IVIEWSQLid,sname from ZIR_IVIEWSQL where iname = :name"), Name, true,
               [](TClientDataSet& c) { return QStringLiteral(">>Error in saving sql ") + Col(c, "sname"); });
}

// Caption first, name in brackets: pcaption "From date" and pname "fdate" give "From date(fdate)".
// Columns are labelled the same way.
void TIviewValidate::ValidateParamRecords(const QString& Name)
{
    CheckEvery("ad_ip",
               QStringLiteral("select zir_iviewparamsid,pname,pcaption from zir_iviewparams where iname = :name"), Name,
               true, [](TClientDataSet& c) {
                   return QStringLiteral(">>Error in saving param ") + Col(c, "pcaption") + QLatin1Char('(')
                          + Col(c, "pname") + QLatin1Char(')');
               });
}

void TIviewValidate::ValidateColumnRecords(const QString& Name)
{
    CheckEvery("ad_ic", QStringLiteral("select zir_iviewcolsid,f_name,f_caption from zir_iviewcols where iname = :name"),
               Name, true, [](TClientDataSet& c) {
                   return QStringLiteral(">>Error in saving column ") + Col(c, "f_caption") + QLatin1Char('(')
                          + Col(c, "f_name") + QLatin1Char(')');
               });
}

void TIviewValidate::ValidateSubTotalRecords(const QString& Name)
{
    // The query returns the id alone, so the rows have nothing to name them by in the report; one
    // header, captured by copy, serves them all.
    const QString header = QStringLiteral(">>Error in saving subtotals for iview  ") + Name;
    CheckEvery("ad_is",
               QStringLiteral("select zir_iviewsubtotalshdrsid from zir_iviewsubtotalshdrs where hiname = :name"), Name,
               false, [header](TClientDataSet&) { return header; });
}

void TIviewValidate::ValidateHyperlinkRecords(const QString& Name)
{
    CheckEvery("ad_ih", QStringLiteral("select zir_iviewhyplinkid,hypname from zir_iviewhyplink where iname = :name"),
               Name, false,
               [](TClientDataSet& c) { return QStringLiteral(">>Error in saving hyperlink ") + Col(c, "hypname"); });
}

void TIviewValidate::ValidateColumnFormatRecords(const QString& Name)
{
    CheckEvery("ad_if", QStringLiteral("select zir_iviewcformatid,name from zir_iviewcformat where iname = :name"), Name,
               false, [](TClientDataSet& c) {
                   return QStringLiteral(">>Error in saving column format for column ") + Col(c, "name");
               });
}
