// The request builders of the remote mode: each builds the XML request of one service
// operation of the platform's web service, keeps its text, writes its trace line and examines the
// reply. The transport is the exchange callback RemoteExchange; nothing in this system sets it
// (and nothing sets gf.RemoteLogin), so a builder reads its reply slot as it stands.
//
// Request: root element "root" with the attributes qvpapp, sessionid (UploadFile: session) and
// trace, a builder's own attributes before or after trace, then one child element per value.
// Reply: "<error>message</...>" followed by a line break and detail lines is an error reply; the
// builders with a trace part read "trace text~reply".

#include "uQvProvider.h"
#include "uQvProviderInternal.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "PrivateFile.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QFile>
#include <QRegularExpression>

using namespace QvProviderInternal;

namespace {

const QString kRoot = QStringLiteral("<root></root>");
const QString kError = QStringLiteral("<error>");

// A number of a request is read by the service in the server's form, not the display's.
QString FloatText(double v)
{
    return FloatToStr(v, TFormatSettings::Invariant());
}

void AddValues(const TXMLNode& root, std::initializer_list<std::pair<QString, QString>> values)
{
    for (const auto& [name, value] : values)
        root.AddChild(name).SetNodeValue(value);
}

// The values of a column request: RemoteCreateField and RemoteEditField send the same ones.
void AddColumnValues(const TXMLNode& root, const QString& TableName, const QString& FName, const QString& DType,
                     int FWidth, int FDec)
{
    AddValues(root, {{"tablename", TableName},
                     {"fname", FName},
                     {"dtype", DType},
                     {"fwidth", QString::number(FWidth)},
                     {"fdec", QString::number(FDec)}});
}

void AddCopy(const TXMLNode& root, const TXMLNode& n)
{
    if (!n.IsNull())
        root.ChildNodes().Add(n.CloneNode(true));
}

// Deletes "<error>", the message and its closing tag and the line break after it: what remains
// is the detail text. A CR LF is one line break (skipping only its CR would start the detail with
// an empty line).
QString DetailOf(QString reply)
{
    reply.remove(0, kError.size());
    const qsizetype gt = reply.indexOf(u'>');
    if (gt < 0)
        return QString();
    const bool crlf = reply.mid(gt + 1, 2) == QLatin1String("\r\n");
    return reply.mid(gt + (crlf ? 3 : 2));
}

} // namespace

// ---- The common steps of a builder ---------------------------------------------------------------

TXMLNode TQvProvider::BeginRequest(IXMLDocument& doc, TRemoteValues before, TRemoteValues after,
                                   const QString& sessionAttribute)
{
    TGeneralFunctions& gf = G();
    doc = LoadXMLData(kRoot);
    xnode = doc->DocumentElement();
    xnode.SetAttributes(QStringLiteral("qvpapp"), gf.AppName);
    xnode.SetAttributes(sessionAttribute, gf.SessionId);
    for (const auto& [name, value] : before)
        xnode.SetAttributes(name, value);
    xnode.SetAttributes(QStringLiteral("trace"), TraceFlag(gf));
    for (const auto& [name, value] : after)
        xnode.SetAttributes(name, value);
    return xnode;
}

QString& TQvProvider::CallService(const QString& builder, const QString& traceLine, const IXMLDocument& doc,
                                  QString& slot, QString& requestText, bool emptySlot, bool traceRequest)
{
    TGeneralFunctions& gf = G();
    requestText = doc->XML();
    if (emptySlot)
        slot.clear();
    if (!traceLine.isEmpty())
        gf.DoDebug->Msg(traceLine);
    if (traceRequest)
        gf.DoDebug->Msg(requestText);
    if (RemoteExchange)
        slot = RemoteExchange(builder, requestText);
    return slot;
}

void TQvProvider::TraceReply(const QString& reply)
{
    if (G().DoDebug->Active())
        DebugMessage(reply);
}

bool TQvProvider::CutErrorReply(QString& reply, QString& message)
{
    if (!reply.startsWith(kError))
        return false;
    reply.remove(0, kError.size());
    const qsizetype lt = reply.indexOf(u'<');
    message = lt < 0 ? QString() : reply.left(lt);
    return true;
}

void TQvProvider::RaiseOnErrorReply(QString& reply)
{
    if (CutErrorReply(reply, msg))
        throw EQvError(msg);
}

void TQvProvider::MergeNewChildren(const IXMLDocument& result, const IXMLDocument& reply)
{
    const TXMLNode target = result->DocumentElement();
    const TXMLNode source = reply ? reply->DocumentElement() : TXMLNode();
    if (target.IsNull() || source.IsNull())
        return;
    for (const TXMLNode& c : source.ChildNodes()) {
        if (c.NodeType() != ntElement)
            continue;
        xnode = target.ChildNodes().FindNode(c.NodeName());
        if (xnode.IsNull())
            target.AddChild(c.NodeName()).SetNodeValue(c.NodeValue());
    }
}

IXMLDocument TQvProvider::ListReply(const QString& builder, const QString& traceLine)
{
    CallService(builder, traceLine, xml, s, xmlstg, false, false);
    TraceReply(s);
    RaiseOnErrorReply(s);
    return LoadXMLData(s);
}

void TQvProvider::MergeList(const IXMLDocument& result, const QString& builder, const QString& traceLine,
                            TRemoteValues children)
{
    TGeneralFunctions& gf = G();
    if (gf.structURL == gf.dataURL)
        return;
    xnode = xml->DocumentElement();
    xnode.SetAttributes(QStringLiteral("qvpapp"), gf.AppName);
    xnode.SetAttributes(QStringLiteral("sessionid"), gf.SessionId);
    xnode.SetAttributes(QStringLiteral("trace"), TraceFlag(gf));
    AddValues(xnode, children);
    xml = ListReply(builder, traceLine);
    MergeNewChildren(result, xml);
    xml.reset();
}

// ---- Builders of definition lists ----------------------------------------------------------------

IXMLDocument TQvProvider::RemoteGetAllStructures(const QString& sname)
{
    const TXMLNode root = BeginRequest(xml);
    AddValues(root, {{"sname", sname}, {"role", G().userroles}});
    const QString trace = QStringLiteral(">>Calling GetAllStructure webservice");
    IXMLDocument result = ListReply(QStringLiteral("RemoteGetAllStructures"), trace);
    MergeList(result, QStringLiteral("RemoteGetAllStructures"), trace, {{"sname", sname}});
    return result;
}

IXMLDocument TQvProvider::RemoteGetAllStructDTime()
{
    TGeneralFunctions& gf = G();
    BeginRequest(xml, {{"lastlogintime", gf.lastlogintime}});
    const QString builder = QStringLiteral("RemoteGetAllStructDTime");
    const QString trace = QStringLiteral(">>Calling GetAllStructure DateTime webservice");
    IXMLDocument result = ListReply(builder, trace);
    if (gf.structURL == gf.dataURL)
        return result;
    xnode = xml->DocumentElement();
    xnode.SetAttributes(QStringLiteral("qvpapp"), gf.AppName);
    xnode.SetAttributes(QStringLiteral("sessionid"), gf.SessionId);
    xnode.SetAttributes(QStringLiteral("trace"), TraceFlag(gf));
    xml = ListReply(builder, trace);
    // Per definition, the second service's values for the fields the first one listed.
    const TXMLNode second = xml->DocumentElement();
    for (const TXMLNode& e : result->DocumentElement().ChildNodes()) {
        if (e.NodeType() != ntElement)
            continue;
        s = e.NodeName();
        const TXMLNode f = second.IsNull() ? TXMLNode() : second.ChildNodes().FindNode(s);
        if (f.IsNull())
            continue;
        QList<TXMLNode> found;
        for (const TXMLNode& c : e.ChildNodes()) {
            if (c.NodeType() != ntElement)
                continue;
            const TXMLNode match = f.ChildNodes().FindNode(c.NodeName());
            if (!match.IsNull())
                found << match;
        }
        for (const TXMLNode& match : found)
            e.ChildNodes().Add(match);
    }
    xml.reset();
    return result;
}

IXMLDocument TQvProvider::RemoteGetPrintForms(const QString& sname)
{
    const TXMLNode root = BeginRequest(xml);
    AddValues(root, {{"sname", sname}});
    const QString trace = QStringLiteral(">>Calling GetAllPrintForms webservice");
    IXMLDocument result = ListReply(QStringLiteral("RemoteGetPrintForms"), trace);
    MergeList(result, QStringLiteral("RemoteGetPrintForms"), trace, {{"sname", sname}});
    return result;
}

IXMLDocument TQvProvider::RemoteGetAllImages()
{
    BeginRequest(axml);
    CallService(QStringLiteral("RemoteGetAllImages"), QStringLiteral(">>Calling GetAllImages webservice"), axml, s,
                xmlstg, false, false);
    TraceReply(s);
    RaiseOnErrorReply(s);
    IXMLDocument result = LoadXMLData(s);
    axml.reset();
    return result;
}

IXMLDocument TQvProvider::RemoteGetAllWorkFlowTStructs()
{
    const TXMLNode root = BeginRequest(xml);
    AddValues(root, {{"role", G().userroles}});
    const QString trace = QStringLiteral(">>Calling GetAllWorkFlowTStructs webservice");
    IXMLDocument result = ListReply(QStringLiteral("RemoteGetAllWorkFlowTStructs"), trace);
    MergeList(result, QStringLiteral("RemoteGetAllWorkFlowTStructs"), trace, {});
    return result;
}

IXMLDocument TQvProvider::RemoteB4SaveCheckExisting(const QString& tname, const QString& sname)
{
    const TXMLNode root = BeginRequest(xml);
    AddValues(root, {{"tname", tname}, {"sname", sname}, {"role", G().userroles}});
    IXMLDocument result =
        ListReply(QStringLiteral("RemoteB4SaveCheckExisting"), QStringLiteral(">>Calling GetAllStructure webservice"));
    MergeList(result, QStringLiteral("RemoteB4SaveCheckExisting"),
              QStringLiteral(">>Calling B4SaveCheckExisting webservice"), {{"tname", tname}, {"sname", sname}});
    return result;
}

IXMLDocument TQvProvider::RemoteGetPDFs(const QString& stransid)
{
    const TXMLNode root = BeginRequest(xml);
    AddValues(root, {{"stransid", stransid}});
    IXMLDocument result = ListReply(QStringLiteral("RemoteGetPDFs"), QStringLiteral(">>Calling GetPDfs webservice"));
    MergeList(result, QStringLiteral("RemoteGetPDFs"), QStringLiteral(">>Calling GetPDFs webservice"),
              {{"stransid", stransid}});
    return result;
}

// ---- Builders of definition and schema operations ------------------------------------------------

// Request in axml, reply in s, error kind raise: the shape of most builders.
QString TQvProvider::PlainCall(const QString& builder, const QString& traceLine, bool emptySlot)
{
    CallService(builder, traceLine, axml, s, xmlstg, emptySlot, false);
    TraceReply(s);
    RaiseOnErrorReply(s);
    axml.reset();
    return s;
}

QString TQvProvider::RemoteSetStructure(const QString& sname, const QString& name, const QString& caption,
                                        const QString& uname, const IXMLDocument& xml)
{
    QString result;
    const TXMLNode root = BeginRequest(axml);
    s = xml ? xml->XML() : QString();
    AddValues(root, {{"sname", sname}, {"name", name}, {"caption", caption}, {"uname", uname}, {"xmldata", s}});
    result = PlainCall(QStringLiteral("RemoteSetStructure"), QStringLiteral(">>Calling SetStructure webservice"));
    return result;
}

void TQvProvider::RemoteDeleteStrucutre(const QString& sname, const QString& name, const QString& caption)
{
    AddValues(BeginRequest(axml), {{"sname", sname}, {"name", name}, {"caption", caption}});
    PlainCall(QStringLiteral("RemoteDeleteStrucutre"), QStringLiteral(">>Calling DeleteStrucutre webservice"));
}

void TQvProvider::RemoteSetImage(const QString& sname, const QString& name, const QString& filename)
{
    AddValues(BeginRequest(axml), {{"sname", sname}, {"name", name}, {"filename", filename}});
    PlainCall(QStringLiteral("RemoteSetImage"), QString());
}

QString TQvProvider::RemoteSaveImage(const QString& sname, const QString& ftype, double recid, IImageControl& Img)
{
    TGeneralFunctions& gf = G();
    const QString file =
        TempFolder(gf) + CheckedBaseName(QStringLiteral("img") + gf.GetNumber() + u'.' + ftype, "picture file name");
    Img.SavePictureToFile(file);
    s = UploadFile(QStringLiteral("temp"), file);
    AddValues(BeginRequest(axml),
              {{"fname", "img"}, {"table", sname}, {"where", FloatText(recid)}, {"filename", s}});
    return PlainCall(QStringLiteral("RemoteSaveImage"), QStringLiteral(">>Calling SetImage webservice"));
}

QString TQvProvider::RemoteReadBlob(const QString& fname, const QString& table, const QString& where)
{
    return ReadCall(QStringLiteral("RemoteReadBlob"), fname, table, where);
}

QString TQvProvider::ReadCall(const QString& builder, const QString& fname, const QString& table, const QString& where)
{
    AddValues(BeginRequest(axml), {{"fname", fname}, {"table", table}, {"where", where}});
    CallService(builder, QStringLiteral(">>Calling ReadMemo webservice"), axml, s, xmlstg, false, false);
    TraceReply(s);
    axml.reset();
    return s;
}

QString TQvProvider::RemoteDownloadImage(const QString& ImgName)
{
    TGeneralFunctions& gf = G();
    QString result;
    QString reply;
    AddValues(BeginRequest(axml), {{"imgname", ImgName}});
    CallService(QStringLiteral("RemoteDownloadImage"), QStringLiteral(">>Calling DownLoadImage webservice"), axml,
                reply, xmlstg, false, false);
    TraceReply(reply);
    RaiseOnErrorReply(reply);
    if (!reply.isEmpty()) {
        const QString base = CheckedBaseName(ImgName, QStringLiteral("image name"));
        result = CreatedFolder(gf.StartPath, QStringLiteral("images")) + base;
        DownLoadFile(reply, result);
    }
    axml.reset();
    return result;
}

IXMLDocument TQvProvider::RemoteGetTStructComp(const QString& name, const QString& cname)
{
    TGeneralFunctions& gf = G();
    AddValues(BeginRequest(axml), {{"name", name}, {"cname", cname}});
    CallService(QStringLiteral("RemoteGetTStructComp"), QString(), axml, s, xmlstg, false, false);
    axml.reset();
    if (!CutErrorReply(s, msg))
        return LoadXMLData(s);
    const QString detail = DetailOf(kError + s);
    if (gf.DoDebug->Active()) {
        ShowMessage(msg);
        DebugMessage(detail);
    } else {
        ShowMessage(detail);
    }
    return IXMLDocument();
}

IXMLDocument TQvProvider::RemoteExecSQL(const QString& SQLText, const QString& ParamValues, const QString& ParamTypes,
                                        bool WithData)
{
    AddValues(BeginRequest(axml), {{"sqltext", SQLText},
                                   {"paramvalues", ParamValues},
                                   {"paramtypes", ParamTypes},
                                   {"withdata", WithData ? "true" : "false"}});
    CallService(QStringLiteral("RemoteExecSQL"), QStringLiteral(">>Calling ExecSQL webservice"), axml, s, xmlstg,
                false, true);
    SplitTracePart(s, msg);
    TraceReply(msg);
    RaiseOnErrorReply(s);
    IXMLDocument result = LoadXMLData(s);
    axml.reset();
    return result;
}

IXMLDocument TQvProvider::RemoteGetOneRecord(const QString& SQLText, const QString& ParamValues,
                                             const QString& ParamTypes, const QString& /*UniqueVal*/)
{
    AddValues(BeginRequest(axml), {{"sqltext", SQLText}, {"paramvalues", ParamValues}, {"paramtypes", ParamTypes}});
    CallService(QStringLiteral("RemoteGetOneRecord"), QStringLiteral(">>Calling GetOneRecord webservice"), axml, s,
                xmlstg, false, true);
    SplitTracePart(s, msg);
    TraceReply(msg);
    TraceReply(s);
    RaiseOnErrorReply(s);
    IXMLDocument result = LoadXMLData(s);
    axml.reset();
    return result;
}

void TQvProvider::SplitTracePart(QString& reply, QString& tracePart)
{
    const qsizetype tilde = reply.indexOf(u'~');
    if (tilde < 0) {
        tracePart.clear();
        return;
    }
    tracePart = reply.left(tilde);
    reply.remove(0, tilde + 1);
}

IXMLDocument TQvProvider::RemoteGetParam(const QString& SQLText)
{
    AddValues(BeginRequest(axml), {{"sqltext", SQLText}});
    CallService(QStringLiteral("RemoteGetParam"), QStringLiteral(">>Calling GetParam webservice"), axml, s, xmlstg,
                false, false);
    TraceReply(s);
    RaiseOnErrorReply(s);
    IXMLDocument result = LoadXMLData(s);
    axml.reset();
    return result;
}

void TQvProvider::RemoteCreateTable(const QString& TableName, const QString& FName)
{
    AddValues(BeginRequest(axml), {{"tablename", TableName}, {"fname", FName}});
    PlainCall(QStringLiteral("RemoteCreateTable"), QStringLiteral(">>Calling Createtable webservice"));
}

void TQvProvider::RemoteCreateField(const QString& TableName, const QString& FName, const QString& DType, int FWidth,
                                    int FDec)
{
    AddColumnValues(BeginRequest(axml), TableName, FName, DType, FWidth, FDec);
    PlainCall(QStringLiteral("RemoteCreateField"), QStringLiteral(">>Calling CreateField webservice"));
}

QString TQvProvider::RemoteEditField(const QString& TableName, const QString& FName, const QString& DType, int FWidth,
                                     int FDec)
{
    AddColumnValues(BeginRequest(axml), TableName, FName, DType, FWidth, FDec);
    return PlainCall(QStringLiteral("RemoteEditField"), QStringLiteral(">>Calling EditField webservice"));
}

void TQvProvider::RemoteDeletefields(const QString& TableName, const QString& FieldName)
{
    AddValues(BeginRequest(axml), {{"tablename", TableName}, {"fieldname", FieldName}});
    PlainCall(QStringLiteral("RemoteDeletefields"), QStringLiteral(">>Calling DeleteFields webservice"));
}

void TQvProvider::RemoteDropTable(const QString& TableName)
{
    AddValues(BeginRequest(axml), {{"tablename", TableName}});
    PlainCall(QStringLiteral("RemoteDropTable"), QStringLiteral(">>Calling DropTable webservice"));
}

void TQvProvider::RemoteAddConstraint(const QString& TableName, const QString& Constraints)
{
    AddValues(BeginRequest(axml), {{"tablename", TableName}, {"constraints", Constraints}});
    PlainCall(QStringLiteral("RemoteAddConstraint"), QStringLiteral(">>Calling AddConstraint webservice"));
}

void TQvProvider::RemoteDropConstraint(const QString& TableName, const QString& Constraints)
{
    AddValues(BeginRequest(axml), {{"tablename", TableName}, {"constraints", Constraints}});
    PlainCall(QStringLiteral("RemoteDropConstraint"), QStringLiteral(">>Calling DropConstraint webservice"));
}

// ---- Builders of print, attachment, tree and role operations -------------------------------------

void TQvProvider::RemoteGetPrintTemplate(const QString& sname, const QString& pname, const QString& fname)
{
    AddValues(BeginRequest(axml), {{"sname", sname}, {"pname", pname}, {"fname", fname}});
    PlainCall(QStringLiteral("RemoteGetPrintTemplate"), QStringLiteral(">>Calling GetPrintTemplate webservice"), true);
    if (!s.isEmpty())
        DownLoadFile(s, IncludeTrailingPathDelimiter(G().StartPath) + QStringLiteral("docs/")
                            + CheckedBaseName(fname, QStringLiteral("template file name")));
    else
        RemoteFetchPrintTemplate(sname, pname, fname);
}

void TQvProvider::RemoteFetchPrintTemplate(const QString& sname, const QString& pname, const QString& fname)
{
    AddValues(BeginRequest(axml), {{"sname", sname}, {"pname", pname}, {"fname", fname}});
    PlainCall(QStringLiteral("RemoteFetchPrintTemplate"), QStringLiteral(">>Calling GetPrintTemplate webservice"), true);
    const QString folder = CreatedFolder(G().StartPath, QStringLiteral("docs"));
    DownLoadFile(s, folder + CheckedBaseName(fname, QStringLiteral("template file name")));
}

void TQvProvider::RemoteSetPrintTemplate(const QString& name, const QString& sname, const QString& printdoctype,
                                         const QString& filename)
{
    xmlstg.clear();
    s = UploadFile(QStringLiteral("printprops"), filename);
    AddValues(BeginRequest(axml),
              {{"sname", sname}, {"name", name}, {"filename", s}, {"caption", name}, {"doctype", printdoctype}});
    PlainCall(QStringLiteral("RemoteSetPrintTemplate"), QStringLiteral(">>Calling SetPrintTemplate webservice"));
}

void TQvProvider::RemoteSetAttachments(const QString& sname, const QString& recordid, const QString& filename)
{
    xmlstg.clear();
    const QString base = FileNamePart(filename);
    s = UploadFile(QStringLiteral("printprops"), filename);
    AddValues(BeginRequest(axml), {{"sname", sname},
                                   {"name", base},
                                   {"filename", s},
                                   {"recordid", recordid},
                                   {"recid", recordid + u'$' + base}});
    PlainCall(QStringLiteral("RemoteSetAttachments"), QStringLiteral(">>Calling SetAttachments webservice"));
}

QString TQvProvider::RemoteViewAttachment(const QString& sname, const QString& recordid, const QString& filename)
{
    AddValues(BeginRequest(axml),
              {{"sname", sname}, {"pname", recordid + u'$' + filename.toLower()}, {"fname", filename}});
    PlainCall(QStringLiteral("RemoteViewAttachment"), QStringLiteral(">>Calling ViewAttachment webservice"), true);
    const QString path = AttachmentPath(filename);
    if (!s.isEmpty())
        DownLoadFile(s, path);
    return path;
}

QString TQvProvider::RemoteCreatePDF(const QString& transid, const QString& formname, const QString& filename,
                                     const QString& temppth, double recid, const TStringList* RecidList)
{
    QString reply;
    const TXMLNode root = BeginRequest(axml);
    AddValues(root, {{"transid", transid}, {"formname", formname}, {"filename", filename}, {"recordid", FloatText(recid)}});
    if (RecidList && RecidList->Count() > 0) {
        const TXMLNode list = root.AddChild(QStringLiteral("recidlist"));
        for (int i = 0; i < RecidList->Count(); ++i)
            list.AddChild(QStringLiteral("l") + QString::number(i + 1)).SetNodeValue(RecidList->Strings(i));
    }
    CallService(QStringLiteral("RemoteCreatePDF"), QStringLiteral(">>Calling CreatePDF webservice"), axml, reply, xmlstg,
                false, false);
    TraceReply(reply);
    RaiseOnErrorReply(reply);
    // The reply lists the produced files, each path followed by a comma; a last path without its
    // comma is fetched as well.
    for (const QString& path : reply.split(u',', Qt::SkipEmptyParts))
        DownLoadFile(path, temppth + CheckedBaseName(FileNamePart(path), QStringLiteral("PDF file name")));
    axml.reset();
    return reply;
}

void TQvProvider::RemoteSavePDFImages(const QString& imgname, const QString& pdfname, const QString& filename)
{
    AddValues(BeginRequest(axml), {{"imgname", imgname}, {"pdfname", pdfname}, {"filename", filename}});
    CallService(QStringLiteral("RemoteSavePDFImages"), QStringLiteral(">>Calling SavePDFImage webservice"), axml, s,
                xmlstg, false, true);
    TraceReply(s);
    if (CutErrorReply(s, msg))
        G().DoDebug->Msg(msg);
    axml.reset();
}

void TQvProvider::RemoteSaveTreeViews(const QString& name, const QString& viewname, const QString& treename,
                                      const QString& appon, const QString& showasbutton, const QString& imgname)
{
    AddValues(BeginRequest(axml), {{"name", name},
                                   {"viewname", viewname},
                                   {"treename", treename},
                                   {"appon", appon},
                                   {"showasbutton", showasbutton},
                                   {"imgname", imgname}});
    PlainCall(QStringLiteral("RemoteSaveTreeViews"), QStringLiteral(">>Calling SetTreeViews webservice"));
}

void TQvProvider::RemoteSetTreeTable(const QString& Tablename, const QString& name, const QString& transid,
                                     const QString& transdesc, const QString& treeorder, const QString& treelevel,
                                     const QString& transidname, const QString& parent, const QString& gori,
                                     const QString& ptable, const QString& pfield, const QString& recordid)
{
    AddValues(BeginRequest(axml), {{"tablename", Tablename},
                                   {"name", name},
                                   {"transid", transid},
                                   {"transdesc", transdesc},
                                   {"treeorder", treeorder},
                                   {"treelevel", treelevel},
                                   {"transidname", transidname},
                                   {"parent", parent},
                                   {"gori", gori},
                                   {"ptable", ptable},
                                   {"pfield", pfield},
                                   {"recordid", recordid}});
    PlainCall(QStringLiteral("RemoteSetTreeTable"), QStringLiteral(">>Calling SetTreeTable webservice"));
}

// Error kind box: the message is shown and the builder goes on.
void TQvProvider::BoxOnErrorReply(QString& reply, QString& message)
{
    if (CutErrorReply(reply, message))
        ShowMessage(message);
}

void TQvProvider::RemoteMoveNode(double Treeid, double Parent, double NewParent, double Recordid, const QString& Name,
                                 const QString& gori, const QString& transid, const QString& ptable,
                                 const QString& pfield, const QString& treename)
{
    QString reply;
    AddValues(BeginRequest(axml), {{"treeid", FloatText(Treeid)},
                                   {"parent", FloatText(Parent)},
                                   {"newparent", FloatText(NewParent)},
                                   {"recordid", FloatText(Recordid)},
                                   {"name", Name},
                                   {"gori", gori},
                                   {"transid", transid},
                                   {"ptable", ptable},
                                   {"pfield", pfield},
                                   {"treename", treename}});
    CallService(QStringLiteral("RemoteMoveNode"), QStringLiteral(">>Calling Move Node webservice"), axml, reply, xmlstg,
                false, false);
    TraceReply(reply);
    BoxOnErrorReply(reply, msg);
    axml.reset();
}

void TQvProvider::RemoteSortNode(const QString& nm1, const QString& nm2, double Treeid, double parent,
                                 const QString& pname, const QString& treename)
{
    IXMLDocument request;
    QString requestText, reply;
    AddValues(BeginRequest(request), {{"nm1", nm1},
                                      {"nm2", nm2},
                                      {"treeid", FloatText(Treeid)},
                                      {"parent", FloatText(parent)},
                                      {"pname", pname},
                                      {"treename", treename}});
    CallService(QStringLiteral("RemoteSortNode"), QStringLiteral(">>Calling SortNode webservice"), request, reply,
                requestText, false, false);
    TraceReply(reply);
    BoxOnErrorReply(reply, msg);
}

void TQvProvider::RemoteSetRoles(const QString& sname, const QString& filename, const QString& rolename)
{
    xmlstg.clear();
    if (!filename.isEmpty())
        s = UploadFile(QStringLiteral("roles"), filename);
    else
        s.clear();
    AddValues(BeginRequest(axml), {{"sname", sname}, {"name", rolename}, {"filename", s}});
    PlainCall(QStringLiteral("RemoteSetRoles"), QStringLiteral(">>Calling SetRoles webservice"));
}

// ---- Published builders --------------------------------------------------------------------------

QString TQvProvider::RemoteReadMemo(const QString& fname, const QString& table, const QString& where)
{
    return ReadCall(QStringLiteral("RemoteReadMemo"), fname, table, where);
}

QString TQvProvider::RemoteServerDateTime()
{
    BeginRequest(axml);
    return PlainCall(QStringLiteral("RemoteServerDateTime"), QStringLiteral(">>Calling ServerDateTime webservice"));
}

QString TQvProvider::RemoteLoadData(const QString& transid, const QString& recid)
{
    BeginRequest(axml, {}, {{"transid", transid}, {"recordid", recid}});
    return PlainCall(QStringLiteral("RemoteLoadData"), QStringLiteral(">>Calling LoadData webservice"));
}

QString TQvProvider::RemoteSaveData(const TXMLNode& rdata)
{
    TGeneralFunctions& gf = G();
    AddCopy(BeginRequest(axml), rdata);
    CallService(QStringLiteral("RemoteSaveData"), QStringLiteral(">>Calling SaveTrans webservice"), axml, s, xmlstg,
                false, false);
    xmlstg = s;
    axml.reset();
    if (!CutErrorReply(s, msg))
        return s;
    const QString detail = DetailOf(kError + s);
    if (gf.DoDebug->Active()) {
        ShowMessage(msg);
        DebugMessage(detail);
    } else if (!msg.startsWith(u'~')) {
        ShowMessage(msg);
    }
    return xmlstg;
}

QString TQvProvider::RemoteDeleteData(const QString& transid, const QString& recid, const QString& action,
                                      const TXMLNode& dnode, bool detail)
{
    const TXMLNode root = BeginRequest(axml, {}, {{"transid", transid}, {"recordid", recid}, {"action", action}});
    if (detail)
        AddCopy(root, dnode);
    CallService(QStringLiteral("RemoteDeleteData"), QStringLiteral(">>Calling DeleteData webservice"), axml, s, xmlstg,
                false, false);
    TraceReply(s);
    BoxOnErrorReply(s, msg);
    axml.reset();
    return s;
}

void TQvProvider::RemoteSetUserGroups(const QString& grpno, const QString& grpName, const QString& roles)
{
    xmlstg.clear();
    AddValues(BeginRequest(axml), {{"sname", "qvusergroups"}, {"grpno", grpno}, {"grpname", grpName}, {"roles", roles}});
    PlainCall(QStringLiteral("RemoteSetUserGroups"), QStringLiteral(">>Calling SetUserGroups webservice"));
}

void TQvProvider::RemoteSetUsers(const TXMLNode& n)
{
    xmlstg.clear();
    AddCopy(BeginRequest(axml), n);
    PlainCall(QStringLiteral("RemoteSetUsers"), QStringLiteral(">>Calling SetUsers webservice"));
}

QString TQvProvider::RemoteImport(const QString& builder, const QString& traceLine, const QString& missing,
                                  const QString& filename, const TXMLNode& n)
{
    if (n.IsNull() || filename.isEmpty()) {
        ShowMessage(missing);
        return QString();
    }
    xmlstg.clear();
    AddCopy(BeginRequest(axml, {{"filename", filename}}), n);
    return PlainCall(builder, traceLine);
}

QString TQvProvider::RemoteCsvImport(const QString& filename, const TXMLNode& n)
{
    return RemoteImport(QStringLiteral("RemoteCsvImport"), QStringLiteral(">>Calling CsvImport webservice"),
                        QStringLiteral("Parameters for CSV Import not defined properly..."), filename, n);
}

QString TQvProvider::RemoteExcelImport(const QString& filename, const TXMLNode& n)
{
    return RemoteImport(QStringLiteral("RemoteExcelImport"), QStringLiteral(">>Calling ExcelImport webservice"),
                        QStringLiteral("Parameters for Excel Import not defined properly..."), filename, n);
}

QString TQvProvider::RemoteDbfImport(const QString& filename, const TXMLNode& n)
{
    return RemoteImport(QStringLiteral("RemoteDbfImport"), QStringLiteral(">>Calling DbfImport webservice"),
                        QStringLiteral("Parameters for Dbf Import not defined properly..."), filename, n);
}

// A request of its own holding copies of n's first two children.
static IXMLDocument TaskRequest(const TXMLNode& n, const std::function<TXMLNode(IXMLDocument&)>& begin)
{
    IXMLDocument request;
    const TXMLNode root = begin(request);
    const TXMLNodeList children = n.ChildNodes();
    for (int i = 0; i < 2 && i < children.Count(); ++i)
        AddCopy(root, children.Nodes(i));
    return request;
}

QString TQvProvider::RemoteUserDefinedTask(const TXMLNode& n)
{
    if (n.IsNull()) {
        ShowMessage(QStringLiteral("Parameters for RemoteUserDefinedTask not defined properly..."));
        return QString();
    }
    QString requestText, reply, tracePart, message;
    const IXMLDocument request = TaskRequest(n, [this](IXMLDocument& d) { return BeginRequest(d); });
    CallService(QStringLiteral("RemoteUserDefinedTask"), QStringLiteral(">>Calling EvalUserDefinedTask webservice"),
                request, reply, requestText, false, false);
    SplitTracePart(reply, tracePart);
    TraceReply(tracePart);
    if (CutErrorReply(reply, message)) {
        ShowMessage(message);
        return QString();
    }
    return reply;
}

QString TQvProvider::RemotePostIview(const TXMLNode& n)
{
    if (n.IsNull()) {
        ShowMessage(QStringLiteral("Parameters for RemotePostIview not defined properly..."));
        return QString();
    }
    QString requestText, reply, message;
    const IXMLDocument request = TaskRequest(n, [this](IXMLDocument& d) { return BeginRequest(d); });
    CallService(QStringLiteral("RemotePostIview"), QStringLiteral(">>Calling EvalUserDefinedTask webservice"), request,
                reply, requestText, false, false);
    TraceReply(reply);
    if (CutErrorReply(reply, message))
        throw EQvError(message);
    return reply;
}

void TQvProvider::remoteupdateversion()
{
    TGeneralFunctions& gf = G();
    xmlstg.clear();
    BeginRequest(axml, {{"fileverno", gf.fileverno},
                        {"appverno", gf.appverno},
                        {"exeverno", gf.exeverno},
                        {"role", gf.userroles}});
    PlainCall(QStringLiteral("remoteupdateversion"), QStringLiteral(">>Calling Update Version webservice"));
}

void TQvProvider::RemoteUpdatePageOrder(const TXMLNode& n)
{
    TGeneralFunctions& gf = G();
    xmlstg.clear();
    AddCopy(BeginRequest(axml, {{"fileverno", gf.fileverno}, {"appverno", gf.appverno}, {"exeverno", gf.exeverno}}),
            n);
    PlainCall(QStringLiteral("RemoteUpdatePageOrder"), QStringLiteral(">>Calling Update Version webservice"));
}

void TQvProvider::RemoteSaveSequence(const TXMLNode& n, const QString& transid, const QString& fldname)
{
    xmlstg.clear();
    AddCopy(BeginRequest(axml, {{"transid", transid}, {"combotext", fldname}}), n);
    PlainCall(QStringLiteral("RemoteSaveSequence"), QStringLiteral(">>Calling SaveSequence webservice"));
}

void TQvProvider::RemoteSetPrefix(const QString& transid, const QString& fldname, const QString& prefix)
{
    xmlstg.clear();
    BeginRequest(axml, {{"transid", transid}, {"fieldname", fldname}, {"prefix", prefix}});
    PlainCall(QStringLiteral("RemoteSetPrefix"), QStringLiteral(">>Calling SetPrefix webservice"));
}

void TQvProvider::RemoteSaveWorkflow(const QString& name, const QString& caption, const IXMLDocument& WXML)
{
    const TXMLNode root = BeginRequest(axml, {}, {{"wfname", name}, {"wfcaption", caption}});
    const TXMLNode work = root.AddChild(QStringLiteral("workxml"));
    if (WXML)
        AddCopy(work, WXML->DocumentElement());
    PlainCall(QStringLiteral("RemoteSaveWorkflow"), QStringLiteral(">>Calling SaveWorkFlow"));
}

void TQvProvider::RemoteSaveAttachInfo(const QString& strExp1, const QString& wkid, const QString& transid)
{
    BeginRequest(axml, {}, {{"transid", transid}, {"workid", wkid}, {"context", strExp1}});
    PlainCall(QStringLiteral("RemoteSaveAttachInfo"), QStringLiteral(">>Calling AttachWorkflow"));
}

QString TQvProvider::remoteSetlanguage(const QString& XML)
{
    LoadForRemote(XML);
    return QString();
}

QString TQvProvider::SaveRoles(const QString& XML)
{
    LoadForRemote(XML);
    return QString();
}

void TQvProvider::LoadForRemote(const QString& text)
{
    TGeneralFunctions& gf = G();
    axml = LoadXMLData(text);
    if (gf.RemoteLogin) {
        const TXMLNode root = axml->DocumentElement();
        root.SetAttributes(QStringLiteral("qvpapp"), gf.AppName);
        root.SetAttributes(QStringLiteral("sessionid"), gf.SessionId);
        root.SetAttributes(QStringLiteral("trace"), TraceFlag(gf));
    }
}

// ---- Helpers of the builders ---------------------------------------------------------------------

void TQvProvider::DebugMessage(const QString& s)
{
    QString text = s;
    if (text.startsWith(kError))
        text = DetailOf(text);
    if (text.isEmpty())
        return;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    // A final line break ends the last line; it starts no empty one.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& line : lines)
        G().DoDebug->Msg(line);
}

QString TQvProvider::UploadFile(const QString& sname, const QString& filename)
{
    AddValues(BeginRequest(axml, {}, {}, QStringLiteral("session")),
              {{"sname", sname}, {"filename", FileNamePart(filename)}});
    // The bytes go with the request once a transport carries them.
    const QByteArray bytes = LoadBytesFromFile(filename);
    (void)bytes;
    return PlainCall(QStringLiteral("UploadFile"), QStringLiteral(">>Calling UploadFile webservice"));
}

QByteArray TQvProvider::LoadBytesFromFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot open file \"") + path + QStringLiteral("\": ") + f.errorString());
    return f.readAll();
}

void TQvProvider::DownLoadFile(const QString& filename, const QString& tempfile)
{
    G().DoDebug->Msg(QStringLiteral(">>Calling DownloadFile webservice"));
    // No transport: no bytes arrive for the service file filename.
    (void)filename;
    SaveBytesToFile(QByteArray(), tempfile);
}

void TQvProvider::SaveBytesToFile(const QByteArray& bytes, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EQvError(QStringLiteral("Cannot create file \"") + path + QStringLiteral("\": ") + f.errorString());
    if (f.write(bytes) != bytes.size())
        throw EQvError(QStringLiteral("Cannot write file \"") + path + QStringLiteral("\": ") + f.errorString());
}

QString TQvProvider::DownLoad(const QString& filename, const QString& tempfile)
{
    TGeneralFunctions& gf = G();
    QString target;
    if (!tempfile.contains(u'.'))
        target = TempFolder(gf) + CheckedBaseName(FileNamePart(tempfile), QStringLiteral("file name"));
    else
        target = CacheFolder(gf) + CheckedBaseName(tempfile, QStringLiteral("file name"));
    // A file of the cache folder is the owner's only, like the folder (a wider mode is narrowed).
    KeepCacheFolderPrivate(gf, false);
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw EQvError(QStringLiteral("Cannot create file \"") + target + QStringLiteral("\": ") + f.errorString());
    NarrowToOwner(target);
    gf.DoDebug->Msg(QStringLiteral(">>Calling DownLoad webservice"));
    // Chunks: a six-character head, then data; a head starting with "*" marks the last one.
    while (RemoteExchange) {
        const QString chunk = RemoteExchange(QStringLiteral("DownLoad"), filename);
        if (chunk.isEmpty())
            break;
        f.write(chunk.mid(6).toUtf8());
        if (chunk.startsWith(u'*'))
            break;
    }
    return target;
}

IXMLDocument TQvProvider::GetPDFs(const QString& stransid)
{
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin)
        return RemoteGetPDFs(stransid);
    IXMLDocument result = LoadXMLData(kRoot);
    if (!Trim(gf.structURL).isEmpty()) {
        AddValues(BeginRequest(xml), {{"stransid", stransid}});
        xmlstg = xml->XML();
        if (RemoteExchange)
            s = RemoteExchange(QStringLiteral("GetPDFs"), xmlstg);
        result = LoadXMLData(s);
    }
    x->close();
    x->SetSqlText(QStringLiteral("select distinct caption,name from pdfprops where ") + gf.SQLLower
                  + QStringLiteral("(transid) = :transid order by caption"));
    x->AssignParam(0, stransid.toLower(), QStringLiteral("c"));
    x->open();
    const TXMLNode root = result->DocumentElement();
    while (!x->eof()) {
        const QString name = x->fieldbyname(QStringLiteral("name"))->AsString();
        if (root.ChildNodes().FindNode(name).IsNull())
            root.AddChild(name).SetText(x->fieldbyname(QStringLiteral("caption"))->AsString());
        x->next();
    }
    x->close();
    return result;
}
