// The JSON save service: request to transaction XML, the XML into a fresh data-entry engine, and
// validation, save and image fields in one database transaction.
#include "uSaveJSONData.h"

#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "XmlRaw.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uDoDebug.h"
#include "uEntryServices.h"
#include "uGeneralFunctions.h"
#include "uMDMap.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uValidate.h"

#include <QFile>
#include <QHash>

#include <cstring>

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

// The header only forward-declares this wrapper, so files that include it do not need the JSON
// library. The value is an ordered_json, which keeps members in the order they were written;
// CreateTransactionXML depends on that order.
struct TSaveJSONData::TJson {
    json Value;
};

namespace {

// Follows the error JSON in a failure reply. The "*$*" mark separates the two parts, so the whole
// reply is not one JSON document.
const char* const kFailureTail = "*$*{\"result\":[{\"save\": \"failure\"}]}";

QString FromStd(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The text of a JSON value as an element holds it: a string as it is, a number or a flag as
// written, null and containers as the empty text.
QString ValueText(const json& v)
{
    // A string loses its JSON quotes here, while dump() would keep them. The number 12 gives "12"
    // and the flag true gives "true".
    if (v.is_string())
        return FromStd(v.get_ref<const std::string&>());
    if (v.is_number() || v.is_boolean())
        return FromStd(v.dump());
    return QString();
}

// The value at a path of up to five keys through nested objects; the empty text when a key is
// missing, an array is met, or anything fails.
QString GetJsonPathValue(const json& obj, const QStringList& keys)
{
    // The walk moves one level per key and stops at the first empty key.
    // {"savedata":{"transid":"sales"}} with the keys savedata, transid gives "sales". If the path
    // ends on an object, ValueText turns it into the empty text, so a caller cannot tell a missing
    // value from a blank one.
    try {
        const json* at = &obj;
        for (const QString& k : keys) {
            if (k.isEmpty())
                break;
            if (!at->is_object())
                return QString();
            const auto it = at->find(k.toStdString());
            if (it == at->end())
                return QString();
            if (it->is_array())
                return QString();
            at = &*it;
        }
        return ValueText(*at);
    } catch (const std::exception&) {
        return QString();
    }
}

// A key becomes an element or attribute name only when it is an XML name.
QString XmlName(const std::string& key, const char* what)
{
    // Request keys are outside input and go straight into the document as names. A key such as
    // "1st" is refused because an XML name cannot start with a digit; the exception ends the whole
    // save.
    const QString name = FromStd(key);
    if (!IsValidXMLName(name))
        throw EQvError(QStringLiteral("Not a valid ") + QLatin1String(what) + QStringLiteral(" name in the request: ")
                       + name);
    return name;
}

// The result is a reference into obj, so it stays valid only as long as the parsed request does.
// When obj is not an object, find returns end() and the member is reported as missing.
const json& Member(const json& obj, const char* key, const char* what)
{
    const auto it = obj.find(key);
    if (it == obj.end())
        throw EQvError(QStringLiteral("The save request has no \"") + QLatin1String(key) + QStringLiteral("\" in ")
                       + QLatin1String(what));
    return *it;
}

// Empty text leaves the element without a child node. ElementText reads such an element back as
// the empty text, so nothing is lost.
void SetElementText(const TXMLNode& e, const QString& text)
{
    if (!text.isEmpty())
        e.SetText(text);
}

// A null node and an element that holds child elements both read as empty, so callers can pass the
// result of FirstChild without testing it.
QString ElementText(const TXMLNode& e)
{
    return e && (e.IsTextElement() || !e.HasChildNodes()) ? e.Text() : QString();
}

// The first element child of that name, or a null node.
TXMLNode FirstChild(const TXMLNode& n, const QString& name)
{
    return n ? n.ChildNodes().FindNode(name) : TXMLNode();
}

// Text and comment nodes between the elements are left out. A null parent gives an empty list, so
// a loop over an optional section simply does nothing.
QList<TXMLNode> ElementChildren(const TXMLNode& n)
{
    QList<TXMLNode> out;
    if (n)
        for (const TXMLNode& c : n.ChildNodes())
            if (c.NodeType() == ntElement)
                out.append(c);
    return out;
}

// An integer attribute, 0 when absent; another text fails with the conversion's message.
int IntAttribute(const TXMLNode& n, const QString& name)
{
    const QString v = n.Attributes(name);
    return v.isEmpty() ? 0 : StrToInt(v);
}

// The JSON escape of a text that goes inside a JSON string.
QString JsonEscaped(const QString& s)
{
    return TDoCoreAction::JsonText(s);
}

// The attributes a value element may carry, read in one pass over them; of a repeated name the
// first counts, as a lookup by name finds it. A missing attribute is a null view.
struct TValueAttributes {
    // These views point into the bytes the node stores and own nothing, so use them only while the
    // node is unchanged. Null means the attribute is absent, while an attribute written as "" is
    // empty but not null. SubmitData relies on that difference for ov.
    QByteArrayView id, oldid, rowno, multiselect, separator, ov, t;

    explicit TValueAttributes(const TXMLNode& node)
    {
        const void* at = nullptr;
        const char* name = nullptr;
        const char* value = nullptr;
        while (XmlNextAttribute(node, at, name, value))
            for (const auto& [known, slot] : kSlots)
                if (std::strcmp(name, known) == 0) {
                    // Only a null slot is filled, which makes the first of several equal names
                    // win, even when its value is empty.
                    if ((this->*slot).isNull())
                        this->*slot = QByteArrayView(value);
                    break;
                }
    }

private:
    // Pairs an attribute name with the member that receives it. To read another attribute, add
    // both a view member and a row in kSlots; names not in the table are skipped.
    struct TSlot {
        const char* name;
        QByteArrayView TValueAttributes::*slot;
    };
    static constexpr TSlot kSlots[] = {{"rowno", &TValueAttributes::rowno},
                                       {"id", &TValueAttributes::id},
                                       {"oldid", &TValueAttributes::oldid},
                                       {"ov", &TValueAttributes::ov},
                                       {"t", &TValueAttributes::t},
                                       {"multiselect", &TValueAttributes::multiselect},
                                       {"separator", &TValueAttributes::separator}};
};

} // namespace

TSaveJSONData::TSaveJSONData(TQvProvider* Qvpro) : qvp(Qvpro) {}

// Defined here rather than in the header because the unique_ptr members need the complete TJson
// and TDbCall types to destroy them.
TSaveJSONData::~TSaveJSONData() = default;

void TSaveJSONData::Trace(const QString& s) const
{
    // Each link of the chain may be null, and then the trace line is dropped, so tracing never
    // makes a save fail.
    TGeneralFunctions* gf = qvp && qvp->dbm ? qvp->dbm->gf : nullptr;
    if (gf && gf->DoDebug && gf->DoDebug->Msg)
        gf->DoDebug->Msg(s);
}

QString TSaveJSONData::MakeErrorReply(const QString& msg)
{
    QString text = msg;
    text.remove(QStringLiteral("<error>"));
    text.remove(QStringLiteral("</error>"));
    // Backslashes and quotes, and also line breaks and other control characters, which database
    // messages carry: the reply stays JSON.
    return QStringLiteral("{\"error\":{\"status\":\"Failed\",\"msg\":\"") + JsonEscaped(text) + QStringLiteral("\"}}");
}

// ---------------------------------------------------------------------------------------------
// The transaction XML

void TSaveJSONData::ParseRequest(const QString& jsonStr)
{
    // Parser exceptions are turned into one fixed message, so the parser's own wording does not
    // reach the reply.
    JsonObject = std::make_unique<TJson>();
    try {
        JsonObject->Value = json::parse(jsonStr.toUtf8().toStdString());
    } catch (const json::exception&) {
        throw EQvError(QStringLiteral("Not a valid jsondata"));
    }
    // Valid JSON may also be an array or a bare value such as 5, which parses without error. The
    // later steps walk members, so only an object passes.
    if (!JsonObject->Value.is_object())
        throw EQvError(QStringLiteral("Not a valid jsondata"));
}

// Checks the required members first, then copies the save object's plain members below the root,
// and finally flattens recdata into one data element. Any malformed part raises, and XMLDoc is
// assigned only at the end, so a half-built document is never published.
void TSaveJSONData::CreateTransactionXML()
{
    const json& request = JsonObject->Value;
    if (request.empty())
        throw EQvError(QStringLiteral("The save request is empty"));
    // The first member is taken whatever its name, and members after it are ignored. SaveJsOnData
    // later looks up transid under the name "savedata", so a different outer name ends in an empty
    // transid, which CreateDbCall refuses.
    const json& save = request.begin().value();
    if (!save.is_object())
        throw EQvError(QStringLiteral("The save request holds no save object"));
    const QString transid = ValueText(Member(save, "transid", "the save object"));
    const QString recordid = ValueText(Member(save, "recordid", "the save object"));
    const json& recdata = Member(save, "recdata", "the save object");
    if (!recdata.is_array())
        throw EQvError(QStringLiteral("The save request's \"recdata\" is not an array"));

    IXMLDocument doc = NewXMLDocument();
    const TXMLNode root = doc->CreateDocumentElement(QStringLiteral("transaction"));
    QString graftKey;
    bool grafting = false;
    // An object member becomes an element with one child per key, only one level deep: a container
    // nested further down becomes an empty child. An array, recdata included, becomes an empty
    // element here; the rows of recdata are written below.
    for (auto it = save.begin(); it != save.end(); ++it) {
        const std::string& key = it.key();
        const json& v = it.value();
        if (grafting && FromStd(key) == graftKey) {
            // The member named by "qvpapp" carries an XML document of its own.
            IXMLDocument part = LoadXMLData(ValueText(v));
            if (const TXMLNode proot = part->DocumentElement())
                root.ChildNodes().Add(proot);
        } else if (v.is_object()) {
            const TXMLNode e = root.AddChild(XmlName(key, "element"));
            for (auto in = v.begin(); in != v.end(); ++in)
                SetElementText(e.AddChild(XmlName(in.key(), "element")), ValueText(in.value()));
        } else {
            SetElementText(root.AddChild(XmlName(key, "element")), ValueText(v));
        }
        // The member name is matched without regard to case, but graftKey is compared exactly.
        // Grafting works only for members that come after this one, so "qvpapp" has to precede the
        // member it names.
        if (LowerCase(FromStd(key)) == QLatin1String("qvpapp")) {
            grafting = true;
            graftKey = ValueText(v);
        }
    }
    // SubmitData looks for this element first and reads the field values from its children.
    const TXMLNode data = root.AddChild(QStringLiteral("data"));
    data.SetAttributes(QStringLiteral("transid"), transid);
    data.SetAttributes(QStringLiteral("recordid"), recordid);
    for (const json& frame : recdata) {
        if (!frame.is_object() || frame.empty())
            throw EQvError(QStringLiteral("An entry of \"recdata\" is not an object with its rows"));
        // Only the first member of each recdata entry is read. Its key, for example qvp_recid1,
        // names the row elements and its array holds the rows.
        const auto first = frame.begin();
        const QString rowKey = XmlName(first.key(), "row");
        if (!first.value().is_array())
            throw EQvError(QStringLiteral("The rows of ") + rowKey + QStringLiteral(" are not an array"));
        for (const json& row : first.value()) {
            if (!row.is_object())
                throw EQvError(QStringLiteral("A row of ") + rowKey + QStringLiteral(" is not an object"));
            const QString rowno = ValueText(Member(row, "rowno", "a row"));
            const QString text = ValueText(Member(row, "text", "a row"));
            const json& columns = Member(row, "columns", "a row");
            // The row element and its fields are siblings, not parent and child, and their order
            // carries meaning. With rowno "1", text "0" and columns {"qty":"5"}, the data element
            // gets qvp_recid1 holding 0 and then qty holding 5, both with rowno 1. SubmitData
            // applies a record id to the elements that follow it, so the row element must come
            // first.
            const TXMLNode r = data.AddChild(rowKey);
            r.SetAttributes(QStringLiteral("rowno"), rowno);
            SetElementText(r, text);
            // A row whose columns are not an object keeps its record id element but adds no
            // fields.
            if (!columns.is_object())
                continue;
            for (auto c = columns.begin(); c != columns.end(); ++c) {
                const TXMLNode e = data.AddChild(XmlName(c.key(), "field"));
                e.SetAttributes(QStringLiteral("rowno"), rowno);
                const json& v = c.value();
                if (v.is_object()) {
                    // In the long form the "text" key becomes the element's content and the other
                    // keys become attributes. {"text":"v","id":"12"} gives an element holding v
                    // with the attribute id 12, which TValueAttributes later picks up.
                    for (auto a = v.begin(); a != v.end(); ++a) {
                        if (a.key() == "text")
                            SetElementText(e, ValueText(a.value()));
                        else
                            e.SetAttributes(XmlName(a.key(), "attribute"), ValueText(a.value()));
                    }
                } else {
                    SetElementText(e, ValueText(v));
                }
            }
        }
    }
    Trace(QStringLiteral("saving data input xml: ") + doc->XML());
    XMLDoc = doc;
}

// ---------------------------------------------------------------------------------------------
// Feeding the engine

void TSaveJSONData::CreateDbCall(const QString& transid)
{
    Trace(QStringLiteral("Creating DbCall"));
    // GetJsonPathValue answers the empty text for a missing path, so a request without a usable
    // transid is stopped here, before an engine is created for it.
    if (Trim(transid).isEmpty())
        throw EQvError(QStringLiteral("The save request names no structure"));
    dbcall = std::make_unique<TDbCall>();
    dbcall->Dbm = qvp->dbm;
    dbcall->qvprovider = qvp;
    dbcall->Settransid(transid);
    dbcall->CreateMapObjects();
}

// Stages each deleted row as row 1 of its frame and then deletes that row, so one slot is reused
// for them all. It runs before SubmitData, which puts the real values into the same store.
void TSaveJSONData::ExtractDeletedRows()
{
    const TXMLNode transaction = XMLDoc->DocumentElement();
    const TXMLNode del = FirstChild(transaction, QStringLiteral("delrows"));
    if (!del)
        return;
    // Read, then taken out of the transaction XML.
    struct TRemove {
        // The destructor takes the element out on each way out of the function, including the
        // early return for an empty list and an exception.
        TXMLNode parent, node;
        ~TRemove() { parent.ChildNodes().Remove(node); }
    } remove{transaction, del};
    if (!del.HasChildNodes())
        return;
    Trace(QStringLiteral("Setting deleted rows in storedata"));
    TGeneralFunctions& gf = *qvp->dbm->gf;
    TStoreData& sd = *dbcall->StoreData;
    for (const TXMLNode& dc : ElementChildren(del)) {
        // Skips the two-letter prefix of the element name: "dc2" gives frame 2.
        const int frame = gf.strtointz(dc.NodeName().mid(2));
        int n = 0;
        double rid = 0;
        for (const TXMLNode& y : ElementChildren(dc)) {
            const QString name = y.NodeName();
            if (name.left(9) == QLatin1String("qvp_recid")) {
                rid = gf.strtofloatz(ElementText(y));
                // A record id element starts a new row, so the row collected so far is deleted
                // first. For record id 11, item A, record id 12, item B: A is staged with 11, the
                // second record id deletes that row, B is staged with 12, and the call after the
                // loop deletes the last one.
                if (n > 0)
                    sd.DeleteRow(frame, 1);
                ++n;
            } else if (TFld* f = dbcall->structdef->GetField(name)) {
                sd.SubmitValue(f, f->FieldName, 1, QString(), ElementText(y), 0, 0, rid);
            }
        }
        // The last row has no record id element after it to trigger its deletion. With no record
        // id at all, n is 0 and nothing is deleted.
        if (n > 0)
            sd.DeleteRow(frame, 1);
    }
}

void TSaveJSONData::RegisterGlobalVars(const TXMLNode& transaction)
{
    Trace(QStringLiteral("Registering Global variables data "));
    for (const TXMLNode& v : ElementChildren(FirstChild(transaction, QStringLiteral("globalvars")))) {
        // Only the first character of dt is used as the variable's type; without it the type is
        // 'c'.
        const QString type = v.Attributes(QStringLiteral("dt"));
        const QString value = ElementText(v);
        dbcall->Parser->RegisterVar(v.NodeName(), type.isEmpty() ? QChar(u'c') : type.at(0), value);
        Trace(QStringLiteral("Register Global Var : ") + v.NodeName() + QLatin1Char('=') + value);
    }
    Trace(QStringLiteral("Registering Global variables data over"));
}

// Makes one pass over the value elements, turning each into a record id, a parser variable or a
// stored field value. Values are appended unsorted for speed, so the steps after the loop must run
// before anything reads the store in order. The engine must already exist, since its structure
// decides which names are fields.
void TSaveJSONData::SubmitData()
{
    TStoreData& sd = *dbcall->StoreData;
    TGeneralFunctions& gf = *qvp->dbm->gf;
    sd.webdata = true;
    sd.ClientNotify = false;
    Trace(QStringLiteral("Submiting & Registering data "));
    const TXMLNode transaction = XMLDoc->DocumentElement();
    RegisterGlobalVars(transaction);
    // These two pairs, frameno with activerow and pdc with prow, each name a current grid row.
    // Absent attributes read as 0. They only decide which grid values also become parser
    // variables.
    const int frameno = IntAttribute(transaction, QStringLiteral("frameno"));
    const int activerow = IntAttribute(transaction, QStringLiteral("activerow"));
    const int pdc = IntAttribute(transaction, QStringLiteral("pdc"));
    const int prow = IntAttribute(transaction, QStringLiteral("prow"));
    // The values are looked for in "data", then "FieldList", then the first child of "varlist",
    // and at last directly under the root. A document from CreateTransactionXML has a "data"
    // element, so it is settled by the first lookup.
    TXMLNode values = FirstChild(transaction, QStringLiteral("data"));
    if (!values)
        values = FirstChild(transaction, QStringLiteral("FieldList"));
    if (!values) {
        const TXMLNode varlist = FirstChild(transaction, QStringLiteral("varlist"));
        if (varlist && varlist.HasChildNodes())
            values = varlist.ChildNodes().First();
    }
    if (!values)
        values = transaction;
    const QString br = QStringLiteral("<br>"), crlf = QStringLiteral("\r\n");
    // State carried from element to element: rid and ridtext hold the latest record id, while
    // prevFrame and prevRow remember the last row entered in RecordIdList.
    int prevFrame = -1, prevRow = -1;
    double rid = 0;
    QString ridtext;
    // The fields by element name, as the request's UTF-8 bytes: a request names the same few
    // fields on every row, in the same order, so the name after the last one met is tried first
    // (the first one after the last).
    // Names, texts and attributes are read as the stored bytes; only the values the store keeps
    // become texts. The values are appended in one pass and put in order by SortForWrite below,
    // which rebuilds the store's index and row lists.
    struct TNamed {
        QByteArray bytes;
        QString name;
        TStoreData::TBulkField bulk;
    };
    std::vector<TNamed> named;
    QHash<QByteArray, int> namedAt;
    size_t expected = 0;
    // With fields a, b, c on each row, the first row fills the cache through the hash; from the
    // second row on, each name matches at the expected position without hashing. The reference
    // returned points into a vector that may grow, so it is valid only until the next call.
    const auto lookup = [&](QByteArrayView bytes) -> const TNamed& {
        if (expected >= named.size())
            expected = 0;
        if (expected < named.size() && named[expected].bytes == bytes)
            return named[expected++];
        int k;
        // Wraps the name's bytes without copying them, for this lookup only. The key that is
        // inserted below is the owned copy from TNamed.
        const auto it = namedAt.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
        if (it != namedAt.cend()) {
            k = it.value();
        } else {
            k = int(named.size());
            TNamed t;
            t.bytes = bytes.toByteArray();
            t.name = QString::fromUtf8(bytes);
            // The structure is asked once per distinct name. A name that is not a field is cached
            // too, with a null fld that the loop tests.
            t.bulk = sd.BulkField(dbcall->structdef->GetField(t.name));
            named.push_back(std::move(t));
            namedAt.insert(named.back().bytes, k);
        }
        expected = size_t(k) + 1;
        return named[size_t(k)];
    };
    const auto text = [](QByteArrayView bytes) { return bytes.isEmpty() ? QString() : QString::fromUtf8(bytes); };
    if (values)
        sd.ReserveEntries(values.ChildNodes().Count());
    for (TXMLNode c = values ? values.ChildNodes().First() : TXMLNode(); c; c = c.NextSibling()) {
        const QByteArrayView nameBytes = c.NameUtf8();
        if (nameBytes.isNull())
            continue; // not an element
        // An element holding more than one text reads as empty.
        const QByteArrayView textBytes = c.TextUtf8();
        // Matches by prefix, so the record id elements of all frames are caught. The id stays in
        // force for the following fields until the next such element.
        if (nameBytes.startsWith("qvp_recid")) {
            // Most rows are new: their record id "0" needs no parsing.
            ridtext = textBytes == "0" ? QStringLiteral("0") : text(textBytes);
            rid = textBytes == "0" ? 0 : gf.strtofloatz(ridtext);
            continue;
        }
        QString v = text(textBytes);
        if (textBytes.contains("<br>"))
            v.replace(br, crlf);
        const TNamed& entry = lookup(nameBytes);
        const TStoreData::TBulkField& bulk = entry.bulk;
        TFld* f = bulk.fld;
        const TValueAttributes a(c);
        // A name unknown to the structure is not an error: its value becomes a parser variable,
        // typed by the first character of the attribute t, or 'c' without it.
        if (!f) {
            const QString t = text(a.t);
            dbcall->Parser->RegisterVar(entry.name, t.isEmpty() ? QChar(u'c') : t.at(0), v);
            continue;
        }
        const double id = a.id.isEmpty() ? 0 : gf.strtofloatz(text(a.id));
        double oldid = a.oldid.isEmpty() ? 0 : gf.strtofloatz(text(a.oldid));
        int row = a.rowno.isEmpty() ? 0 : ActionNodes::IntFromUtf8(a.rowno);
        // Rows count from 1. A value without rowno, or with rowno 0, belongs to row 1.
        if (row == 0)
            row = 1;
        // This changes the field definition of the current engine, not just this value, so it
        // holds for the field's later rows too.
        if (a.multiselect == "true") {
            f->cl_multiselect = true;
            const QString sep = text(a.separator);
            f->Separator = sep.isEmpty() ? QStringLiteral(",") : sep;
        }
        // Fields outside a grid are always registered. A grid field has one value per row but one
        // variable name, so only the values of the two current rows are registered.
        if (!f->AsGrid || (frameno == f->FrameNo && row == activerow) || (pdc == f->FrameNo && row == prow))
            dbcall->Parser->RegisterVar(f->FieldName, f->DataType.isEmpty() ? QChar(u'c') : f->DataType.at(0), v);
        // Enters a record id once per row, at its first field, and only for rows that already
        // exist. Two fields of frame 2, row 1 under record id 15 give one entry; a new row with id
        // 0 gives none.
        if ((f->FrameNo != prevFrame || row != prevRow) && rid > 0) {
            // The record id of frame 1 is the id of the whole transaction, so it also goes to the
            // validation parser as "recordid" and to the store.
            if (f->FrameNo == 1) {
                dbcall->Validate->Parser->RegisterVar(QStringLiteral("recordid"), QLatin1Char('n'), ridtext);
                sd.SetRecid(rid);
            }
            sd.RecordIdList->Add(sd.RecordIdEntry(f->FrameNo, row, rid, f->Tablename));
            prevRow = row;
            prevFrame = f->FrameNo;
        }
        const QByteArrayView ovBytes = a.ov;
        QString ov = text(ovBytes);
        // Old values are settled only when the store already has a saved record. An absent oldid
        // falls back to id.
        if (sd.LastSavedRecordId > 0) {
            if (oldid == 0)
                oldid = id;
            if (!ov.isEmpty()) {
                // The doubled break mark has to be replaced before the single one; the other way
                // round each pair would become two carriage returns and the line feed would be
                // lost.
                ov.replace(QStringLiteral("<br><br>"), crlf);
                ov.replace(br, QStringLiteral("\r"));
            } else if (ovBytes.isNull()) {
                // A missing ov means the value did not change, so the old value equals the new
                // one. An ov that is present but empty stays empty and records that the field used
                // to be blank. For a new value 5, no ov gives old 5, while an empty ov gives an
                // old blank.
                ov = v;
            }
        }
        sd.BulkSubmitValue(bulk, std::move(v), ov, row, id, oldid, rid);
    }
    sd.ClientNotify = true;
    Trace(QStringLiteral("Setting values over"));
    // Removing rows reads the row lists the bulk pass left to the sort.
    if (dbcall->maxrows->Count() > 0)
        sd.AfterSort();
    dbcall->TrimExtraRows();
    sd.ins_del_rows->Clear();
    sd.webdata = false;
    // Row lists are valid again only after this sort, so the HasRows test below has to follow it.
    sd.SortForWrite();
    for (const auto& fr : dbcall->structdef->frames)
        if (sd.HasRows(fr->FrameNo))
            fr->HasDataRows = true;
    dbcall->Validate->FastDataFlag = FastDataFlag;
}

// Fills two parallel lists in the validator: chgrowdcs holds the frame names and chgrownos the row
// numbers at the same index. An element with empty text still adds an empty entry, which keeps the
// indexes aligned.
void TSaveJSONData::ExtractChangedRows()
{
    const TXMLNode transaction = XMLDoc->DocumentElement();
    const TXMLNode changed = FirstChild(transaction, QStringLiteral("changedrows"));
    if (!changed)
        return;
    // As in ExtractDeletedRows, the element leaves the transaction XML however the function ends.
    struct TRemove {
        TXMLNode parent, node;
        ~TRemove() { parent.ChildNodes().Remove(node); }
    } remove{transaction, changed};
    if (!changed.HasChildNodes())
        return;
    Trace(QStringLiteral("Creating changed web rows list"));
    TValidate& v = *dbcall->Validate;
    for (const TXMLNode& c : ElementChildren(changed)) {
        const QString dc = Trim(c.NodeName());
        const QString rows = Trim(ElementText(c));
        v.chgrowdcs.append(dc);
        QString q;
        // Each number is quoted and followed by a comma, the last one too: "1,3" becomes '1','3',
        // with the trailing comma kept. Empty items are dropped.
        for (const QString& item : rows.split(u',', Qt::SkipEmptyParts))
            q += QLatin1Char('\'') + item + QStringLiteral("',");
        Trace(QStringLiteral("Changed Web DC : ") + dc);
        Trace(QStringLiteral("Changed Web DC Rows: ") + q);
        v.chgrownos.append(q);
    }
}

// ---------------------------------------------------------------------------------------------
// Saving

void TSaveJSONData::StoreImages(bool second)
{
    // The first pass, with second false, handles image fields that have a table name and deletes
    // the stored image where the request gives none. The second pass, called from SaveTrans, also
    // takes image fields without a table name, but only writes images and deletes nothing.
    TStructDef& sdef = *dbcall->structdef;
    if (!second)
        qvp->savedimages = QStringLiteral(",");
    const double recid = dbcall->GetRecordId(dbcall->StoreData->PrimaryTableName() + QStringLiteral("id"),
                                             FloatToStr(dbcall->LastSavedId));
    // Kept in a member because the second pass reads the same element. If the first pass did not
    // run, xnode is null for a fresh object and every image reads as empty.
    if (!second)
        xnode = FirstChild(XMLDoc->DocumentElement(), QStringLiteral("data"));
    const QString schema = Trim(sdef.SchemaName);
    // The schema, and the table name below, become part of the SQL text, where identifiers cannot
    // be bound as parameters, so each is checked first.
    if (!schema.isEmpty())
        QvProviderInternal::CheckSqlIdentifier(schema, QStringLiteral("schema"));
    for (const auto& f : sdef.flds) {
        fld = f.get();
        if (f->DataType != QLatin1String("i") || (!second && f->Tablename.isEmpty()))
            continue;
        // Each image field has its own table, named from the transid and the field: "sales" and
        // "photo" give salesphoto, or app.salesphoto with the schema app.
        const QString name = dbcall->transid() + Trim(f->FieldName);
        QvProviderInternal::CheckSqlIdentifier(name, QStringLiteral("image table"));
        const QString table = schema.isEmpty() ? name : schema + QLatin1Char('.') + name;
        // Takes the first element of that name, so one image per field is stored for the record.
        const QString image = ElementText(FirstChild(xnode, f->FieldName));
        if (!image.isEmpty()) {
            if (!qvp->SaveImage(table, image, recid))
                throw EQvError(QStringLiteral("Could not save image..."));
        } else if (!second) {
            qvp->ExecSQL(QStringLiteral("delete from ") + table + QStringLiteral(" where recordid =") + FloatToStr(recid),
                         QString(), QString(), false);
        }
    }
    fld = nullptr;
    if (second)
        return;
    // Drops the comma that the first pass put in as a seed. The walk ends at the first empty item,
    // and files that are already gone are passed over.
    const QString list = qvp->savedimages.mid(1);
    for (const QString& file : list.split(u',')) {
        if (file.isEmpty())
            break;
        if (QFile::exists(file))
            QFile::remove(file);
    }
}

// Saves the engine's current data once more, for the workflow step of SaveJsOnData. Success
// returns the empty text and failures are thrown, so the result carries no information about
// errors.
QString TSaveJSONData::SaveTrans()
{
    Trace(QStringLiteral("Executing SaveTrans."));
    if (!dbcall)
        return QString();
    TDBManager& dbm = *qvp->dbm;
    if (!dbcall->ValidateData().isEmpty())
        throw EQvError(dbcall->ErrorStr);
    // A transaction is committed or rolled back here only if it was started here; one that is
    // already open stays under its opener's control.
    const bool started = !dbm.InTransaction();
    const QString connection = dbm.gf->connectionname;
    if (started)
        dbm.StartTransaction(connection);
    try {
        dbcall->SaveData();
        if (started)
            dbm.Commit(connection);
        StoreImages(true);
        Trace(QStringLiteral("Transaction commited"));
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        if (started)
            dbm.RollBack(connection);
        throw EQvError(message);
    }
    return QString();
}

// Drives the steps in a fixed order and gathers failures in one handler: steps that only leave a
// text in ErrorStr are turned into an exception, so that the handler builds the reply for both
// kinds.
QString TSaveJSONData::SaveJsOnData(const QString& jsonStr)
{
    QString reply;
    TDBManager& dbm = *qvp->dbm;
    TGeneralFunctions& gf = *dbm.gf;
    // Read before the try block so that the rollback in the handler names the same connection as
    // the start and the commit.
    const QString connection = dbm.Connection ? dbm.Connection->ConnectionName : QString();
    SavedText.clear();
    try {
        ParseRequest(jsonStr);
        Trace(QStringLiteral("Validating the service parameters..."));
        Trace(QStringLiteral("Validation completed for service parameters."));
        Trace(QStringLiteral("Connecting the DB: "));
        CreateTransactionXML();
        Trace(QStringLiteral("Executing Savedata webservice"));
        Trace(QStringLiteral("-----------------------------"));
        Trace(QStringLiteral("Received JSON : ") + FromStd(JsonObject->Value.dump()));
        const QString transid = GetJsonPathValue(JsonObject->Value, {QStringLiteral("savedata"), QStringLiteral("transid")});
        CreateDbCall(transid);
        // The access mode has no source in this system: every request saves under "e".
        const QString mode = QStringLiteral("e");
        if (mode != QLatin1String("e") && mode != QLatin1String("d"))
            return QStringLiteral(
                "{\"error\":{\"msg\":\"Access denied for saving this transaction\",\"save\":\"failure\"}}");
        Trace(QStringLiteral("Submitting data to dbcall"));
        // Deleted rows come first because they pass through row 1 of their frame, which SubmitData
        // then fills with the values to be saved.
        ExtractDeletedRows();
        SubmitData();
        ExtractChangedRows();
        Trace(QStringLiteral("DB Call Validate and save"));
        dbcall->Validate->OnWebSave = true;
        // The transaction opens only after validation has passed, so a rejected request holds no
        // transaction while it is being checked.
        if (dbcall->ValidateData().isEmpty()) {
            dbm.StartTransaction(connection);
            dbcall->SaveData();
            // A script can set qvp_cancel to "T" during the save to have the saved record
            // cancelled. The action engine's own cancel handler is preferred when one is set;
            // otherwise the data-entry engine cancels by the saved id.
            if (dbcall->Parser->GetVarValue(QStringLiteral("qvp_cancel")) == QLatin1String("T")) {
                auto* engine = dynamic_cast<TDoCoreAction*>(dbcall->act);
                if (engine && engine->CancelDataInAction)
                    engine->CancelDataInAction();
                else
                    dbcall->CancelData(dbcall->LastSavedId, QString());
            }
        }
        // Catches both a rejected validation and a save that reported its error as text instead of
        // throwing.
        if (!dbcall->ErrorStr.isEmpty()) {
            Trace(QStringLiteral("DB Call error msg : ") + dbcall->ErrorStr);
            throw EQvError(dbcall->ErrorStr);
        }
        // Runs before the commit, so an image that cannot be stored makes the record roll back as
        // well.
        if (dbcall->structdef->HasImage)
            StoreImages(false);
        dbm.Commit(connection);
        Trace(QStringLiteral("Transaction commited"));
        // With the caption "Sales Order", the number SO-7 and the id 1201 the text is "Sales Order
        // Saved (SO-7),recordid=1201"; without a generated number the brackets are left out.
        SavedText = dbcall->structdef->Caption
                    + (dbcall->AutoGenString.isEmpty() ? QStringLiteral(" Saved")
                                                       : QStringLiteral(" Saved (") + dbcall->AutoGenString + u')')
                    + QStringLiteral(",recordid=") + FloatToStr(dbcall->LastSavedId);
        Trace(SavedText);
        if (dbcall->CallWorkFlowApproval && dbcall->WorkFlow && dbcall->WorkFlow->ToBeSaved) {
            // Points the store at the record just saved, so that the second save works on it and
            // not on a new one.
            dbcall->StoreData->SetRecid(dbcall->LastSavedId);
            // An approval or rejection keeps its action and does not set up old values. For other
            // actions on an active workflow the action is cleared and SetInitOld is turned on
            // before the second save.
            if (dbcall->MDMap->WorkFlow == QLatin1String("approve") || dbcall->MDMap->WorkFlow == QLatin1String("reject")) {
                dbcall->MDMap->SetInitOld = false;
            } else if (dbcall->WorkFlow->Active) {
                dbcall->MDMap->WorkFlow.clear();
                dbcall->MDMap->SetInitOld = true;
            }
            SaveTrans();
        }
        Trace(QStringLiteral("Result : ") + reply);
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        QString msg = message;
        // The engine's error text is added for the logs only; the reply is built from the
        // exception's message alone.
        if (dbcall && !dbcall->ErrorStr.isEmpty())
            msg += QStringLiteral("  ") + dbcall->ErrorStr;
        reply = MakeErrorReply(message) + QLatin1String(kFailureTail);
        Trace(QStringLiteral("Error : ") + reply);
        // The failed save in the error log, before the error table's row: that row is refused
        // where the table keeps its time in seconds and the user failed already in that second,
        // and a job run is judged by the first line it logged.
        if (gf.DoDebug)
            gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uSaveJSONData\\SaveJsOnData - ") + msg);
        // Failures before the transaction opened, such as bad JSON or a rejected validation, skip
        // this block and get no row in the error table. The rollback comes first, so the row
        // written next is not undone with the failed save.
        if (dbm.InTransaction()) {
            dbm.RollBack(connection);
            gf.execActName = QStringLiteral("SaveData");
            dbm.update_errorlog(dbcall ? dbcall->transid() : QString(), msg);
            // When a mapped text exists for the message it replaces the reply built above; an
            // empty result keeps that reply.
            const QString mapped = dbm.GetQuveraMsg(message);
            if (!mapped.isEmpty())
                reply = MakeErrorReply(mapped) + QLatin1String(kFailureTail);
            gf.execActName.clear();
            Trace(QStringLiteral("Result : ") + reply);
        }
    }
    Trace(QStringLiteral("Savedata webservice completed"));
    Trace(QString());
    Trace(QString());
    return reply;
}
