// The field, fill-grid, generated-map and master-detail-map nodes of one DC.

#include "uCreateStructure.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructXMLInternal.h"
#include "uXDS.h"

using namespace structxml;

namespace {

// Gives back the first child called name, or adds an empty one at the end. Callers can therefore
// write to a code without knowing whether the catalogue or an earlier step has already put it
// there, and a second call does not double the node.
TXMLNode Need(const TXMLNode& parent, const QString& name)
{
    const TXMLNode n = parent.ChildNodes().FindNode(name);
    return n ? n : parent.AddChild(name);
}

void Set(const TXMLNode& node, const char* code, const QString& value) { Need(node, QLatin1String(code)).SetText(value); }

// Replaces only CR LF pairs, each by one blank, so that words on either side of the break stay
// apart. A lone CR or LF is left as it is.
QString OneLine(const QString& s)
{
    QString t = s;
    return t.replace(QLatin1String("\r\n"), QLatin1String(" "));
}

QString OrZero(const QString& s) { return s.isEmpty() ? QStringLiteral("0") : s; }

// Goes through a double so that a column delivered with decimals still gives a whole number:
// "12.7" is cut to "12", not rounded. Empty or non-numeric text gives "0".
QString AsInteger(const QString& s)
{
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    return QString::number(ok ? qint64(v) : 0);
}

// The items of a list up to its first empty one.
QStringList Items(const QString& list, const QString& sep)
{
    QStringList out;
    for (const QString& s : list.split(sep)) {
        // Splitting an empty list yields one empty string, so this also makes "" give no items.
        // For "a,b,,c" the result is a and b; c is dropped because it follows the gap.
        if (s.isEmpty())
            break;
        out << s;
    }
    return out;
}

// The letter kept beside the entry named name (ignoring case), or none.
QChar LetterOf(const TStringList& list, const QString& letters, const QString& name)
{
    // Entry i of the list and character i of letters describe the same node, so the two must be
    // filled in step. With duplicate names the first entry decides.
    for (int i = 0; i < list.Count(); ++i)
        if (list[i].compare(name, Qt::CaseInsensitive) == 0)
            return i < letters.size() ? letters.at(i) : QChar();
    // A null character equals neither a real letter nor the blank that FirstLetter stores, so the
    // comparisons with 't', 'T' and 'N' simply fail for an unknown name.
    return QChar();
}

// The blank for empty text keeps a letter string as long as its name list; adding nothing would
// shift the letter of every later entry by one.
QChar FirstLetter(const QString& s) { return s.isEmpty() ? QChar(u' ') : s.at(0); }

} // namespace

// Lays down the detail nodes with their neutral values before the entry mode is looked at. The
// mode-specific code then finds them through Need and overwrites them, so their order under a7 is
// the same for every mode, and modes that fill nothing keep these defaults. It uses AddChild
// without looking first, so it must run once per a7.
void TCreateStructure::PrepareFieldDetails(const TXMLNode& a7)
{
    const TXMLNode a22 = a7.AddChild(QStringLiteral("a22"));
    a22.SetAttributes(QStringLiteral("txt"), QString());
    a22.SetAttributes(QStringLiteral("firesql"), QStringLiteral("False"));
    a7.AddChild(QStringLiteral("a18"));
    a7.AddChild(QStringLiteral("a21")).SetText(QStringLiteral("0"));
    a7.AddChild(QStringLiteral("a20")).SetText(QStringLiteral("0"));
    a7.AddChild(QStringLiteral("a23"));
    a7.AddChild(QStringLiteral("a24"));
    a7.AddChild(QStringLiteral("a25"));
    const TXMLNode a26 = a7.AddChild(QStringLiteral("a26"));
    a26.SetAttributes(QStringLiteral("table"), QString());
    a26.SetAttributes(QStringLiteral("cap"), QString());
    a26.SetAttributes(QStringLiteral("stype"), QString());
    // scol "0" goes with an empty table. FillFormDetails and the normalized branch of
    // FillSQLDetails switch it to "1" when they name a source table.
    a26.SetAttributes(QStringLiteral("scol"), QStringLiteral("0"));
    for (const char* c : {"a27", "a28", "a29", "a30", "a40", "a41", "a63"})
        a7.AddChild(QLatin1String(c));
}

// Creates one element per row of the DC, in the order of sleveno and sordno. Each row gets the
// values common to all modes first, then the details of its entry mode, and last the component
// properties. The first row that fails ends the whole run.
void TCreateStructure::BuildFieldNodes(const QString& dcname)
{
    const QString L = Qvp->dbm->gf->SQLLower;
    auto x = NewBufferedXDS(Qvp);
    // The column is wrapped in the database's lower-case function and the bound values are lowered
    // here, so the match ignores case on both sides. Lowering only one side would lose rows stored
    // in mixed case.
    TClientDataSet& r =
        OpenRows(*x,
                 QStringLiteral("select * from vw_field_informations where ") + L + QStringLiteral("(transid)= :ntransid ")
                     + QStringLiteral(" and ") + L + QStringLiteral("(dcname)=:dcnme order by sleveno,sordno"),
                 {FName.toLower(), dcname.toLower()});
    for (; !r.Eof(); r.Next()) {
        const QString name = Col(r, "name");
        try {
            // Lowered and trimmed once, because every mode test below is an exact comparison.
            const QString m = Col(r, "modeofentry").toLower().trimmed();
            const TXMLNode f = NewElement(name, fldNode, "field");
            // The whole frame number: "dc100" is frame 100, not 10.
            f.SetAttributes(QStringLiteral("dcno"), dcname.mid(2));
            const TXMLNode a7 = Need(f, QStringLiteral("a7"));
            PrepareFieldDetails(a7);
            Set(f, "a1", name);
            Set(f, "a2", Col(r, "caption"));
            Set(f, "a69", Col(r, "customdatatype"));
            Set(f, "a3", Col(r, "datatype"));
            Set(f, "a4", AsInteger(Col(r, "datawidth")));
            Set(f, "a5", AsInteger(Col(r, "fdecimal")));
            // The three select modes share the single text "Select" in a6. What tells them apart
            // afterwards is the stype attribute of a26: "tstruct" for a form, "sql" for a query
            // and "list" for fixed values. Modes not named here, autogenerate among them, go into
            // a6 as their lower-case text.
            const bool select = m == u"select from form" || m == u"select from sql" || m == u"select from list";
            Set(f, "a6", select ? QStringLiteral("Select") : m == u"accept" ? QStringLiteral("Accept")
                                                         : m == u"fill"     ? QStringLiteral("Fill")
                                                                            : m);
            const std::pair<const char*, const char*> flags[] = {
                {"a8", "hidden"},     {"a9", "allowempty"},      {"a10", "readonly"},   {"a11", "setcarry"},
                {"a12", "savevalue"}, {"a15", "allowduplicate"}, {"a16", "onlypositive"}, {"a52", "applycomma"},
                {"a55", "clientvalidation"}, {"a67", "tabstop"}};
            for (const auto& [code, column] : flags)
                Set(f, code, Flag(Col(r, column)));
            const std::pair<const char*, const char*> texts[] = {
                {"a13", "expression"}, {"a14", "validateexpression"}, {"a48", "mask"},
                {"a49", "pattern"},    {"a51", "hint"},               {"a50", "password_character"}};
            for (const auto& [code, column] : texts)
                Set(f, code, Col(r, column));
            Set(f, "a59", Col(r, "purpose").trimmed());
            Set(f, "a64", Col(r, "search_sql"));
            Set(f, "a65", Col(r, "displaydetail"));
            const auto in = [&](const char* c) { return Need(a7, QLatin1String(c)); };
            if (m == u"accept") {
                in("a30").SetText(Flag(Col(r, "suggestive")));
                in("a24").SetText(Flag(Col(r, "refresh")));
                in("a23").SetText(Flag(Col(r, "autoselect")));
                const QString detail = Col(r, "detail");
                if (!detail.isEmpty())
                    in("a22").AddChild(QStringLiteral("l")).SetText(OneLine(detail));
            } else if (m == u"autogenerate") {
                // The numbering details are not direct children of a7: they sit in one l row
                // inside a41, marked r="f".
                const TXMLNode l = in("a41").AddChild(QStringLiteral("l"));
                l.SetAttributes(QStringLiteral("r"), QStringLiteral("f"));
                const std::pair<const char*, const char*> parts[] = {{"a42", "prefix"},   {"a53", "prefix_fields"},
                                                                     {"a43", "description"}, {"a44", "start_no"},
                                                                     {"a45", "sactive"},  {"a54", "no_of_digits"}};
                for (const auto& [code, column] : parts)
                    l.AddChild(QLatin1String(code)).SetText(Col(r, column));
            } else if (m == u"select from form") {
                // A field selected from a form always counts as a source key, while one selected
                // from SQL follows its sourcekey column. ListTargetFields reads this a17 when
                // another structure maps into the field, and it decides there whether an id can be
                // passed.
                Set(f, "a17", QStringLiteral("True"));
                FillFormDetails(a7, r);
            } else if (m == u"select from sql") {
                Set(f, "a17", Flag(Col(r, "sourcekey")));
                FillSQLDetails(a7, r);
            } else if (m == u"select from list") {
                FillListDetails(a7, r);
            } else if (m == u"fill") {
                const QString master = Col(r, "master");
                // Both the parent field and the source field are required for a filled field, so
                // an empty one stops the build instead of leaving a27 or a28 blank.
                if (master.isEmpty())
                    throw EQvError(QStringLiteral("Values not found for Parent Field in the Field View"));
                in("a27").SetText(master);
                const QString src = Col(r, "source");
                if (src.isEmpty())
                    throw EQvError(QStringLiteral("Values not found for Source Field in the Field View"));
                in("a28").SetText(src);
                in("a30").SetText(Flag(Col(r, "suggestive")));
            }
            // Runs for every mode, since the component type and the positions do not depend on how
            // the value is entered.
            SetComponentProps(f, r);
        } catch (const std::exception& e) {
            // errstr keeps the shortened text alone, while the exception passed on has the
            // element's name in front, so the caller can tell which row stopped the build.
            errstr = Cut199(ErrorMessage(e));
            throw EQvError(name + QStringLiteral(" - ") + errstr);
        }
    }
    x->close();
}

// Fills a7 for a field whose values come from another structure. Table and field are checked
// before anything is written, because a26 is meaningless without both of them.
void TCreateStructure::FillFormDetails(const TXMLNode& a7, TClientDataSet& r)
{
    const QString table = Col(r, "source_table");
    if (table.isEmpty())
        throw EQvError(QStringLiteral("Source Table can't' be left Empty...!"));
    const QString field = Col(r, "selectfield");
    if (field.isEmpty())
        throw EQvError(QStringLiteral("Source Field can't' be left Empty...!"));
    const auto in = [&](const char* c) { return Need(a7, QLatin1String(c)); };
    in("a18").SetText(Col(r, "datasource"));
    in("a21").SetText(OrZero(Col(r, "windowheight")));
    in("a20").SetText(OrZero(Col(r, "windowwidth")));
    in("a23").SetText(Flag(Col(r, "autoselect")));
    in("a24").SetText(Flag(Col(r, "refresh")));
    in("a40").SetText(Col(r, "selectform"));
    const TXMLNode a26 = in("a26");
    a26.SetAttributes(QStringLiteral("table"), table);
    a26.SetAttributes(QStringLiteral("cap"), Col(r, "fromtransid"));
    a26.SetAttributes(QStringLiteral("stype"), QStringLiteral("tstruct"));
    a26.SetAttributes(QStringLiteral("scol"), QStringLiteral("1"));
    a26.SetText(field);
    const TXMLNode a22 = in("a22");
    // The sense is reversed: txt is "f" when combobox is true and "t" for anything else, including
    // an empty column.
    a22.SetAttributes(QStringLiteral("txt"),
                      Col(r, "combobox").toLower() == u"true" ? QStringLiteral("f") : QStringLiteral("t"));
    a22.AddChild(QStringLiteral("l")).SetText(OneLine(Col(r, "sql")));
}

// Fills a7 for a field whose values come from a query. The source table and field are required
// only when the value is saved normalized; otherwise a26 keeps an empty table and scol "0", though
// its text still receives the source field, which may then be empty.
void TCreateStructure::FillSQLDetails(const TXMLNode& a7, TClientDataSet& r)
{
    const auto in = [&](const char* c) { return Need(a7, QLatin1String(c)); };
    in("a20").SetText(OrZero(Col(r, "windowwidth")));
    in("a21").SetText(OrZero(Col(r, "windowheight")));
    in("a23").SetText(Flag(Col(r, "autoselect")));
    in("a24").SetText(Flag(Col(r, "refresh")));
    const QString table = Col(r, "source_table");
    in("a40").SetText(table);
    const TXMLNode a26 = in("a26");
    const QString normalized = Col(r, "savenormalized").toLower();
    const QString field = Col(r, "sourcefield");
    // Any text other than "false" or empty turns normalized saving on, not just "true".
    if (normalized != u"false" && !normalized.isEmpty()) {
        if (table.isEmpty())
            throw EQvError(QStringLiteral("Source Table can't' be left Empty...!"));
        if (field.isEmpty())
            throw EQvError(QStringLiteral("Source Field can't' be left Empty...!"));
        a26.SetAttributes(QStringLiteral("table"), table);
        a26.SetAttributes(QStringLiteral("cap"), Col(r, "fromtransid"));
        a26.SetAttributes(QStringLiteral("stype"), QStringLiteral("sql"));
        a26.SetAttributes(QStringLiteral("scol"), QStringLiteral("1"));
    } else {
        a26.SetAttributes(QStringLiteral("table"), QString());
        a26.SetAttributes(QStringLiteral("cap"), QString());
        a26.SetAttributes(QStringLiteral("stype"), QStringLiteral("sql"));
        a26.SetAttributes(QStringLiteral("scol"), QStringLiteral("0"));
    }
    a26.SetText(field);
    // Line breaks are flattened before GetDynamicData reads the text, so a filter list spread over
    // CR LF lines does not carry breaks into its column names.
    const QString sql = OneLine(Col(r, "sql").trimmed());
    const TXMLNode a22 = in("a22");
    a22.SetAttributes(QStringLiteral("txt"),
                      Col(r, "combobox").toLower() == u"true" ? QStringLiteral("f") : QStringLiteral("t"));
    a22.AddChild(QStringLiteral("l")).SetText(sql);
    // GetDynamicData only appends to this shared list, and returns without touching it when the
    // query has no filter marker. Without the clearing, the columns of the previous field would
    // appear here again.
    DynamicList->Clear();
    GetDynamicData(sql);
    // PrepareFieldDetails has normally added a63 already, so it is emptied and refilled. When it
    // is missing it is created only if there are columns to hold; with none, the loop below does
    // not run and the null node is not used.
    TXMLNode a63 = a7.ChildNodes().FindNode(QStringLiteral("a63"));
    if (a63)
        a63.ChildNodes().Clear();
    else if (DynamicList->Count() > 0)
        a63 = a7.AddChild(QStringLiteral("a63"));
    for (int i = 0; i < DynamicList->Count(); ++i)
        a63.AddChild(QStringLiteral("l")).SetAttributes(QStringLiteral("cn"), (*DynamicList)[i]);
}

// Fills a7 for a field with fixed values. Each comma-separated value becomes an l row of a25 up to
// the first empty one, and values are not trimmed: "Yes, No" gives "Yes" and " No". Of a26 only
// stype changes; its table stays empty and scol stays "0".
void TCreateStructure::FillListDetails(const TXMLNode& a7, TClientDataSet& r)
{
    const auto in = [&](const char* c) { return Need(a7, QLatin1String(c)); };
    in("a21").SetText(OrZero(Col(r, "windowheight")));
    in("a20").SetText(OrZero(Col(r, "windowwidth")));
    in("a23").SetText(Flag(Col(r, "autoselect")));
    in("a24").SetText(Flag(Col(r, "refresh")));
    const TXMLNode a25 = in("a25");
    for (const QString& item : Items(Col(r, "listvalues"), QStringLiteral(",")))
        a25.AddChild(QStringLiteral("l")).SetText(item);
    in("a26").SetAttributes(QStringLiteral("stype"), QStringLiteral("list"));
}

// Collects into DynamicList the column names listed in the first {dynamicfilter...} marker of a
// query. For "{dynamicfilterword x~name,city}" the text is cut before the brace, the 18-character
// keyword is dropped, then everything up to the tilde, leaving name and city. A query without a
// marker is no error; a failure is raised, not returned as false.
bool TCreateStructure::GetDynamicData(const QString& sql)
{
    try {
        const int at = sql.toLower().indexOf(QLatin1String("{dynamicfilter"));
        if (at < 0)
            return true;
        QString t = sql.mid(at);
        const int close = t.indexOf(QLatin1Char('}'));
        // Without a closing brace the rest of the query is taken as the marker's content.
        if (close >= 0)
            t = t.left(close);
        t = t.trimmed();
        // The lengths include the opening brace: "{dynamicfilter" has 14 characters and
        // "{dynamicfilterword" has 18. The longer word must be tested for first, because the
        // shorter one is its beginning.
        t = t.toLower().contains(QLatin1String("dynamicfilterword")) ? t.mid(18) : t.mid(14);
        const int tilde = t.indexOf(QLatin1Char('~'));
        if (tilde >= 0)
            t = t.mid(tilde + 1);
        for (const QString& item : Items(t, QStringLiteral(",")))
            DynamicList->Add(item);
        return true;
    } catch (const std::exception& e) {
        if (Qvp)
            Qvp->dbm->gf->DoDebug->Log(Qvp->dbm->gf->Qvp_logstr + QStringLiteral("\\uSelect\\GetDynamicData - ")
                                       + ErrorMessage(e));
        // Leaves no half-filled list behind for the next reader before the error goes on to the
        // caller.
        DynamicList->Clear();
        throw EQvError(ErrorMessage(e));
    }
}

// Turns the component type into the ctype and type attributes of a31. An empty or unlisted type
// leaves both attributes as they are, whereas "default" sets both to empty text.
void TCreateStructure::SetComponentProps(const TXMLNode& fnode, TClientDataSet& r)
{
    const TXMLNode a31 = Need(fnode, QStringLiteral("a31"));
    const QString ct = Col(r, "componenttype");
    if (!ct.isEmpty()) {
        const QString c = ct.toLower();
        const auto set = [&](const QString& ctype, const QString& type) {
            a31.SetAttributes(QStringLiteral("ctype"), ctype);
            a31.SetAttributes(QStringLiteral("type"), type);
        };
        if (c == u"radiogrouphorizontal")
            set(QStringLiteral("Radio group"), QStringLiteral("h"));
        else if (c == u"radiogroupvertical")
            set(QStringLiteral("Radio group"), QStringLiteral("v"));
        else if (c == u"check list") {
            set(QStringLiteral("Check list"), QStringLiteral("v"));
            // Only a check list has a separator, and a comma stands in when the column is empty.
            const QString sep = Col(r, "seperator");
            a31.SetAttributes(QStringLiteral("sep"), sep.isEmpty() ? QStringLiteral(",") : sep);
        } else if (c == u"check box")
            set(QStringLiteral("Check box"), QStringLiteral("v"));
        else if (c == u"memo")
            set(QStringLiteral("Memo"), QStringLiteral("v"));
        else if (c == u"default")
            set(QString(), QString());
    }
    // The position columns are optional in the row set, so their presence is tested first; a
    // column that exists but is empty still writes an empty attribute.
    if (HasCol(r, "tlhw"))
        a31.SetAttributes(QStringLiteral("tlhw"), Col(r, "tlhw"));
    if (HasCol(r, "lbltlhw"))
        a31.SetAttributes(QStringLiteral("lbltlhw"), Col(r, "lbltlhw"));
}

// Creates one element per fill-grid row of the DC. It reads through DXDS, which the generated-map
// and master-detail-map builders also use, so these three must run one after another and never
// inside each other's row loop.
void TCreateStructure::BuildFillGridNodes(const QString& dcname)
{
    const QString L = Qvp->dbm->gf->SQLLower;
    TClientDataSet& r = OpenRows(*DXDS,
                                 QStringLiteral("select * from v_fillgrid where ") + L
                                     + QStringLiteral("(stransid)= :ntransid and ") + L + QStringLiteral("(dcname)=:dcnme"),
                                 {FName.toLower(), dcname.toLower()});
    for (; !r.Eof(); r.Next()) {
        const QString name = Col(r, "name");
        try {
            const TXMLNode g = NewElement(name, fgNode, "fillgrid");
            Set(g, "a1", name);
            Set(g, "a4", Col(r, "caption"));
            Set(g, "a5", Col(r, "sql_editor_sql"));
            Set(g, "a6", Col(r, "targetdc"));
            Set(g, "a10", Col(r, "sourcedc"));
            Set(g, "a8", Flag(Col(r, "multiselect")));
            Set(g, "a9", Flag(Col(r, "autoshow")));
            Set(g, "a11", Flag(Col(r, "vvalidate")));
            Set(g, "a13", Flag(Col(r, "executeonsave")));
            Set(g, "a14", Flag(Col(r, "firmbind")));
            Set(g, "a15", Col(r, "selecton").toLower());
            Set(g, "a59", Col(r, "purpose").trimmed());
            Set(g, "a16", Col(r, "footerstring").toLower());
            Set(g, "a17", Col(r, "validateexpression").toLower());
            Set(g, "a18", Col(r, "addrows").toLower());
            Set(g, "a19", Col(r, "columnproperty").toLower());
            Set(g, "a20", Flag(Col(r, "autoselectallrows")));
            FillGridMap(Need(g, QStringLiteral("a7")), r);
        } catch (const std::exception& e) {
            errstr = Cut199(ErrorMessage(e));
            throw EQvError(name + QStringLiteral(" - ") + errstr);
        }
    }
    DXDS->close();
}

// Writes the column mapping of one fill grid. Entries are separated by "$" and their parts by
// commas: "item,Item name,itemcode" becomes a node itemcode with cap "Item name" and the text
// "item".
void TCreateStructure::FillGridMap(const TXMLNode& a7, TClientDataSet& r)
{
    a7.SetAttributes(QStringLiteral("gfld"), Col(r, "groupfield"));
    for (const QString& item : Items(Col(r, "mappingdetails"), QStringLiteral("$"))) {
        const QStringList p = item.split(QLatin1Char(','));
        const QString target = p.size() > 2 ? p[2] : QString();
        // An entry without a third part is passed over and the next one is still read, unlike an
        // empty entry between two "$", at which Items ends the list.
        if (target.isEmpty())
            continue;
        TXMLNode c = a7.ChildNodes().FindNode(target);
        if (!c)
            c = a7.AddChild(target);
        else
            a7.AddChild(target);
        c.SetAttributes(QStringLiteral("cap"), p.value(1));
        c.SetText(p.value(0));
    }
}

// Creates one element per generated-map row of the DC. The target id, the a4 text and the
// row-control pair must all be in place before BuildGenMapFieldMap is called, because it takes
// them from the members and from the node rather than as arguments.
void TCreateStructure::BuildGenMapNodes(const QString& dcname)
{
    const QString L = Qvp->dbm->gf->SQLLower;
    TClientDataSet& r = OpenRows(*DXDS,
                                 QStringLiteral("select * from v_genmap where ") + L
                                     + QStringLiteral("(stransid)= :ntransid and ") + L + QStringLiteral("(dcname)=:dcnme"),
                                 {FName.toLower(), dcname.toLower()});
    for (; !r.Eof(); r.Next()) {
        const QString name = Col(r, "name");
        try {
            const TXMLNode g = NewElement(name, genNode, "genmap");
            Set(g, "a1", name);
            Set(g, "a2", Col(r, "caption"));
            // Kept in a member because ListTargetFields loads the structure of this id.
            tarTRANSID = Col(r, "targettrasid");
            Set(g, "a3", tarTRANSID);
            Set(g, "a4", Col(r, "basedondc"));
            Set(g, "a5", Col(r, "controlfieldname"));
            Set(g, "a6", Flag(Col(r, "active")));
            Set(g, "a7", Col(r, "schemaoftarget"));
            Set(g, "a59", Col(r, "purpose").trimmed());
            Set(g, "a17", Flag(Col(r, "onapprove")));
            Set(g, "a18", Flag(Col(r, "onreject")));
            const QString rc = Col(r, "rowcontrol").trimmed();
            if (!rc.isEmpty()) {
                const QStringList parts = rc.split(QLatin1Char(','));
                const QString a = parts.value(0).trimmed(), b = parts.value(1).trimmed();
                // A pair is stored as name=value, so "2,qty" becomes "2=qty". If either half is
                // empty nothing is stored, and the mapped fields then get an empty control.
                if (!a.isEmpty() && !b.isEmpty())
                    RowCtrlFlds->Add(a + QLatin1Char('=') + b);
            }
            BuildGenMapFieldMap(g, Col(r, "mapping"));
            // Unlike Set, this does not add the node: onpost is written only if the element
            // already has an a9.
            if (const TXMLNode a9 = g.ChildNodes().FindNode(QStringLiteral("a9")))
                a9.SetText(Col(r, "onpost"));
        } catch (const std::exception& e) {
            errstr = Cut199(ErrorMessage(e));
            throw EQvError(name + QStringLiteral(" - ") + errstr);
        }
    }
    DXDS->close();
}

// Lists what a map can take from the structure under construction, with the type letter in
// tFldTypes and the grid letter in tasgrid. A DC with a5 "orders" and a6 "True", followed by field
// qty of type "Numeric", gives ordersid and qty, "NN" and "tt". Only nodes already under enode are
// seen, so DCs and fields must be built before the maps that use them.
void TCreateStructure::ListSourceEntries()
{
    gensrclist->Clear();
    tFldTypes.clear();
    tasgrid.clear();
    QChar grid = u' ';
    for (const TXMLNode& c : enode.ChildNodes()) {
        if (c.NodeType() != ntElement || !c.HasAttribute(QStringLiteral("cat")))
            continue;
        const QString cat = c.Attributes(QStringLiteral("cat"));
        if (cat == u"dc") {
            // Fields carry no grid flag of their own: the letter of the last DC passed applies
            // until the next DC, so this relies on a DC's node standing before its fields.
            grid = FirstLetter(Need(c, QStringLiteral("a6")).Text().toLower());
            gensrclist->Add(Need(c, QStringLiteral("a5")).Text() + QStringLiteral("id"));
            tFldTypes += u'N';
            tasgrid += grid;
        } else if (cat == u"field" && c.NodeName().toLower() != u"qvp_attach") {
            gensrclist->Add(c.NodeName());
            tFldTypes += FirstLetter(Need(c, QStringLiteral("a3")).Text());
            tasgrid += grid;
        }
    }
}

// Lists the fields of the target structure, with the first letter of a17 in sourcekeys and the
// grid letter of their DC in mAsGrid. It runs again for each map because the target can differ.
// DCs only set the grid letter here and get no entry, and nodes are looked up with FindNode so
// that reading does not add any to the target document.
void TCreateStructure::ListTargetFields()
{
    const IXMLDocument target = Qvp->GetStructure(QStringLiteral("tstructs"), tarTRANSID, QString(), QString());
    gentarlist->Clear();
    sourcekeys.clear();
    mAsGrid.clear();
    QChar grid = u' ';
    for (const TXMLNode& c : target->DocumentElement().ChildNodes()) {
        if (c.NodeType() != ntElement || !c.HasAttribute(QStringLiteral("cat")))
            continue;
        const QString cat = c.Attributes(QStringLiteral("cat"));
        if (cat == u"dc") {
            const TXMLNode a6 = c.ChildNodes().FindNode(QStringLiteral("a6"));
            grid = FirstLetter(a6 ? a6.Text().toLower() : QString());
        } else if (cat == u"field") {
            const TXMLNode a17 = c.ChildNodes().FindNode(QStringLiteral("a17"));
            gentarlist->Add(c.NodeName());
            sourcekeys += FirstLetter(a17 ? a17.Text() : QString());
            mAsGrid += grid;
        }
    }
}

// Turns the mapping text into one child of a8 per entry. Of an entry's six comma-separated parts,
// the first is the kind, the third becomes the node's text, the fifth its name and the sixth its
// trow; missing parts read as empty. Both lists are rebuilt first, since all lookups below depend
// on them.
void TCreateStructure::BuildGenMapFieldMap(const TXMLNode& gnode, const QString& mapping)
{
    ListSourceEntries();
    ListTargetFields();
    const TXMLNode a8 = Need(gnode, QStringLiteral("a8"));
    const QString basedOn = Need(gnode, QStringLiteral("a4")).Text();
    for (const QString& item : Items(mapping, QStringLiteral("$"))) {
        const QStringList p = item.split(QLatin1Char(','));
        const QString kind = p.value(0).toLower(), p2 = p.value(1), p3 = p.value(2), p4 = p.value(3),
                      p5 = p.value(4), p6 = p.value(5);
        const TXMLNode c = a8.AddChild(p5);
        c.SetAttributes(QStringLiteral("trow"), p6);
        const QChar srcType = LetterOf(*gensrclist, tFldTypes, p3);
        const QChar tarKey = LetterOf(*gentarlist, sourcekeys, p5);
        const QChar tarGrid = LetterOf(*gentarlist, mAsGrid, p5);
        QString control, ord;
        // Row control applies only to targets inside a grid DC. With the pairs 2=qty and 3=amt, an
        // entry whose trow is 3 gets control "amt" and ord "2", the pair's position counted from
        // one. The first matching pair wins.
        if (tarGrid == u't')
            for (int i = 0; i < RowCtrlFlds->Count(); ++i)
                if (RowCtrlFlds->Names(i) == p6) {
                    control = RowCtrlFlds->ValueFromIndex(i);
                    ord = QString::number(i + 1);
                    break;
                }
        // srow is "0" when the source lies in a grid DC and "1" otherwise; a name that is not in
        // the source list also gives "1". A fixed value has no source field, so its fourth part
        // says which applies.
        QString srow;
        bool hasSrow = true;
        if (kind == u"value") {
            srow = p4.toLower() == u"t" ? QStringLiteral("0") : QStringLiteral("1");
        } else if (!basedOn.isEmpty()) {
            if (kind == u"field")
                srow = LetterOf(*gensrclist, tasgrid, p3) == u't' ? QStringLiteral("0") : QStringLiteral("1");
            else if (kind == u"id")
                srow = QStringLiteral("1");
            else
                hasSrow = false;
        } else if (p6 != u"0") {
            srow = QStringLiteral("1");
        } else if (kind == u"field") {
            srow = LetterOf(*gensrclist, tasgrid, p2) == u't' ? QStringLiteral("0") : QStringLiteral("1");
        } else {
            srow = QStringLiteral("1");
        }
        if (hasSrow)
            c.SetAttributes(QStringLiteral("srow"), srow);
        c.SetAttributes(QStringLiteral("control"), control);
        c.SetAttributes(QStringLiteral("group"), QString());
        c.SetAttributes(QStringLiteral("type"), kind);
        c.SetAttributes(QStringLiteral("ord"), ord);
        // "True" needs all three: a field entry, a target whose a17 starts with "T", and a source
        // whose type starts with "N". The id entry of a DC qualifies because ListSourceEntries
        // gives it the letter N; a text source mapped to the same target gives "False".
        c.SetAttributes(QStringLiteral("id"), kind == u"field" && tarKey == u'T' && srcType == u'N'
                                                  ? QStringLiteral("True")
                                                  : QStringLiteral("False"));
        c.SetText(p3);
    }
}

// Creates one element per master-detail-map row of the DC, with the same loop and error handling
// as the other builders that read through DXDS.
void TCreateStructure::BuildMDMapNodes(const QString& dcname)
{
    const QString L = Qvp->dbm->gf->SQLLower;
    TClientDataSet& r = OpenRows(*DXDS,
                                 QStringLiteral("select * from vw_mdmap where ") + L
                                     + QStringLiteral("(stransid)=:stransid and ") + L + QStringLiteral("(dcname)=:dcnme"),
                                 {FName.toLower(), dcname.toLower()});
    for (; !r.Eof(); r.Next()) {
        const QString name = Col(r, "name");
        try {
            const TXMLNode g = NewElement(name, mdNode, "mdmap");
            Set(g, "a1", name);
            Set(g, "a2", Col(r, "caption"));
            const QString ext = Col(r, "extended");
            Set(g, "a16", Flag(ext));
            const QString mt = Col(r, "mastertransaction");
            const int open = mt.indexOf(QLatin1Char('('));
            // The transaction id is taken from the brackets after the caption: "Sales order
            // (sord)" first gives "sord)", and the next line cuts the last character to leave
            // "sord". This relies on the closing bracket being the very last character.
            const QString inner = mt.mid(open + 1);
            Set(g, "a3", inner.left(inner.size() - 1));
            Set(g, "a4", Col(r, "masterfield"));
            Set(g, "a5", Col(r, "detailfield"));
            Set(g, "a6", Col(r, "mastersearchfield"));
            Set(g, "a7", Col(r, "detailsearchfield"));
            Set(g, "a8", Col(r, "mastertable"));
            Set(g, "a9", Col(r, "updatetype"));
            Set(g, "a11", Col(r, "controlfield"));
            Set(g, "a12", Flag(Col(r, "append")));
            Set(g, "a13", Flag(Col(r, "initondel")));
            Set(g, "a17", Flag(Col(r, "onapprove")));
            Set(g, "a18", Flag(Col(r, "onreject")));
            Set(g, "a59", Col(r, "purpose").trimmed());
            // The map text belongs to extended maps only; for the others a15 is not touched.
            if (ext.toLower() == u"true")
                Set(g, "a15", Col(r, "maptext"));
        } catch (const std::exception& e) {
            errstr = Cut199(ErrorMessage(e));
            throw EQvError(name + QStringLiteral(" - ") + errstr);
        }
    }
    DXDS->close();
}
