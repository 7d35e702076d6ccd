// The steps that convert stored menu pages: the page-to-object index qvpagedetail, the page type
// of qvpages, and the page order moved into a document and back into columns of qvpages. Page
// names, captions and the values derived from definitions are bound, never spliced into SQL, and
// definitions pass through memory. While StatementSink is set a definition comes from SinkRows
// ("definition <table> <name>", its XML as the first value) and nothing is stored.

#include "uUpdateMgr.h"

#include "uUpdateMgr_Forms.h"

#include "Errors.h"
#include "Streams.h"
#include "TextUtils.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uQvProvider.h"

namespace {

// The component's object name after the first "__" of its element name, and the kind before it.
std::pair<QString, QString> KindAndObject(const QString& element)
{
    const int at = element.indexOf(QStringLiteral("__"));
    if (at < 0)
        return {element, QString()};
    return {element.left(at), Trim(element.mid(at + 2))};
}

} // namespace

IXMLDocument TupdateMgr::PageDefinition(const QString& table, const QString& name)
{
    if (StatementSink) {
        const QList<QStringList> rows = SinkRows ? SinkRows(QStringLiteral("definition ") + table + u' ' + name)
                                                 : QList<QStringList>();
        if (rows.isEmpty() || rows.first().isEmpty())
            throw EQvError(QStringLiteral("No definition ") + name);
        return LoadXMLData(rows.first().first());
    }
    if (table == QLatin1String("qvpages") || table == QLatin1String("qvprops")) {
        // The memo itself, read with the name bound: the store's reader answers an empty root
        // for a missing page, which the page order must tell apart from a stored one.
        TStringStream stm(TStreamEncoding::UTF8);
        qvp->dbm->ReadMemo(QStringLiteral("props"), table, QStringLiteral("name = :pname"), name,
                           QStringLiteral("c"), stm);
        if (stm.Size() == 0)
            return LoadXMLData(QStringLiteral("<root/>"));
        return LoadXMLData(stm.Bytes());
    }
    return qvp->GetStructure(table, name, QString(), QString());
}

void TupdateMgr::CreateQvPageDetail()
{
    if (!TableFound(QStringLiteral("qvpagedetail"))) {
        Trace(QStringLiteral("Creating qvpagedetail table"));
        RunStatements({TakesMsForm(DbKey())
                           ? QStringLiteral("create table qvpagedetail(name varchar(15),sname varchar(15),stype varchar(1))")
                           : QStringLiteral("create table qvpagedetail(name varchar2(15),sname varchar2(15),stype varchar2(1))")},
                      TReport::Message);
    }
    Trace(QStringLiteral("Updating qvpagedetail table"));
    for (const QStringList& row : ReadRows(QStringLiteral("select name from qvpages"))) {
        const QString page = row.value(0);
        const IXMLDocument doc = PageDefinition(QStringLiteral("qvpages"), page);
        try {
            ExecBound(QStringLiteral("delete from qvpagedetail where name = :p1"), {{page}});
            for (const TXMLNode& c : doc->DocumentElement().ChildNodes()) {
                if (c.NodeType() != ntElement)
                    continue;
                QString stype, sname;
                const QString cat = c.Attributes(QStringLiteral("cat"));
                if (cat == QLatin1String("iview")) {
                    stype = QStringLiteral("i");
                    sname = c.Attributes(QStringLiteral("name"));
                } else if (cat == QLatin1String("tstruct")) {
                    stype = QStringLiteral("t");
                    sname = c.Attributes(QStringLiteral("transid"));
                } else if (cat == QLatin1String("tree")) {
                    stype = QStringLiteral("r");
                    sname = c.Attributes(QStringLiteral("transid"));
                }
                if (stype.isEmpty() || sname.isEmpty())
                    continue;
                ExecBound(QStringLiteral("insert into qvpagedetail(name,sname,stype) values (:p1,:p2,:p3)"),
                          {{page}, {sname}, {stype}});
            }
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
            Trace(QStringLiteral("Error while updating from ") + page);
        }
    }
}

QString TupdateMgr::PageType(const IXMLDocument& doc)
{
    int containers = 0;
    QString kind, object;
    for (const TXMLNode& c : doc->DocumentElement().ChildNodes()) {
        if (c.NodeType() != ntElement || !c.HasAttribute(QStringLiteral("cat")))
            continue;
        const QString cat = LowerCase(c.Attributes(QStringLiteral("cat")));
        if (cat == QLatin1String("cntr"))
            ++containers;
        else if (QStringLiteral("tstructiviewtree").contains(cat))
            std::tie(kind, object) = KindAndObject(c.NodeName());
    }
    if (containers >= 2)
        return QStringLiteral("stem");
    if (kind == QLatin1String("tstruct"))
        return u't' + object;
    if (kind == QLatin1String("view"))
        return u'i' + object;
    if (kind == QLatin1String("tree"))
        return u'r' + object;
    return object;
}

void TupdateMgr::UpdPageType()
{
    Trace(QStringLiteral("Creating qvpagedetail table"));
    RunStatements({TakesMsForm(DbKey()) ? QStringLiteral("alter table qvpages add pagetype varchar(15)")
                                        : QStringLiteral("alter table qvpages add pagetype varchar2(15)")},
                  TReport::Message);
    try {
        for (const QStringList& row : ReadRows(QStringLiteral("select name,caption from qvpages where blobno =1"))) {
            // A page that cannot be read or parsed is passed over like a failed update.
            try {
                const IXMLDocument doc = PageDefinition(QStringLiteral("qvpages"), row.value(0));
                const QString type = PageType(doc);
                const QString name = doc->DocumentElement().Attributes(QStringLiteral("name"));
                // A page of no type gets the empty text a new application stores: an empty bound
                // value reaches a MySQL-family server as NULL.
                if (type.isEmpty())
                    ExecBound(QStringLiteral("update qvpages set pagetype='' where name = :p1"), {{name}});
                else
                    ExecBound(QStringLiteral("update qvpages set pagetype=:p1 where name = :p2"), {{type}, {name}});
            } catch (const EQvError& e) {
                if (IsFatal(e))
                    throw;
            }
        }
    } catch (const EQvError& e) {
        if (IsFatal(e))
            throw;
    }
}

void TupdateMgr::CreatePageOrder()
{
    Trace(QStringLiteral("Executing CreatePageOrder"));
    try {
        IXMLDocument order = LoadXMLData(QStringLiteral("<root></root>"));
        TXMLNode root = order->DocumentElement();
        for (const QStringList& row : ReadRows(QStringLiteral("select name,img,visible,caption from qvpages where blobno=1 "))) {
            const QString name = row.value(0), img = row.value(1), visible = row.value(2), caption = row.value(3);
            IXMLDocument page = PageDefinition(QStringLiteral("qvpages"), name);
            page->DocumentElement().SetAttributes(QStringLiteral("img"), img);
            page->DocumentElement().SetAttributes(QStringLiteral("visible"), visible);
            if (StatementSink)
                StatementSink(QStringLiteral("qvpages ") + name + QStringLiteral(" <- ") + page->DocumentElement().XML());
            else
                qvp->SetStructure(QStringLiteral("qvpages"), name, caption, page, false);
            TXMLNode entry = root.AddChild(name);
            entry.SetNodeValue(caption);
            entry.SetAttributes(QStringLiteral("img"), img);
            entry.SetAttributes(QStringLiteral("visible"), visible);
        }
        // The document is stored only; no copy is written to a file.
        if (StatementSink)
            StatementSink(QStringLiteral("qvprops pageorder <- ") + root.XML());
        else
            qvp->SetStructure(QStringLiteral("qvprops"), QStringLiteral("pageorder"), QStringLiteral("pageorder"), order,
                              false);
        ExecStatement(QStringLiteral("ALTER TABLE QVPAGES DROP (IMG,VISIBLE,ORDNO)"));
    } catch (const EQvError& e) {
        if (IsFatal(e))
            throw;
        Trace(QStringLiteral("Firing SQL - select * from qvpages where blobno=1 order by ordno  <error> ") + e.Message());
    }
}

void TupdateMgr::UpdatePorderOneTime()
{
    const QStringList columns = {QStringLiteral("img varchar2(50)"), QStringLiteral("visible char(1)"),
                                 QStringLiteral("type char(1)"),     QStringLiteral("parent varchar2(15)"),
                                 QStringLiteral("ordno numeric(3)"), QStringLiteral("levelno numeric(3)")};
    int failures = 0;
    for (const QString& c : columns) {
        StepPb();
        // A column there already (every application of the servers other than Oracle has them
        // from its start) is not sent: it counts as not added. A missing one is added in the
        // server's own form, not in Oracle's, which the others refuse.
        if (FieldFound(c.section(u' ', 0, 0), QStringLiteral("qvpages"))) {
            ++failures;
            continue;
        }
        const TDbKind kind = Kind();
        const QString column = kind == TDbKind::Oracle ? c : QString(c).replace(QStringLiteral("varchar2"), QStringLiteral("varchar"));
        const bool parenthesised = kind == TDbKind::Oracle || DbMySqlFamily(kind);
        const QString s = parenthesised ? QStringLiteral("alter table qvpages add (") + column + u')'
                                        : QStringLiteral("alter table qvpages add ") + column;
        try {
            ExecStatement(s);
            Trace(QStringLiteral("Firing SQL ") + s + QStringLiteral(" <OK>"));
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
            Trace(QStringLiteral("Firing SQL ") + s + QStringLiteral(" <error> ") + e.Message());
            ++failures;
        }
    }
    if (failures == columns.size())
        return;
    try {
        if (ReadRows(QStringLiteral("select * from qvprops where name = 'pageorder'")).isEmpty())
            return;
        const IXMLDocument order = PageDefinition(QStringLiteral("qvprops"), QStringLiteral("pageorder"));
        int headings = 0, i = 0;
        for (const TXMLNode& c : order->DocumentElement().ChildNodes()) {
            if (c.NodeType() != ntElement)
                continue;
            StepPb();
            const QString name = c.NodeName();
            const QString caption = c.Text();
            QString type, parent;
            if (LowerCase(Trim(name.left(4))) == QLatin1String("head")
                || LowerCase(c.Attributes(QStringLiteral("group"))) == QLatin1String("true")
                || c.Attributes(QStringLiteral("parent")) == QLatin1String("nil")) {
                type = QStringLiteral("h");
                ++headings;
            } else {
                type = QStringLiteral("p");
                parent = c.Attributes(QStringLiteral("parent"));
                const int dash = parent.indexOf(u'-');
                if (dash >= 0)
                    parent = parent.mid(dash + 2);
                parent = Trim(parent);
            }
            const QString ordno = QString::number(++i);
            const QString levelno = QString::number(headings);
            const IXMLDocument page = PageDefinition(QStringLiteral("qvpages"), name);
            QString img = c.Attributes(QStringLiteral("img"));
            QString visible = c.Attributes(QStringLiteral("visible"));
            if (img.isEmpty())
                img = page->DocumentElement().Attributes(QStringLiteral("img"));
            if (visible.isEmpty())
                visible = page->DocumentElement().Attributes(QStringLiteral("visible"));
            // An empty text is no null on every server, so the default that the closing update
            // gives a null is bound here.
            if (visible.isEmpty())
                visible = QStringLiteral("F");
            try {
                if (ReadRows(QStringLiteral("select name from qvpages where name = :pname"), {name}).isEmpty())
                    ExecBound(QStringLiteral("insert into qvpages(name,caption,type,parent,img,visible,ordno,levelno,"
                                             "blobno) values( :p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,1)"),
                              {{name}, {caption}, {type}, {parent}, {img}, {visible}, {ordno}, {levelno}});
                else
                    ExecBound(QStringLiteral("update qvpages set type = :p1,parent = :p2,ordno = :p3,levelno = :p4,"
                                             "img = :p5,visible = :p6 where name = :p7"),
                              {{type}, {parent}, {ordno}, {levelno}, {img}, {visible}, {name}});
            } catch (const EQvError& e) {
                if (IsFatal(e))
                    throw;
            }
        }
        ExecStatement(QStringLiteral("update qvpages set visible = 'F' where visible is null"));
    } catch (const EQvError& e) {
        if (IsFatal(e))
            throw;
    }
}
