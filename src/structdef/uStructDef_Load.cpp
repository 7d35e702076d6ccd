// TStructDef: the constructors and the walk of a definition document into frames, fields, fill
// grids and pop grids, with the structure's own properties and the lists derived afterwards.
#include "uStructDef.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDefProps.h"

#include <exception>

using namespace StructDefProps;

namespace {

const QString kTstructs = QStringLiteral("tstructs");

std::unique_ptr<TStringList> NewList()
{
    return std::make_unique<TStringList>();
}

} // namespace

// The constructors below delegate to the empty structure: once it is made, a failure of the
// load runs the destructor, which frees what was built so far, and the failure goes on to the
// caller.

TStructDef::TStructDef(TQvProvider* qvprovide, const QString& pName, const QString& pCaption, const QString& Purpose)
    : TStructDef(qvprovide, pName, pCaption, Purpose, IXMLDocument())
{
}

TStructDef::TStructDef(TQvProvider* qvprovide, const QString& pName, const QString& pCaption, const QString& Purpose,
                       const IXMLDocument& x)
    : TStructDef(qvprovide)
{
    InitStructDef(pName, pCaption, Purpose, x);
}

TStructDef::TStructDef(TQvProvider* qvprovide, const QString& pName, const IXMLDocument& x) : TStructDef(qvprovide)
{
    if (x) {
        // Kept unwalked: the on-demand loaders make every record from it, so the parallel lists
        // below describe all frames and fields the structure holds.
        FLoadName = pName;
        fXML = x;
        const TXMLNode root = x->DocumentElement();
        if (root && !root.ChildNodes().Nodes(0).Attributes(QStringLiteral("wsflds")).isEmpty())
            QuickDataFlag = true;
    } else {
        InitStructDef(pName, QString(), QString(), x);
        fXML.reset();
    }
    Transid = pName;
    CeatedFlds = NewList();
    CreatedDcs = NewList();
    FldCreaedOrder = NewList();
}

TGeneralFunctions* TStructDef::GF() const
{
    if (!qvprovider || !qvprovider->dbm || !qvprovider->dbm->gf)
        throw EQvError(QStringLiteral("The structure \"%1\" has no database session").arg(FLoadName));
    return qvprovider->dbm->gf;
}

void TStructDef::RaiseLoadFailure(const QString& message) const
{
    const QString name = Transid.isEmpty() ? FLoadName : Transid;
    if (FLoadElement.isEmpty())
        throw EQvError(QStringLiteral("Structure \"%1\" cannot be loaded: %2").arg(name, message));
    throw EQvError(
        QStringLiteral("Structure \"%1\" cannot be loaded at element \"%2\": %3").arg(name, FLoadElement, message));
}

void TStructDef::InitStructDef(const QString& pName, const QString& pCaption, const QString& Purpose,
                               const IXMLDocument& x)
{
    // The lists, initial values and the session's datasets are made by the empty structure.
    fcount = 0;
    rPurpose = Purpose;
    FLoadName = pName;
    if (x) {
        Transid = pName;
        Caption = pCaption;
        SetXML(x);
        const TXMLNode root = x->DocumentElement();
        if (!root.ChildNodes().Nodes(0).Attributes(QStringLiteral("wsflds")).isEmpty())
            QuickDataFlag = true;
        return;
    }
    if (!qvprovider)
        RaiseLoadFailure(QStringLiteral("there is no definition store to read it from"));
    IXMLDocument doc;
    try {
        doc = qvprovider->GetStructure(kTstructs, pName, pCaption, Purpose);
    } catch (const EDefinitionNotAvailable&) {
        // Not stored: the structure stays empty, without frames or fields.
        doc.reset();
    } catch (const std::exception& e) {
        RaiseLoadFailure(ErrorMessage(e));
    }
    fXML = doc;
    if (!doc)
        return;
    Transid = qvprovider->GetStructName;
    Caption = qvprovider->GetStructCaption;
    SetXML(doc);
}

void TStructDef::SetXML(const IXMLDocument& Value)
{
    FLoadElement.clear();
    fXML = Value;
    // What a previous walk made of frames goes; the current frame pointed into it.
    frames.clear();
    frm = nullptr;
    framecount = 0;
    contFieldNo = 1;
    framenames.clear();
    gridstring.clear();
    tables.clear();
    MastFrameNos.clear();
    try {
        const TXMLNode root = Value ? Value->DocumentElement() : TXMLNode();
        if (!root)
            throw EQvError(QStringLiteral("the definition has no document element"));
        WalkDefinition(root);
    } catch (const std::exception& e) {
        RaiseLoadFailure(ErrorMessage(e));
    }
}

void TStructDef::WalkDefinition(const TXMLNode& root)
{
    tree = root.Attributes(QStringLiteral("tree"));
    primaryfield = root.Attributes(QStringLiteral("primaryfield"));

    // The structure's properties are the first child, whatever its name.
    const TXMLNode props = root.ChildNodes().Nodes(0);
    if (!props)
        throw EQvError(QStringLiteral("the definition holds no elements"));
    FLoadElement = props.NodeName();
    LoadStructProps(props);

    // Kinds and element names compare exactly. The hyperlink reader appends its element to the
    // root while the walk runs; its kind is none of these and it is passed over.
    for (TXMLNode node = props.NextSibling(); node; node = node.NextSibling()) {
        if (node.NodeType() != ntElement)
            continue;
        const QString name = node.NodeName();
        if (name == QLatin1String("iframes"))
            continue;
        FLoadElement = name;
        const QString cat = node.Attributes(QStringLiteral("cat"));
        if (cat == QLatin1String("dc"))
            LoadDC(node);
        else if (cat == QLatin1String("field"))
            xloadfield(node);
        else if (cat == QLatin1String("fillgrid"))
            LoadFillGrid(node);
        // "genmap" and "mdmap" stay in the document for their own readers.
    }
    FLoadElement.clear();

    Delete(PrimaryFields, 1, 1); // the comma before the first name
    BuildTableList();
    CheckDependents();
    if (!oldfieldslist.isEmpty())
        LoadOldFields();
    Delete(framenames, 1, 1);
    Delete(MastFrameNos, 1, 1);
    // tables keeps its leading comma.
    if (GF()->IsRapidPost)
        ProbeOptionalColumns();
    LDSUniqueFld = LDSGetUniqueField(Transid);
    LDSPrefixFld = LDSGetField(Transid, QStringLiteral("ldsprefix"));
    LDSAutoGenDigitFld = LDSGetField(Transid, QStringLiteral("ldsautogendigits"));
}

void TStructDef::LoadStructProps(const TXMLNode& node)
{
    const TGeneralFunctions* gf = GF();
    const TPropIndex p(node);
    track = false;
    attach = false;

    DocDateField = p.Text(9);
    attach = p.IsTrue(18);
    HasWorkFlow = p.IsTrue(25);
    sdraft = p.IsTrue(26);

    const TXMLNode a6 = p.Node(6);
    track_chng = LowerCase(a6.Attributes(QStringLiteral("tchng"))) == QLatin1String("y");
    if (a6.Attributes(QStringLiteral("track")) == QLatin1String("t")) {
        if (a6.Attributes(QStringLiteral("ausers")) == QLatin1String("t")) {
            track = true;
        } else {
            const TXMLNode users = a6.ChildNodes().FindNode(QStringLiteral("a21"));
            for (const TXMLNode& u : users.ChildNodes()) {
                const QString who = u.Text();
                if (SameText(who, gf->username) || SameText(who, gf->usergroup)) {
                    track = true;
                    break;
                }
            }
        }
    }
    if (track) {
        if (a6.Attributes(QStringLiteral("aflds")) == QLatin1String("t")) {
            TrackAllFields = true;
        } else {
            TrackAllFields = false;
            const TXMLNode list = a6.ChildNodes().FindNode(QStringLiteral("a22"));
            for (const TXMLNode& f : list.ChildNodes())
                TrackFieldsList->Add(f.Text());
        }
    }

    delcontrol = p.Text(5);
    savecontrol = p.Text(4);
    Transid = p.Text(1);
    Caption = p.Text(2);
    treeparents = p.Text(17);
    treetables = Transid + treeparents;
    SchemaName = Trim(p.Text(24));
    const TXMLNode search = p.Node(19);
    SearchCond = search ? Trim(search.ChildNodes().FindNode(QStringLiteral("l")).ChildNodes().FindNode(QStringLiteral("l")).Text())
                        : QString();
    ListView = p.IsTrue(20);
    WorkFlow = p.IsTrue(25);
    Traceability = p.IsTrue(27);
}

void TStructDef::LoadDC(const TXMLNode& node)
{
    auto made = std::make_unique<TFrm>();
    TFrm& f = *made;
    frm = made.get();
    const TPropIndex p(node);

    f.FrameNo = StrToInt(p.Text(3));
    f.Parent = 0;
    f.PageNo = -1;
    f.PopParent = -1;
    f.TableName = p.Text(5);
    const QString grid = p.Text(6);
    f.AsGrid = grid == QLatin1String("True");
    // The catalogue writes "True" or "False"; an empty text counts as "False".
    gridstring += grid.isEmpty() ? QStringLiteral("f") : LowerCase(grid.left(1));
    f.Popup = p.Node(9).Attributes(QStringLiteral("pop")) == QLatin1String("t");
    f.AllowEmpty = p.IsTrue(17);
    f.AllowChange = p.IsTrue(7);
    const QString addRow = p.Text(26);
    f.AllowAddRow = Trim(addRow).isEmpty() || addRow == QLatin1String("True");
    const QString deleteRow = p.Text(27);
    f.AllowDeleteRow = Trim(deleteRow).isEmpty() || deleteRow == QLatin1String("True");
    f.ReadOnly = true;

    framenames += QLatin1Char(',') + node.NodeName();
    ++framecount;
    tables += QLatin1Char(',') + (SchemaName.isEmpty() ? f.TableName : SchemaName + QLatin1Char('.') + f.TableName);
    if (f.FrameNo == 1)
        PrimaryTable = f.TableName;

    f.caption = p.Text(2);
    f.Comp = nullptr;
    f.ActRowDeps = node.Attributes(QStringLiteral("rdf"));
    f.PopIndex = -1;
    if (f.Popup)
        f.PopIndex = LoadPopGrid(node); // sees the new frame as frm before it is in frames
    f.StartIndex = -1;
    f.FieldCount = 0;
    f.Rowcount = 0;
    f.HasDataRows = false;

    frames.push_back(std::move(made));
    fieldno = 1;
}
