// The select-field record of the structure side: one mntss record (set 2) per field whose values
// come from a list, another form or a query.
#include "uStructOnline.h"

#include "ClientDataSet.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDesignerSet.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uXDS.h"

namespace {

// Flags of the mntss record are stored as the texts T and F. The dynamicfiltercnt value is an
// exception: it takes 1 or 0 and does not go through here.
QString TF(bool b)
{
    return b ? QStringLiteral("T") : QStringLiteral("F");
}

// A null parent gives a null node, so lookups can be chained: when the field has no a7 element,
// the a40 and a25 lookups below it find nothing instead of touching a null node.
TXMLNode Elem(const TXMLNode& node, const char* name)
{
    return node ? node.ChildNodes().FindNode(QLatin1String(name)) : TXMLNode();
}

// The SQL lists of a field are optional. A null list reads like one that holds blank lines, so the
// caller tests a single empty text for both.
QString SqlOf(const TStringList* list)
{
    return list ? list->Text().trimmed() : QString();
}

bool IsNumber(const QString& s)
{
    bool ok = false;
    s.trimmed().toDouble(&ok);
    return ok;
}

} // namespace

// Values go into row 1 of the field set through SetFieldStructValue, except listofvalues, which
// takes one row per list entry. The form and SQL groups are each written whichever way the field
// is chosen, with blanks, F and 0 when the group does not apply.
void TStructOnline::SaveSelectField(const QString& Name, TFld* fd)
{
    // inode is a member, so it stays on this field's element after the call. Without stored XML it
    // is null, and the purpose and list loops below are skipped.
    inode = xnode ? xnode.ChildNodes().FindNode(fd->FieldName) : TXMLNode();
    const auto set = [this](const char* f, const QString& v, int row = 1) { SetFieldStructValue(QLatin1String(f), row, v); };
    const auto compute = [this](const char* f) { set2->Compute(QLatin1String(f)); };
    // The first letter of the data type decides, in either case. A type that is empty or starts
    // with a letter not named below is stored as Character.
    const QString t = LowerCase(fd->DataType.left(1));
    // The frame may be null for a number that has none. The caption is then left out, so dcselect
    // reads "(dc3)" instead of "Header(dc3)".
    const pfrm fr = sdef->FrameOfNo(fd->FrameNo);
    const QString dc = QStringLiteral("dc") + QString::number(fd->FrameNo);
    const TXMLNode a7 = Elem(inode, "a7");
    set("structname", QStringLiteral("mntss"));
    set("stransid", Name);
    set("formcaption", sdef->Caption);
    set("cdatatype", fd->CustType.isEmpty() ? QStringLiteral("NA") : fd->CustType);
    const QString& ct = fd->ComponentType;
    set("customdatatype", ct == QLatin1String("cl")            ? QStringLiteral("CheckList")
                          : ct == QLatin1String("cb")          ? QStringLiteral("Check box")
                          : ct == QLatin1String("rg")          ? QStringLiteral("RadioGroup")
                          : ct == QLatin1String("multiselect") ? QStringLiteral("Multi Select")
                                                               : QStringLiteral("DropDown"));
    set("name", fd->FieldName);
    set("caption", fd->DefCaption);
    set("dcselect", (fr ? fr->caption : QString()) + QStringLiteral("(dc") + QString::number(fd->FrameNo) + QLatin1Char(')'));
    set("dcname", dc);
    set("asgrid", TF(fd->AsGrid));
    set("assgrid", TF(fd->AsGrid));
    set("ctdc", QString::number(fd->FrameNo));
    set("numone", QStringLiteral("1"));
    // dcRecIds is a name=value list keyed by the DC name, such as dc2. A DC without an entry is
    // stored with the id 0, not with an empty text.
    const QString dcid = dcRecIds->Values(dc);
    set("dcid", dcid.isEmpty() ? QStringLiteral("0") : dcid);
    compute("field_maxnum");
    set("datatype", t == QLatin1String("n")   ? QStringLiteral("Numeric")
                    : t == QLatin1String("d") ? QStringLiteral("Date/Time")
                    : t == QLatin1String("i") ? QStringLiteral("Image")
                    : t == QLatin1String("t") ? QStringLiteral("Text")
                                              : QStringLiteral("Character"));
    set("datawidth", t == QLatin1String("t") ? QStringLiteral("99999") : QString::number(fd->Width));
    set("fdecimal", QString::number(fd->Dec));
    set("dbdecimal", QString::number(fd->Dec));
    set("Qvp_Web_SqlExp_Val_Def_RestRad", QStringLiteral("online"));
    set("savevale", TF(fd->SaveValue));
    set("radiotype", fd->Kind.isEmpty()                   ? QString()
                     : fd->Kind == QLatin1String("h") ? QStringLiteral("Horizontal")
                                                      : QStringLiteral("Vertical"));
    QStringList purpose;
    if (const TXMLNode a59 = Elem(inode, "a59"))
        for (const TXMLNode& c : a59.ChildNodes())
            purpose << c.NodeValue();
    // The lines are joined before trimming and cutting, so each line break uses two of the 100
    // characters. A text of blanks leaves the purpose unset.
    const QString purposeText = purpose.join(QStringLiteral("\r\n")).trimmed();
    if (!purposeText.isEmpty())
        set("purpose", purposeText.left(100));
    set("ads_trigger", QStringLiteral("F"));
    set("dupchkname", Name + fd->FieldName);
    const QString& sel = fd->SelType;
    set("modeofentry", sel == QLatin1String("l")   ? QStringLiteral("Select From List")
                       : sel == QLatin1String("t") ? QStringLiteral("Select From Form")
                                                   : QStringLiteral("Select From Sql"));
    // Used twice: as the selected form here, and in the SQL group as the master structure when the
    // field names no source structure.
    const QString a40 = Elem(a7, "a40").Text();
    set("selectform", a40);
    set("fromtransid", fd->SourceTransid);
    if (!fd->SourceTransid.isEmpty() && !fd->SourceField.isEmpty()) {
        std::unique_ptr<TXDS> q(Qvprovider->dbm->GetXDS(nullptr));
        q->SetBuffered(true);
        // fldQry must already hold a where clause with one parameter, since the added text starts
        // with "and". The parameters are filled by position, structure first and field second,
        // both in lower case to match lower() in the statement.
        q->CDS->SetCommandText(fldQry + QStringLiteral(" and lower(fname) = :fname"));
        q->CDS->Params()[0].SetAsString(LowerCase(fd->SourceTransid));
        q->CDS->Params()[1].SetAsString(LowerCase(fd->SourceField));
        q->open();
        // A source field the query does not find is still shown, by its name in brackets: custname
        // becomes "(custname)".
        const bool found = !q->CDS->IsEmpty();
        set("selectflddl", found ? q->CDS->FieldByName(QStringLiteral("caption"))->AsString()
                                 : QLatin1Char('(') + fd->SourceField + QLatin1Char(')'));
        q->close();
    }
    set("selectfield", fd->SourceField);
    set("tname", fd->Tablename);
    // The list group.
    QStringList values;
    // Non-element children, such as the white space between the entries, are skipped so that they
    // do not become list values.
    if (const TXMLNode a25 = Elem(a7, "a25"))
        for (const TXMLNode& c : a25.ChildNodes())
            if (c.NodeType() == ntElement)
                values << c.Text();
    // Rows count from 1 while the list counts from 0: the entries A, B and C fill rows 1 to 3, and
    // def_list holds A,B,C. Without entries no listofvalues row is written and def_list is empty.
    for (int i = 0; i < values.size(); ++i)
        set("listofvalues", values.at(i), i + 1);
    set("def_list", values.join(QLatin1Char(',')));
    const QString sql = SqlOf(fd->SQL.get());
    // The form group.
    if (sel != QLatin1String("t")) {
        set("sql_editor_sqltextform", QString());
        for (const char* f : {"savenormalized_form", "refreshonsave_form", "autoselect_form", "combobox_form"})
            set(f, QStringLiteral("F"));
        set("windowwidth_form", QStringLiteral("0"));
        set("windowheight_form", QStringLiteral("0"));
    } else {
        if (!sql.isEmpty())
            set("sql_editor_sqltextform", sql);
        set("savenormalized_form", TF(fd->SourceKey));
        set("refreshonsave_form", TF(fd->Refresh));
        set("autoselect_form", TF(fd->Autoselect));
        set("combobox_form", TF(fd->combobox));
        // A width that is empty or no number, and a height of 0 or less, leave their columns unset
        // in this branch; the branch for other fields writes 0 to both.
        if (!fd->sgwidth.isEmpty() && IsNumber(fd->sgwidth))
            set("windowwidth_form", fd->sgwidth);
        if (fd->sgheight > 0)
            set("windowheight_form", QString::number(fd->sgheight));
    }
    // The SQL group.
    if (sel != QLatin1String("s") && sel != QLatin1String("p")) {
        for (const char* f : {"sql_editor_test", "sql_editor_sqltext", "sqlexta", "ptableid", "firstcolvalue", "tablename",
                              "mastertstructddl", "mastertstruct", "masterflddl", "masterfield"})
            set(f, QString());
        for (const char* f : {"savenormalized", "refreshonsav", "autoselect_sql", "combobox_sql"})
            set(f, QStringLiteral("F"));
        set("windowwidth", QStringLiteral("0"));
        set("windowheight", QStringLiteral("0"));
    } else {
        set("sql_editor_test", sql);
        // Each of these is computed in set 2, read back from its first row and then written like
        // the other values, so it passes through the same writer. They come after sql_editor_test
        // is set.
        for (const char* f : {"sql_editor_sqltext", "sqlexta", "ptableid", "firstcolvalue", "tablename"}) {
            compute(f);
            // Computed values are stored as computed: the script's line escaping keeps them exact.
            set(f, set2->Def->GetFieldValue(QLatin1String(f), 1));
        }
        // A named source structure wins. Without one, the master structure is the a40 text, and
        // the master field is the source field when SourceKey is set and CField otherwise.
        if (!fd->SourceTransid.isEmpty()) {
            set("mastertstructddl", StructureLabel(fd->SourceTransid));
            set("mastertstruct", fd->SourceTransid);
        } else {
            set("mastertstruct", a40);
            set("masterfield", fd->SourceKey ? fd->SourceField : fd->CField);
        }
        set("savenormalized", TF(fd->SourceKey));
        set("refreshonsav", TF(fd->Refresh));
        set("autoselect_sql", TF(fd->Autoselect));
        set("combobox_sql", TF(fd->combobox));
        if (!fd->sgwidth.isEmpty() && IsNumber(fd->sgwidth))
            set("windowwidth", fd->sgwidth);
        if (fd->sgheight > 0)
            set("windowheight", QString::number(fd->sgheight));
    }
    set("sourcefield", fd->SourceField);
    set("sourcetable", fd->Sourcetable);
    set("exp_editor_expression", fd->cexp.trimmed());
    set("dynamicfiltercnt", fd->txtSelection ? QStringLiteral("1") : QStringLiteral("0"));
    set("exp_editor_validateexpression", fd->cvalexp.trimmed());
    set("allowempty", TF(fd->Empty));
    set("AllowDuplicate", fd->NoDuplicate ? QStringLiteral("F") : QStringLiteral("T"));
    set("onlypositive", TF(fd->OnlyPositive));
    set("clienvalidation", TF(fd->ClientValidation));
    set("hidden", TF(fd->hidden));
    set("hideinsearch", TF(fd->hidden));
    set("readonly", TF(fd->readonly));
    set("setcarry", TF(fd->SetCarry));
    set("applycomma", TF(fd->ApplyComma));
    set("dupchk", Name + fd->FieldName);
    set("hint", fd->Hint);
    set("searchsql", SqlOf(fd->SearchSQL.get()));
    set("displaydetails", SqlOf(fd->displaydetail.get()));
    set("tabstop", TF(fd->Tabstop));
    // A blank mask is stored by the words No Mask, in both mask columns. A mask with content is
    // kept as it is, including blanks around it.
    const QString mask = fd->Mask.trimmed().isEmpty() ? QStringLiteral("No Mask") : fd->Mask;
    set("mask", mask);
    set("masking", mask);
    set("pattern", fd->Pattern);
    set("pwdchar", fd->pwchar ? QString(QLatin1Char(fd->pwchar)) : QString());
    // Two component types have a text here; the others store an empty one. A Kind other than h,
    // even an empty one, counts as vertical, whereas radiotype above stays empty for an empty
    // Kind.
    QString component;
    if (ct == QLatin1String("rb"))
        component = fd->Kind == QLatin1String("h") ? QStringLiteral("RadioGroupHorizontal") : QStringLiteral("RadioGroupVertical");
    else if (ct == QLatin1String("cl"))
        component = QStringLiteral("Check List");
    set("componenttype", component);
    set("separator", ct.isEmpty() ? QString() : fd->Separator);
    compute("fdetails");
    compute("frules");
    set("sorderno", QString::number(fd->contorderno));
    set("fldordno", QString::number(fd->contorderno));
    set("type", QStringLiteral("Field"));
}
