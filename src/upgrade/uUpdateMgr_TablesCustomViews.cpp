// The custom views of list views: from one document per structure ("l" + transid, holding the
// entries of all its list views) to one row per list view, user and structure, with the key
// that includes user and structure.
//
// The old rows are first copied to tmp_qvcustomviews; the table is emptied only when the copy
// holds every row. A run cut off after the emptying (where DDL commits, as on MariaDB) leaves the
// columns added, qvcustomviews empty and the copy full: the next run converts from the copy
// instead of ending because the columns exist. Rows still in the old layout (no user) make a
// next run restructure again. A run cut off while it wrote the split rows (each row commits on
// its own) leaves some of them: the run that resumes the step converts, from the copy, the list
// views that have no row yet. Without that journal a copy beside converted rows may be one an
// earlier, finished conversion left, and the rows are kept as they are.

#include "uUpdateMgr.h"

#include "Errors.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <QSet>

namespace {

const char* const kNewKey = "PK_QVCUSTOMVIEWS_00001";

} // namespace

QString TupdateMgr::FirstValueOf(const QString& sql, const QString& field)
{
    if (StatementSink)
        return QString();
    std::unique_ptr<TXDS> q(qvp->dbm->GetXDS(nullptr));
    q->SetSqlText(sql);
    q->open();
    const QString v = q->eof() ? QString() : q->fieldbyname(field)->AsString();
    q->close();
    return v;
}

void TupdateMgr::alterqvcustomviewstable()
{
    const QString views = QStringLiteral("qvcustomviews");
    const QString copy = QStringLiteral("tmp_qvcustomviews");
    auto count = [&](const QString& sql) { return FirstValueOf(sql, QStringLiteral("n")).toLongLong(); };
    bool restructure = false;
    bool fromCopy = false;
    bool onlyMissing = false; // the rows a cut-off run wrote stay; the other views follow
    QString keyName = QLatin1String(kNewKey);
    QStringList keyStatements;
    try {
        restructure = AddMissingColumns(views, {QStringLiteral("transid,c,30,0"), QStringLiteral("username,c,30,0")});
        if (!restructure && TableFound(views)) {
            restructure = count(QStringLiteral("select count(*) as n from qvcustomviews where username is null")) > 0;
            if (!restructure && TableFound(copy)
                && count(QStringLiteral("select count(*) as n from tmp_qvcustomviews")) > 0) {
                fromCopy = count(QStringLiteral("select count(*) as n from qvcustomviews")) == 0;
                onlyMissing = !fromCopy && rowCutBefore;
            }
        }
        if (!restructure && !fromCopy && !onlyMissing)
            return;
        // The old key goes by its name where the server has no "drop primary key".
        const QString type = ConnDbType();
        if (DbKindOf(type) == TDbKind::MsSql || DbKindOf(type) == TDbKind::Postgre) {
            const QString sql =
                DbKindOf(type) == TDbKind::MsSql
                    ? QStringLiteral("SELECT OBJECT_NAME(OBJECT_ID) AS NameofConstraint FROM sys.objects WHERE "
                                     "type_desc LIKE 'PRIMARY_KEY%' and lower(OBJECT_NAME(parent_object_id)) = "
                                     "'qvcustomviews'")
                    : QStringLiteral("select constraint_name as NameofConstraint from information_schema."
                                     "table_constraints where constraint_type = 'PRIMARY KEY' and lower(table_name) "
                                     "= 'qvcustomviews' and table_schema = current_schema()");
            const QString old = FirstValueOf(sql, QStringLiteral("NameofConstraint"));
            if (DbKindOf(type) == TDbKind::MsSql)
                keyName = old;
            if (!old.isEmpty()) {
                QvProviderInternal::CheckSqlIdentifier(old, QStringLiteral("constraint"));
                keyStatements << QStringLiteral("alter table qvcustomviews drop constraint ") + old;
            }
        } else {
            keyStatements << QStringLiteral("alter table qvcustomviews drop primary key");
        }
        keyStatements << QStringLiteral("alter table qvcustomviews add constraint ") + keyName
                             + QStringLiteral(" primary key (name,username,transid,blobno)");
    } catch (const EQvError& e) {
        if (IsFatal(e))
            throw;
        Trace(e.Message());
        return;
    }

    if (restructure) {
        QStringList list;
        if (TableFound(copy))
            list << QStringLiteral("drop table tmp_qvcustomviews");
        list << (DbKindOf(ConnDbType()) == TDbKind::MsSql ? QStringLiteral("select * into tmp_qvcustomviews from qvcustomviews")
                                           : QStringLiteral("create table tmp_qvcustomviews as select * from "
                                                            "qvcustomviews"));
        RunStatements(list, TReport::Message);
        long long held = -1, all = -2;
        try {
            held = count(QStringLiteral("select count(*) as n from tmp_qvcustomviews"));
            all = count(QStringLiteral("select count(*) as n from qvcustomviews"));
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
            Trace(e.Message());
        }
        if (held != all) {
            Trace(QStringLiteral("The copy tmp_qvcustomviews does not hold every row of qvcustomviews; the custom "
                                 "views are left as they are"));
            return;
        }
        RunStatements({QStringLiteral("delete from qvcustomviews")}, TReport::Message);
    }
    // Split rows are written only once the new key stands.
    if (!onlyMissing)
        RunStatements(keyStatements, TReport::Message);
    if (StatementSink) {
        StatementSink(QStringLiteral("<split the custom views of every user's list view>"));
        return;
    }

    struct TView {
        QString name, user, transid;
    };
    std::vector<TView> list;
    {
        std::unique_ptr<TXDS> q(qvp->dbm->GetXDS(nullptr));
        q->SetSqlText(QStringLiteral("select name,username,transid from lviews where lower(username) <> 'all'"));
        q->open();
        for (q->first(); !q->eof(); q->next())
            list.push_back({q->fieldbyname(QStringLiteral("name"))->AsString(),
                            q->fieldbyname(QStringLiteral("username"))->AsString(),
                            q->fieldbyname(QStringLiteral("transid"))->AsString()});
        q->close();
    }
    QSet<QString> written;
    if (onlyMissing) {
        std::unique_ptr<TXDS> q(qvp->dbm->GetXDS(nullptr));
        q->SetSqlText(QStringLiteral("select name,username,transid from qvcustomviews"));
        q->open();
        for (q->first(); !q->eof(); q->next())
            written << q->fieldbyname(QStringLiteral("name"))->AsString() + u'\n'
                           + q->fieldbyname(QStringLiteral("username"))->AsString() + u'\n'
                           + q->fieldbyname(QStringLiteral("transid"))->AsString();
        q->close();
    }
    for (const TView& v : list) {
        if (v.transid.isEmpty())
            continue;
        if (written.contains(v.name + u'\n' + v.user + u'\n' + v.transid))
            continue;
        try {
            const QString old = QStringLiteral("l") + v.transid;
            IXMLDocument doc = qvp->GetStructure(copy, old, old, QString());
            const TXMLNode root = doc->DocumentElement();
            if (!root.IsNull()) {
                const TXMLNodeList entries = root.ChildNodes();
                for (int i = entries.Count() - 1; i >= 0; --i) {
                    const TXMLNode cond = entries.Nodes(i).ChildNodes().FindNode(QStringLiteral("cond"));
                    // An entry without its list view's name belongs to none: it is dropped.
                    if (cond.IsNull() || cond.Attributes(QStringLiteral("name")).toLower() != v.name.toLower())
                        entries.Delete(i);
                }
            }
            qvp->SetStructure(views, v.name, v.name, v.user, v.transid, QString(), doc);
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
            Trace(e.Message());
        }
    }
}
