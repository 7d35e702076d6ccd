// The iview sources of an e-mail definition: one mail per row of an iview's SQL result
// ("iview rows"), or one mail carrying an iview's result ("iview").

#include "uSendEMail.h"

#include "Errors.h"
#include "Format.h"
#include "UMarvexEVAL.h"
#include "UParse.h"
#include "ClientDataSet.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uMarvexQuery.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uWorkflowSql.h"
#include "uXDS.h"
#include "uXSMTP.h"

#include <QRegularExpression>

using namespace WorkflowSql;

namespace {

// Sends the mails of a definition whose source is an iview. SendMailFromSql runs the iview's SQL
// and sends each row as a record's mail, an iview's mail or a plain mail, while SendMailFromIview
// runs the iview once for a single mail. In each case the variables are registered in a parser
// first, and then PrepareMailXML and SendPreparedMail build and send the mail. RunIview leaves the
// query and its grid in members, which AssignIviewProps hands to the mail sender and GetIviewCell
// reads. The SQL must pass FillCompanyParams before Prepare, and AssignSqlParams must follow,
// because it binds the list markers kept in FListParams.
QString MessageOf(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQvError*>(&e))
        return q->Message();
    return QString::fromUtf8(e.what());
}

// What a brace macro may put into a statement: a number (negative ones too), a name, or a comma
// list of names.
bool IsMacroValue(const QString& value)
{
    // The inner group is optional, so an empty or blank value passes too. "-12.5", "a.b.c" and "x,
    // y" match; "1, 2" and "a b" do not. A name has at most three dotted parts.
    static const QRegularExpression allowed(QRegularExpression::anchoredPattern(QStringLiteral(
        "[ \\t]*(?:-?[0-9]+(?:\\.[0-9]+)?"
        "|(?:[A-Za-z_][A-Za-z0-9_$]*(?:\\.[A-Za-z_][A-Za-z0-9_$]*){0,2})"
        "(?:[ \\t]*,[ \\t]*[A-Za-z_][A-Za-z0-9_$]*(?:\\.[A-Za-z_][A-Za-z0-9_$]*){0,2})*)?[ \\t]*")));
    return allowed.match(value).hasMatch();
}

// The items of a "(:name)" value: quoted texts ('' inside for a quote) and numbers, separated by
// commas. False for anything else.
bool SplitListValue(const QString& v, QList<QPair<QString, QString>>& items)
{
    // Example: 'it''s', 5 gives the text it's with type c and the number 5 with type n. The type
    // letter travels with the item and is later used to bind it.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    qsizetype i = 0;
    const qsizetype n = v.size();
    for (;;) {
        while (i < n && v[i].isSpace())
            ++i;
        // Reached at the start of an item: a blank value gives false, while a comma after the last
        // item is accepted.
        if (i >= n)
            return !items.isEmpty();
        if (v[i] == u'\'') {
            QString text;
            ++i;
            bool closed = false;
            while (i < n) {
                if (v[i] == u'\'') {
                    // Two quotes in a row stand for one quote inside the text; a single one closes
                    // it.
                    if (i + 1 < n && v[i + 1] == u'\'') {
                        text += u'\'';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                text += v[i++];
            }
            if (!closed)
                return false;
            items.push_back({text, QStringLiteral("c")});
        } else {
            const qsizetype c = v.indexOf(u',', i);
            // An unquoted item runs up to the next comma and must be a number as a whole, so the
            // empty item in "1,,2" is refused.
            const QString t = v.mid(i, (c < 0 ? n : c) - i).trimmed();
            if (!number.match(t).hasMatch())
                return false;
            items.push_back({t, QStringLiteral("n")});
            i = c < 0 ? n : c;
        }
        while (i < n && v[i].isSpace())
            ++i;
        if (i >= n)
            return true;
        // Only a comma may follow an item: 'a' b is refused here.
        if (v[i] != u',')
            return false;
        ++i;
    }
}

} // namespace

QString TSendEMail::GetIviewSQL(const QString& name)
{
    Trace(QStringLiteral("Getting sql from iview ") + name);
    QString sql;
    const IXMLDocument d = Qvp->GetStructure(QStringLiteral("iviews"), name, QString(), QString());
    if (d && d->DocumentElement()) {
        const TXMLNodeList kids = d->DocumentElement().ChildNodes();
        for (int i = 0; i < kids.Count(); ++i) {
            const TXMLNode k = kids[i];
            // The statement is in the first child with cat "sql" whose a4 reads "reportsql" in any
            // case. The search ends at that child, even when it has no a2. An empty result makes
            // SendMailFromSql report an invalid iview name.
            if (k.Attributes(QStringLiteral("cat")) != QLatin1String("sql"))
                continue;
            const TXMLNode a4 = k.ChildNodes().FindNode(QStringLiteral("a4"));
            if (!a4 || a4.Text().toLower() != QLatin1String("reportsql"))
                continue;
            const TXMLNode a2 = k.ChildNodes().FindNode(QStringLiteral("a2"));
            // A statement of several lines is kept as child nodes of a2, known by the presence of
            // l0. Each child is one line, joined in document order; otherwise the text of a2 is
            // the whole statement.
            if (a2 && a2.HasChildNodes() && a2.ChildNodes().FindNode(QStringLiteral("l0"))) {
                QStringList lines;
                const TXMLNodeList ls = a2.ChildNodes();
                for (int j = 0; j < ls.Count(); ++j)
                    lines << ls[j].Text();
                sql = lines.join(QStringLiteral("\r\n"));
            } else if (a2) {
                sql = a2.Text();
            }
            break;
        }
    }
    Trace(QStringLiteral("GetIviewSQL ends"));
    return sql;
}

void TSendEMail::RegisterParams(const QString& params)
{
    if (!MainParser)
        return;
    // The format is name(type)=value, with items parted by tildes. "amt(n)=5~cust=:c" registers
    // amt as the number 5, and cust as text holding the value of the variable c.
    for (const QString& item : params.split(u'~')) {
        // An empty item ends the list: "a=1~~b=2" registers only a.
        if (item.isEmpty())
            break;
        QString name = item.section(u'=', 0, 0);
        QString value = item.section(u'=', 1, 1);
        QChar type = u'c';
        const qsizetype p = name.indexOf(u'(');
        if (p >= 0) {
            if (p + 1 < name.size())
                type = name.at(p + 1);
            name = name.left(p);
        }
        if (value.startsWith(u':'))
            value = MainParser->GetVarValue(value.mid(1));
        MainParser->RegisterVar(name, type, value);
    }
}

// "{name}": the variable's value as text in the statement. Only a number, a name or a comma
// list of names may stand there; anything else (a value that would end the clause and add
// another) is refused as "Invalid SQL".
QString TSendEMail::FillCompanyParams(QString sql)
{
    Trace(QStringLiteral("FillCompanyParams starts"));
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = sql.indexOf(u'{', from);
        if (open < 0)
            break;
        const qsizetype close = sql.indexOf(u'}', open);
        if (close < 0)
            throw EDatabaseError(QStringLiteral("Invalid SQL"));
        const QString name = sql.mid(open + 1, close - open - 1).trimmed();
        QString value = MainParser ? MainParser->GetVarValue(name) : QString();
        // LastVarType belongs to the variable looked up last, so no other lookup may come between
        // it and GetVarValue. Thousands commas must go before the check below: "1,250" is no macro
        // value, "1250" is. An empty number becomes 0, which keeps the expression complete.
        if (MainParser && MainParser->LastVarType.compare(QLatin1String("n"), Qt::CaseInsensitive) == 0) {
            value = gf()->RemoveCommas(value);
            if (value.isEmpty())
                value = QStringLiteral("0");
        }
        if (!IsMacroValue(value))
            throw EDatabaseError(QStringLiteral("Invalid SQL"));
        // A negative number right after a minus would make "--" and comment out the rest.
        if (value.trimmed().startsWith(u'-') && open > 0 && sql[open - 1] == u'-')
            value.prepend(u' ');
        Trace(name + QStringLiteral(" = ") + value);
        sql.replace(open, close - open + 1, value);
        // The search goes on behind the inserted value, so the value itself is not scanned for
        // macros.
        from = open + value.size();
    }
    // The list parameters are replaced last, on the text with the macros filled in, so a caller
    // needs only this one call.
    return FillCompositeParams(sql);
}

// "(:name)": the variable's value is a list of quoted texts or numbers; each item becomes one
// bound parameter. An empty value gives one blank text, as "(' ')" did.
QString TSendEMail::FillCompositeParams(QString sql)
{
    Trace(QStringLiteral("FillCompositeParams starts"));
    // The list holds the items of one statement only. Items left from an earlier one would carry
    // the same marker names and could be bound in place of the new values.
    FListParams.clear();
    int list = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = sql.indexOf(QStringLiteral("(:"), from);
        if (open < 0)
            break;
        const qsizetype close = sql.indexOf(u')', open);
        if (close < 0)
            throw EDatabaseError(QStringLiteral("Invalid SQL"));
        const QString name = sql.mid(open + 2, close - open - 2);
        const QString value = MainParser ? MainParser->GetVarValue(name) : QString();
        QList<QPair<QString, QString>> items;
        if (value.trimmed().isEmpty())
            items.push_back({QStringLiteral(" "), QStringLiteral("c")});
        else if (!SplitListValue(value, items))
            throw EDatabaseError(QStringLiteral("Invalid SQL"));
        // The running number keeps the markers of two lists apart, even when the same name occurs
        // twice. If the first list's value is 'A','B', its place in the statement becomes
        // (:qvplist1_1,:qvplist1_2), and the two texts wait in FListParams.
        ++list;
        QStringList markers;
        for (int i = 0; i < items.size(); ++i) {
            const QString marker = QStringLiteral("qvplist%1_%2").arg(list).arg(i + 1);
            markers << u':' + marker;
            FListParams.push_back({marker, items[i].first, items[i].second});
        }
        const QString repl = u'(' + markers.join(u',') + u')';
        Trace(name + QStringLiteral(" = ") + value);
        sql.replace(open, close - open + 1, repl);
        from = open + repl.size();
    }
    return sql;
}

// Binds the parameters of the prepared statement by position. A name found among the list markers
// takes that item's value and type; any other name is looked up as a variable in MainParser, with
// text as the type when none is known.
void TSendEMail::AssignSqlParams(TXDS& ds)
{
    TParams& params = ds.CDS->Params();
    for (int i = 0; i < params.Count(); ++i) {
        const QString name = params.Items(i)->Name();
        bool done = false;
        for (const auto& [marker, value, type] : FListParams)
            if (marker.compare(name, Qt::CaseInsensitive) == 0) {
                ds.AssignParam(i, value, type);
                done = true;
                break;
            }
        if (done)
            continue;
        const QString value = MainParser ? MainParser->GetVarValue(name) : QString();
        // Read straight after GetVarValue, as the type is that of the last variable looked up.
        QString type = MainParser ? MainParser->LastVarType : QString();
        if (type.isEmpty())
            type = QStringLiteral("c");
        ds.AssignParam(i, value, type);
    }
}

void TSendEMail::SendMailFromSql(const QString& name)
{
    Trace(QStringLiteral("Sending mail from sql"));
    QString sql = GetIviewSQL(name);
    if (sql.trimmed().isEmpty())
        throw EQvError(QStringLiteral("Invalid iview name ") + name);
    // Must come before the macros are filled and the parameters bound, since both take their
    // values from MainParser.
    RegisterParams(EMailParamStr);
    sql = FillCompanyParams(sql);
    Prepare(*sxds, QStringLiteral("emailrows"), sql);
    AssignSqlParams(*sxds);
    sxds->open();
    // An empty result is an error for the run, not a run of zero mails.
    if (RecordCount(*sxds) == 0)
        throw EQvError(QStringLiteral("No data found in sql resultset"));
    // A row is sent as a record or as an iview only if both columns of the pair exist and its
    // transid or iviewname is filled. The choice is made for each row: one with a blank transid
    // goes on to the iview test, and then to the plain mail.
    const bool recordCols = HasColumn(*sxds, QStringLiteral("transid")) && HasColumn(*sxds, QStringLiteral("recordid"));
    const bool iviewCols = HasColumn(*sxds, QStringLiteral("iviewname"))
                        && HasColumn(*sxds, QStringLiteral("iviewparamvalues"));
    SuccLine = 0;
    CurLine = 0;
    v_EMailDet.clear();
    QString lastError;
    for (First(*sxds); !Eof(*sxds); Next(*sxds)) {
        ++CurLine;
        // Cleared here as well as in RegisterRowVars, so that a row failing before its variables
        // are registered is not logged with the values of the row before.
        v_EMailDet.clear();
        // A failed row is logged and the loop goes on. With three rows of which the second fails,
        // CurLine ends at 3 and SuccLine at 2, and one exception row is written.
        try {
            if (recordCols && !Str(*sxds, QStringLiteral("transid")).isEmpty()) {
                SendMailForRecord();
            } else if (iviewCols && !Str(*sxds, QStringLiteral("iviewname")).isEmpty()) {
                SendMailForIviewRow();
            } else {
                // Makes RegisterRowVars collect the row's values in v_EMailDet, which
                // StoreExceptionDetails writes if the mail fails.
                StoreFieldDetails = true;
                SendMailForRow();
            }
            ++SuccLine;
        } catch (const std::exception& e) {
            const QString m = MessageOf(e);
            StoreExceptionDetails(m);
            LogLine(QStringLiteral("\\uSendEmail\\SendMailFromSql - ") + m);
            Trace(QStringLiteral("Error in SendMailFromSql-") + m);
            lastError = m;
        }
    }
    StoreFieldDetails = false;
    // Raised only after the last row, so the remaining mails are still sent. The caller sees the
    // last error; the earlier ones are in the exception rows.
    if (!lastError.isEmpty())
        throw EQvError(lastError);
}

void TSendEMail::RegisterRowVars(TEVAL* parser)
{
    if (!parser)
        return;
    TClientDataSet* cds = sxds->CDS.get();
    v_EMailDet.clear();
    for (int i = 0; i < cds->FieldCount(); ++i) {
        TField* f = cds->Fields(i);
        // Names are registered in lower case, except four columns that get the Qvp_ names the mail
        // routines look up. SendMailForIviewRow, for one, finds the iviewname column under
        // Qvp_EMailIView.
        QString name = f->FieldName().toLower();
        if (name == QLatin1String("transid"))
            name = QStringLiteral("Qvp_EmailTransid");
        else if (name == QLatin1String("printforms"))
            name = QStringLiteral("Qvp_EmailAttachment");
        else if (name == QLatin1String("saveto"))
            name = QStringLiteral("Qvp_EMailAttachRenameList");
        else if (name == QLatin1String("iviewname"))
            name = QStringLiteral("Qvp_EMailIView");
        // Only the first letter of the type word counts: n and d are kept, and any other type is
        // registered as text.
        const QString word = gf()->GetDataType(f->DataType()).left(1).toLower();
        QChar type = u'c';
        if (word == QLatin1String("n") || word == QLatin1String("d"))
            type = word.at(0);
        const QString value = f->AsString();
        parser->RegisterVar(name, type, value);
        if (StoreFieldDetails)
            v_EMailDet += u'~' + value;
    }
}

void TSendEMail::SendMailForRecord()
{
    v_Transid = Str(*sxds, QStringLiteral("transid"));
    v_Recordid = StrToFloat(Str(*sxds, QStringLiteral("recordid")));
    // This mail works with the record's own parser from Dbobj instead of MainParser. The
    // definition's and the row's variables are registered before LoadAndValidate, the script's
    // after it.
    Dbobj = GetDbObj(v_Transid);
    if (FromDef)
        RegisterDefinitionVars(Dbobj->parser.get());
    RegisterRowVars(Dbobj->parser.get());
    LoadAndValidate(v_Recordid);
    RegisterScriptVars(Dbobj->parser.get());
    if (OnSetStoreData)
        OnSetStoreData(Dbobj->sd.get(), v_Recordid);
    // Notes that OnSetParser has returned. OnReSetParser is then called once, after a sent mail or
    // on the way out of an error, and is not called for a parser that was not set.
    bool set = false;
    try {
        if (OnSetParser) {
            OnSetParser(Dbobj->parser.get());
            set = true;
        }
        PrepareMailXML(Dbobj->parser.get());
        if (ForDeskTop)
            CallServiceSendMail = true;
        SendPreparedMail();
    } catch (...) {
        if (set && OnReSetParser)
            OnReSetParser();
        throw;
    }
    if (set && OnReSetParser)
        OnReSetParser();
}

// A plain row has neither a record nor an iview behind it, so MainParser supplies all the
// variables of its mail.
void TSendEMail::SendMailForRow()
{
    if (FromDef)
        RegisterDefinitionVars(MainParser);
    RegisterRowVars(MainParser);
    RegisterScriptVars(MainParser);
    PrepareMailXML(MainParser);
    SendPreparedMail();
}

void TSendEMail::SendMailForIviewRow()
{
    if (FromDef)
        RegisterDefinitionVars(MainParser);
    RegisterRowVars(MainParser);
    QString body = MainParser->GetVarValue(QStringLiteral("Qvp_EMailBody"));
    const QString attachList = MainParser->GetVarValue(QStringLiteral("Qvp_EMailAttachment"));
    const QString ivparams = MainParser->GetVarValue(QStringLiteral("iviewparamvalues"));
    const QString ivname = MainParser->GetVarValue(QStringLiteral("Qvp_EMailIView"));
    // A body that starts with a colon names a variable holding the real text. It is resolved
    // first, because the test below must see that text, and it is registered again for
    // PrepareMailXML.
    if (body.trimmed().toLower().startsWith(u':')) {
        body = MainParser->GetVarValue(body.trimmed().mid(1));
        MainParser->RegisterVar(QStringLiteral("Qvp_EMailBody"), u'c', body);
    }
    const QString la = attachList.toLower();
    // This decides whether RunIview writes an HTML page or fills the grid, so it must be settled
    // before that call. Both the HTML and the Excel attachment need the page.
    if (body.toLower().contains(QStringLiteral(":iviewashtml")) || la.contains(QStringLiteral("iview as html"))
        || la.contains(QStringLiteral("iview as ms excel")))
        IviewHtmlContent = true;
    // The iview's parameters also go into MainParser, so that the mail's texts can refer to them;
    // RunIview registers them in the iview's own parser.
    RegisterParams(ivparams);
    RunIview(ivname, ivparams, MainParser, IviewHtmlContent);
    if (ForDeskTop)
        CallServiceSendMail = true;
    if (OnSetIviewProps)
        OnSetIviewProps(this, ivname);
    PrepareMailXML(MainParser);
    SendPreparedMail();
}

void TSendEMail::SendMailFromIview(const QString& name)
{
    try {
        CurLine = 1;
        if (FromDef)
            RegisterDefinitionVars(MainParser);
        // Tested before RunIview, which needs to know whether to produce the HTML page or the
        // grid.
        const QString body = MainParser->GetVarValue(QStringLiteral("Qvp_EMailBody")).toLower();
        const QString la = MainParser->GetVarValue(QStringLiteral("Qvp_EMailAttachment")).toLower();
        if (body.contains(QStringLiteral(":iviewashtml")) || la.contains(QStringLiteral("iview as html"))
            || la.contains(QStringLiteral("iview as ms excel")))
            IviewHtmlContent = true;
        RegisterParams(EMailParamStr);
        RunIview(name, EMailParamStr, MainParser, IviewHtmlContent);
        RegisterScriptVars(MainParser);
        if (ForDeskTop)
            CallServiceSendMail = true;
        if (OnSetIviewProps)
            OnSetIviewProps(this, name);
        PrepareMailXML(MainParser);
        SendPreparedMail();
        // Reached only when the mail has been sent: the run then counts 1 line and 1 success,
        // after an error 1 line and whatever SuccLine held before.
        SuccLine = 1;
    } catch (const std::exception& e) {
        const QString m = MessageOf(e);
        StoreExceptionDetails(m);
        LogLine(QStringLiteral("\\uSendEmail\\SendMailFromSql - ") + m);
        Trace(QStringLiteral("Error in SendMailFromSql-") + m);
        // There is only one mail here, so the error goes on to the caller once it is logged,
        // whereas SendMailFromSql carries on with its next row.
        throw;
    }
}

void TSendEMail::RunIview(const QString& name, const QString& params, TMarvexEVAL* parent, bool asHtml)
{
    // The old query goes first, because it holds plain pointers to the font dataset and the grid
    // that are replaced below. Keep this order, or it would be left pointing at freed objects.
    iview.reset();
    ivfont.reset(Qvp->dbm->GetXDS(nullptr));
    ivfont->SetBuffered(true);
    iview = std::make_unique<TMarvexQuery>(Qvp);
    iview->dbm = Qvp->dbm;
    // The iview's parser reads cells of the result through GetIviewCell. The lambda keeps this, so
    // the iview must not outlive the object that owns it.
    iview->parser->OnGetCell = [this](const QString& c, const QString& rc, const QString& rv) {
        return GetIviewCell(c, rc, rv);
    };
    x__sg = std::make_unique<TStringGridData>();
    // In HTML mode the query has no grid and x__sg stays empty; otherwise the result goes into
    // x__sg, from which the attachments are made.
    if (asHtml) {
        iview->ShowAsHtml = true;
        iview->SaveHtmlFile = false;
        iview->htmlFilePath = iview->QueryCaption + QStringLiteral(".html");
        iview->SetStringGrid(nullptr);
    } else {
        iview->ForQvService = true;
        iview->SetStringGrid(x__sg.get());
    }
    iview->GetParamValue = nullptr;
    iview->SortIView = nullptr;
    iview->OnLoadtstruct = nullptr;
    iview->paramvalues = TXMLNode();
    iview->QvProvider = Qvp;
    iview->fontCDS = ivfont.get();
    iview->displayParamWin = false;
    iview->ParamsGiven = true;
    iview->FromLoadIview = true;
    // The parameters must be in the iview's parser before Open and ExecuteQuery. ParamsGiven and
    // displayParamWin above tell the query that they are supplied and need no window.
    if (!params.isEmpty()) {
        iviewparams = params;
        RegisterIviewParams();
    }
    iview->ParentParser = parent;
    iview->purpose.clear();
    iview->bPerfData = false;
    iview->Open(name, QString());
    // Done between Open and ExecuteQuery: the settings are read from the opened iview, and the
    // grid has them before the query runs. A missing or blank a50 leaves the default row height.
    if (!asHtml) {
        // The grid the mail's attachments are made of takes the iview's lines and row height.
        using G = TStringGridData;
        unsigned options = G::goFixedVertLine | G::goRangeSelect | G::goColSizing | G::goTabs;
        if (!iview->hideColLines)
            options |= G::goVertLine;
        if (iview->rowseparator)
            options |= G::goHorzLine;
        x__sg->Options = options;
        const TXMLNode a50 = iview->XMaster ? iview->XMaster.ChildNodes().FindNode(QStringLiteral("a50")) : TXMLNode();
        const QString height = a50 ? a50.Text().trimmed() : QString();
        if (!height.isEmpty())
            x__sg->DefaultRowHeight = StrToInt(height);
    }
    iview->ExecuteQuery();
}

void TSendEMail::RegisterIviewParams()
{
    pslist.clear();
    const QString t = iviewparams.trimmed();
    const QStringList parts = t.split(u'~');
    // Only a blank last piece is dropped, so the closing tilde of "a(n)=1~" makes no parameter
    // without a name.
    for (int i = 0; i < parts.size(); ++i)
        if (i + 1 < parts.size() || !parts[i].trimmed().isEmpty())
            pslist << parts[i];
    for (const QString& item : pslist) {
        const QString name = item.section(u'(', 0, 0).trimmed();
        const qsizetype eq = item.indexOf(u'=');
        QString value = eq >= 0 ? item.mid(eq + 1).trimmed() : QString();
        const qsizetype p = item.indexOf(u'(');
        const QString type = p >= 0 ? item.mid(p + 1, 1).trimmed().toUpper() : QString();
        // A value with bars is a multiple choice: "cust(c)=A|B" is put into a selection table, one
        // row per value, and no variable is registered for it.
        if (value.contains(u'|')) {
            CreateSelectionTable(name, type, value);
            continue;
        }
        // A reference is looked up in MainParser but registered in the iview's parser, under the
        // parameter's own name and type; without a type it is text.
        if (value.startsWith(u':') && MainParser)
            value = MainParser->GetVarValue(value.mid(1));
        iview->parser->RegisterVar(name, type.isEmpty() ? QChar(u'C') : type.at(0), value);
    }
    pslist.clear();
}

QString TSendEMail::SelectionColumnType(const QString& dbtype, const QString& type)
{
    const QString t = type.toLower();
    // Numbers have the same column type on each database; only dates and texts differ below.
    if (t == QLatin1String("n"))
        return QStringLiteral("numeric(16)");
    const bool date = t == QLatin1String("d");
    switch (DbKindOf(dbtype)) {
    // MariaDB reports "mysql": the MS SQL/MySQL forms run there, and on a described "mariadb".
    case TDbKind::MsSql:
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return date ? QStringLiteral("datetime") : QStringLiteral("varchar(200)");
    case TDbKind::Postgre:
        return date ? QStringLiteral("date") : QStringLiteral("varchar(200)");
    case TDbKind::Oracle:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    // Oracle's forms, which also serve Access and an unknown database.
    return date ? QStringLiteral("date") : QStringLiteral("varchar2(200)");
}

// One table per multi-value parameter. Its name is checked; the values are bound. Rows a table
// of the same name kept from an earlier run (its drop was missed) are deleted first, so the
// query sees only this run's values.
void TSendEMail::CreateSelectionTable(const QString& name, const QString& type, const QString& values)
{
    // The session's number keeps the tables of different sessions apart: the parameter cust with
    // SesCount 3 gives "custselection3".
    const QString table = name + QStringLiteral("selection") + QString::number(gf()->SesCount);
    // A table name cannot be bound and becomes part of the statement's text, so it is checked
    // before it is used or recorded.
    QvProviderInternal::CheckSqlIdentifier(table, QStringLiteral("selection table"));
    // Both lists get the name before the table is created, so they hold it even if a later
    // statement fails.
    gf()->selectTable += table + u',';
    FSelectionTables << table;
    std::unique_ptr<TXDS> x(Qvp->dbm->GetXDS(nullptr));
    auto run = [&](const QString& sql, const QStringList& bound, const QString& t) {
        x->close();
        x->SetBuffered(true);
        x->CDS->SetCommandText(sql);
        for (int i = 0; i < bound.size(); ++i)
            x->AssignParam(i, bound[i], t);
        if (gf()->RemoteLogin)
            x->open();
        else
            x->execsql();
    };
    try {
        run(QStringLiteral("create table ") + table + QStringLiteral(" (selection ")
                + SelectionColumnType(DbType(), type) + QStringLiteral(" primary key)"),
            {}, QString());
    } catch (const std::exception& e) {
        // A failed create is only traced, since the table may be there from an earlier run. If it
        // does not exist at all, the delete that follows fails outside this try and the error
        // reaches the caller.
        Trace(MessageOf(e));
    }
    run(QStringLiteral("delete from ") + table, {}, QString());
    const QString t = type.toLower() == QLatin1String("n") ? QStringLiteral("n")
                    : type.toLower() == QLatin1String("d") ? QStringLiteral("d")
                                                            : QStringLiteral("c");
    for (const QString& v : values.split(u'|')) {
        // An empty value ends the list, so "A|B|" inserts A and B. The column is the primary key,
        // so a value given twice breaks the key at its second insert.
        if (v.isEmpty())
            break;
        run(QStringLiteral("insert into ") + table + QStringLiteral(" values (:selection)"), {v}, t);
    }
}

TMarvexEVAL* TSendEMail::AssignIviewProps(TXSMTP* sender)
{
    if (!iview || !sender)
        return nullptr;
    sender->StructCaption = iview->QueryCaption;
    // The sender gets plain pointers to the columns, the parser, the grid and the query, all still
    // owned here. They are valid only until the next RunIview replaces these objects.
    sender->cols = &iview->Cols;
    sender->pivot = iview->pivot;
    sender->Heading1 = x__headtext1;
    sender->Heading2 = x__headtext2;
    sender->Heading3 = x__headtext3;
    sender->Parser = iview->parser.get();
    sender->sg = x__sg.get();
    sender->iview = iview.get();
    sender->ColNames = iview->ColNames;
    sender->AlignList = iview->AlignmentList;
    const TXMLNode a3 = iview->XMaster ? iview->XMaster.ChildNodes().FindNode(QStringLiteral("a3")) : TXMLNode();
    // Assigned in either case, so that a sender used before does not keep the name of an earlier
    // iview.
    sender->AssTStruct = a3 ? a3.Text() : QString();
    if (OnSetParser)
        OnSetParser(iview->parser.get());
    // Returns the iview's parser, which lives as long as the query; null means that no iview has
    // been run or no sender was given.
    return iview->parser.get();
}

// Looks up a cell by the content of another column: it finds the first row whose RColName cell
// equals Rvalue, blanks at the ends ignored, and returns that row's ColName cell without
// separators. No iview, no grid, an unknown column or no matching row gives an empty text.
QString TSendEMail::GetIviewCell(const QString& ColName, const QString& RColName, const QString& Rvalue)
{
    if (!iview)
        return QString();
    // The query has no grid of its own in HTML mode; the empty x__sg then stands in, and the
    // search finds nothing.
    TStringGridData* g = iview->StringGrid() ? iview->StringGrid() : x__sg.get();
    if (!g)
        return QString();
    const int c = iview->GetColNo(ColName);
    const int rc = iview->GetColNo(RColName);
    if (c < 0 || rc < 0)
        return QString();
    // Starts at 1, so row 0 is not compared.
    for (int r = 1; r < g->RowCount(); ++r)
        if (g->Cells(rc, r).trimmed() == Rvalue.trimmed())
            return gf()->RemoveSeparator(g->Cells(c, r));
    return QString();
}
