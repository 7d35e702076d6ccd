// The inbox step: the menu page "inbox" and the iview "inbox" listing the user's messages with
// their delete action, both built in and replacing any page or iview of that name. The documents
// go from memory into the definition column.

#include "uUpdateMgr.h"

#include "Errors.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructUpgrade.h"

namespace {

// The page holds a container, inboxiview, whose st attribute names its child view__inbox, and that
// child names the iview "inbox". These names must change together, along with the 'inbox' in the
// statements of UpdateInbox. The literal is cut at arbitrary places, even inside words, so an edit
// has to be checked across the joins.
const char* const kInboxPageDocument =
    "<root name=\"inbox\" caption=\"Inbox\" img=\"\" visible=\"F\" type=\"\" o"
    "rdno=\"\" levelno=\"\" parent=\"\"><inboxiview paged=\"False\" align=\"Client\" cat=\"cntr\" parent=\"ClientPa"
    "nel\" font=\"Tahoma,,,\" tlhw=\"0,0,645,1022\" color=\"$00FAF7F1\" st=\"view__inbox\"/><view__inbox cat=\"ivie"
    "w\" name=\"inbox\" parent=\"inboxiview\" align=\"Client\" tlhw=\"13,9,308,772\"/></root>";

// Several parts of this document refer to each other by name. Button btn10 calls the action
// msgdel, which deletes from the msgs table of the user's group and then refreshes the view. The
// delete takes :msgfrom and :msgtime, and the hyperlink passes :recordid, so these columns must
// stay both in the select of row1 and among the querycol elements. The usergroupno parameter
// completes the table name in the select and in the delete.
const char* const kInboxViewDocument =
    "<root name=\"inbox\" caption=\"Inbox\" readonly=\"\" updusername=\"\"><iv"
    "iew cat=\"iview\"><a0>inbox</a0><a2>Inbox</a2><a3 ptable=\"\"/><a4>0</a4><a5>True</a5><a6/><a7/><a8>0</a8><a9/"
    "><a10>False</a10><a11>False</a11><a12/><a13/><a14/><a15>IView</a15><a16/><a17>Enabled</a17><a18>False</a18><a1"
    "9>False</a19><a51/><a52/><a53/><a54/><a55>select row</a55><a57>False</a57><a63>False</a63><a64>False</a64><b9/"
    "><b10/><b11/><b12/><b13/><b14/><b15/><b16/><b17/><a31/><a32>1</a32><a33>False</a33><a34>False</a34><a35/><a36/"
    "><a37/><a38/><a39>False</a39><a40>False</a40><a21>False</a21><a41>False</a41><a42>clskyblue</a42><a43>[Tahoma,"
    "9,clBlack,,True,False,False,False]</a43><a44>[Tahoma,8,clBlack,,True,False,False,False]</a44><a45>[Tahoma,8,cl"
    "Black,,True,False,False,False]</a45><a46>$00F3AFA0</a46><a47>[Tahoma,8,clBlack,,True,False,False,False]</a47><"
    "a48>$00EEF1F2</a48><a49>$00E2E8E9</a49><a50>18</a50><a60>1</a60></iview><comps cat=\"comps\" LocalNum=\"10\" b"
    "tn=\"7\" pnlheight=\"33\"><btn1 caption=\"\" hint=\"Tasks\" img=\"tasks.bmp\" position=\"Left\" flat=\"True\" "
    "sname=\"\" container=\"\" action=\"\" task=\"tasks\" def=\"right\" cat=\"btn\" parent=\"pnlButton\" tlhw=\"7,1"
    ",20,20\" font=\",,,\"/><btn2 caption=\"\" hint=\"Find\" img=\"find.bmp\" position=\"Left\" flat=\"True\" sname"
    "=\"\" container=\"\" action=\"\" task=\"find\" def=\"right\" cat=\"btn\" parent=\"pnlButton\" tlhw=\"7,1,20,20"
    "\" font=\",,,\"/><btn3 caption=\"\" hint=\"Analyze\" img=\"analyze.bmp\" position=\"Left\" flat=\"True\" sname"
    "=\"\" container=\"\" action=\"\" task=\"analyze\" def=\"right\" cat=\"btn\" parent=\"pnlButton\" tlhw=\"7,1,20"
    ",20\" font=\"Tahoma,8,ffff,clWindowText\"/><btn4 caption=\"\" hint=\"Print\" img=\"print.bmp\" position=\"Left"
    "\" flat=\"True\" sname=\"\" container=\"\" action=\"\" task=\"print\" def=\"right\" cat=\"btn\" parent=\"pnlBu"
    "tton\" tlhw=\"7,1,20,20\" font=\",,,\"/><btn5 caption=\"\" hint=\"Preview\" img=\"preveiw.bmp\" position=\"Lef"
    "t\" flat=\"True\" sname=\"\" container=\"\" action=\"\" task=\"preview\" def=\"right\" cat=\"btn\" parent=\"pn"
    "lButton\" tlhw=\"7,1,20,20\" font=\",,,\"/><btn6 caption=\"\" hint=\"View\" img=\"view.bmp\" position=\"Left\""
    " flat=\"True\" sname=\"\" container=\"\" action=\"\" task=\"view\" def=\"right\" cat=\"btn\" parent=\"pnlButto"
    "n\" tlhw=\"7,1,20,20\" font=\",,,\"/><btn7 caption=\"\" hint=\"Refresh\" img=\"refresh.bmp\" position=\"Left\""
    " flat=\"True\" sname=\"\" container=\"\" action=\"\" task=\"refresh\" def=\"right\" cat=\"btn\" parent=\"pnlBu"
    "tton\" tlhw=\"7,1,20,20\" font=\",,,\"/><x__head caption=\"Inbox\" cat=\"txt\" parent=\"pnlButton\" color=\"cl"
    "3DLight\" align=\"none\" def=\"left\" tlhw=\"7,5,19,43\" font=\"_________Tahoma,12,tfff,\" type=\"pnl\"/><btn1"
    "0 cat=\"btn\" caption=\"\" img=\"delete.bmp\" position=\"\" flat=\"True\" down=\"False\" sname=\"\" container="
    "\"\" action=\"msgdel\" task=\"\" hint=\"Remove\" def=\"\" pop=\"False\" rel=\"\" parent=\"pnlButton\" tlhw=\"8"
    ",550,20,20\" font=\"MS Sans Serif,,,\"/></comps><readflag cat=\"querycol\"><a2>readflag</a2><a3>ReadFlag</a3><"
    "a1>Task1</a1><a4>Character</a4><a5>0</a5><a6/><a7>False</a7><a8>False</a8><a21>True</a21><a13>False</a13><a10>"
    "False</a10><a11>False</a11><a12>clWhite</a12><a9/><a14>Left</a14><a15>False</a15><a16>False</a16><a17>80</a17>"
    "<a18/><a19>False</a19><a53/><a54/><a55/><a58/><a59/><a61>0</a61><a62/></readflag><sname cat=\"querycol\"><a2>s"
    "name</a2><a3>sname</a3><a1>Task1</a1><a4>Character</a4><a5>0</a5><a6/><a7>False</a7><a8>False</a8><a21>True</a"
    "21><a13>False</a13><a10>False</a10><a11>False</a11><a12>clWhite</a12><a9/><a14>Left</a14><a15>False</a15><a16>"
    "False</a16><a17>80</a17><a18/><a19>False</a19><a53/><a54/><a55/><a58/><a59/><a61>0</a61><a62/></sname><msgfrom"
    " cat=\"querycol\"><a2>msgfrom</a2><a3>From</a3><a1>Task1</a1><a4>Character</a4><a5>0</a5><a6/><a7>False</a7><a"
    "8>True</a8><a21>False</a21><a13>False</a13><a10>True</a10><a11>False</a11><a12>clWhite</a12><a9/><a14>Left</a1"
    "4><a15>True</a15><a16>False</a16><a17>86</a17><a18/><a19>False</a19><a53/><a54/><a55/><a58/><a59/><a61>0</a61>"
    "<a62/></msgfrom><msgtime cat=\"querycol\"><a2>msgtime</a2><a3>Received</a3><a1>Task1</a1><a4>Character</a4><a5"
    ">0</a5><a6/><a7>False</a7><a8>False</a8><a21>False</a21><a13>False</a13><a10>False</a10><a11>False</a11><a12>c"
    "lWhite</a12><a9/><a14>Left</a14><a15>False</a15><a16>False</a16><a17>146</a17><a18/><a19>False</a19><a53/><a54"
    "/><a55/><a58/><a59/><a61>0</a61><a62/></msgtime><recordid cat=\"querycol\"><a2>recordid</a2><a3>recordid</a3><"
    "a1>Task1</a1><a4>Character</a4><a5>0</a5><a6/><a7>False</a7><a8>True</a8><a21>True</a21><a13>False</a13><a10>T"
    "rue</a10><a11>False</a11><a12>clWhite</a12><a9/><a14>Left</a14><a15>True</a15><a16>False</a16><a17>95</a17><a1"
    "8/><a19>False</a19><a53/><a54/><a55/><a58/><a59/><a61>0</a61><a62/></recordid><msg cat=\"querycol\"><a2>msg</a"
    "2><a3>Message</a3><a1>Task1</a1><a4>Character</a4><a5>0</a5><a6/><a7>False</a7><a8>True</a8><a21>False</a21><a"
    "13>False</a13><a10>True</a10><a11>False</a11><a12>Clwindow</a12><a9>[Arial,8,clBlack,,False,False,False,False]"
    "</a9><a14>Left</a14><a15>True</a15><a16>False</a16><a17>518</a17><a18/><a19>False</a19><a53/><a54/><a55/><a58/"
    "><a59/><a61>0</a61><a62/></msg><actions cat=\"actions\"><msgdel type=\"iview\" apply=\"Selected Row\" applyon="
    "\"\" sname=\"inbox\" localnum=\"4\" desc=\"Message Delete\"><r1 id=\"a1\" op=\"5\" task=\"User Defined Task\" "
    "type=\"\" sname=\"\" apply=\"\" applyon=\"\"><param1 task=\"user defined task\" op=\"7\"><exprset><l0>firesql("
    "{d11},{delete from msgs}+usergroupno+{ where msgfrom = :msgfrom and msgtime = :msgtime} )</l0></exprset></para"
    "m1></r1><r2 id=\"a2\" op=\"5\" task=\"Refresh\" type=\"\" sname=\"\" apply=\"\" applyon=\"\"><param2 task=\"re"
    "fresh\" op=\"7\"/></r2></msgdel></actions><dtasks cat=\"dtasks\">msgdel,msgdel,msgdel,msgdel,msgdel,msgdel,msg"
    "del,msgdel,msgdel,msgdel,msgdel,msgdel,msgdel,msgdel,</dtasks><usergroupno cat=\"params\" ord=\"1\"><a1>Task1 </a1><a0>u"
    "sergroupno</a0><a2>usergroupno</a2><a4>Character</a4><a9>False</a9><a6/><a10/><a21>false</a21><a11/><a5>0</a5>"
    "<a12>False</a12><a14>False</a14><a56>1</a56><a13>Accept</a13></usergroupno><row1 cat=\"sql\"><a1>Task1</a1><a2"
    ">select  readflag,msgfrom, msgtime ,msg,sname,recordid   from  msgs{usergroupno} order by msgno desc     </a2>"
    "<a3/><a4>reportsql</a4></row1><hyperlinks cat=\"hyperlinks\"><h1 sname=\"\" source=\"msgfrom\" pop=\"True\" lo"
    "ad=\"True\"><p1 n=\"recordid\" v=\":recordid\"/></h1></hyperlinks></root>";

} // namespace

// Gives the built-in iview document as it is written above, before UpdateInbox aligns it with the
// current templates and stamps it with dates and user.
QString TupdateMgr::InboxViewText()
{
    return QString::fromUtf8(kInboxViewDocument);
}

// Replaces the rows of the page and the iview first, then stores each document in the props column
// of its new row, and last fills the date and user columns. The order matters, because both later
// writes address the row by name and need it to exist.
void TupdateMgr::UpdateInbox()
{
    Trace(QStringLiteral("Executing UpdateInbox"));
    // Both documents are parsed, and the view is aligned, before the first delete. An exception up
    // to that point leaves the existing page and iview as they were.
    const IXMLDocument page = LoadXMLData(QString::fromUtf8(kInboxPageDocument));
    const IXMLDocument view = LoadXMLData(InboxViewText());
    // The document carries the properties of its own version: the current templates give it the
    // later ones (with their template texts), so that the iview tables and Resave can store it.
    TStructUpgrade::AlignIViewDocument(view->DocumentElement());
    // Each delete names no blobno, so all rows of an old definition go, including any continuation
    // rows, and the insert then makes the single row with blobno 1. Deleting first also keeps a
    // second run from leaving two rows of the same name. The inserts leave props unset, as the
    // documents are written further down. The captions and the visible value F repeat what the
    // documents say and should be changed with them.
    const QStringList statements = {
        QStringLiteral("delete from qvpages where name = 'inbox'"),
        QStringLiteral("insert into qvpages (name,caption,blobno,visible) values('inbox','Inbox','1','F')"),
        QStringLiteral("delete from iviews where name = 'inbox'"),
        QStringLiteral("insert into iviews (name,caption,blobno) values('inbox','Inbox','1')")};
    // The statements are passed one at a time, so that StepPb is called before each of them.
    for (const QString& s : statements) {
        StepPb();
        RunStatements({s}, TReport::Full);
    }
    // Dated as the definition store dates a new definition (the server's time in the session's
    // date form, and the user), in the document and in the row's columns the table has by now:
    // Export's "changed on or after" list and Resave's ModifiedOn read them.
    TGeneralFunctions& gf = *qvp->dbm->gf;
    // The server's time is read once, so the page, the iview and their row columns all carry the
    // same stamp. A run with a sink does not ask the server and leaves it empty.
    const QString now =
        StatementSink ? QString() : gf.ConvertToDBDateTime(StoredDbType(), qvp->dbm->GetServerDateTime());
    // With a sink, an empty value with its second member set takes the place of the time, so the
    // output does not vary with the clock.
    const TStepValue time = StatementSink ? TStepValue{QString(), true} : TStepValue{now};
    // Not guarded: a failed write ends the step.
    for (const auto& [table, doc] : {std::pair{"qvpages", page}, std::pair{"iviews", view}}) {
        // With a sink the documents stay unstamped, so the text passed on holds no date or user
        // name.
        if (!StatementSink) {
            // The node refers into doc, so attributes set through it appear in the bytes saved
            // below. Stamping must therefore come before SaveToBytes.
            const TXMLNode root = doc->DocumentElement();
            root.SetAttributes(QStringLiteral("createdon"), now);
            root.SetAttributes(QStringLiteral("createdby"), gf.username);
            root.SetAttributes(QStringLiteral("updatedon"), now);
            root.SetAttributes(QStringLiteral("updatedby"), gf.username);
        }
        const QByteArray bytes = doc->SaveToBytes();
        // The sink receives one line per document, such as "qvpages inbox <- " followed by the
        // XML, and nothing is written to the database.
        if (StatementSink)
            StatementSink(QLatin1String(table) + QStringLiteral(" inbox <- ") + QString::fromUtf8(bytes));
        else
            qvp->dbm->WriteChunks(QStringLiteral("props"), QLatin1String(table), QStringLiteral("name = 'inbox'"), bytes,
                                  false, false);
        // The two lists grow together: entry n of columns uses parameter :pn, and entry n of
        // values is bound to it.
        QStringList columns;
        QList<TStepValue> values;
        for (const char* c : {"createdon", "createdby", "updatedon", "updatedby"})
            if (FieldFound(QLatin1String(c), QLatin1String(table))) {
                // The number is taken from the list's size before the new entry is added, so it
                // counts only columns that were found. A table with just createdon and updatedon
                // gives "createdon = :p1, updatedon = :p2" and two time values, with no gap in the
                // numbering.
                columns << QLatin1String(c) + QStringLiteral(" = :p") + QString::number(columns.size() + 1);
                // The ending of the name picks the value: createdon and updatedon take the time,
                // createdby and updatedby the user name. A column added to the list above has to
                // follow this naming or it would receive the user name. The user name is bound in
                // a run with a sink too, so gf is needed there as well.
                values << (QLatin1String(c).endsWith(QLatin1String("on")) ? time : TStepValue{gf.username});
            }
        // A table with none of the four columns is left out, since an update with an empty set
        // list is not valid SQL. Its document still carries the dates and the user.
        if (!columns.isEmpty())
            RunBound(QStringLiteral("update ") + QLatin1String(table) + QStringLiteral(" set ")
                         + columns.join(QStringLiteral(", ")) + QStringLiteral(" where name = 'inbox'"),
                     values, TReport::Full);
    }
}
