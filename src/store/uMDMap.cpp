// Master-detail map definitions: the field form and the text form of the mdmap nodes, map blocks
// of the expression set, grouping by master row key, and the column types of the targets.
#include "uMDMap.h"
#include "uStoreDataPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uStructDef.h"
#include "uXDS.h"

using namespace storedata;

namespace {

// Cuts at the first dot: "sales.orders" gives "orders". A name without a dot comes back unchanged,
// not even trimmed.
QString AfterDot(const QString& name)
{
    const int dot = int(name.indexOf(QLatin1Char('.')));
    return dot < 0 ? name : Trim(name.mid(dot + 1));
}

// Gives exactly one letter per type, because TargetTypes is a plain string read by position:
// letter i belongs to target i. Types not listed count as text.
QString TypeLetterOf(TFieldType t)
{
    switch (t) {
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftExtended:
    case ftSingle:
    case ftShortint:
    case ftByte:
    case ftLongWord:
        return QStringLiteral("n");
    case ftDate:
    case ftDateTime:
    case ftTimeStamp:
        return QStringLiteral("d");
    default:
        return QStringLiteral("c");
    }
}

// The sign goes in front of the target column name. The match is case-sensitive, and an unknown
// update type gives no sign. "^" and "!" are only passing marks, which SetAutoSource turns into
// "+".
QString SignOf(const QString& updateType)
{
    static const QList<QPair<QString, QString>> signs{
        {QStringLiteral("Add"), QStringLiteral("+")},     {QStringLiteral("Less"), QStringLiteral("-")},
        {QStringLiteral("Highest"), QStringLiteral(">")}, {QStringLiteral("Lowest"), QStringLiteral("<")},
        {QStringLiteral("Inc"), QStringLiteral("^")},     {QStringLiteral("Dec"), QStringLiteral("!")},
        {QStringLiteral("Replace"), QStringLiteral("*")}};
    for (const auto& s : signs)
        if (s.first == updateType)
            return s.second;
    return QString();
}

} // namespace

TMDMap::TMDMap() : DataQryStr(std::make_unique<TStringList>()) {}

TMDMap::~TMDMap()
{
    ClearDataList();
    for (auto* slot : {&QUAL, &QUA, &w, &QTree, &QMaxMin, &QUS})
        if (*slot) {
            // An exception leaving a destructor would end the program, so each close is guarded by
            // itself and the slots after it are still freed.
            try {
                (*slot)->close();
            } catch (...) {
                // Freed all the same.
            }
            slot->reset();
        }
}

// Throws instead of returning null, so callers use the result without a test.
TDBManager* TMDMap::Session() const
{
    if (!sdef || !sdef->qvprovider || !sdef->qvprovider->dbm)
        throw EQvError(QStringLiteral("The master-detail maps need a structure on a database session"));
    return sdef->qvprovider->dbm;
}

TGeneralFunctions* TMDMap::GF() const
{
    return Session()->gf;
}

void TMDMap::Trace(const QString& s) const
{
    // Tests the chain itself instead of relying on Session, which would throw: LoadDef calls this
    // from its exception handler, and a throw there would stop the remaining nodes from loading.
    if (!sdef || !sdef->qvprovider || !sdef->qvprovider->dbm)
        return;
    TGeneralFunctions* gf = GF();
    if (gf->DoDebug && gf->DoDebug->Msg)
        gf->DoDebug->Msg(s);
}

// Creates the query on first use and keeps it in the slot for later calls. As an exception may
// have left it open, users close it before they set a new command.
TXDS& TMDMap::Kept(std::unique_ptr<TXDS>& slot)
{
    if (!slot)
        slot.reset(Session()->GetXDS(nullptr));
    return *slot;
}

// Loads the maps of the structure's XML nodes first, in document order, then those of the
// expression set. sdef has to be set before either, since the session, the field lookups and the
// transid come from it.
void TMDMap::LoadDef(TStructDef* pStruct)
{
    sdef = pStruct;
    const IXMLDocument doc = pStruct->XML();
    if (doc) {
        const TXMLNode root = doc->DocumentElement();
        for (int i = 0; i < root.ChildNodes().Count(); ++i) {
            const TXMLNode node = root.ChildNodes()[i];
            if (node.Attributes(QStringLiteral("cat")) != QLatin1String("mdmap"))
                continue;
            map = node;
            try {
                // Only the exact text "False" selects the field form; any other value means the
                // map is written as lines under a15.
                if (PropText(node, "a16") == QLatin1String("False")) {
                    ReadFieldForm(node);
                } else {
                    const TXMLNode text = node.ChildNodes().FindNode(QStringLiteral("a15"));
                    if (text.IsNull())
                        continue;
                    QStringList lines;
                    for (int k = 0; k < text.ChildNodes().Count(); ++k)
                        lines << text.ChildNodes()[k].Text();
                    if (Trim(lines.join(QString())).isEmpty())
                        continue;
                    // LoadMapText skips lines that stand outside a block, so the node's lines need
                    // a heading in front of them.
                    lines.prepend(QStringLiteral("{mdmap}"));
                    LoadMapText(lines);
                }
            } catch (const std::exception& e) {
                // A failing node is traced and the loop goes on with the next. The expression set
                // below is read outside this guard, so its errors reach the caller.
                Trace(QStringLiteral("LoadDef - ") + ErrorMessage(e));
            }
        }
    }
    if (pStruct->ExprSetList)
        LoadMapText(ToQStringList(*pStruct->ExprSetList));
}

// Turns one node into entries of the parallel lists source, target, decs and TargetTypes: a key
// pair, then a value pair. Nodes that agree on table, transid, control field and key pair share
// one definition. With table "orders", key "default", master field "Total", detail field "Amount"
// and type "Add", the targets are "@ordersid" and "+total", and the second source is "amount".
void TMDMap::ReadFieldForm(const TXMLNode& node)
{
    TGeneralFunctions* gf = GF();
    // Runs before anything is stored, so a node that names an unknown field leaves no definition
    // behind.
    const int frame = GetSourceFrame(node);
    QString table = LowerCase(PropText(node, "a8"));
    CompanyName = GetMasterSchema(LowerCase(PropText(node, "a3")));
    // The schema found replaces a prefix written in the table name; otherwise CompanyName + Table
    // would carry two. "hr.orders" with schema "sales." becomes "sales.orders".
    if (!CompanyName.isEmpty() && table.contains(QLatin1Char('.')))
        table = AfterDot(table);
    QString key = LowerCase(PropText(node, "a6"));
    if (key == QLatin1String("default"))
        key = AfterDot(table) + QStringLiteral("id");
    // The "@" takes one character, as a sign does, so mid(1) yields the bare column name for keys
    // and signed targets alike.
    key = QLatin1Char('@') + key;
    const QString detailKey = LowerCase(PropText(node, "a7"));
    const QString control = LowerCase(PropText(node, "a11"));
    const QString decimals = IntToStr(gf->strtointz(PropText(node, "a14")));
    const QString transid = LowerCase(sdef->Transid);
    pDef d = FindDef(table, transid, control, key, detailKey);
    if (!d) {
        auto nd = std::make_unique<TDef>();
        nd->Transid = transid;
        nd->Table = table;
        nd->CompanyName = CompanyName;
        nd->ControlField = control;
        nd->Tree = PropText(node, "a10") == QLatin1String("True");
        nd->InitOnDel = PropText(node, "a13") == QLatin1String("True");
        nd->SourceFrame = frame;
        nd->PostOnApprove = LowerCase(PropText(node, "a17")) == QLatin1String("true");
        nd->PostOnReject = LowerCase(PropText(node, "a18")) == QLatin1String("true");
        d = nd.get();
        defs.push_back(std::move(nd));
    }
    def = d;
    // A new definition has no sources, so k is -1 and the key pair becomes its first entry. A
    // later node that shares the definition finds the pair here and adds just its value pair.
    const int k = int(d->source.indexOf(detailKey));
    if (k < 0 || d->target[k] != key) {
        // The type is looked up before the lists grow, so a failed lookup adds this key to none of
        // them.
        d->TargetTypes += GetColumnType(d->CompanyName + d->Table, key.mid(1));
        d->target << key;
        d->source << detailKey;
        d->decs << decimals;
    }
    const QString master = LowerCase(PropText(node, "a4"));
    d->source << LowerCase(PropText(node, "a5"));
    d->target << SignOf(PropText(node, "a9")) + master;
    d->decs << decimals;
    d->TargetTypes += GetColumnType(d->CompanyName + d->Table, master);
    // Works on the last entry, so it must follow the appends above.
    SetAutoSource(*d);
}

// Comparison is case-sensitive; ReadFieldForm lowers its values before the call.
pDef TMDMap::FindDef(const QString& table, const QString& transid, const QString& control, const QString& key,
                     const QString& detailKey)
{
    for (const auto& d : defs) {
        if (d->Table != table || d->Transid != transid || d->ControlField != control)
            continue;
        // Key and detail key must stand at the same index: the same key fed from another detail
        // field is a different map.
        for (int i = 0; i < d->target.size(); ++i)
            if (d->target[i] == key && d->source[i] == detailKey)
                return d.get();
    }
    return nullptr;
}

// Chooses the frame whose rows feed the map. The value field, the search field and the control
// field are asked in that order, and the first one in a grid decides. With the value field outside
// a grid in frame 1, the search field in grid frame 2 and the control field in grid frame 3, the
// result is 2.
int TMDMap::GetSourceFrame(const TXMLNode& node)
{
    const QString type = PropText(node, "a9");
    int frame = 1;
    bool grid = false;
    // Inc and Dec take a fixed source from SetAutoSource, so a5 is not looked up and frame 1
    // stands unless a later field is in a grid.
    if (type != QLatin1String("Inc") && type != QLatin1String("Dec")) {
        const pFld f = sdef->GetField(PropText(node, "a5"));
        if (!f)
            throw EDatabaseError(QStringLiteral("DetailField of MdMap does not exist"));
        frame = f->FrameNo;
        grid = f->AsGrid;
    }
    const pFld k = sdef->GetField(PropText(node, "a7"));
    if (!k)
        throw EDatabaseError(QStringLiteral("DetailSearchField of MdMap does not exist"));
    if (k->AsGrid && !grid) {
        frame = k->FrameNo;
        grid = true;
    }
    const QString control = PropText(node, "a11");
    if (!control.isEmpty()) {
        const pFld c = sdef->GetField(control);
        if (!c)
            throw EDatabaseError(QStringLiteral("ControlField of MdMap does not exist"));
        if (c->AsGrid && !grid)
            frame = c->FrameNo;
    }
    return frame;
}

// Returns the schema with its dot, ready to put before a table name, or an empty string when there
// is no row or the name is blank. Should several schemas match, the first row returned is taken.
QString TMDMap::GetMasterSchema(const QString& masterStruct)
{
    TXDS& q = Kept(w);
    q.close();
    q.SetBuffered(true);
    q.CDS->SetCommandText(QStringLiteral("select distinct(schemaname) from qvschema where ") + GF()->SQLLower
                          + QStringLiteral("(transid)=:t"));
    q.AssignParam(0, LowerCase(masterStruct), QStringLiteral("c"));
    q.open();
    QString schema;
    if (q.CDS->RecordCount() > 0) {
        q.CDS->First();
        schema = Trim(q.CDS->Fields(0)->AsString());
    }
    q.close();
    if (schema.isEmpty())
        return QString();
    // The name later becomes part of SQL text, where a bound parameter cannot stand for it, hence
    // the check.
    CheckName(schema, "schema");
    return schema + QStringLiteral(".");
}

// Learns the type from the result's field description, so no row need match. It relies on a key
// column named after the table: for "sales.orders" and "total" it runs select total from
// sales.orders where ordersid=0.
QString TMDMap::GetColumnType(const QString& table, const QString& column)
{
    QvProviderInternal::CheckQualifiedSqlIdentifier(table, QStringLiteral("table"));
    CheckName(column, "field");
    TXDS& q = Kept(w);
    q.close();
    q.SetBuffered(true);
    q.CDS->SetCommandText(QStringLiteral("select ") + column + QStringLiteral(" from ") + table
                          + QStringLiteral(" where ") + AfterDot(table) + QStringLiteral("id=0"));
    q.open();
    const QString letter = TypeLetterOf(q.CDS->Fields(0)->DataType());
    q.close();
    return letter;
}

// Rewrites the last entry only: "^qty" becomes "+qty" with source "__autoinc", and "!qty" becomes
// "+qty" with "__autodec". Other signs are left alone.
void TMDMap::SetAutoSource(TDef& d)
{
    if (d.target.isEmpty())
        return;
    QString& t = d.target.last();
    if (t.startsWith(QLatin1Char('^'))) {
        t[0] = QLatin1Char('+');
        d.source.last() = QStringLiteral("__autoinc");
    } else if (t.startsWith(QLatin1Char('!'))) {
        t[0] = QLatin1Char('+');
        d.source.last() = QStringLiteral("__autodec");
    }
}

// A block runs from a "{mdmap" heading to the next line that starts with "{", or to the end. Its
// column types are looked up only when it closes, because the table name may come after the
// targets.
void TMDMap::LoadMapText(const QStringList& lines)
{
    MTransid.clear();
    TDef* block = nullptr;
    for (const QString& line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1String("//")))
            continue;
        // Closes the open block before the heading test, so one line can end a block and begin the
        // next.
        if (block && line.startsWith(QLatin1Char('{'))) {
            SetTargetTypes(*block);
            block = nullptr;
        }
        if (line.left(6) == QLatin1String("{mdmap")) {
            auto d = std::make_unique<TDef>();
            // map is the mdmap node LoadDef visited last; while it is null, both flags keep their
            // defaults.
            if (!map.IsNull()) {
                d->PostOnApprove = LowerCase(PropText(map, "a17")) == QLatin1String("true");
                d->PostOnReject = LowerCase(PropText(map, "a18")) == QLatin1String("true");
            }
            // The raw pointer stays valid while defs grows, since moving the owning pointer does
            // not move the definition.
            block = d.get();
            defs.push_back(std::move(d));
            continue;
        }
        if (block && !line.startsWith(QLatin1Char('{')))
            ReadMapLine(*block, line);
    }
    if (block)
        SetTargetTypes(*block);
}

// Reads one name=value line. Setting names are matched case-sensitively, and a name that is none
// of them becomes a target column with its sign, so a misspelt setting ends up as a target too.
void TMDMap::ReadMapLine(TDef& d, const QString& line)
{
    const int eq = int(line.indexOf(QLatin1Char('=')));
    if (eq < 0)
        throw EDatabaseError(QStringLiteral("Improper Map definition") + line);
    const QString name = Trim(line.left(eq));
    const QString value = Trim(line.mid(eq + 1)).left(100);
    const auto yes = [&value] { return LowerCase(value) == QLatin1String("true"); };
    if (name == QLatin1String("transid")) {
        d.Transid = LowerCase(value);
    } else if (name == QLatin1String("sourceframe")) {
        d.SourceFrame = StrToInt(value);
    } else if (name == QLatin1String("tablename")) {
        d.Table = value;
    } else if (name == QLatin1String("mastertransid")) {
        MTransid = value;
    } else if (name == QLatin1String("controlfield")) {
        d.ControlField = value;
    } else if (name == QLatin1String("append")) {
        d.Append = yes();
    } else if (name == QLatin1String("treeupdate")) {
        d.Tree = yes();
    } else if (name == QLatin1String("treetable")) {
        d.TreeTable = value;
    } else if (name == QLatin1String("treelink")) {
        d.TreeLink = value;
    } else if (name == QLatin1String("initondel")) {
        d.InitOnDel = yes();
    } else {
        TGeneralFunctions* gf = GF();
        d.target << name;
        // The value's first part is the source and its second the decimals: an empty second part
        // is stored as "0", "_currdecimal" as the current setting, and anything else as a number.
        d.source << gf->GetNthString(value, 1);
        const QString second = gf->GetNthString(value, 2);
        d.decs << (second.isEmpty() ? QStringLiteral("0")
                   : LowerCase(second) == QLatin1String("_currdecimal") ? IntToStr(gf->_CurrDecimal)
                                                                        : IntToStr(StrToInt(Trim(second))));
        SetAutoSource(d);
    }
}

// Finds the types of a whole block with one query. The first target is taken as the key column, so
// the key line must come before the other targets. Without targets or a table name, TargetTypes
// stays as it is.
void TMDMap::SetTargetTypes(TDef& d)
{
    if (d.target.isEmpty() || d.Table.isEmpty())
        return;
    TGeneralFunctions* gf = GF();
    const QString key = d.target.first().mid(1);
    const QString table = d.CompanyName + d.Table;
    QvProviderInternal::CheckQualifiedSqlIdentifier(table, QStringLiteral("table"));
    CheckName(key, "field");
    TXDS& q = Kept(w);
    const QString sql = QStringLiteral("select * from ") + table + QStringLiteral(" where ") + key + QStringLiteral("=:v");
    const auto attempt = [&q, &sql](const QString& v, const char* type) {
        q.close();
        q.SetBuffered(true);
        q.CDS->SetCommandText(sql);
        q.AssignParam(0, v, QLatin1String(type));
        q.open();
    };
    QString firstMessage;
    // The key's type is not yet known, and a database may refuse to compare a column with a value
    // of another type. So text, number and date are tried in turn; an error in the last attempt
    // goes to the caller.
    try {
        attempt(QString(), "c");
    } catch (const std::exception& e) {
        firstMessage = ErrorMessage(e);
        if (gf->DoDebug)
            gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uMDMap\\SetTargetTypes - ") + firstMessage);
        try {
            attempt(QStringLiteral("0"), "n");
        } catch (const std::exception&) {
            if (gf->DoDebug)
                gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uMDMap\\SetTargetTypes - ") + firstMessage);
            attempt(gf->DummyDate, "d");
        }
    }
    d.TargetTypes.clear();
    for (const QString& t : d.target) {
        const TField* f = q.CDS->FindField(t.mid(1));
        // A target that is no column of the table still gets a letter, or the letters after it
        // would belong to the wrong targets.
        d.TargetTypes += f ? TypeLetterOf(f->DataType()) : QStringLiteral("c");
    }
    q.close();
}

void TMDMap::ShowDefList()
{
    for (const auto& d : defs) {
        QString line = QStringLiteral("Source Transid = ") + d->Transid + QStringLiteral(", SourceFrame=")
                       + IntToStr(d->SourceFrame) + QStringLiteral(", Table=") + d->CompanyName + d->Table
                       + QStringLiteral(", Control=") + d->ControlField;
        if (d->Append)
            line += QStringLiteral(", Append");
        if (d->Tree)
            line += QStringLiteral(", TreeUpdate");
        Trace(line);
        // mid gives an empty text past the end, so a block that never had its types looked up is
        // still listed; source and decs must be as long as target.
        for (int i = 0; i < d->target.size(); ++i)
            Trace(d->target[i] + QLatin1Char('=') + d->source[i] + QStringLiteral(" Datatype = ")
                  + d->TargetTypes.mid(i, 1) + QStringLiteral(" dec = ") + d->decs[i]);
    }
}
