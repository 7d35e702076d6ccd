// Reading definitions: the main reader, the two per-user readers of list views, the script
// reader and the reader of the remote mode. Each answers the stored document, decoded by its
// table's encoding, and mirrors it into the local cache.

#include "uQvProvider.h"
#include "uQvProviderInternal.h"

#include "Errors.h"
#include "PrivateFile.h"
#include "Streams.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uCompress.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QFile>

using namespace QvProviderInternal;

namespace {

const QString kRoot = QStringLiteral("<root></root>");
const QString kEmptyRoot = QStringLiteral("<root/>");

bool IsPageOrderOrTemplate(const QString& name)
{
    return name == u"pageorder" || name == u"template";
}

[[noreturn]] void NotAvailable(const QString& sname, const QString& name)
{
    throw EDefinitionNotAvailable(sname + QStringLiteral(" [") + name + QStringLiteral("] is not available..."));
}

// The file name part of a print format's filename attribute (either separator).
QString TemplateFileName(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

// The bytes of a working file, which is removed.
QByteArray TakeFileBytes(const QString& path)
{
    QByteArray text;
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            text = f.readAll();
    }
    QFile::remove(path);
    return text;
}

// A definition read as text: an empty root when it holds nothing but blanks.
IXMLDocument MemoDocument(const QByteArray& text)
{
    return Trim(QString::fromUtf8(text)).isEmpty() ? LoadXMLData(kEmptyRoot) : LoadXMLData(text);
}

// A definition's stored UTF-8 text as a document: the one LoadXMLData(Trim(QString::fromUtf8(text)))
// gives, parsed from the bytes without their detour through UTF-16 and back. Trimmed as bytes,
// which for UTF-8 is trimmed as characters: no byte of a longer character is a blank.
IXMLDocument TextDocument(const QByteArray& text)
{
    QByteArrayView t(text);
    if (!t.isValidUtf8())
        return LoadXMLData(Trim(QString::fromUtf8(text))); // as the decoder reads it
    if (t.startsWith("\xEF\xBB\xBF"))
        t = t.sliced(3); // the decoder drops a leading byte order mark
    while (!t.isEmpty() && static_cast<unsigned char>(t.front()) <= 0x20)
        t = t.sliced(1);
    while (!t.isEmpty() && static_cast<unsigned char>(t.back()) <= 0x20)
        t.chop(1);
    return LoadXMLUtf8(t);
}

// Whether the file at path holds exactly bytes (its size is compared before any is read).
bool HoldsBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() != bytes.size())
        return false;
    return f.readAll() == bytes;
}

} // namespace

IXMLDocument TQvProvider::NewDocument(const QString& text)
{
    return LoadXMLData(text);
}

bool TQvProvider::HasChildElements(const IXMLDocument& doc)
{
    if (!doc)
        return false;
    const TXMLNode root = doc->DocumentElement();
    if (root.IsNull())
        return false;
    for (const TXMLNode& n : root.ChildNodes())
        if (n.NodeType() == ntElement)
            return true;
    return false;
}

QString TQvProvider::CacheFile(const QString& fileName) const
{
    return CacheFolder(G()) + CheckedBaseName(fileName, QStringLiteral("cache file name"));
}

// The pair is made in memory: the plain companion exists only while the packed file is made,
// and nobody reads it in between, so it is never written.
void TQvProvider::SaveCachePair(const IXMLDocument& doc, const QString& xmlPath, const QString& packedPath)
{
    WriteCachePair(TCompress::Compress(IndentedBytes(doc)), xmlPath, packedPath);
}

void TQvProvider::WriteCachePair(const QByteArray& packed, const QString& xmlPath, const QString& packedPath)
{
    WritePacked(packed, packedPath);
    if (QFile::exists(packedPath) && QFile::exists(xmlPath))
        QFile::remove(xmlPath);
}

QByteArray TQvProvider::IndentedBytes(const IXMLDocument& doc)
{
    return doc->SaveIndentedToBytes();
}

void TQvProvider::WritePacked(const QByteArray& packed, const QString& path)
{
    // A file that already holds these bytes is left as it stands: every read of a definition
    // refreshes its cache file, and truncating and rewriting an unchanged one costs the file
    // system far more than reading it back.
    // The cache files hold the settings row with the mail password: owner only, the folders
    // too, and a wider mode found is narrowed also when the bytes stay as they are.
    KeepCacheFolderPrivate(path);
    if (HoldsBytes(path, packed)) {
        NarrowToOwner(path);
        return;
    }
    // Written in place: a file left short by a failure does not unpack, and the readers then
    // take the definition from its table, so the cost of a rename per save is not needed.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(packed) != packed.size() || !f.flush()) {
        const QString why = f.errorString();
        f.close();
        QFile::remove(path);
        throw EQvError(QStringLiteral("Cannot write the file ") + path + QStringLiteral(": ") + why);
    }
    // An existing file keeps its mode through the open.
    NarrowToOwner(path);
}

IXMLDocument TQvProvider::LoadCachePair(const QString& packedPath, const QString& xmlPath)
{
    IXMLDocument doc;
    QFile f(packedPath);
    if (f.open(QIODevice::ReadOnly)) {
        try {
            doc = LoadXMLData(TCompress::Decompress(f.readAll()));
        } catch (const EQvError&) {
            // A damaged cache file is no document: the caller reads the table instead.
            doc.reset();
        }
    }
    if (QFile::exists(xmlPath))
        QFile::remove(xmlPath);
    return doc;
}

// The page fields and the qvpages columns (and root attributes) they hold, name first.
const std::pair<const char*, QString TQvProvider::*> TQvProvider::kPageFields[8] = {
    {"name", &TQvProvider::GetPageName},   {"caption", &TQvProvider::GetPageCaption},
    {"img", &TQvProvider::GetPageImg},     {"visible", &TQvProvider::GetPageVisible},
    {"type", &TQvProvider::PageType},      {"ordno", &TQvProvider::PageOrdNo},
    {"levelno", &TQvProvider::PageLevelNo}, {"parent", &TQvProvider::PageParent},
};

void TQvProvider::FillPageFieldsFromRoot(const TXMLNode& root, const QString& name)
{
    GetPageName = name;
    for (const auto& [attribute, field] : kPageFields)
        if (field != &TQvProvider::GetPageName)
            this->*field = root.Attributes(QLatin1String(attribute));
}

void TQvProvider::ClearPageFields()
{
    GetPageName.clear();
    GetPageCaption.clear();
    GetPageImg.clear();
    GetPageVisible.clear();
}

void TQvProvider::FillFieldsFromRow(const QString& sname, const IXMLDocument& result)
{
    TakeFieldsFromRow(sname);
    SetRowAttributes(sname, result);
}

void TQvProvider::TakeFieldsFromRow(const QString& sname)
{
    if (sname == u"qvpages") {
        ClearPageFields();
        auto col = [this](const char* c) {
            TXField* f = x->findfield(QLatin1String(c));
            return f ? f->AsString() : QString();
        };
        for (const auto& [column, field] : kPageFields)
            this->*field = col(column);
    } else {
        GetStructName = x->fieldbyname(QStringLiteral("name"))->AsString();
        TXField* c = x->findfield(QStringLiteral("caption"));
        GetStructCaption = c ? c->AsString() : QString();
    }
}

void TQvProvider::SetRowAttributes(const QString& sname, const IXMLDocument& result)
{
    const TXMLNode root = result->DocumentElement();
    if (sname == u"qvpages") {
        for (const auto& [attribute, field] : kPageFields)
            root.SetAttributes(QLatin1String(attribute), this->*field);
    } else {
        root.SetAttributes(QStringLiteral("updusername"), QString());
        root.SetAttributes(QStringLiteral("name"), GetStructName);
        root.SetAttributes(QStringLiteral("caption"), GetStructCaption);
    }
}

void TQvProvider::FetchTemplateOf(const QString& sname, const IXMLDocument& result)
{
    if (sname != u"printprops" || !result || result->DocumentElement().IsNull())
        return;
    sfile = TemplateFileName(result->DocumentElement().Attributes(QStringLiteral("filename")));
    GetPrintTemplate(QStringLiteral("printprops"), GetStructName, sfile);
}

// The row's columns the reader fills its fields from; the pieces of props are read apart, or
// joined to these, so the definition tables do not send them twice. Other tables give every column.
const QString& TQvProvider::DefinitionColumns(const QString& sname)
{
    static const QStringList withCaption = {"tstructs", "tmp_tstructs", "iviews", "qvprops",
                                            "printprops", "pdfprops", "qvptree"};
    static const QStringList perUser = {"lviews", "qvcustomviews"};
    static const QString pageColumns = [] {
        QStringList c;
        for (const auto& [column, field] : kPageFields)
            c << QLatin1String(column);
        return c.join(u',');
    }();
    static const QString nameCaption = QStringLiteral("name,caption");
    static const QString withTransid = QStringLiteral("name,caption,transid");
    static const QString all = QStringLiteral("*");
    return sname == u"qvpages" ? pageColumns
           : withCaption.contains(sname) ? nameCaption
           : perUser.contains(sname)     ? withTransid
                                         : all;
}

bool TQvProvider::PiecesFoldable(const QString& sname) const
{
    // The working copy's pieces go through a file; a table of every column keeps the select of
    // its pieces apart, as it may lack the columns of one.
    return sname != u"tmp_tstructs" && DefinitionColumns(sname) != u"*";
}

bool TQvProvider::MsAbove2012() const
{
    return dbm->Connection && dbm->Connection->MsDBverno == u"Above 2012";
}

QString TQvProvider::NameKeyPart(const QString& table, const QString& probe, QStringList& keys)
{
    keys.clear();
    if (!dbm->Connection || !DbMySqlFamily(dbm->Connection->Kind()) || G().RemoteLogin || G().QvpLocalDB
        || !IsQualifiedSqlIdentifier(table))
        return QString();
    const QString t = table.toLower();
    auto known = FNameKeyTables.find(t);
    if (known == FNameKeyTables.end()) {
        bool admitted = false;
        std::unique_ptr<TXDS> c(dbm->GetXDS(nullptr));
        c->SetSqlText(QStringLiteral("select collation_name from information_schema.columns where table_schema = "
                                     "database() and lower(table_name) = :t and lower(column_name) = 'name'"));
        c->AssignParam(0, t.section(u'.', -1), QStringLiteral("c"));
        try {
            c->open();
            admitted = !c->eof() && NameKeyCollation(c->fieldbyname(QStringLiteral("collation_name"))->AsString());
            c->close();
        } catch (const EQvError&) {
            // Without an answer the lookup goes as it always went.
        }
        known = FNameKeyTables.emplace(t, admitted).first;
    }
    if (!known->second)
        return QString();
    keys = NameKeyVariants(probe);
    QString part;
    for (int i = 0; i < keys.size(); ++i)
        part += (i ? QStringLiteral(",:nk") : QStringLiteral(" and name in (:nk")) + QString::number(i);
    return keys.isEmpty() ? QString() : part + u')';
}

bool TQvProvider::OpenDefinitionRows(const QString& sname, const QString& name, const QString& uname,
                                     const QString* transid, bool pieces)
{
    QString columns = DefinitionColumns(sname);
    if (pieces) {
        // As the stream reader selects the column: SQL Server from 2012 on sends it as text.
        columns += MsAbove2012() ? QStringLiteral(",cast(props as text) as props") : QStringLiteral(",props");
    }
    QString sql = QStringLiteral("select ") + columns + QStringLiteral(" from ") + sname + QStringLiteral(" where ")
                  + G().SQLLower + QStringLiteral("(name)=:name");
    if (!uname.isNull())
        sql += QStringLiteral(" and username=:uname");
    if (transid)
        sql += QStringLiteral(" and transid =:transid");
    QStringList keys;
    sql += NameKeyPart(sname, name.toLower(), keys);
    if (pieces)
        sql += QStringLiteral(" order by blobno");
    x->close();
    x->SetSqlText(sql);
    int param = 0;
    x->AssignParam(param++, name.toLower(), QStringLiteral("c"));
    if (!uname.isNull())
        x->AssignParam(param++, uname, QStringLiteral("c"));
    if (transid)
        x->AssignParam(param++, *transid, QStringLiteral("c"));
    for (const QString& k : keys)
        x->AssignParam(param++, k, QStringLiteral("c"));
    x->open();
    return !x->eof();
}

void TQvProvider::ReadOpenPieces(const QString& sname, TStringStream& stm)
{
    TakeFieldsFromRow(sname);
    stm = TStringStream(TStreamEncoding::UTF8);
    while (!x->eof()) {
        TStringStream piece(TStreamEncoding::UTF8);
        x->ReadStream(QStringLiteral("props"), sname, piece);
        if (piece.Size() > 0)
            stm.Write(piece.Bytes());
        x->next();
    }
}

IXMLDocument TQvProvider::FinishRead(const QString& sname, const IXMLDocument& result)
{
    FetchTemplateOf(sname, result);
    axml.reset();
    xnode = TXMLNode();
    return result;
}

bool TQvProvider::BeginRead(const QString& sname, const QString& name, const QString& caption)
{
    readlocal = false;
    if (!name.isEmpty())
        return true;
    ShowMessage(QStringLiteral("Name not found... -") + caption + QStringLiteral(" - ") + sname);
    return false;
}

IXMLDocument TQvProvider::RemoteReadDefinition(const QString& sname, const QString& name, const QString& caption,
                                               const QString& purpose, const QString& uname)
{
    IXMLDocument result = RemoteGetStructure(sname, name, caption, purpose, uname);
    if (result && !result->DocumentElement().IsNull()) {
        const TXMLNode root = result->DocumentElement();
        root.SetAttributes(QStringLiteral("updusername"), QString());
        GetStructName = Trim(root.Attributes(QStringLiteral("name")));
        GetStructCaption = Trim(root.Attributes(QStringLiteral("caption")));
        if (HasChildElements(result) || IsPageOrderOrTemplate(name))
            FetchTemplateOf(sname, result);
    }
    return result;
}

IXMLDocument TQvProvider::ReadCachedDefinition(const QString& sname, const QString& name)
{
    xml = LoadCachePair(tfile, sfile);
    if (!xml || xml->DocumentElement().IsNull()) {
        // A cache file that does not unpack into a document: the caller reads the table instead.
        xml.reset();
        return nullptr;
    }
    readlocal = true;
    const TXMLNode root = xml->DocumentElement();
    root.SetAttributes(QStringLiteral("updusername"), QString());
    if (sname == u"qvpages") {
        FillPageFieldsFromRoot(root, name);
    } else {
        GetStructName = name;
        GetStructCaption = Trim(root.Attributes(QStringLiteral("caption")));
    }
    IXMLDocument result = xml;
    return FinishRead(sname, result);
}

// ---- The main reader -------------------------------------------------------------------------

IXMLDocument TQvProvider::GetStructure(const QString& sname, const QString& name, const QString& caption,
                                       const QString& purpose)
{
    if (!BeginRead(sname, name, caption))
        return nullptr;
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin)
        return RemoteReadDefinition(sname, name, caption, purpose, QString());

    CheckSqlIdentifier(sname, QStringLiteral("table"));
    xml.reset();
    axml.reset();
    tfile = CacheFile(name + u'.' + sname);
    sfile = CacheFile(name + QStringLiteral(".xml"));

    if (gf.RunMode && QFile::exists(tfile))
        if (IXMLDocument cached = ReadCachedDefinition(sname, name))
            return cached;

    IXMLDocument result = NewDocument(kRoot);
    QByteArray packed; // a structure's payload as stored: its cache file as it stands
    if (name == u"pageorder") {
        result = GetPageOrderXML();
    } else if (gf.structGetFrom == u"folder") {
        // Without a structure address the result stays the empty root.
        if (!Trim(gf.structURL).isEmpty())
            result = FolderSourceRead(sname, name, caption, QString());
    } else if (const bool folded = PiecesFoldable(sname); !OpenDefinitionRows(sname, name, QString(), nullptr, folded)) {
        // Nothing stored: the empty root goes on to the cache refresh, which passes it by
        // unless the name is one of those cached even when empty.
        ClearPageFields();
        result = NewDocument(kEmptyRoot);
        x->close();
        if (sname == u"tstructs" || sname == u"iviews")
            NotAvailable(sname, name);
    } else {
        if (sname == u"tstructs" || sname == u"tmp_tstructs") {
            if (sname == u"tstructs") {
                TStringStream stm(TStreamEncoding::UTF8);
                ReadOpenPieces(sname, stm);
                if (stm.Size() == 0) {
                    result = NewDocument(kEmptyRoot);
                } else {
                    packed = stm.Bytes();
                    result = TextDocument(TCompress::Decompress(packed));
                }
            } else {
                dbm->ReadMemo(QStringLiteral("props"), sname, BoundNameCondition(gf), BoundName(name), sfile);
            }
            if (QFile::exists(sfile)) {
                // Only the working copy's text arrives through the file; a companion a structure's
                // earlier pack left behind is stale and never replaces what the table holds.
                const QByteArray text = TakeFileBytes(sfile);
                if (sname == u"tmp_tstructs")
                    result = MemoDocument(text);
            }
            result->DocumentElement().SetAttributes(QStringLiteral("updusername"), QString());
        } else {
            try {
                TStringStream stm(TStreamEncoding::UTF8);
                if (folded)
                    ReadOpenPieces(sname, stm);
                else
                    dbm->ReadMemo(QStringLiteral("props"), sname, BoundNameCondition(gf), BoundName(name), stm);
                result = stm.Size() == 0 ? NewDocument(kEmptyRoot) : TextDocument(stm.Bytes());
            } catch (const EQvError& e) {
                gf.DoDebug->Log(QStringLiteral("Problem with definition data: ") + sname + u'/' + name);
                gf.DoDebug->Log(QStringLiteral("Definition file path: "));
                gf.DoDebug->Log(QStringLiteral("Error description: ") + e.Message());
                x->close();
                return nullptr;
            }
        }
        if (folded)
            SetRowAttributes(sname, result); // the fields were taken before the pieces
        else
            FillFieldsFromRow(sname, result);
        x->close();
    }

    // Cache refresh.
    if (!HasChildElements(result) && !IsPageOrderOrTemplate(name))
        return result;
    if (sname != u"tstructs")
        result->DocumentElement().SetAttributes(QStringLiteral("updusername"), QString());
    if (!packed.isEmpty()) {
        // The stored payload is the packed file the writer made: it becomes the cache file as it
        // stands (the attributes the reader sets are set again by every read of the cache).
        WritePacked(packed, tfile);
    } else {
        SaveCachePair(result, sfile, tfile);
    }
    return FinishRead(sname, result);
}

// ---- The per-user readers ----------------------------------------------------------------------

IXMLDocument TQvProvider::GetStructure(const QString& sname, const QString& name, const QString& caption,
                                       const QString& purpose, const QString& uname)
{
    return ReadUserDefinition(sname, name, caption, purpose, uname, nullptr);
}

IXMLDocument TQvProvider::GetStructure(const QString& sname, const QString& name, const QString& caption,
                                       const QString& purpose, const QString& uname, const QString& transid)
{
    return ReadUserDefinition(sname, name, caption, purpose, uname, &transid);
}

IXMLDocument TQvProvider::ReadUserDefinition(const QString& sname, const QString& name, const QString& caption,
                                             const QString& purpose, const QString& uname, const QString* transid)
{
    if (!BeginRead(sname, name, caption))
        return nullptr;
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin)
        return RemoteReadDefinition(sname, name, caption, purpose, uname);

    CheckSqlIdentifier(sname, QStringLiteral("table"));
    xml.reset();
    axml.reset();
    if (transid) {
        tfile = CacheFile(name + u'.' + sname + u'.' + *transid + u'.' + uname);
        sfile = CacheFile(name + sname + uname + *transid + QStringLiteral(".xml"));
    } else {
        tfile = CacheFile(name + u'.' + sname + u'.' + uname);
        sfile = CacheFile(name + QStringLiteral(".xml"));
    }

    if (QFile::exists(tfile))
        if (IXMLDocument cached = ReadCachedDefinition(sname, name))
            return cached;

    IXMLDocument result = NewDocument(kRoot);
    if (name == u"pageorder") {
        result = GetPageOrderXML();
    } else if (gf.structGetFrom == u"folder") {
        if (!Trim(gf.structURL).isEmpty())
            result = FolderSourceRead(sname, name, caption, uname);
    } else {
        QString W = BoundNameCondition(gf) + QStringLiteral(" and username=:uname");
        TWhereParams values = BoundName(name);
        values << qMakePair(QStringLiteral("uname"), uname);
        if (transid) {
            W += QStringLiteral(" and transid =:transid");
            values << qMakePair(QStringLiteral("transid"), *transid);
        }
        bool found = OpenDefinitionRows(sname, name, uname, transid);
        if (!found) {
            // The shared default of the user "all", of any structure.
            x->close();
            W = BoundNameCondition(gf) + QStringLiteral(" and username=:uname");
            values = BoundName(name);
            values << qMakePair(QStringLiteral("uname"), QStringLiteral("all"));
            found = OpenDefinitionRows(sname, name, QStringLiteral("all"), nullptr);
        }
        if (!found) {
            // Nothing stored for the user or for "all": as in the main reader, the empty root
            // goes on to the cache refresh.
            ClearPageFields();
            result = NewDocument(kEmptyRoot);
            x->close();
            if (sname == u"tstructs" || sname == u"iviews" || sname == u"lviews")
                NotAvailable(sname, name);
        } else {
            // A condition without the structure can match the rows of several structures; the
            // pieces read are those of the first row's structure alone, never two documents joined.
            if (TXField* t = x->findfield(QStringLiteral("transid"));
                t && !W.contains(QStringLiteral(" and transid ="))) {
                const QString first = t->AsString();
                if (first.isEmpty()) {
                    W += QStringLiteral(" and (transid is null or transid='')");
                } else {
                    W += QStringLiteral(" and transid =:transid");
                    values << qMakePair(QStringLiteral("transid"), first);
                }
            }
            s = TempFolder(gf) + QStringLiteral("xmlmemo") + gf.GetNumber();
            dbm->ReadMemo(QStringLiteral("props"), sname, W, values, s);
            if (QFile::exists(s))
                result = MemoDocument(TakeFileBytes(s));
            FillFieldsFromRow(sname, result);
            x->close();
        }
    }

    if (!HasChildElements(result) && !IsPageOrderOrTemplate(name))
        return result;
    result->DocumentElement().SetAttributes(QStringLiteral("updusername"), QString());
    SaveCachePair(result, sfile, tfile);
    return FinishRead(sname, result);
}

// ---- The folder source --------------------------------------------------------------------------

QString TQvProvider::StructureServiceReply(const QString& sname, const QString& name, const QString& caption,
                                           const QString& uname)
{
    TGeneralFunctions& gf = G();
    xml = NewDocument(kRoot);
    xnode = xml->DocumentElement();
    xnode.SetAttributes(QStringLiteral("qvpapp"), gf.AppName);
    xnode.SetAttributes(QStringLiteral("sessionid"), gf.SessionId);
    xnode.SetAttributes(QStringLiteral("trace"), TraceFlag(gf));
    xnode.AddChild(QStringLiteral("sname")).SetText(sname);
    xnode.AddChild(QStringLiteral("name")).SetText(name);
    xnode.AddChild(QStringLiteral("caption")).SetText(caption);
    xnode.AddChild(QStringLiteral("uname")).SetText(uname);
    xmlstg = xml->XML();
    gf.DoDebug->Msg(QStringLiteral(">>Calling GetStructure webservice"));
    // No transport: the reply is what the slot holds.
    QString reply = s;
    const qsizetype tilde = reply.indexOf(u'~');
    msg = tilde >= 0 ? reply.left(tilde) : QString();
    if (tilde >= 0)
        reply = reply.mid(tilde + 1);
    if (gf.DoDebug->Active())
        DebugMessage(msg);
    return reply;
}

IXMLDocument TQvProvider::FolderSourceRead(const QString& sname, const QString& name, const QString& caption,
                                           const QString& uname)
{
    const QString reply = StructureServiceReply(sname, name, caption, uname);
    RaiseServiceError(reply, msg);
    if (sname == u"qvpages")
        ClearPageFields();
    if (Trim(reply).isEmpty() || reply.startsWith(kEmptyRoot)) {
        if (sname == u"tstructs" || sname == u"iviews")
            NotAvailable(sname, name);
        return NewDocument(kEmptyRoot);
    }
    IXMLDocument result = NewDocument(reply);
    const TXMLNode root = result->DocumentElement();
    if (sname == u"qvpages") {
        FillPageFieldsFromRoot(root, root.Attributes(QStringLiteral("name")));
    } else {
        GetStructName = root.Attributes(QStringLiteral("name"));
        GetStructCaption = Trim(root.Attributes(QStringLiteral("caption")));
    }
    xml.reset();
    return result;
}

// ---- The script reader -------------------------------------------------------------------------

IXMLDocument TQvProvider::GetStructureForScript(const QString& sname, const QString& name, const QString& caption,
                                                const QString& /*purpose*/)
{
    CheckSqlIdentifier(sname, QStringLiteral("table"));
    TGeneralFunctions& gf = G();
    IXMLDocument result = NewDocument(kRoot);
    TStringStream stm(TStreamEncoding::UTF8);
    const QString value = name.isEmpty() ? caption : name.toLower();
    if (value.contains(u',')) {
        // The positional parameter form splits its values at commas; such a value is bound by name.
        const QString where = name.isEmpty() ? QStringLiteral("caption=:name") : BoundNameCondition(gf);
        dbm->ReadMemo(QStringLiteral("props"), sname, where, TWhereParams{{QStringLiteral("name"), value}}, stm);
    } else {
        const QString where = name.isEmpty() ? QStringLiteral("caption= :name ")
                                             : gf.SQLLower + QStringLiteral("(name)= :name ");
        dbm->ReadMemo(QStringLiteral("props"), sname, where, value, QStringLiteral("c"), stm);
    }
    if (stm.Size() == 0) {
        result = NewDocument(kEmptyRoot);
    } else if (sname == u"tstructs") {
        result = TextDocument(TCompress::Decompress(stm.Bytes()));
    } else {
        result = TextDocument(stm.Bytes());
    }
    gf.DoDebug->Msg(QStringLiteral("Step5"));
    if (sname == u"printprops") {
        const QString file = TemplateFileName(result->DocumentElement().Attributes(QStringLiteral("filename")));
        GetPrintTemplate(QStringLiteral("printprops"), GetStructName.isEmpty() ? name : GetStructName, file);
    }
    axml.reset();
    xnode = TXMLNode();
    return result;
}

// ---- The reader of the remote mode -------------------------------------------------------------

IXMLDocument TQvProvider::RemoteGetStructure(const QString& sname, const QString& name, const QString& caption,
                                             const QString& /*purpose*/, const QString& uname)
{
    TGeneralFunctions& gf = G();
    readlocal = false;
    xml.reset();
    axml.reset();
    const QString user = sname == u"lviews" ? gf.username : uname;
    const QString C = CacheFile(name + u'.' + sname + (user.isEmpty() ? QString() : u'.' + user));
    const QString X = CacheFile(name + QStringLiteral(".xml"));
    if (QFile::exists(C)) {
        xml = LoadCachePair(C, X);
        if (xml) {
            readlocal = true;
            return xml;
        }
    }
    IXMLDocument result;
    auto request = [&] { return ServiceReplyDocument(StructureServiceReply(sname, name, caption, user), msg); };
    if (name == u"pageorder") {
        result = RemoteGetAllStructures(QStringLiteral("qvpages"));
    } else {
        result = request();
        if (!HasChildElements(result))
            result = request();
    }
    if (result && Trim(result->XML()) == kEmptyRoot
        && (sname == u"tstructs" || sname == u"iviews" || sname == u"lviews"))
        NotAvailable(sname, name);
    if (result)
        WritePacked(TCompress::Compress(result->SaveToBytes()), C);
    axml.reset();
    xnode = TXMLNode();
    return result;
}
