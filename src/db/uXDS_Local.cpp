// The local-dataset and remote-service backend of the dataset: the routines that serve a
// connection without a driver of its own (local datasets, remote login). Every query becomes the
// command text of CDS, its parameters are mirrored into the parameter document (pnode), and the
// rows come from data-packet files under the session's local-dataset folders: one file per query
// key, numbered by the key's position in gf->localDataSetNames, refreshed through the service
// exchange (GetDataFromServer) when missing, empty or out of date.
//
// The service exchange has no transport of its own: a host that can reach the companion service
// sets Connection->LDSService, which receives the dataset (statement, parameter document, request
// text) and fills CDS with the reply. Without one the exchange delivers no rows.
//
// Lines "written to the error file" go to the session's log without the log prefix.

#include "uXDS.h"
#include "uXDSLob.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "Streams.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

using namespace xdslob;

namespace {

// Packet and request file of a key share the name LDS_<i>.LDS and differ by folder alone, so the
// two folders have to be different ones: in one folder the request text would replace the packet.
const QString kLdsExt = QStringLiteral(".LDS");

// Matches anywhere in the message and in any letter case. ropen uses the answer to choose between
// a warning for the user and an exception for the caller.
bool IsNetworkCondition(const QString& message)
{
    const QString l = LowerCase(message);
    return l.contains(QLatin1String("server name or address could not be resolved"))
           || l.contains(QLatin1String("the operation timed out")) || l.contains(QLatin1String("service unavailable"));
}

// The first two texts must be the whole message, the others only its beginning: "Access violation
// at ..." is retried, while the same words further inside a message are not.
bool IsRetryableServiceError(const QString& message)
{
    const QString l = LowerCase(message);
    return l == QLatin1String("invalid source array") || l == QLatin1String("invalid class typecast")
           || l.startsWith(QLatin1String("access violation")) || l.startsWith(QLatin1String("the operation timed out"))
           || l.startsWith(QLatin1String("the server name or address could not be resolved"))
           || l.startsWith(QLatin1String("invalid pointer operation"));
}

// The parameter document's type letter of a field type.
QString TypeLetter(TFieldType t)
{
    // rSetParam branches on "n" and "d" only. "b" and "t" take its text path, but the letter still
    // ends up in the element's type attribute. Field types not listed here count as text.
    switch (t) {
    case ftInteger:
    case ftFloat: return QStringLiteral("n");
    case ftDate:
    case ftDateTime: return QStringLiteral("d");
    case ftBlob: return QStringLiteral("b");
    case ftMemo: return QStringLiteral("t");
    default: return QStringLiteral("c");
    }
}

QString ReadText(const QString& path)
{
    // A file that cannot be opened raises EQvError from ReadFileBytes; CompareLDSRequest turns
    // that into a mismatch.
    return QString::fromUtf8(ReadFileBytes(path));
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves
// the previous request file as it was.
void WriteTextReplacing(const QString& path, const QString& text)
{
    QSaveFile f(path);
    const QByteArray bytes = text.toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EQvError(QStringLiteral("Cannot write the file \"%1\"").arg(path));
}

} // namespace

// Does nothing without a session or a debug log, so callers need not check for either.
void TXDS::ErrorFileLine(const QString& s) const
{
    if (gf && gf->DoDebug)
        gf->DoDebug->Log(s);
}

// ---------------------------------------------------------------------------------------------
// Parameters

void TXDS::rSetParam(const QString& Name, const QString& Value)
{
    // The index of the parameter names its element: the third parameter is p2. The search compares
    // addresses and has no bound of its own, so it relies on ParamByName returning an item of this
    // same list.
    TParams& params = CDS->Params();
    TParam* p = params.ParamByName(Name);
    int i = 0;
    while (params.Items(i) != p)
        ++i;
    // A parameter that has a type keeps it; an untyped one becomes a text.
    if (p->DataType() == ftUnknown)
        p->SetAsString(Value);
    else
        p->SetValue(QVariant(Value));
    // Read after the assignment, because an untyped parameter has only now received its type.
    const QString letter = TypeLetter(p->DataType());
    const QString v = p->IsNull() ? QString() : p->AsString();
    const QString marker = QStringLiteral("\\uXDS\\RAssignParam - ");
    const QString elementName = QStringLiteral("p") + QString::number(i);
    TXMLNode element = pnode.ChildNodes().FindNode(elementName);
    if (letter == QLatin1String("n")) {
        // Stays 0 when the text is no number: the error is logged and the call goes on with 0, as
        // it does for an empty value.
        double number = 0;
        try {
            number = StrToFloat(v.isEmpty() ? QStringLiteral("0") : v);
        } catch (const EQvError& e) {
            LogError(marker, e.Message());
        }
        if (element) {
            // Compared as numbers, so another spelling of the same value leaves CDS open. A real
            // change closes it, and the next open then looks for the rows of the new value.
            if (gf->strtofloatz(element.Text()) != number)
                CDS->Close();
        } else {
            element = pnode.AddChild(elementName);
        }
        element.SetText(FloatToStr(number));
        Trace(elementName + QLatin1Char('=') + element.Text());
    } else if (letter == QLatin1String("d")) {
        TDateTime dt = 0;
        // An empty text fails here as well, so a null date is logged and enters the document as 1
        // January 1900.
        if (!TryStrToDateTime(v, dt)) {
            LogError(marker, QStringLiteral("'%1' is not a valid date and time").arg(v));
            dt = EncodeDate(1900, 1, 1);
        }
        if (!element)
            element = pnode.AddChild(elementName);
        element.SetText(DateTimeToStr(dt));
    } else {
        // Only an element that was already there can show a change; a first value is added without
        // closing CDS.
        if (element) {
            if (element.Text() != v)
                CDS->Close();
        } else {
            element = pnode.AddChild(elementName);
        }
        element.SetText(v);
        Trace(elementName + QLatin1Char('=') + v);
    }
    // Written for new and existing elements alike. CompareLDSRequest compares the document as XML,
    // so a changed type letter alone makes a stored file count as out of date.
    element.SetAttributes(QStringLiteral("type"), letter);
}

void TXDS::AssignCdsParamsToParamsNode()
{
    // Elements already set, for instance by RAssignParam, win over the values in CDS. The document
    // is therefore filled from the parameters only when it is empty.
    if (pnode.HasChildNodes())
        return;
    try {
        const TParams& params = CDS->Params();
        for (int i = 0; i < params.Count(); ++i) {
            const TParam& p = params[i];
            QString value = p.IsNull() ? QString() : p.AsString();
            // bIsLOBField is true only while rWriteLob runs its statement. Base64 keeps arbitrary
            // bytes intact in an XML text, and rSetParam then puts that same text into the
            // parameter too.
            if (bIsLOBField && (p.DataType() == ftBlob || p.DataType() == ftMemo))
                value = p.IsNull() ? QString() : QString::fromLatin1(p.AsBytes().toBase64());
            const QString name = p.Name();
            rSetParam(name, value);
            Trace(name + QLatin1Char('=') + value);
        }
    } catch (const EQvError& e) {
        // The error stops here: the caller goes on with the elements made before the failing
        // parameter.
        LogError(QStringLiteral("\\uXDS\\AssignCdsParamsToParamsNode - "), e.Message());
        Trace(e.Message());
    }
}

// Builds the name a result is filed under: the dataset name, then the parameter texts joined by
// "~". Empty texts before the first filled one are dropped, later ones are kept: "cust" with the
// texts "", "5" and "" gives "cust~5~". Different values can therefore share a key, and the
// request file checked in ropen tells them apart.
QString TXDS::LocalDataSetKey() const
{
    QString key = CDSName;
    if (!pnode || !pnode.HasChildNodes())
        return key;
    QString joined;
    bool started = false;
    for (const TXMLNode& n : pnode.ChildNodes()) {
        // Text or comment nodes between the elements must not add a "~" of their own.
        if (n.NodeType() != ntElement)
            continue;
        const QString t = n.Text();
        if (started) {
            joined += QLatin1Char('~') + t;
        } else if (!t.isEmpty()) {
            joined = t;
            started = true;
        }
    }
    // With elements that are all empty the key is still the name followed by "~", which differs
    // from the bare name of a statement without parameters.
    return key + QLatin1Char('~') + joined;
}

// ---------------------------------------------------------------------------------------------
// Files of a key

QString TXDS::LocalFileName(int i) const
{
    // The folder is joined without a separator, so the setting has to end with one. The number is
    // the key's list position, which is why positions must not shift once a file exists.
    return gf->LDSDownloadPath + QStringLiteral("LDS_") + QString::number(i) + kLdsExt;
}

QString TXDS::RequestFileName(int i) const
{
    // Takes the same number as LocalFileName, so packet and request of one key stay a pair.
    return gf->ATSRequestFilePath + QStringLiteral("LDS_") + QString::number(i) + kLdsExt;
}

QString TXDS::LocalRequestText() const
{
    // A request supplied by the host is recorded word for word. CompareLDSRequest can match it
    // only if its root has sql and params children in the form built below.
    if (!LDS_RequestXML.isEmpty())
        return LDS_RequestXML;
    // Without a request of the host's, the request file records the statement and its
    // parameters, so that the next open can tell whether the local file still answers it.
    IXMLDocument doc = LoadXMLData(QStringLiteral("<request><sql/></request>"));
    const TXMLNode root = doc->DocumentElement();
    root.ChildNodes().FindNode(QStringLiteral("sql")).SetText(CDS->CommandText());
    // CompareLDSRequest finds this child under the name "params" and compares its XML with that of
    // pnode, so the element of pnode has to carry that name.
    if (pnode)
        root.ChildNodes().Add(pnode); // a deep copy: pnode lives in another document
    else
        root.AddChild(QStringLiteral("params"));
    return root.XML();
}

void TXDS::SaveLocalLists() const
{
    // The two lists run in step: entry i of one is entry i of the other with its time stamp. Save
    // them together, and only after both have been changed.
    gf->LocalDataSetNamesWithDTime->SaveToFile(gf->LocalDataSetDTime);
    gf->localDataSetNames->SaveToFile(gf->LocalDataSet);
}

void TXDS::StoreLocalFile(int i)
{
    // Switched off before saving so that the packet carries no change log, which LoadLocalFile
    // would otherwise have to remove.
    CDS->SetLogChanges(false);
    // A dataset the exchange left closed has no packet; the key then has no file yet and is
    // fetched again at its next open.
    if (CDS->Active())
        CDS->SaveToFile(LocalFileName(i), dfBinary);
    // Written after the packet, so an error while saving the packet leaves the earlier request
    // file untouched.
    WriteTextReplacing(RequestFileName(i), LocalRequestText());
}

bool TXDS::CompareLDSRequest(const QString& file)
{
    // A packet without a request file is accepted as it is, since there is nothing to compare it
    // with.
    if (!QFileInfo::exists(file))
        return true;
    try {
        IXMLDocument stored = LoadXMLData(ReadText(file));
        const TXMLNode root = stored->DocumentElement();
        const TXMLNode sqlNode = root.ChildNodes().FindNode(QStringLiteral("sql"));
        const TXMLNode paramsNode = root.ChildNodes().FindNode(QStringLiteral("params"));
        const QString storedSql = sqlNode ? sqlNode.Text() : QString();
        const QString storedParams = paramsNode ? paramsNode.XML() : QString();
        // The current statement makes the same trip through XML as the stored one did. What
        // writing and parsing do to a text, such as to its line ends, then affects both sides and
        // does not look like a difference.
        IXMLDocument probe = LoadXMLData(QStringLiteral("<sql/>"));
        probe->DocumentElement().SetText(CDS->CommandText());
        const QString sql = LoadXMLData(probe->DocumentElement().XML())->DocumentElement().Text();
        // A null pnode is a mismatch even when the statements are equal. The parameters are
        // compared as XML text, so element order, values and type letters all count.
        if (sql == storedSql && pnode && pnode.XML() == storedParams)
            return true;
        // In these lines "LDS" marks the statement and parameters now being opened, and
        // "Requested" marks those read from the request file.
        ErrorFileLine(QStringLiteral("Mismatch LDS found"));
        ErrorFileLine(QStringLiteral("LDS File Name : ") + file);
        ErrorFileLine(QStringLiteral("LDS SQL  : ") + CDS->CommandText());
        if (pnode)
            ErrorFileLine(QStringLiteral("LDS Param : ") + pnode.XML());
        ErrorFileLine(QStringLiteral("Requested SQL : ") + storedSql);
        ErrorFileLine(QStringLiteral("Request Param : ") + storedParams);
        return false;
    } catch (const EQvError& e) {
        // A request file that cannot be read or parsed counts as a mismatch, so ropen fetches the
        // rows again instead of failing.
        ErrorFileLine(QStringLiteral("Error CompareLDSRequest (LDSFile : ") + file + QStringLiteral(") ") + e.Message());
        return false;
    }
}

void TXDS::LoadLocalFile(const QString& file)
{
    // Returns without an error and leaves CDS as it is; ropen has checked that the file exists
    // before it calls.
    if (!CDS || !QFileInfo::exists(file))
        return;
    try {
        CDS->LoadFromFile(file);
    } catch (const EQvError& first) {
        // Only this one error points to a change log worth removing. Any other load error goes to
        // the caller, and ropen answers it with a new exchange.
        if (!LowerCase(first.Message()).contains(QLatin1String("operation not applicable")))
            throw EQvError(first.Message());
        // A packet saved with its change log: drop the log once and load it again.
        try {
            TXMLDocument doc;
            doc.LoadFromFile(file);
            const TXMLNode root = doc.DocumentElement();
            const TXMLNode meta = root ? root.ChildNodes().FindNode(QStringLiteral("METADATA")) : TXMLNode();
            const TXMLNode params = meta ? meta.ChildNodes().FindNode(QStringLiteral("PARAMS")) : TXMLNode();
            // The repair needs an XML packet with DATAPACKET, METADATA and PARAMS and a CHANGE_LOG
            // attribute. If one of them is missing, the first error is raised and the file is not
            // rewritten.
            if (!root || root.NodeName() != QLatin1String("DATAPACKET") || !params
                || !params.HasAttribute(QStringLiteral("CHANGE_LOG")))
                throw EQvError(first.Message());
            params.RemoveAttribute(QStringLiteral("CHANGE_LOG"));
            // Saved back over the same file, so later opens load it without this detour.
            doc.SaveToFile(file);
            CDS->LoadFromFile(file);
        } catch (const EQvError&) {
            // A failed repair reports the original load error, which says more about the file than
            // the repair's own.
            throw EQvError(first.Message());
        }
    }
    // Applies to both ways of loading: edits made to the loaded rows are not collected in a change
    // log.
    CDS->SetLogChanges(false);
}

// ---------------------------------------------------------------------------------------------
// The service exchange

void TXDS::GetDataFromServer()
{
    // Each pass is one attempt. With GetDataRetries at 0 on entry there are at most four: the
    // first and three repeats. The counter is not reset when the last attempt fails, so callers
    // set it to 0 before they call.
    for (;;) {
        try {
            // The connection is tested only in these two modes. The message raised here is not
            // among the retryable ones, so it leaves the loop at once.
            if ((gf->IsLDSDirectSave || gf->bIsDoZuri) && !gf->IsInterNetConnected())
                throw EQvError(QStringLiteral("Network connection failed. Please check your network connection."));
            // Without a service this counts as a successful exchange that leaves CDS unchanged;
            // StoreLocalFile allows for a CDS that is still closed.
            if (Connection && Connection->LDSService)
                Connection->LDSService(*this);
            Trace(QStringLiteral("GetDataFromServer service call completed"));
            GetDataRetries = 0;
            return;
        } catch (const EQvError& e) {
            const QString m = e.Message();
            Trace(QStringLiteral("Error in GetDataFromServer ") + m);
            ErrorFileLine(QStringLiteral("Error in GetDataFromServer ") + m);
            ErrorFileLine(QStringLiteral("Serviceerror in GetDataFromServer "));
            ErrorFileLine(QStringLiteral("LDS RequestXML ") + LDS_RequestXML);
            if (IsRetryableServiceError(m) && GetDataRetries < 3) {
                ++GetDataRetries;
                continue;
            }
            // Raised anew as a plain EQvError: the text survives, a more specific exception class
            // does not.
            throw EQvError(m);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Open, execute, close

void TXDS::ropen()
{
    GetDataRetries = 0;
    if (CDSName.isEmpty())
        CDSName = CDS->Name();
    // Has to come before the key is built, because LocalDataSetKey reads the parameter texts from
    // pnode.
    AssignCdsParamsToParamsNode();
    try {
        const QString key = LocalDataSetKey();
        ErrorFileLine(QStringLiteral("DSName ") + key);
        Trace(QStringLiteral("CDSName ") + key);
        Trace(QStringLiteral("Commandtext ") + CDS->CommandText());
        // "nolds" is looked for in the whole key, parameter texts included, while "cds__" counts
        // only at its start. Both ignore letter case.
        const QString lkey = LowerCase(key);
        const bool excluded = gf->EnableNoLds || lkey.contains(QLatin1String("nolds"))
                              || lkey.startsWith(QLatin1String("cds__"));
        // An excluded key is treated like an unknown one up to the exchange, and then returns
        // without a list entry or a file.
        int i = excluded ? -1 : gf->localDataSetNames->IndexOf(key);
        // A key is stamped with the time its rows arrived, after the exchange.
        auto stamp = [] { return QStringLiteral("$$") + DateTimeToStr(Now()); };
        if (i < 0) {
            GetDataFromServer();
            if (excluded)
                return;
            // Nothing is listed until the exchange has succeeded, so a failed first fetch leaves
            // no entry behind.
            gf->LocalDataSetNamesWithDTime->Add(key + stamp());
            gf->localDataSetNames->Add(key);
            // The new key is the last entry: with three keys before it, i is 3 and its file is
            // LDS_3.LDS.
            i = gf->localDataSetNames->Count() - 1;
            SaveLocalLists();
            ErrorFileLine(QStringLiteral("LDS FileName ") + LocalFileName(i));
            ErrorFileLine(CDS->GetOptionalParam(QStringLiteral("ldsrequestxml")).toString());
            StoreLocalFile(i);
            return;
        }
        const QString file = LocalFileName(i);
        Trace(QStringLiteral("fname ") + file);
        // A newer packet may wait under the same name in the delivery folder. It is moved in
        // before the file is examined, so the checks below apply to the delivered rows.
        const QString delivered = gf->ATSDownloadPath + QStringLiteral("LDS_") + QString::number(i) + kLdsExt;
        // A replacing move: the local file is never gone while the delivered one is not yet in place.
        if (QFileInfo::exists(delivered)
            && std::rename(QFile::encodeName(delivered).constData(), QFile::encodeName(file).constData()) != 0)
            throw EQvError(QStringLiteral("Cannot move \"%1\" to \"%2\"").arg(delivered, file));
        bool loaded = false;
        const QFileInfo info(file);
        // An empty file is no packet. A missing, empty or mismatching file leaves loaded false and
        // leads to the exchange below.
        if (info.exists() && info.size() >= 1 && CompareLDSRequest(RequestFileName(i))) {
            ErrorFileLine(QStringLiteral("Calling CDSLoadFromFile -  ") + file);
            try {
                LoadLocalFile(file);
                ErrorFileLine(QStringLiteral("Calling CDSLoadFromFile ends"));
                loaded = true;
            } catch (const EQvError& e) {
                // A packet that cannot be loaded is only logged here; the rows are then fetched as
                // if the file were missing.
                ErrorFileLine(QStringLiteral("ropen : Error while loading LDSFile : ") + file + QLatin1Char('.') + e.Message());
            }
        }
        if (loaded)
            return;
        // Runs before the lists are touched, so a failed exchange leaves the key with its old time
        // stamp.
        GetDataFromServer();
        // The entry is taken out and put back at the same index. Adding it at the end would shift
        // the keys behind it away from their file numbers.
        gf->LocalDataSetNamesWithDTime->Delete(i);
        gf->localDataSetNames->Delete(i);
        gf->LocalDataSetNamesWithDTime->Insert(i, key + stamp());
        gf->localDataSetNames->Insert(i, key);
        SaveLocalLists();
        ErrorFileLine(QStringLiteral("LDS FileName [FileNot Found Block] ") + file);
        StoreLocalFile(i);
    } catch (const EQvError& e) {
        const QString m = e.Message();
        ErrorFileLine(QStringLiteral("Error in ropen ") + m);
        // Network trouble does not reach the caller: ropen returns normally, with CDS in whatever
        // state the failed exchange left it. Other errors are raised again.
        if (!IsNetworkCondition(m))
            throw EQvError(m);
        // Cleared after the first warning, so a series of failing opens shows one dialog until
        // something sets the flag again.
        if (gf->bShow_OFFLINE_Msg) {
            MessageDlg(gf->IsInterNetConnected()
                           ? QStringLiteral("Server might be busy or down.Please try again later.")
                           : QStringLiteral("This operation / request needs internet connectivity ,Please check your "
                                            "network connection."),
                       mtWarning, mbOK);
            gf->bShow_OFFLINE_Msg = false;
        }
    }
}

// Bound where values reach the parameter document like every other parameter: as the
// elements of their positions among the statement's markers.
void TXDS::BindLocalWhere()
{
    BindWhere(CDS->Params());
    if (WhereBinding.values.isEmpty())
        return;
    // Parsing the where condition by itself tells how many of the statement's parameters belong to
    // it.
    TParams markers;
    markers.ParseSQL(WhereBinding.where, true, MarkerKind());
    const TParams& params = CDS->Params();
    // The where condition ends the statement, so its markers are the last ones: with five
    // parameters and two markers the loop handles p3 and p4.
    for (int i = params.Count() - markers.Count(); i < params.Count(); ++i) {
        const QString elementName = QStringLiteral("p") + QString::number(i);
        TXMLNode element = pnode.ChildNodes().FindNode(elementName);
        if (!element)
            element = pnode.AddChild(elementName);
        element.SetText(params[i].AsString());
        // Where values go into the document as text, whatever the type of their column.
        element.SetAttributes(QStringLiteral("type"), QStringLiteral("c"));
    }
}

void TXDS::FinishLocalWrite()
{
    Trace(CDS->CommandText());
    // An earlier exchange that failed may have left the counter at its limit, which would deny
    // this write its retries.
    GetDataRetries = 0;
    if (gf->IsLDSDirectSave || gf->bIsDoZuri)
        GetDataFromServer();
}

void TXDS::rexec()
{
    try {
        // Fills the document only if it is still empty, so values mirrored by RAssignParam are
        // sent as they stand.
        AssignCdsParamsToParamsNode();
        FinishLocalWrite();
    } catch (const EQvError& e) {
        LogError(QStringLiteral("\\uXDS\\rexec - "), e.Message());
        throw EQvError(e.Message());
    }
}

// ---------------------------------------------------------------------------------------------
// Writes, find and delete: prepared as command text, exchanged only in direct-save or fast mode

void TXDS::rinsert(const QString& table)
{
    if (IsPostgre()) {
        // Called before the lists are built, so values the handler changes still get into the
        // statement.
        if (BeforePost)
            BeforePost(this);
        GenerateLiteralLists();
        // Nothing to insert: no command text is set and no exchange takes place.
        if (InsFields.isEmpty())
            return;
        // Both lists end with a comma after the last entry, which has to go before the closing
        // bracket.
        InsFields.chop(1);
        InsValues.chop(1);
        CDS->SetCommandText(QStringLiteral("insert into ") + table + QStringLiteral(" (") + InsFields
                            + QStringLiteral(") values (") + InsValues + QLatin1Char(')'));
    } else {
        // Here the lists are used exactly as the caller left them, without a trailing comma and
        // with markers in place of values. BindParamList follows the text because it fills the
        // markers the text contains.
        CDS->SetCommandText(QStringLiteral("insert into ") + table + QStringLiteral(" (") + InsFields
                            + QStringLiteral(") values (") + InsValues + QLatin1Char(')'));
        BindParamList();
    }
    FinishLocalWrite();
}

void TXDS::rupdate(const QString& table, const QString& where)
{
    QString text;
    if (IsPostgre()) {
        if (BeforePost)
            BeforePost(this);
        GenerateLiteralLists();
        if (UpdFields.isEmpty())
            return;
        UpdFields.chop(1);
    }
    text = QStringLiteral("update ") + table + QStringLiteral(" set ") + UpdFields;
    // An empty condition is left out, and the statement then changes every row of the table.
    if (!where.isEmpty())
        text += QStringLiteral(" where ") + where;
    CDS->SetCommandText(text);
    if (!IsPostgre())
        BindParamList();
    // Comes after the set list is bound: the where markers follow those of the set list, and
    // BindLocalWhere counts them from the end.
    BindLocalWhere();
    FinishLocalWrite();
}

void TXDS::rdelete(const QString& table, const QString& where)
{
    QString text = QStringLiteral("delete from ") + table;
    // Without a condition the statement deletes all rows of the table.
    if (!where.isEmpty())
        text += QStringLiteral(" where ") + where;
    CDS->SetCommandText(text);
    BindLocalWhere();
    FinishLocalWrite();
}

bool TXDS::rfind(const QString& table, const QString& where)
{
    // The condition must not be empty, since the word "where" is written in any case.
    CDS->SetCommandText(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + where);
    BindLocalWhere();
    Trace(CDS->CommandText());
    GetDataRetries = 0;
    // Goes straight to the exchange in every mode. Local files are not consulted, so the answer
    // does not come from an older packet.
    GetDataFromServer();
    return !CDS->IsEmpty();
}

// ---------------------------------------------------------------------------------------------
// Large columns

void TXDS::rWriteLob(const QString& fname, const QString& table, const QString& where, TFieldType type,
                     const QVariant& value)
{
    const QString statement = LobStatement(table, fname, where);
    Trace(statement);
    // AssignCdsParamsToParamsNode returns early when it finds elements. Left over from an earlier
    // statement, they would keep the large value out of the document.
    pnode.ChildNodes().Clear();
    CDS->SetCommandText(statement);
    // A list of its own gives the value the requested type and puts it first, where LobStatement
    // places its marker.
    TParams list;
    TParam* p = list.CreateParam(type, QStringLiteral("MemoParam"), ptInput);
    // Only a byte array is set as a blob. rWriteMemo asks for a blob but passes text, which takes
    // the branch below.
    if (type == ftBlob && value.metaType().id() == QMetaType::QByteArray)
        p->SetAsBlob(value.toByteArray());
    else if (type == ftBlob)
        p->SetValue(value);
    else
        p->SetAsMemo(value.toString());
    // The where condition's markers follow the value's, as in the statement.
    if (!WhereBinding.values.isEmpty()) {
        TParams markers;
        markers.ParseSQL(WhereBinding.where, true, MarkerKind());
        for (int i = 0; i < markers.Count(); ++i)
            list.CreateParam(ftString, markers[i].Name(), ptInput);
    }
    CDS->Params().Assign(list);
    // All of them reach the parameter document by name when the statement runs.
    BindWhere(CDS->Params());
    // Tells AssignCdsParamsToParamsNode to encode the value. It must be reset on both ways out, or
    // later statements would have their blob and memo values encoded as well.
    bIsLOBField = true;
    try {
        execsql();
    } catch (...) {
        bIsLOBField = false;
        throw;
    }
    bIsLOBField = false;
}

void TXDS::rWriteMemo(const QString& fname, const QString& table, const QString& where, const QString& filename)
{
    // The file is read as UTF-8, and blanks at both ends are dropped before the text is stored.
    rWriteLob(fname, table, where, ftBlob, QVariant(Trim(QString::fromUtf8(ReadFileBytes(filename)))));
}

void TXDS::rWriteBlob(const QString& fname, const QString& table, const QString& where, const QString& filename)
{
    // WriteBlobBytes leads back to rWriteLob as long as rWriteBlob is the bound blob writer.
    WriteBlobBytes(fname, table, where, ReadFileBytes(filename));
}

void TXDS::rWriteStream(const QString& fname, const QString& table, const QString& where, TStringStream& stm,
                        bool isblob)
{
    // rWriteLob writes the table name as it gets it, so the session's lower-case rule is applied
    // here.
    const QString t = gf->lowercase_tablenames ? LowerCase(table) : table;
    if (isblob)
        rWriteLob(fname, t, where, ftBlob, QVariant(stm.Bytes()));
    else
        rWriteLob(fname, t, where, ftMemo, QVariant(stm.DataString()));
}

namespace {

// A null gives no bytes, binary values pass unchanged and anything else becomes UTF-8 text.
QByteArray ColumnContent(const TField& f)
{
    if (f.IsNull())
        return QByteArray();
    if (f.Kind() == TValueKind::vkBytes)
        return f.AsBytes();
    return f.AsString().toUtf8();
}

} // namespace

void TXDS::rReadMemo(const QString& fname, const QString& filename)
{
    // The content is written untrimmed, and a null column produces an empty file.
    WriteFileBytes(filename, ColumnContent(*CDS->FieldByName(fname)));
}

void TXDS::rReadBlob(const QString& fname, const QString& filename)
{
    WriteFileBytes(filename, ColumnContent(*CDS->FieldByName(fname)));
}

void TXDS::rReadStream(const QString& fname, const QString& sname, TStringStream& stm)
{
    const TField& f = *CDS->FieldByName(fname);
    // For this name the raw content goes in at the stream's current position; other content is
    // appended at the end.
    if (LowerCase(sname) == QLatin1String("tstructs")) {
        stm.Write(ColumnContent(f));
        return;
    }
    // As the other backends: text comes back exactly as stored, since the pieces of a long
    // value may begin or end with blanks.
    stm.SetPosition(stm.Size());
    stm.WriteString(f.IsNull() ? QString() : f.AsString());
}
