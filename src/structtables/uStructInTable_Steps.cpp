// The table steps of the classic structure save: header, fields, pop grids, frames,
// master-detail maps, gen maps and fill grids.

#include "uStructInTable.h"
#include "uStructInTablePrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <climits>
#include <functional>
#include <utility>
#include <vector>

using namespace structtables;

namespace {

// Turns a loaded structure definition into rows of the Qvp tables, one step per kind of object,
// taking values partly from sdef and partly from the XML nodes. The steps share the dataset x,
// several scratch lists and the node members, so they must run one after another. SaveTStruct,
// saveflds and saveDC use xnode as they find it, while saveMDMaps, saveGenmaps and saveFillgrid
// set it and leave it null on return, so the first three need it set beforehand. A failure is
// logged and put in ErrMsg rather than raised; SavePopDc leaves ErrMsg alone, and the map text of
// saveMDMaps stands outside its handler.
const QString kC = QStringLiteral("c");
// Numbers reach Submit as text too, and this code marks them as numeric. Some number columns, such
// as SCol, tardc and srcdc, are submitted with kC all the same.
const QString kN = QStringLiteral("n");

// Gives the statements of its scope their savepoints back where the save holds the savepoint
// rule: what fails there is left out alone and the save goes on, so its failure must not end the
// save's transaction.
class TOwnSavepoints {
public:
    // Keeps the connection's current count and sets it to zero for the life of the object. A null
    // connection is accepted and makes the object do nothing.
    explicit TOwnSavepoints(pConnection c) : FConnection(c), FHeld(c ? c->StatementSavepointsHeld : 0)
    {
        if (FConnection)
            FConnection->StatementSavepointsHeld = 0;
    }
    // Puts back the count found at construction, also when the scope is left by an exception. The
    // connection is only borrowed and must outlive this object.
    ~TOwnSavepoints()
    {
        if (FConnection)
            FConnection->StatementSavepointsHeld = FHeld;
    }
    // A copy would write the held count back a second time, possibly after the connection's count
    // had moved on.
    TOwnSavepoints(const TOwnSavepoints&) = delete;
    TOwnSavepoints& operator=(const TOwnSavepoints&) = delete;

private:
    pConnection FConnection;
    int FHeld;
};

// The rows of one table as one insert of several rows, where the dataset writes literal rows
// (dbExpress on PostgreSQL) and no hook changes a row before it is written; elsewhere each row
// is posted as it comes. Each row's log line waits with it, so the log reads as if the rows went
// one by one: a failing insert is rolled back to a savepoint of its own and its rows run singly
// up to the one that fails, whose lines and error are those of a single write. Only a writer
// that undoes all of its rows on a failure gathers them. Rows not flushed are dropped.
class TGatheredRows {
public:
    // The choice between gathering and posting is made once, here. A BeforePost hook or another
    // insert method set on the dataset later would not switch gathering off, so the dataset must
    // be fully set up first. It must also outlive this object, which keeps a reference to it.
    TGatheredRows(TXDS& x, std::function<void(const QString&)> writeLine)
        : FX(x), FWriteLine(std::move(writeLine)),
          FOn(x.Connection && x.Connection->Kind() == TDbKind::Postgre && x.Connection->dbx && x.Dbx
              && x.XInsert == &TXDS::dinsert && !x.BeforePost)
    {
    }

    // The log line of the row that comes next.
    void Line(const QString& text)
    {
        // A waiting line is tagged with the index its row will get, which is the number of rows
        // gathered so far: with two rows waiting, the next line gets 2. That is why Line must be
        // called before Post; after it, the line would count as the following row's.
        if (FOn)
            FLines.push_back({int(FRows.size()), text});
        else
            FWriteLine(text);
    }

    // In place of Post for a row begun with Append; name is what a failure of the row names.
    void Post(const QString& name)
    {
        // Without gathering, an error comes straight out of the dataset's Post and FailedName
        // stays empty, so the caller has to know for itself which row it was writing.
        if (!FOn) {
            FX.Post();
            return;
        }
        // Has the dataset render the pending row as two texts, the column names and the literal
        // values, instead of sending it.
        FX.GenerateLiteralLists();
        // A row that yields no columns adds nothing to the insert. Otherwise the trailing
        // separator of each list is cut, so that "a,b," becomes "a,b".
        if (!FX.InsFields.isEmpty()) {
            FX.InsFields.chop(1);
            FX.InsValues.chop(1);
            const QString table = FX.gf && FX.gf->lowercase_tablenames ? LowerCase(FX.GetTable()) : FX.GetTable();
            const QString head =
                QStringLiteral("insert into ") + table + QStringLiteral(" (") + FX.InsFields + QStringLiteral(") values ");
            // One insert has one column list, so a row with another table or other columns first
            // sends the rows gathered before it. This row's own log line already waits with a
            // higher index than theirs: it goes out if that flush succeeds and is held back if one
            // of the earlier rows fails.
            if (head != FHead)
                Flush();
            FHead = head;
            // Stored as a bracketed group, so that Flush can join the groups: two rows give
            // "insert into t (a,b) values (1,'x'), (2,'y')".
            FRows << QLatin1Char('(') + FX.InsValues + QLatin1Char(')');
            FNames << name;
        }
        // The row now lives on as text in FRows, so the dataset's edit is dropped unsent and the
        // next Append starts from an empty row.
        FX.ClearEdit();
    }

    // Writes the rows; on a failure FailedName is the row that failed, and its error is raised.
    void Flush()
    {
        // With no rows waiting there can still be log lines, for instance from a row that had no
        // columns.
        if (FRows.isEmpty()) {
            WriteLines(INT_MAX);
            return;
        }
        const QString head = FHead;
        // The waiting rows are taken out before anything is executed. If an insert throws, the
        // object is already empty and a later Flush cannot send the same rows again.
        const QStringList rows = std::move(FRows), names = std::move(FNames);
        FHead.clear();
        FRows.clear();
        FNames.clear();
        const bool several = rows.size() > 1;
        // The savepoint lets the rows run again one by one when the insert fails; outside a
        // transaction the failed insert has left nothing to undo.
        const bool savepoint = several && FX.Connection->dbx->InTransaction();
        // The savepoint is set only for several rows, because a single row is never run a second
        // time.
        try {
            if (savepoint)
                FX.Connection->dbx->ExecuteDirect(QStringLiteral("savepoint qvrows"));
            Run(head + rows.join(QStringLiteral(", ")));
        } catch (const std::exception&) {
            // With one row there is nothing to narrow down: it is the one that failed, so its
            // lines are written and the driver's error goes on unchanged.
            if (!several) {
                FailedName = names.value(0);
                WriteLines(0);
                throw;
            }
            // PostgreSQL refuses further statements in a transaction after an error until it is
            // rolled back, so without this step the single inserts below would all fail too.
            if (savepoint)
                FX.Connection->dbx->ExecuteDirect(QStringLiteral("rollback to savepoint qvrows"));
            // Finds the culprit by running the rows singly in their order. If the second of three
            // fails, the first has been written, FailedName is the second's name, the lines of
            // rows 0 and 1 are logged, and the third is neither tried nor logged.
            for (int k = 0; k < rows.size(); ++k) {
                try {
                    Run(head + rows[k]);
                } catch (const std::exception&) {
                    FailedName = names[k];
                    WriteLines(k);
                    throw;
                }
            }
            // Reached when each row went in on its own although the joint insert failed. The error
            // of the joint insert is still raised, with FailedName left empty because no single
            // row is to blame.
            WriteLines(INT_MAX);
            throw;
        }
        WriteLines(INT_MAX);
    }

    // Writes the waiting log lines of the rows up to row last.
    void WriteLines(int last)
    {
        // Lines are kept in order of arrival, and a row may have several or none. INT_MAX as the
        // limit lets all of them through.
        for (const auto& [row, text] : FLines)
            if (row <= last)
                FWriteLine(text);
        // Lines beyond the limit are discarded here, not kept for a later call, and no line is
        // written twice.
        FLines.clear();
    }

    // Empty as long as no gathered row has failed. It is not reset by a later Flush, so an object
    // is good for one failure.
    QString FailedName;

private:
    // Uses the caller's own dataset, so a Flush replaces its SQL text and closes whatever result
    // it had open.
    void Run(const QString& text)
    {
        FX.close();
        FX.SetSqlText(text);
        FX.execsql();
    }

    TXDS& FX;
    const std::function<void(const QString&)> FWriteLine;
    const bool FOn;
    // The insert text up to "values", common to all rows in FRows; empty when none are waiting.
    QString FHead;
    // Parallel lists: FNames[k] is the name to report when FRows[k] fails.
    QStringList FRows, FNames;
    // Each entry pairs the index of a row in FRows with a log line that belongs to it.
    std::vector<std::pair<int, QString>> FLines;
};

// "T" when the property text is exactly "True".
QString PropFlag(const TXMLNode& node, const QString& code)
{
    // The comparison is case-sensitive, so "true", "T" and a missing property all give "F".
    return Flag(Prop(node, code) == QLatin1String("True"));
}

// The first-column values of a list field's value dataset, joined with "|".
QString ListValuesOf(TFld& f)
{
    // A field that takes no list, or whose query or dataset is absent, gives an empty text rather
    // than an error.
    if (!f.FromList || !f.QSelect || !f.QSelect->CDS)
        return QString();
    QStringList values;
    TClientDataSet& cds = *f.QSelect->CDS;
    if (cds.FieldCount() == 0)
        return QString();
    // Walks the field's own dataset and leaves its cursor at the end. Values A and B come out as
    // "A|B"; a "|" inside a value is not escaped.
    for (cds.First(); !cds.Eof(); cds.Next())
        values << cds.Fields(0)->AsString();
    return values.join(QLatin1Char('|'));
}

// The numbering rows of an autogenerate field's a7/a41: six texts joined with "|" per row, the rows
// joined with "~#@~".
QString AutoGenDetails(const TXMLNode& field)
{
    const TXMLNode details = field.ChildNodes().FindNode(QStringLiteral("a7"));
    // Either level may be missing; the result is then empty, the same as for a field without
    // numbering rows.
    const TXMLNode rows = details ? details.ChildNodes().FindNode(QStringLiteral("a41")) : TXMLNode();
    if (!rows)
        return QString();
    QStringList out;
    for (const TXMLNode& row : rows.ChildNodes()) {
        if (row.NodeType() != ntElement)
            continue;
        QStringList parts;
        // The order of the codes is the stored format. A missing child still adds an empty piece,
        // so each row keeps five separators and a reader can go by position: with only the first
        // and third present, "x||y|||".
        for (const char* code : {"a42", "a53", "a43", "a44", "a45", "a54"})
            parts << Prop(row, QLatin1String(code));
        out << parts.join(QLatin1Char('|'));
    }
    return out.join(QStringLiteral("~#@~"));
}

} // namespace

// Writes the single header row of the structure. It reads the first child of xnode, so xnode must
// already stand on the definition's root.
void TstructInTable::SaveTStruct(const QString& name)
{
    try {
        inode = xnode.ChildNodes().First();
        x->close();
        WriteLine(QStringLiteral(" Updating TStruct :") + name);
        TStructDef& s = *sdef;
        // Null when the structure has no tracking element; AllFlds and AllUsers then come out as
        // "F" and both lists as empty.
        const TXMLNode track = inode ? inode.ChildNodes().FindNode(QStringLiteral("a6")) : TXMLNode();
        // Joins the values below one child of the tracking element with commas, so "u1" and "u2"
        // give "u1,u2".
        const auto trackList = [&](const char* code) {
            const TXMLNode list = track ? track.ChildNodes().FindNode(QLatin1String(code)) : TXMLNode();
            return list ? ChildValues(list).join(QLatin1Char(',')) : QString();
        };
        x->Append(QStringLiteral("QvpTStructs"));
        x->Submit(QStringLiteral("tstruct"), name, kC);
        x->Submit(QStringLiteral("caption"), s.Caption, kC);
        x->Submit(QStringLiteral("SaveCtrlFld"), s.savecontrol, kC);
        x->Submit(QStringLiteral("DelCtrlFld"), s.delcontrol, kC);
        x->Submit(QStringLiteral("Attach"), Flag(s.attach), kC);
        x->Submit(QStringLiteral("SearchCond"), s.SearchCond, kC);
        x->Submit(QStringLiteral("ListView"), Flag(s.ListView), kC);
        x->Submit(QStringLiteral("SchemaName"), s.SchemaName, kC);
        x->Submit(QStringLiteral("WorkFlow"), Flag(s.WorkFlow), kC);
        x->Submit(QStringLiteral("Traceability"), Flag(s.Traceability), kC);
        x->Submit(QStringLiteral("AllFlds"), Flag(track && track.Attributes(QStringLiteral("aflds")) == u"t"), kC);
        x->Submit(QStringLiteral("TrackChanges"), Flag(s.track_chng), kC);
        x->Submit(QStringLiteral("TrackFlds"), trackList("a22"), kC);
        x->Submit(QStringLiteral("AllUsers"), Flag(track && track.Attributes(QStringLiteral("ausers")) == u"t"), kC);
        x->Submit(QStringLiteral("TrackUsers"), trackList("a21"), kC);
        x->Submit(QStringLiteral("UpdatedOn"), getupdtime, kC);
        x->Post();

        // The purpose is written only after Post, because WriteLongText finds the row by its
        // tstruct value. A text of nothing but blanks is not stored.
        purpose->Clear();
        ChildLines(inode ? inode.ChildNodes().FindNode(QStringLiteral("a59")) : TXMLNode(), *purpose);
        if (!Trim(purpose->Text()).isEmpty())
            WriteLongText(*x, QStringLiteral("purpose"), QStringLiteral("QvpTstructs"), QStringLiteral("tstruct=:tstruct"),
                          {{QStringLiteral("tstruct"), name}}, purpose->Text());
    } catch (const std::exception& e) {
        // The error ends here and is not raised again; ErrMsg is what tells the caller that the
        // step failed.
        const QString message = ErrorMessage(e);
        LogFailure(QStringLiteral("savetstruct"), message);
        WriteLine(QStringLiteral("Error in tstruct - ") + name + QStringLiteral(": ") + message);
        ErrMsg = message;
    }
}

// Writes one qvpflds row per field, through TGatheredRows so that neighbouring rows can share an
// insert. The first failure ends the step, and rows still waiting at that moment are never sent.
void TstructInTable::saveflds(const QString& name)
{
    QString current;
    TGatheredRows rows(*x, [this](const QString& line) { WriteLine(line); });
    try {
        for (const auto& held : sdef->flds) {
            TFld& f = *held;
            // Remembered outside the loop's scope so that the handler can name the field being
            // worked on.
            current = f.FieldName;
            x->close();
            sl->Clear();
            inode = xnode.ChildNodes().FindNode(f.FieldName);
            rows.Line(QStringLiteral(" Updating Field :") + f.FieldName);
            // Some columns below come only from the XML element, so a field without one stops the
            // step, and the fields after it are not written either.
            if (!inode)
                throw EQvError(QStringLiteral("The field has no element in the structure definition"));
            // The type defaults to text, so only the numeric columns name theirs.
            const auto s = [&](const char* column, const QString& value, const QString& type = kC) {
                x->Submit(QLatin1String(column), value, type);
            };
            x->Append(QStringLiteral("QvpFlds"));
            s("tstruct", name);
            s("Itype", QStringLiteral("Fields"));
            s("Fname", f.FieldName);
            s("caption", f.Caption);
            s("datatype", f.DataType);
            // For data type "t" the width column gets a fixed value whatever Width holds; a field
            // of another type with Width 50 gets "50".
            s("datawidth", f.DataType == u"t" ? QStringLiteral("99999") : IntToStr(f.Width), kN);
            s("modeofentry", f.ModeofEntry);
            s("expression", f.cexp);
            s("valexpr", f.cvalexp);
            s("srcTf", f.Sourcetable);
            s("srcFld", f.SourceField);
            s("flddecimal", IntToStr(f.Dec), kN);
            s("dcname", QStringLiteral("dc") + IntToStr(f.FrameNo));
            s("frmno", IntToStr(f.FrameNo), kN);
            s("AsGrid", Flag(f.AsGrid));
            s("Hidden", Flag(f.hidden));
            s("readonly", Flag(f.readonly));
            s("savevalue", Flag(f.SaveValue));
            s("ordno", IntToStr(f.orderno), kN);
            s("customdatatype", f.CustType);
            s("stype", f.SelType);
            s("AllowEmpty", Flag(f.Empty));
            // The column says the opposite of the member: NoDuplicate true is stored as "F".
            s("AllowDuplicate", Flag(!f.NoDuplicate));
            s("TabStop", Flag(f.Tabstop));
            s("SetCarry", Flag(f.SetCarry));
            s("ApplyComma", Flag(f.ApplyComma));
            s("OnlyPositive", Flag(f.OnlyPositive));
            s("ClientValidate", Flag(f.ClientValidation));
            s("Mask", f.Mask);
            s("Pattern", f.Pattern);
            s("Hint", f.Hint);
            // Zero means that no character is set. It must be stored as an empty text, since
            // converting it would give a string holding a null character.
            s("PWordChar", f.pwchar == 0 ? QString() : QString(QChar::fromLatin1(f.pwchar)));
            s("SrcKey", Flag(f.SourceKey));
            s("SgWidth", f.sgwidth);
            s("SgHeight", IntToStr(f.sgheight), kN);
            s("CField", f.CField);
            s("SrcTrans", f.SourceTransid);
            s("SCol", IntToStr(f.searchcol));
            s("AutoSelect", Flag(f.Autoselect));
            s("LinkField", f.LinkField);
            s("Suggestive", Flag(f.Suggestive));
            s("CType", f.ComponentType);
            s("DispType", f.Kind);
            s("Sep", f.Separator);
            s("Font", f.FontStr);
            s("Color", f.ColorStr);
            s("tlhw", f.tlhw);
            s("lbltlhw", f.lbltlhw);
            s("RefreshOnSave", Flag(f.Refresh));
            // The optional columns here and below are left out instead of being sent empty. A row
            // with a different column list cannot join the waiting insert, so such fields can
            // split the gathered rows into several inserts.
            if (f.SearchSQL)
                s("SearchSQL", f.SearchSQL->Text());
            if (f.displaydetail)
                s("DispDet", f.displaydetail->Text());
            s("TableName", f.Tablename);
            s("runtimefld", inode.Attributes(QStringLiteral("runtimefld")));
            s("applyrule", inode.Attributes(QStringLiteral("applyrule")));
            s("displaytotal", inode.Attributes(QStringLiteral("displaytotal")));
            s("ListValues", ListValuesOf(f));
            if (LowerCase(f.ModeofEntry) == u"autogenerate")
                s("AutoGenDet", AutoGenDetails(inode));
            purpose->Clear();
            ChildLines(inode.ChildNodes().FindNode(QStringLiteral("a59")), *purpose);
            if (!Trim(purpose->Text()).isEmpty())
                s("purpose", purpose->Text());
            // May only queue the row. Its error can therefore surface at a later Post or Flush,
            // while another field is being handled.
            rows.Post(f.FieldName);

            if (f.SQL) {
                // sl is scratch space shared with the other steps; the text is copied so that the
                // field's own SQL list stays untouched.
                sl->Assign(*f.SQL);
                if (!sl->Text().isEmpty()) {
                    // The long text goes into the row, which must be written first.
                    rows.Flush();
                    WriteLongText(*x, QStringLiteral("fldSQl"), QStringLiteral("qvpflds"),
                                  QStringLiteral("tstruct=:tstruct and FName=:fname"),
                                  {{QStringLiteral("tstruct"), name}, {QStringLiteral("fname"), f.FieldName}},
                                  sl->Text());
                }
            }
        }
        // Sends the rows gathered since the last field with SQL text. The destructor does not
        // write them, so without this call they would be lost.
        rows.Flush();
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        // A gathered row can fail long after its turn. With fields A, B and C waiting and B
        // rejected by the last Flush, current is already C and FailedName corrects it to B.
        // Otherwise the error belongs to the current field, and the lines still waiting are
        // written first so that they stand before the error line.
        if (!rows.FailedName.isEmpty())
            current = rows.FailedName;
        else
            rows.WriteLines(INT_MAX);
        LogFailure(QStringLiteral("saveflds"), message);
        WriteLine(QStringLiteral("Error in - ") + current + QStringLiteral(": ") + message);
        ErrMsg = message;
    }
}

// Called by saveDC while x holds a half-filled QvpDc row, so it must work on xl and leave x alone.
// It keeps its failures to itself: they are logged, ErrMsg stays as it was, and saveDC goes on
// with its row.
void TstructInTable::SavePopDc(const QString& name, TPopgrid* popgrid)
{
    // Declared outside the try block so that it also covers the handler; the count is restored on
    // return, before saveDC posts its own row.
    const TOwnSavepoints own(qvp->dbm->Connection);
    try {
        xl->close();
        sl->Clear();
        // Thrown inside the try block, so a missing pop grid is logged in the same way as a failed
        // write.
        if (!popgrid)
            throw EQvError(QStringLiteral("The pop-up frame has no pop grid"));
        const TPopgrid& p = *popgrid;
        const QString dcname = QStringLiteral("dc") + IntToStr(p.FrameNo);
        // These columns take lower-case "t" and "f", unlike the "T" and "F" that Flag gives in the
        // other tables.
        const auto lower = [](bool b) { return b ? QStringLiteral("t") : QStringLiteral("f"); };
        xl->Append(QStringLiteral("QvpPopDc"));
        xl->Submit(QStringLiteral("tstruct"), name, kC);
        xl->Submit(QStringLiteral("frameno"), IntToStr(p.FrameNo), kN);
        xl->Submit(QStringLiteral("dcname"), dcname, kC);
        xl->Submit(QStringLiteral("parent"), p.Parent, kC);
        xl->Submit(QStringLiteral("parentfield"), p.ParentField, kC);
        xl->Submit(QStringLiteral("heading"), p.Heading, kC);
        xl->Submit(QStringLiteral("popcond"), p.Popcond, kC);
        xl->Submit(QStringLiteral("autoshow"), lower(p.AutoShow), kC);
        xl->Submit(QStringLiteral("firmbind"), lower(p.FirmBind), kC);
        xl->Submit(QStringLiteral("keycols"), p.keyCols, kC);
        xl->Submit(QStringLiteral("dispfield"), p.DispField, kC);
        xl->Submit(QStringLiteral("sumformat"), p.SumFormat, kC);
        xl->Submit(QStringLiteral("delimiter"), p.Delimiter, kC);
        xl->Submit(QStringLiteral("addrow"), lower(p.AutoFillFld), kC);
        xl->Submit(QStringLiteral("showbuttons"), p.ShowButtons, kC);
        xl->Post();
        // The fill text is stored after Post because its condition looks up the row just written.
        // Null and empty texts are both skipped.
        if (p.AutoFill) {
            sl->Assign(*p.AutoFill);
            if (!sl->Text().isEmpty())
                WriteLongText(*xl, QStringLiteral("autofill"), QStringLiteral("QvpPopDc"),
                              QStringLiteral("tstruct=:tstruct and dcname=:dcname"),
                              {{QStringLiteral("tstruct"), name}, {QStringLiteral("dcname"), dcname}},
                              sl->Text());
        }
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        LogFailure(QStringLiteral("SavePopDc"), message);
        WriteLine(QStringLiteral("Error in - ") + name + QStringLiteral(": ") + message);
    }
}

// Writes one QvpDc row per frame, keyed "dc" plus the frame number, so frame 3 is "dc3". The same
// key finds the frame's XML element, from which only the purpose is read.
void TstructInTable::saveDC(const QString& name)
{
    x->close();
    for (const auto& held : sdef->frames) {
        const TFrm& fr = *held;
        const QString key = QStringLiteral("dc") + IntToStr(fr.FrameNo);
        try {
            x->Append(QStringLiteral("QvpDc"));
            x->Submit(QStringLiteral("tstruct"), name, kC);
            x->Submit(QStringLiteral("Dname"), key, kC);
            WriteLine(QStringLiteral("  Updating DC: ") + key);
            x->Submit(QStringLiteral("Dcno"), IntToStr(fr.FrameNo), kN);
            x->Submit(QStringLiteral("caption"), fr.caption, kC);
            x->Submit(QStringLiteral("tablename"), fr.TableName, kC);
            x->Submit(QStringLiteral("asgrid"), Flag(fr.AsGrid), kC);
            x->Submit(QStringLiteral("allowchange"), Flag(fr.AllowChange), kC);
            x->Submit(QStringLiteral("allowempty"), Flag(fr.AllowEmpty), kC);
            x->Submit(QStringLiteral("AddRow"), Flag(fr.AllowAddRow), kC);
            x->Submit(QStringLiteral("DeleteRow"), Flag(fr.AllowDeleteRow), kC);
            if (fr.Popup) {
                x->Submit(QStringLiteral("popup"), QStringLiteral("T"), kC);
                // An index outside the list is passed on as null, so SavePopDc logs the problem
                // instead of the list being read out of bounds. With two pop grids, index 2 is
                // such a case; the frame's own row still says "T" for popup.
                const bool known = fr.PopIndex >= 0 && fr.PopIndex < int(sdef->popgrids.size());
                SavePopDc(name, known ? sdef->popgrids[size_t(fr.PopIndex)].get() : nullptr);
            } else {
                x->Submit(QStringLiteral("popup"), QStringLiteral("F"), kC);
            }
            inode = xnode.ChildNodes().FindNode(key);
            purpose->Clear();
            ChildLines(inode ? inode.ChildNodes().FindNode(QStringLiteral("a59")) : TXMLNode(), *purpose);
            if (!Trim(purpose->Text()).isEmpty())
                x->Submit(QStringLiteral("purpose"), purpose->Text(), kC);
            x->Post();
        } catch (const std::exception& e) {
            const QString message = ErrorMessage(e);
            LogFailure(QStringLiteral("saveDC"), message);
            WriteLine(QStringLiteral("Error in - ") + key + QStringLiteral(": ") + message);
            ErrMsg = message;
            // Stops at the first frame that fails; frames already posted are not undone here.
            break;
        }
    }
}

// Works straight from the XML: a map is any child element of the root whose cat attribute is
// "mdmap", and its element name is its key.
void TstructInTable::saveMDMaps(const QString& name)
{
    xml = sdef->XML();
    xnode = xml->DocumentElement();
    x->close();
    for (const TXMLNode& element : xnode.ChildNodes()) {
        if (element.NodeType() != ntElement)
            continue;
        const QString mname = element.NodeName();
        try {
            inode = element;
            // Leaves the whole pass, so the map text after the handler is skipped for other
            // elements too.
            if (element.Attributes(QStringLiteral("cat")) != u"mdmap")
                continue;
            // Emptied for each map, so that no text of the previous one can end up in this row.
            sl->Clear();
            purpose->Clear();
            WriteLine(QStringLiteral("  Updating mdmap: ") + mname);
            x->Append(QStringLiteral("qvpmdmaps"));
            x->Submit(QStringLiteral("tstruct"), name, kC);
            x->Submit(QStringLiteral("mname"), mname, kC);
            x->Submit(QStringLiteral("caption"), Prop(element, QStringLiteral("a2")), kC);
            x->Submit(QStringLiteral("extended"), PropFlag(element, QStringLiteral("a16")), kC);
            x->Submit(QStringLiteral("mastrans"), Prop(element, QStringLiteral("a3")), kC);
            x->Submit(QStringLiteral("masfld"), Prop(element, QStringLiteral("a4")), kC);
            x->Submit(QStringLiteral("detfld"), Prop(element, QStringLiteral("a5")), kC);
            x->Submit(QStringLiteral("msrcfld"), Prop(element, QStringLiteral("a6")), kC);
            x->Submit(QStringLiteral("dtlsrcfld"), Prop(element, QStringLiteral("a7")), kC);
            x->Submit(QStringLiteral("mastable"), Prop(element, QStringLiteral("a8")), kC);
            x->Submit(QStringLiteral("updatetype"), Prop(element, QStringLiteral("a9")), kC);
            x->Submit(QStringLiteral("ctrlfield"), Prop(element, QStringLiteral("a11")), kC);
            x->Submit(QStringLiteral("masdec"), Prop(element, QStringLiteral("a14")), kN);
            x->Submit(QStringLiteral("mdappend"), PropFlag(element, QStringLiteral("a12")), kC);
            x->Submit(QStringLiteral("InitonDel"), PropFlag(element, QStringLiteral("a13")), kC);
            x->Submit(QStringLiteral("onapprove"), PropFlag(element, QStringLiteral("a17")), kC);
            x->Submit(QStringLiteral("onreject"), PropFlag(element, QStringLiteral("a18")), kC);
            // Both long texts of the map, the purpose and the map text, are stored into this row
            // and need it to be posted first.
            x->Post();
            ChildLines(element.ChildNodes().FindNode(QStringLiteral("a59")), *purpose);
            if (!Trim(purpose->Text()).isEmpty())
                WriteLongText(*x, QStringLiteral("purpose"), QStringLiteral("qvpmdmaps"),
                              QStringLiteral("tstruct=:tstruct and MName=:mname"),
                              {{QStringLiteral("tstruct"), name}, {QStringLiteral("mname"), mname}}, purpose->Text());
        } catch (const std::exception& e) {
            const QString message = ErrorMessage(e);
            LogFailure(QStringLiteral("saveMDMaps"), message);
            WriteLine(QStringLiteral("Error in - ") + mname + QStringLiteral(": ") + message);
            ErrMsg = message;
            break;
        }
        // A failure of the map text is the driver's to report.
        cnode = element.ChildNodes().FindNode(QStringLiteral("a15"));
        // Unlike the purpose, the map text is not trimmed for the test, so a text of blanks is
        // still stored.
        ChildLines(cnode, *sl);
        if (!sl->Text().isEmpty())
            WriteLongText(*x, QStringLiteral("maptext"), QStringLiteral("qvpmdmaps"),
                          QStringLiteral("tstruct=:tstruct and mname =:mname"),
                          {{QStringLiteral("tstruct"), name}, {QStringLiteral("mname"), mname}}, sl->Text());
    }
    // Lets go of the nodes so that the members do not point into the document after the step. A
    // step that relies on xnode needs it set again.
    xnode = inode = cnode = TXMLNode();
}

// Writes each "genmap" element as a qvpgenmaps row, then its long texts, then one qvpgenmapdtl row
// per mapping line.
void TstructInTable::saveGenmaps(const QString& name)
{
    xml = sdef->XML();
    xnode = xml->DocumentElement();
    for (const TXMLNode& element : xnode.ChildNodes()) {
        if (element.NodeType() != ntElement)
            continue;
        // Names the map in an error line: the element name until the map's own name has been read,
        // that name afterwards.
        QString label = element.NodeName();
        try {
            x->close();
            inode = element;
            if (element.Attributes(QStringLiteral("cat")) != u"genmap")
                continue;
            sl->Clear();
            purpose->Clear();
            post->Clear();
            const QString gname = Prop(element, QStringLiteral("a1"));
            // The name is the key in both tables and in the conditions below, so a map without one
            // cannot be stored and ends the step.
            if (gname.isEmpty())
                throw EQvError(QStringLiteral("The gen map ") + element.NodeName() + QStringLiteral(" has no name"));
            label = gname;
            WriteLine(QStringLiteral("  Updating GenMap: ") + gname);
            x->Append(QStringLiteral("qvpgenmaps"));
            x->Submit(QStringLiteral("tstruct"), name, kC);
            x->Submit(QStringLiteral("gname"), gname, kC);
            x->Submit(QStringLiteral("caption"), Prop(element, QStringLiteral("a2")), kC);
            x->Submit(QStringLiteral("qvpschema"), Prop(element, QStringLiteral("a7")), kC);
            x->Submit(QStringLiteral("basedondc"), Prop(element, QStringLiteral("a4")), kC);
            x->Submit(QStringLiteral("ctrlFldname"), Prop(element, QStringLiteral("a5")), kC);
            x->Submit(QStringLiteral("Targettstr"), Prop(element, QStringLiteral("a3")), kC);
            x->Submit(QStringLiteral("active"), PropFlag(element, QStringLiteral("a6")), kC);
            x->Submit(QStringLiteral("onapprove"), PropFlag(element, QStringLiteral("a17")), kC);
            x->Submit(QStringLiteral("onreject"), PropFlag(element, QStringLiteral("a18")), kC);
            x->Post();

            // The condition and its values serve both long texts; the parameter names must match
            // the keys in values.
            const QString condition = QStringLiteral("tstruct=:tstruct and GName=:gname");
            const TWhereParams values{{QStringLiteral("tstruct"), name}, {QStringLiteral("gname"), gname}};
            // Each value is added to the text so far, so an empty value adds no line and blanks stay.
            for (const QString& v : ChildValues(element.ChildNodes().FindNode(QStringLiteral("a59"))))
                purpose->SetText(purpose->Text() + v);
            // Tested without trimming, so a purpose made only of blanks is stored here, where the
            // other steps skip it.
            if (!purpose->Text().isEmpty())
                WriteLongText(*x, QStringLiteral("purpose"), QStringLiteral("qvpgenmaps"), condition, values,
                              purpose->Text());
            post->Clear();
            ChildLines(element.ChildNodes().FindNode(QStringLiteral("a9")), *post);
            if (!post->Text().isEmpty())
                WriteLongText(*x, QStringLiteral("onpost"), QStringLiteral("qvpgenmaps"), condition, values, post->Text());

            cnode = element.ChildNodes().FindNode(QStringLiteral("a8"));
            if (cnode)
                for (const TXMLNode& line : cnode.ChildNodes()) {
                    // In a mapping line the element's name is the target field and its text the
                    // source field: a qty element holding "amount" gives tarfld "qty" and srcfld
                    // "amount".
                    if (line.NodeType() != ntElement)
                        continue;
                    // The dataset was last used for the map's row, its long texts or the previous
                    // line, so it is closed before each new row.
                    x->close();
                    x->Append(QStringLiteral("qvpgenmapdtl"));
                    x->Submit(QStringLiteral("tstruct"), name, kC);
                    x->Submit(QStringLiteral("gname"), gname, kC);
                    x->Submit(QStringLiteral("tarfld"), line.NodeName(), kC);
                    x->Submit(QStringLiteral("srcfld"), line.Text(), kC);
                    x->Submit(QStringLiteral("trow"), line.Attributes(QStringLiteral("trow")), kN);
                    x->Submit(QStringLiteral("srow"), line.Attributes(QStringLiteral("srow")), kN);
                    x->Submit(QStringLiteral("control"), line.Attributes(QStringLiteral("control")), kC);
                    x->Submit(QStringLiteral("dgroup"), line.Attributes(QStringLiteral("group")), kC);
                    x->Submit(QStringLiteral("dtype"), line.Attributes(QStringLiteral("type")), kC);
                    x->Submit(QStringLiteral("ord"), line.Attributes(QStringLiteral("ord")), kC);
                    x->Submit(QStringLiteral("id"), Flag(line.Attributes(QStringLiteral("id")) == u"True"), kC);
                    x->Post();
                }
        } catch (const std::exception& e) {
            // The failure may come from a mapping line, when the map's own row and some of its
            // lines are already posted. Nothing is undone here, and later maps are not tried.
            const QString message = ErrorMessage(e);
            LogFailure(QStringLiteral("saveGenMaps"), message);
            WriteLine(QStringLiteral("Error in - ") + label + QStringLiteral(": ") + message);
            ErrMsg = message;
            break;
        }
    }
    xnode = inode = cnode = TXMLNode();
}

// Writes each fill grid as a Qvpfillgrid row, then its SQL, then one qvpfgdtl row per line of its
// column map. Rows are keyed by fname, while name is the caption and what the log shows.
void TstructInTable::saveFillgrid(const QString& name)
{
    xml = sdef->XML();
    xnode = xml->DocumentElement();
    for (const auto& held : sdef->fgs) {
        const TFg& g = *held;
        try {
            x->close();
            sl->Clear();
            caps->Clear();
            WriteLine(QStringLiteral("  Updating Fillgrid: ") + g.name);
            x->Append(QStringLiteral("Qvpfillgrid"));
            x->Submit(QStringLiteral("tstruct"), name, kC);
            x->Submit(QStringLiteral("fgname"), g.fname, kC);
            x->Submit(QStringLiteral("caption"), g.name, kC);
            x->Submit(QStringLiteral("fromiview"), Flag(g.FromIView), kC);
            x->Submit(QStringLiteral("multiselect"), Flag(g.MultiSelect), kC);
            x->Submit(QStringLiteral("AutoShow"), Flag(g.AutoShow), kC);
            x->Submit(QStringLiteral("validat"), Flag(g.ValidateRow), kC);
            x->Submit(QStringLiteral("ExeOnSave"), Flag(g.ExecuteOnSave), kC);
            x->Submit(QStringLiteral("firmbind"), Flag(g.firmbind), kC);
            x->Submit(QStringLiteral("footer"), g.FooterStr, kC);
            x->Submit(QStringLiteral("valexpr"), g.VExp, kC);
            x->Submit(QStringLiteral("selecton"), g.SelectOn, kC);
            x->Submit(QStringLiteral("tardc"), IntToStr(g.TargetFrame), kC);
            x->Submit(QStringLiteral("srcdc"), IntToStr(g.SourceFrame), kC);
            x->Submit(QStringLiteral("addrows"), IntToStr(g.AddRows), kC);
            x->Submit(QStringLiteral("GFld"), g.Groupfield, kC);
            x->Submit(QStringLiteral("PList"), g.ParamNames, kC);
            inode = xnode.ChildNodes().FindNode(g.fname);
            purpose->Clear();
            ChildLines(inode ? inode.ChildNodes().FindNode(QStringLiteral("a59")) : TXMLNode(), *purpose);
            if (!Trim(purpose->Text()).isEmpty())
                x->Submit(QStringLiteral("purpose"), purpose->Text(), kC);
            x->Post();

            const QString condition = QStringLiteral("tstruct=:tstruct and fgName=:fgname");
            const TWhereParams values{{QStringLiteral("tstruct"), name}, {QStringLiteral("fgname"), g.fname}};
            // A grid without a query simply gets no SQL text.
            if (g.q) {
                sl->SetText(g.q->CDS->CommandText());
                WriteLongText(*x, QStringLiteral("FGSQL"), QStringLiteral("Qvpfillgrid"), condition, values, sl->Text());
            }
            // sl and caps hold the map and the captions for the whole loop below, which also keeps
            // references to their lines, so nothing inside the loop may change either list.
            sl->SetText(g.Map ? g.Map->Text() : QString());
            caps->SetText(g.Caps ? g.Caps->Text() : QString());
            // The captions stand by position when every map line has one; otherwise a line takes the
            // caption keyed by its source column, or none.
            const bool byPosition = caps->Count() >= sl->Count();
            for (int i = 0; i < sl->Count(); ++i) {
                const QString& line = sl->Strings(i);
                // Split at the first "=" only: "qty=q1" gives target "qty" and source "q1", and
                // "a=b=c" gives source "b=c". A line without "=" is all target, with an empty
                // source.
                const int eq = line.indexOf(QLatin1Char('='));
                const QString target = eq < 0 ? line : line.left(eq);
                const QString source = eq < 0 ? QString() : line.mid(eq + 1);
                x->close();
                x->Append(QStringLiteral("qvpfgdtl"));
                x->Submit(QStringLiteral("tstruct"), name, kC);
                x->Submit(QStringLiteral("fgname"), g.fname, kC);
                x->Submit(QStringLiteral("tarfld"), target, kC);
                x->Submit(QStringLiteral("srcfld"), source, kC);
                if (caps->Count() > 0) {
                    // Example with map lines "qty=q1" and "rate=r1": the single caption "r1=Rate"
                    // is fewer than two, so it is matched by key, and only the second line gets
                    // "Rate". With captions "x=Qty" and "y=Rate" the keys are ignored and the
                    // lines get "Qty" and "Rate" in turn.
                    int at = byPosition ? i : -1;
                    if (!byPosition)
                        for (int c = 0; c < caps->Count() && at < 0; ++c) {
                            const QString& cap = caps->Strings(c);
                            const int ceq = cap.indexOf(QLatin1Char('='));
                            if (ceq >= 0 && cap.left(ceq) == source)
                                at = c;
                        }
                    if (at >= 0) {
                        const QString& cap = caps->Strings(at);
                        const int ceq = cap.indexOf(QLatin1Char('='));
                        // Only the part after the first "=" is stored; a caption without "=" gives
                        // an empty text. When no caption was found, the column is not submitted at
                        // all.
                        x->Submit(QStringLiteral("caption"), ceq < 0 ? QString() : cap.mid(ceq + 1), kC);
                    }
                }
                x->Post();
            }
        } catch (const std::exception& e) {
            const QString message = ErrorMessage(e);
            LogFailure(QStringLiteral("saveFillgrid"), message);
            WriteLine(QStringLiteral("Error in - ") + g.name + QStringLiteral(": ") + message);
            ErrMsg = message;
            break;
        }
    }
    xnode = TXMLNode();
}
