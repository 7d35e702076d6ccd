/*
 * Creates or extends an iview from an SQL text and a list of parameters, by two routes.
 * CreateIview writes the designer's zir_ rows itself, in a transaction or under a savepoint;
 * CreateIviewXML builds the iview's document, stores it and lets TIViewTables fill the related
 * tables. Both build nodes under venode from the defaults in penode, and both learn the result
 * columns from ExecuteIviewSQL, which leaves them in ResultColumns. The defaults must be loaded
 * and the parameters parsed before that point. Failures pass through Step, which logs and rethrows
 * them, and reach the caller as the returned text, which is empty on success.
 */
#include "uCreateIview.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uAutoPageCreate.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uIViewTables.h"
#include "uIviewNodes.h"
#include "uIviewRows.h"
#include "uQvProvider.h"
#include "uSqlSpans.h"
#include "uXDS.h"
#include "uiViewXML.h"


using namespace iviewnodes;
using namespace iviewrows;

namespace {

const QString kC = QStringLiteral("c");
const QString kN = QStringLiteral("n");
const QString kTask = QStringLiteral("Task1");

// Takes the letter in either case: "n" and "N" give Numeric. An empty or unknown letter gives
// Character.
QString TypeNameOfParam(const QString& type)
{
    const QString t = LowerCase(type);
    if (t == u"n")
        return QStringLiteral("Numeric");
    if (t == u"d")
        return QStringLiteral("Date/Time");
    return QStringLiteral("Character");
}

// The type name of a result column from the driver's own type: signed 16, 32 and 64-bit
// integers, double floats, money and decimals are numbers; dates and times dates; everything
// else (8-bit and unsigned integers, single floats, Booleans, texts, blobs) character.
QString TypeNameOfColumn(const TXColumn& c, bool pg)
{
    // The two lists number their types differently, so pg must match the connection: 10 is a date
    // in the second list and falls to Character in the first.
    const int t = c.NativeType;
    if (pg) {
        switch (t) {
        case 20: case 21: case 23: case 701: case 790: case 1700:
            return QStringLiteral("Numeric");
        case 1082: case 1083: case 1114: case 1184: case 1266:
            return QStringLiteral("Date/Time");
        default:
            return QStringLiteral("Character");
        }
    }
    switch (t) {
    case 2: case 3: case 8: case 9:
        // The unsigned flag is looked at for these four types alone; a column of type 246 stays
        // Numeric with it set.
        return c.Unsigned ? QStringLiteral("Character") : QStringLiteral("Numeric");
    case 0: case 5: case 246:
        return QStringLiteral("Numeric");
    case 7: case 10: case 11: case 12: case 14:
        return QStringLiteral("Date/Time");
    default:
        return QStringLiteral("Character");
    }
}

// Raises when the text holds a second statement: a ";" outside literals and comments that is
// followed by more than blanks and semicolons.
QString SingleStatement(const QString& sql, TDbKind kind)
{
    QString s = sql;
    int end = int(s.size());
    // Ending blanks and semicolons are cut first, so "select 1 ; ;" passes as "select 1". The cut
    // is also needed because ExecuteIviewSQL puts the text inside parentheses, where an ending
    // semicolon would break the statement.
    while (end > 0 && (s[end - 1].isSpace() || s[end - 1] == u';'))
        --end;
    s.truncate(end);
    // A ";" counts only where the server reads code: not in a quoted text or name, a comment or
    // (PostgreSQL) a dollar-quoted text, but in what a MariaDB executable comment holds.
    for (const TSqlSpan& span : SqlSpans(s, kind))
        if (span.Kind == TSqlSpanKind::Code && QStringView(s).mid(span.Start, span.End - span.Start).contains(u';'))
            throw EDatabaseError(QStringLiteral("The iview's SQL must be one statement"));
    return s;
}

} // namespace

// The datasets have separate jobs: vxds looks up the iview, its SQL and its parameters, qxds looks
// up stored columns, and cxds writes and deletes rows. A look-up can so be made without touching a
// row being filled in cxds.
TCreateIview::TCreateIview(TQvProvider* Qvp) : Qvpro(Qvp), ParamList(std::make_unique<TStringList>())
{
    TDBManager* dbm = Qvpro->dbm;
    vxds.reset(dbm->GetXDS(nullptr));
    cxds.reset(dbm->GetXDS(nullptr));
    qxds.reset(dbm->GetXDS(nullptr));
}

TCreateIview::~TCreateIview()
{
    for (auto* x : {&vxds, &cxds, &qxds})
        if (*x)
            (*x)->close();
}

// Wraps a piece of work in start and end messages. An exception is logged under the step's name
// and rethrown, so with nested steps each enclosing step logs it again on its way out. A return
// inside the work leaves only the work; the end message is still written.
template <typename F>
void TCreateIview::Step(const char* name, F work)
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    const QString step = QString::fromLatin1(name);
    gf.DoDebug->Msg(step + QStringLiteral(" module starts"));
    try {
        work();
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uCreateIView\\") + step + QStringLiteral(" - ") + message);
        gf.DoDebug->Msg(QStringLiteral("Error in ") + step + QStringLiteral(" - ") + message);
        throw;
    }
    gf.DoDebug->Msg(step + QStringLiteral(" module ends"));
}

// Gives penode, the source of the default properties for the Add methods, so both routes call it
// before building a node.
void TCreateIview::LoadIViewPropsXML()
{
    TiViewXML t;
    pxml = t.ConstructXML();
    penode = pxml->DocumentElement();
}

// Cuts each placeholder from "{dynamicfilter" to the next "}", in any letter case: "select * from
// t {dynamicfilter x} order by a" keeps the text on both sides. The search starts again after each
// cut until none is left. A placeholder without its closing brace raises an error.
QString TCreateIview::ChangeSQLForDynamicFilter(const QString& sql)
{
    QString s = sql;
    for (;;) {
        const int at = s.indexOf(QStringLiteral("{dynamicfilter"), 0, Qt::CaseInsensitive);
        if (at < 0)
            return s;
        const int close = s.indexOf(u'}', at);
        if (close < 0)
            throw EDatabaseError(QStringLiteral("Invalid SQL"));
        s.remove(at, close - at + 1);
    }
}

// Replaces the list with name=type items, such as "pdate=d,pqty=n". TypeLetterOf and both routes
// read the list afterwards.
void TCreateIview::ParseParams(const QString& paramtext)
{
    ParamList->Clear();
    ParamList->SetCommaText(paramtext);
}

// Gives the letter in lower case. A parameter that is not in the list, or has no type there,
// counts as text.
QString TCreateIview::TypeLetterOf(const QString& paramName) const
{
    const int i = ParamList->IndexOfName(paramName);
    const QString v = i < 0 ? QString() : LowerCase(ParamList->ValueFromIndex(i));
    return v.isEmpty() ? QStringLiteral("c") : v;
}

// ---- The working document -------------------------------------------------------------------

void TCreateIview::AddIviewNode()
{
    // An iview node that is already there keeps its other properties; only the name and caption
    // are written again below.
    TXMLNode iv = venode.ChildNodes().FindNode(QStringLiteral("iview"));
    if (!iv) {
        iv = venode.AddChild(QStringLiteral("iview"));
        iv.SetAttributes(QStringLiteral("cat"), QStringLiteral("iview"));
        iv.SetAttributes(QStringLiteral("parrange"), QStringLiteral("1"));
        AddDefProps(penode, QStringLiteral("iview"), iv);
        SetProp(iv, QStringLiteral("b9"), iViewName);
        SetProp(iv, QStringLiteral("a55"), QStringLiteral("select row"));
    }
    SetProp(iv, QStringLiteral("a0"), iViewName);
    SetProp(iv, QStringLiteral("a2"), iViewCap);
}

// Returns an existing comps node as it is; the default buttons are added only together with a new
// node.
TXMLNode TCreateIview::AddCompNode()
{
    TXMLNode comps = venode.ChildNodes().FindNode(QStringLiteral("comps"));
    if (!comps) {
        comps = venode.AddChild(QStringLiteral("comps"));
        comps.SetAttributes(QStringLiteral("cat"), QStringLiteral("comps"));
        comps.SetAttributes(QStringLiteral("LocalNum"), QStringLiteral("9"));
        defualtbtnadd(comps);
    }
    return comps;
}

void TCreateIview::defualtbtnadd(const TXMLNode& comps)
{
    // The number matches the six rows of the table below and is stored as ABTN by
    // StoreCompsDetails, so it has to change with the table.
    comps.SetAttributes(QStringLiteral("btn"), QStringLiteral("6"));
    // The four texts of a row are the node's name, its hint, its image and its task.
    static const char* const kButtons[][4] = {
        {"btn1", "Print", "print.bmp", "print"},
        {"btn2", "Preview", "preveiw.bmp", "preview"},
        {"btn3", "Page Setup / Printer Setting", "printersetting.bmp", "printersetting"},
        {"btn4", "View", "view.bmp", "view"},
        {"btn5", "Find", "find.bmp", "find"},
        {"btn6", "Tasks", "tasks.bmp", "tasks"},
    };
    for (const auto& b : kButtons) {
        const TXMLNode e = comps.AddChild(QString::fromLatin1(b[0]));
        const auto A = [&](const char* n, const QString& v) { e.SetAttributes(QString::fromLatin1(n), v); };
        A("caption", QString());
        A("hint", QString::fromLatin1(b[1]));
        A("img", QString::fromLatin1(b[2]));
        A("position", QStringLiteral("Left"));
        A("flat", QStringLiteral("True"));
        A("sname", QString());
        A("container", QString());
        A("action", QString());
        A("task", QString::fromLatin1(b[3]));
        A("def", QStringLiteral("right"));
        A("cat", QStringLiteral("btn"));
        A("parent", QStringLiteral("btnPanel"));
        A("tlhw", QStringLiteral("7,1,20,20"));
        A("font", QStringLiteral("Tahoma,8,clWindowText,ffff"));
    }
    // The heading is a child of comps like the buttons and comes after them, so
    // StoreDefaultButtons writes a row for it too.
    const TXMLNode head = comps.AddChild(QStringLiteral("x__head"));
    head.SetAttributes(QStringLiteral("caption"), iViewCap);
    head.SetAttributes(QStringLiteral("cat"), QStringLiteral("txt"));
    head.SetAttributes(QStringLiteral("parent"), QStringLiteral("pnlButton"));
    head.SetAttributes(QStringLiteral("align"), QStringLiteral("none"));
    head.SetAttributes(QStringLiteral("def"), QStringLiteral("left"));
    head.SetAttributes(QStringLiteral("tlhw"), QStringLiteral("7,5,24,75"));
    head.SetAttributes(QStringLiteral("font"), QStringLiteral("Tahoma,12,clWindowText,tfff"));
}

TXMLNode TCreateIview::AddSqlNode(const QString& sqltext)
{
    TXMLNode row = venode.ChildNodes().FindNode(QStringLiteral("row1"));
    // An existing row1 keeps its properties and only has its text replaced below.
    if (!row) {
        row = venode.AddChild(QStringLiteral("row1"));
        row.SetAttributes(QStringLiteral("cat"), QStringLiteral("sql"));
        AddDefProps(penode, QStringLiteral("sql"), row);
        SetProp(row, QStringLiteral("a1"), kTask);
        SetProp(row, QStringLiteral("a4"), QStringLiteral("reportsql"));
    }
    const TXMLNode a2 = Required(row, QStringLiteral("a2"));
    // The old lines are removed first; otherwise a shorter text would leave the end of the longer
    // one behind.
    a2.ChildNodes().Clear();
    TStringList lines;
    lines.SetText(sqltext);
    for (int i = 0; i < lines.Count(); ++i) {
        // Each line gets a node of its own, l0, l1 and so on. An empty line still gets its node,
        // without text, so the numbers keep following the lines of the SQL.
        const TXMLNode l = a2.AddChild(QStringLiteral("l") + QString::number(i));
        if (!lines[i].isEmpty())
            l.SetText(lines[i]);
    }
    return row;
}

// The defaults go in before the parameter's own values, so the values set here are the last ones
// written. The name serves as node name, as a0 and as a2, and StoreParamDetails takes the key of
// the row from a0.
TXMLNode TCreateIview::AddParamElement(const QString& name, const QString& type, int ord)
{
    const TXMLNode p = venode.AddChild(name);
    AddDefProps(penode, QStringLiteral("params"), p);
    p.SetAttributes(QStringLiteral("cat"), QStringLiteral("params"));
    p.SetAttributes(QStringLiteral("ord"), QString::number(ord));
    SetProp(p, QStringLiteral("a1"), kTask);
    SetProp(p, QStringLiteral("a0"), name);
    SetProp(p, QStringLiteral("a2"), name);
    SetProp(p, QStringLiteral("a4"), TypeNameOfParam(type));
    SetProp(p, QStringLiteral("a13"), QStringLiteral("Accept"));
    return p;
}

// The column's name is used as the node's name and for both a2 and a3; StoreColDetails takes the
// row's key from a2. Numeric columns are also aligned to the right.
TXMLNode TCreateIview::AddColumnElement(const TResultColumn& col)
{
    const TXMLNode c = venode.AddChild(col.Name);
    c.SetAttributes(QStringLiteral("cat"), QStringLiteral("querycol"));
    AddDefProps(penode, QStringLiteral("querycol"), c);
    if (col.TypeName == u"Numeric")
        SetProp(c, QStringLiteral("a14"), QStringLiteral("Right"));
    SetProp(c, QStringLiteral("a1"), kTask);
    SetProp(c, QStringLiteral("a2"), col.Name);
    SetProp(c, QStringLiteral("a3"), col.Name);
    SetProp(c, QStringLiteral("a4"), col.TypeName);
    return c;
}

// ---- Designer rows ----------------------------------------------------------------------------

void TCreateIview::SubmitAudit(const QString& idColumn)
{
    TDBManager* dbm = Qvpro->dbm;
    const double id = dbm->Gen_id(dbm->Connection);
    const QString now = DateTimeToStr(dbm->GetServerDateTime());
    // Written with 'f' and no decimals, since the default format would turn an id such as
    // 1234567890123 into 1.23457e+12.
    cxds->Submit(idColumn, QString::number(id, 'f', 0), kN);
    cxds->Submit(QStringLiteral("username"), dbm->gf->username, kC);
    cxds->Submit(QStringLiteral("createdby"), dbm->gf->username, kC);
    cxds->Submit(QStringLiteral("createdon"), now, QStringLiteral("d"));
    cxds->Submit(QStringLiteral("modifiedon"), now, QStringLiteral("d"));
    cxds->Submit(QStringLiteral("Cancel"), QStringLiteral("F"), kC);
}

// Besides its answer this sets wNewIview, which decides in CreateIview whether default buttons are
// stored, and on a find IviewMainid.
bool TCreateIview::IviewExists()
{
    // Set before the query, so an iview counts as new until a row is found.
    wNewIview = true;
    bool found = false;
    Step("IviewExists", [&] {
        vxds->close();
        vxds->SetBuffered(true);
        vxds->CDS->SetCommandText(QStringLiteral("select zir_iviewmainid, iname from zir_iviewmain where iname = :iname"));
        vxds->CDS->Params().ParamByName(QStringLiteral("iname"))->SetAsString(iViewName);
        vxds->open();
        if (!vxds->CDS->IsEmpty()) {
            vxds->CDS->First();
            IviewMainid = StrToFloatDef(vxds->CDS->FieldByName(QStringLiteral("zir_iviewmainid"))->AsString(), 0);
            wNewIview = false;
            found = true;
        }
        vxds->close();
    });
    return found;
}

// Looks for the row by the same name, task and type that StoreSqlDetails uses as its key.
// Iviewsqld is set only when a row is found.
bool TCreateIview::SqlExists()
{
    bool found = false;
    Step("SqlExists", [&] {
        vxds->close();
        vxds->SetBuffered(true);
        vxds->CDS->SetCommandText(QStringLiteral("select zir_iviewsqlid from zir_iviewsql where INAME = :iname and "
                                                 "TASK = 'Task1' and TYPE = 'reportsql'"));
        vxds->CDS->Params().ParamByName(QStringLiteral("iname"))->SetAsString(iViewName);
        vxds->open();
        if (!vxds->CDS->IsEmpty()) {
            vxds->CDS->First();
            Iviewsqld = StrToFloatDef(vxds->CDS->Fields(0)->AsString(), 0);
            found = true;
        }
        vxds->close();
    });
    return found;
}

void TCreateIview::StoreIviewDetails()
{
    Step("StoreIviewDetails", [&] {
        // A stored iview keeps its main row untouched. The call is still needed in that case,
        // because it sets wNewIview.
        if (IviewExists())
            return;
        AddIviewNode();
        const TXMLNode iv = venode.ChildNodes().FindNode(QStringLiteral("iview"));
        TXDS& x = *cxds;
        // cxds is shared by the Store methods, so the edit is cleared before the first field of a
        // new row is submitted.
        x.ClearEdit();
        SubmitMainRow(x, iv, iViewName, iViewCap, true);
        SubmitAudit(QStringLiteral("zir_iviewmainid"));
        x.AddOrEdit(QStringLiteral("zir_iviewmain"), QStringLiteral("INAME = :iname"),
                    {{QStringLiteral("iname"), iViewName}});
        x.close();
    });
}

void TCreateIview::StoreDefaultButtons()
{
    const TXMLNode comps = AddCompNode();
    StoreCompsDetails(comps);
    Step("StoreDefaultButtons", [&] {
        // The rows are numbered from 1 in node order: with a new comps node the six buttons get 1
        // to 6 and x__head gets 7.
        int i = 0;
        for (const TXMLNode& b : comps.ChildNodes()) {
            TXDS& x = *cxds;
            x.ClearEdit();
            SubmitButtonRow(x, b, iViewName, ++i);
            SubmitAudit(QStringLiteral("zir_iviewbuttonsid"));
            x.AddOrEdit(QStringLiteral("zir_iviewbuttons"), QStringLiteral("INAME = :iname and BUTTON_NAME = :bname"),
                        {{QStringLiteral("iname"), iViewName}, {QStringLiteral("bname"), b.NodeName()}});
            x.close();
        }
    });
}

// Stores the comps node's own attributes as one row per iview. For a node just made by AddCompNode
// that means LocalNum 9 and ABTN 6.
void TCreateIview::StoreCompsDetails(const TXMLNode& comps)
{
    Step("StoreCompsDetails", [&] {
        TXDS& x = *cxds;
        x.ClearEdit();
        x.Submit(QStringLiteral("INAME"), iViewName, kC);
        x.Submit(QStringLiteral("LocalNum"), comps.Attributes(QStringLiteral("LocalNum")), kN);
        x.Submit(QStringLiteral("ABTN"), comps.Attributes(QStringLiteral("btn")), kN);
        x.Submit(QStringLiteral("VUPD"), comps.Attributes(QStringLiteral("vupd")), kC);
        x.Submit(QStringLiteral("pnl_height"), comps.Attributes(QStringLiteral("pnlheight")), kN);
        SubmitAudit(QStringLiteral("zir_iviewcompsid"));
        x.AddOrEdit(QStringLiteral("zir_IVIEWCOMPS"), QStringLiteral("INAME = :iname"),
                    {{QStringLiteral("iname"), iViewName}});
        x.close();
    });
}

void TCreateIview::StoreSqlDetails(const QString& sqltext)
{
    Step("StoreSqlDetails", [&] {
        const bool exists = SqlExists();
        TXDS& x = *cxds;
        x.ClearEdit();
        const TWhereParams key = {{QStringLiteral("iname"), iViewName}};
        const QString where = QStringLiteral("INAME = :iname and TASK = 'Task1' and TYPE = 'reportsql'");
        // For a stored statement only the text, the user and the time of change are submitted; its
        // order number, id and creation fields are left out.
        if (exists) {
            x.Submit(QStringLiteral("SCRIPTTEXT"), sqltext, kC);
            x.Submit(QStringLiteral("username"), Qvpro->dbm->gf->username, kC);
            x.Submit(QStringLiteral("modifiedon"), DateTimeToStr(Qvpro->dbm->GetServerDateTime()), QStringLiteral("d"));
        } else {
            // The new row is taken from the node. AddSqlNode gives it a1 "Task1" and a4
            // "reportsql", the values fixed in the where text, so the next SqlExists finds this
            // row again.
            const TXMLNode row = AddSqlNode(sqltext);
            x.Submit(QStringLiteral("INAME"), iViewName, kC);
            x.Submit(QStringLiteral("SNAME"), row.NodeName(), kC);
            x.Submit(QStringLiteral("ORDNO"), QStringLiteral("1"), kN);
            x.Submit(QStringLiteral("SCRIPTTEXT"), SqlText(Required(row, QStringLiteral("a2"))), kC);
            x.Submit(QStringLiteral("CAT"), row.Attributes(QStringLiteral("cat")), kC);
            x.Submit(QStringLiteral("TYPE"), ReqText(row, QStringLiteral("a4")), kC);
            x.Submit(QStringLiteral("TASK"), ReqText(row, QStringLiteral("a1")), kC);
            x.Submit(QStringLiteral("BLOBNO"), QStringLiteral("1"), kN);
            x.Submit(QStringLiteral("RELATION_FIELD"), ReqText(row, QStringLiteral("a3")), kC);
            SubmitAudit(QStringLiteral("zir_iviewsqlid"));
        }
        x.AddOrEdit(QStringLiteral("zir_iviewsql"), where, key);
        x.close();
    });
}

// Brings the stored parameters of Task1 in line with the list: missing ones are added and those no
// longer listed are deleted. One that is in both is left as stored, even when its type letter in
// the list differs. ParamList stays filled for ExecuteIviewSQL.
void TCreateIview::StoreParams(const QString& paramtext)
{
    Step("StoreParams", [&] {
        struct TStored {
            QString pname, query;
        };
        QList<TStored> stored;
        Step("LoadParams", [&] {
            vxds->close();
            vxds->SetBuffered(true);
            // The highest order number, or 0 when no row is stored. With a highest of 3, two new
            // parameters get 4 and 5.
            vxds->CDS->SetCommandText(QStringLiteral("select max(ordno) as mordno from zir_iviewparams where INAME = :iname"));
            vxds->CDS->Params().ParamByName(QStringLiteral("iname"))->SetAsString(iViewName);
            vxds->open();
            RecCount = 0;
            if (!vxds->CDS->IsEmpty()) {
                vxds->CDS->First();
                RecCount = int(StrToFloatDef(vxds->CDS->Fields(0)->AsString(), 0));
            }
            vxds->close();
            vxds->CDS->SetCommandText(QStringLiteral("select zir_iviewparamsid, pname, query_name from zir_iviewparams "
                                                     "where INAME = :iname"));
            vxds->CDS->Params().ParamByName(QStringLiteral("iname"))->SetAsString(iViewName);
            vxds->open();
            TClientDataSet& cds = *vxds->CDS;
            // The rows are copied out because vxds is closed at the end of this step and the list
            // is needed twice after it.
            for (cds.First(); !cds.Eof(); cds.Next())
                stored << TStored{cds.FieldByName(QStringLiteral("pname"))->AsString(),
                                  cds.FieldByName(QStringLiteral("query_name"))->AsString()};
            vxds->close();
        });
        ParseParams(paramtext);
        int k = 0;
        for (int i = 0; i < ParamList->Count(); ++i) {
            const QString name = ParamList->Names(i);
            bool known = false;
            // Names are compared without regard to letter case, so "PDate" in the list matches a
            // stored "pdate".
            for (const TStored& s : stored)
                known = known || (LowerCase(s.pname) == LowerCase(name) && LowerCase(s.query) == u"task1");
            if (known)
                continue;
            // Counts added parameters only, so known ones leave no gaps in the new order numbers.
            ++k;
            Qvpro->dbm->gf->DoDebug->Msg(QStringLiteral("Adding param ") + name);
            StoreParamDetails(AddParamElement(name, ParamList->ValueFromIndex(i), RecCount + k));
        }
        // Works on the rows read at the start, so parameters added just above cannot be deleted
        // here.
        Step("RemoveDeletedParams", [&] {
            for (const TStored& s : stored) {
                // Rows whose query_name is not exactly Task1 belong to something else and stay.
                if (s.query != kTask || ParamList->IndexOfName(s.pname) >= 0)
                    continue;
                cxds->DeleteRecord(QStringLiteral("zir_iviewparams"),
                                   QStringLiteral("INAME = :iname and PNAME = :pname and query_name = 'Task1'"),
                                   {{QStringLiteral("iname"), iViewName}, {QStringLiteral("pname"), s.pname}});
            }
        });
    });
}

// Writes one parameter node as a row. The key joins iview, parameter and Task1, so storing the
// same parameter again addresses the same row.
void TCreateIview::StoreParamDetails(const TXMLNode& p)
{
    Step("StoreParamDetails", [&] {
        TXDS& x = *cxds;
        x.ClearEdit();
        SubmitParamRow(x, p, iViewName, QString(), true);
        const QString pname = ReqText(p, QStringLiteral("a0"));
        SubmitAudit(QStringLiteral("zir_iviewparamsid"));
        x.AddOrEdit(QStringLiteral("zir_iviewparams"),
                    QStringLiteral("INAME = :iname and PNAME = :pname and query_name = 'Task1'"),
                    {{QStringLiteral("iname"), iViewName}, {QStringLiteral("pname"), pname}});
        x.close();
    });
}

// Fills ResultColumns with the names and types of the columns the SQL returns. ParamList must be
// filled first, because the types of the bound parameters come from it.
void TCreateIview::ExecuteIviewSQL(const QString& sqltext)
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    try {
        // Only the column descriptions are fetched: the statement runs as a derived table that
        // returns no row, which also refuses a second statement.
        const pConnection conn = Qvpro->dbm->Connection;
        const QString sql =
            SingleStatement(ChangeSQLForDynamicFilter(sqltext), conn ? conn->Kind() : TDbKind::Unknown);
        // A dataset of its own: the buffered look-ups have bound vxds to its client dataset.
        std::unique_ptr<TXDS> run(Qvpro->dbm->GetXDS(nullptr));
        TXDS& x = *run;
        // The line breaks keep a comment such as "-- note" at the end of the SQL from swallowing
        // the closing parenthesis.
        x.SetSqlText(QStringLiteral("select * from (\n") + sql + QStringLiteral("\n) qvcols where 1 = 0"));
        // The names are taken from the same text that was wrapped, so place i in the list is the
        // marker that AssignParam numbers i. The values can be empty, since no row is asked for
        // and just the types matter.
        const QStringList names = SqlParamNames(sql, x.MarkerKind());
        for (int i = 0; i < names.size(); ++i)
            x.AssignParam(i, QString(), TypeLetterOf(names[i]));
        x.open();
        const bool pg = conn->Kind() == TDbKind::Postgre;
        // Cleared only once the statement has opened, so the columns of an earlier call cannot mix
        // with the new ones.
        ResultColumns.clear();
        TXQuery* q = x.Dbx.get();
        if (!q)
            throw EDatabaseError(QStringLiteral("The iview's SQL can only be described on a dbExpress connection"));
        // Names are put in lower case here, and StoreQueryCols relies on that when it compares
        // them with stored names.
        for (int i = 0; i < q->FieldCount(); ++i)
            ResultColumns << TResultColumn{LowerCase(q->Column(i).Name), TypeNameOfColumn(q->Column(i), pg)};
        x.close();
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uCreateIView\\ExecuteIviewSQL - ") + message);
        gf.DoDebug->Msg(message);
        throw;
    }
}

// Brings the stored Task1 columns in line with ResultColumns, much as StoreParams does for
// parameters. ExecuteIviewSQL must have succeeded before: with an empty ResultColumns the last
// step would delete the iview's Task1 columns.
void TCreateIview::StoreQueryCols()
{
    Step("StoreQueryCols", [&] {
        struct TStored {
            QString fname, query;
        };
        QList<TStored> stored;
        Step("LoadColumns", [&] {
            qxds->close();
            qxds->SetBuffered(true);
            qxds->CDS->SetCommandText(QStringLiteral("select max(ordno) as mordno from zir_iviewcols where INAME = :iname"));
            qxds->CDS->Params().ParamByName(QStringLiteral("iname"))->SetAsString(iViewName);
            qxds->open();
            // RecCount is shared with StoreParams and still holds the highest parameter number, so
            // it starts again from 0 for the columns.
            RecCount = 0;
            if (!qxds->CDS->IsEmpty()) {
                qxds->CDS->First();
                RecCount = int(StrToFloatDef(qxds->CDS->Fields(0)->AsString(), 0));
            }
            qxds->close();
            qxds->CDS->SetCommandText(
                QStringLiteral("select zir_iviewcolsid, F_NAME, query_name from zir_iviewcols where INAME = :iname"));
            qxds->CDS->Params().ParamByName(QStringLiteral("iname"))->SetAsString(iViewName);
            qxds->open();
            TClientDataSet& cds = *qxds->CDS;
            for (cds.First(); !cds.Eof(); cds.Next())
                stored << TStored{cds.FieldByName(QStringLiteral("F_NAME"))->AsString(),
                                  cds.FieldByName(QStringLiteral("query_name"))->AsString()};
            qxds->close();
        });
        int k = 0;
        for (const TResultColumn& col : ResultColumns) {
            bool known = false;
            // Only the stored name needs lowering, as col.Name is in lower case already.
            for (const TStored& s : stored)
                known = known || (LowerCase(s.fname) == col.Name && LowerCase(s.query) == u"task1");
            if (known)
                continue;
            Qvpro->dbm->gf->DoDebug->Msg(QStringLiteral("Adding node for column ") + col.Name);
            ++k;
            // The number goes on after the highest stored one: with 5 stored, the first new column
            // becomes 6. Columns already known are skipped and use up no number.
            StoreColDetails(AddColumnElement(col), RecCount + k);
        }
        Step("RemoveDeletedCols", [&] {
            for (const TStored& s : stored) {
                if (s.query != kTask)
                    continue;
                bool returned = false;
                // A stored column stays when the SQL still returns it, in whatever letter case it
                // was stored.
                for (const TResultColumn& col : ResultColumns)
                    returned = returned || col.Name == LowerCase(s.fname);
                if (returned)
                    continue;
                // The key uses the name as stored, not the lowered form used for the comparison.
                cxds->DeleteRecord(QStringLiteral("zir_iviewcols"),
                                   QStringLiteral("INAME = :iname and f_name = :fname and query_name = 'Task1'"),
                                   {{QStringLiteral("iname"), iViewName}, {QStringLiteral("fname"), s.fname}});
            }
        });
    });
}

void TCreateIview::StoreColDetails(const TXMLNode& c, int number)
{
    Step("StoreColDetails", [&] {
        const QString cat = c.Attributes(QStringLiteral("cat"));
        // Nodes of another kind are passed over without a row; AddColumnElement marks its nodes as
        // querycol.
        if (cat != u"querycol" && cat != u"column")
            return;
        TXDS& x = *cxds;
        x.ClearEdit();
        SubmitColumnRow(x, c, iViewName, iViewCap, number, true);
        const QString fname = ReqText(c, QStringLiteral("a2"));
        SubmitAudit(QStringLiteral("zir_iviewcolsid"));
        x.AddOrEdit(QStringLiteral("zir_iviewcols"),
                    QStringLiteral("INAME = :iname and F_NAME = :fname and query_name = 'Task1'"),
                    {{QStringLiteral("iname"), iViewName}, {QStringLiteral("fname"), fname}});
        x.close();
    });
}

// Runs the whole row-writing route and returns an empty text on success or the error's message.
// Exceptions derived from std::exception do not leave it, so a caller has to test the returned
// text.
QString TCreateIview::CreateIview(const QString& ivName, const QString& ivCap, const QString& sqltext,
                                  const QString& paramtext)
{
    TDBManager* dbm = Qvpro->dbm;
    TGeneralFunctions& gf = *dbm->gf;
    QString result;
    LoadIViewPropsXML();
    vxml = LoadXMLData(QStringLiteral("<root></root>"));
    venode = vxml->DocumentElement();
    iViewName = ivName;
    iViewCap = ivCap;
    // Inside a caller's transaction the work runs under a savepoint of its own (its failures
    // are undone without ending the caller's transaction); otherwise in its own transaction.
    const bool nested = dbm->InTransaction();
    const pConnection connection = dbm->Connection;
    std::unique_ptr<TSavepointRuleHold> hold;
    const auto direct = [&](const char* sql) { connection->dbx->ExecuteDirect(QString::fromLatin1(sql)); };
    try {
        // A savepoint needs the direct connection. Without one the call fails before any row is
        // written, and the error is returned like others.
        if (nested) {
            if (!connection || !connection->dbx)
                throw EDatabaseError(QStringLiteral("No savepoint can be taken on this connection"));
            direct("savepoint qvcreateiview");
            // Held from just after the savepoint is taken until just before it is released or
            // rolled back, on both ways out.
            hold = std::make_unique<TSavepointRuleHold>(connection);
        } else {
            dbm->StartTransaction(gf.connectionname);
        }
        // The order matters: StoreIviewDetails sets wNewIview for the next line, StoreParams fills
        // ParamList for ExecuteIviewSQL, and that fills ResultColumns for StoreQueryCols.
        StoreIviewDetails();
        if (wNewIview)
            StoreDefaultButtons();
        StoreSqlDetails(sqltext);
        StoreParams(paramtext);
        // Runs after rows have been written, so SQL that the server refuses also undoes the rows
        // stored by the steps above.
        ExecuteIviewSQL(sqltext);
        StoreQueryCols();
        if (nested) {
            hold.reset();
            direct("release savepoint qvcreateiview");
        } else {
            dbm->Commit(gf.connectionname);
        }
    } catch (const std::exception& e) {
        // The message is kept before the undo starts, so an error in the undo cannot replace it.
        result = ErrorMessage(e);
        gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uCreateIView\\CreateIview - ") + result);
        gf.DoDebug->Msg(QStringLiteral("Error in CreateIview - ") + result);
        hold.reset();
        try {
            if (nested)
                direct("rollback to savepoint qvcreateiview");
            else
                dbm->RollBack(gf.connectionname);
        } catch (const std::exception&) {
            // The failure that ended the call is what the caller sees.
        }
    }
    return result;
}

// ---- The document route -------------------------------------------------------------------------

bool TCreateIview::CheckIviewExists(const QString& name)
{
    bool found = false;
    Step("CheckIviewExists", [&] { found = IviewStored(Qvpro, name); });
    return found;
}

// Runs the document route and returns an empty text on success or the error's message. No
// transaction is opened here; when the caller has none, the menu page made at the end still runs
// in one of its own.
QString TCreateIview::CreateIviewXML(const QString& ivName, const QString& ivCap, const QString& sqltext,
                                     const QString& paramtext, const QString& defPage)
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    QString result;
    try {
        LoadIViewPropsXML();
        iViewName = ivName;
        iViewCap = ivCap;
        // A stored iview is loaded and extended, so its present nodes survive and the steps below
        // add what is missing. The SQL text is the exception and is replaced.
        if (CheckIviewExists(ivName)) {
            vxml = Qvpro->GetStructure(QStringLiteral("iviews"), ivName, ivCap, QString());
            wNewIview = false;
        } else {
            vxml = LoadXMLData(QStringLiteral("<root></root>"));
            wNewIview = true;
        }
        venode = vxml->DocumentElement();
        AddIviewNode();
        AddCompNode();
        AddSqlNode(sqltext);
        Step("AddParamNodes", [&] {
            // Parsed even when each parameter already has its node, because ExecuteIviewSQL reads
            // the types from this list.
            ParseParams(paramtext);
            for (int i = 0; i < ParamList->Count(); ++i) {
                const QString name = ParamList->Names(i);
                if (venode.ChildNodes().FindNode(name))
                    continue;
                gf.DoDebug->Msg(QStringLiteral("Adding param ") + name);
                // The order number is the place in the list: the third parameter gets 3 even if
                // the first two had nodes already.
                AddParamElement(name, ParamList->ValueFromIndex(i), i + 1);
            }
        });
        ExecuteIviewSQL(sqltext);
        Step("AddColumnNodes", [&] {
            for (const TResultColumn& col : ResultColumns) {
                // Parameters and columns are children of the same root, so a column whose name
                // finds a parameter's node adds none.
                if (venode.ChildNodes().FindNode(col.Name))
                    continue;
                gf.DoDebug->Msg(QStringLiteral("Adding node for column ") + col.Name);
                AddColumnElement(col);
            }
        });
        SaveIview(defPage);
    } catch (const std::exception& e) {
        result = ErrorMessage(e);
        gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uCreateIView\\CreateIviewXML - ") + result);
        gf.DoDebug->Msg(gf.Qvp_logstr + QStringLiteral("\\uCreateIView\\CreateIviewXML - ") + result);
    }
    return result;
}

// Stores the finished document first and then what hangs on it: access rows, the menu page and the
// iview tables. Dependencies are stored before the document, from the same nodes.
void TCreateIview::SaveIview(const QString& defPage)
{
    Step("SaveIview", [&] {
        Step("StoreDependencies", [&] { StoreDependencies(venode); });
        Qvpro->SetStructure(QStringLiteral("iviews"), iViewName, iViewCap, vxml, false);
        // An iview stored before keeps its access rows and page as they are; a second grant would
        // insert the same roles again.
        if (wNewIview) {
            SavetoUserAccess();
            // "T", "t" and "True" in any letter case ask for a menu page; other texts, and an
            // empty one, do not.
            const QString d = LowerCase(defPage);
            if (d == u"t" || d == u"true")
                CreatePageXML();
        }
        Qvpro->dbm->gf->DoDebug->Msg(QStringLiteral("Inserting data into iview related tables starts"));
        TIViewTables tables(Qvpro);
        // The tables are filled from the same nodes as the stored document, including those that
        // were loaded and not changed.
        tables.enode = venode;
        tables.InsertIntoIViewTables();
        Qvpro->dbm->gf->DoDebug->Msg(QStringLiteral("Inserting data into iview related tables ends"));
    });
}

void TCreateIview::SavetoUserAccess()
{
    // The kind "i" sets these rows apart from the "p" rows of the iview's page, which have a name
    // of their own.
    GrantToUserRoles(Qvpro, iViewName, QStringLiteral("i"), QStringLiteral("\\uCreateIView"));
}

void TCreateIview::CreatePageXML()
{
    // Makes the page "PageIv" + the iview's name. A failure there is thrown and so ends SaveIview
    // before the iview tables are filled.
    CreateIviewPage(Qvpro, iViewName, iViewCap);
}
