// The steps of the shared image table: the picture content moved from a national text column
// into a binary one, and the reference counts of the pictures with the unreferenced ones deleted.
// Picture names are bound or pass the store's quoting; the content passes through memory.

#include "uUpdateMgr.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "FieldTypes.h"
#include "Streams.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <QHash>

#include <algorithm>
#include <memory>

bool TupdateMgr::ColumnIsBinary(const QString& table, const QString& column)
{
    if (StatementSink)
        return SinkColumnBinary && SinkColumnBinary(table, column);
    try {
        std::unique_ptr<TXDS> q(qvp->dbm->GetXDS(nullptr));
        q->SetBuffered(true);
        q->CDS->SetCommandText(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=2"));
        q->open();
        const TField* f = q->CDS->FindField(column);
        const bool binary = f && (f->DataType() == ftBlob || f->DataType() == ftOraBlob);
        q->close();
        return binary;
    } catch (const EQvError& e) {
        if (IsFatal(e))
            throw;
        return false;
    }
}

void TupdateMgr::ImageConversion()
{
    Trace(QStringLiteral("Executing ImageUpdate"));
    if (!TableFound(QStringLiteral("images")))
        return;
    // Pictures already binary are left alone: the statements below would drop them.
    if (ColumnIsBinary(QStringLiteral("images"), QStringLiteral("img")))
        return;
    // The first failure ends the conversion: once the copy into imgtmp has failed, dropping img
    // would lose every picture.
    for (const char* s : {"alter table images add imgtmp Nclob", "update images set imgtmp = img",
                          "alter table images drop column img", "alter table images add img blob"}) {
        StepPb();
        const QString sql = QLatin1String(s);
        try {
            ExecStatement(sql);
            Trace(QStringLiteral("Firing SQL ") + sql + QStringLiteral(" <OK>"));
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
            Trace(QStringLiteral("Firing SQL ") + sql + QStringLiteral(" <error> ") + e.Message());
            return;
        }
    }
    bool copied = true;
    try {
        for (const QStringList& row : ReadRows(QStringLiteral("select name from images"))) {
            const QString name = row.value(0);
            const QString where = QStringLiteral("name=:name");
            const TWhereParams values{{QStringLiteral("name"), name}};
            if (StatementSink) {
                StatementSink(QStringLiteral("images ") + name + QStringLiteral(": imgtmp -> img"));
                continue;
            }
            TStringStream stm(TStreamEncoding::UTF8);
            qvp->dbm->ReadMemo(QStringLiteral("imgtmp"), QStringLiteral("images"), where, values, stm);
            qvp->dbm->WriteChunks(QStringLiteral("img"), QStringLiteral("images"), where, values, stm.Bytes(), true,
                                  false);
        }
    } catch (const EQvError& e) {
        if (IsFatal(e))
            throw;
        Trace(e.Message());
        copied = false;
    }
    // Pictures not copied are still only in imgtmp, which then stays.
    if (!copied)
        return;
    const QString drop = QStringLiteral("alter table images drop column imgtmp");
    try {
        ExecStatement(drop);
        Trace(QStringLiteral("Firing SQL ") + drop + QStringLiteral(" <OK>"));
    } catch (const EQvError& e) {
        if (IsFatal(e))
            throw;
        Trace(QStringLiteral("Firing SQL ") + drop + QStringLiteral(" <error> ") + e.Message());
    }
}

namespace {

// The picture names a definition refers to, in document order, by its table.
void AddReferences(const QString& table, const TXMLNode& root, QStringList& names)
{
    if (table == QLatin1String("qvpages")) {
        for (const TXMLNode& c : root.ChildNodes())
            if (c.NodeType() == ntElement && c.Attributes(QStringLiteral("cat")) == QLatin1String("img"))
                names << c.Attributes(QStringLiteral("file"));
        return;
    }
    if (table == QLatin1String("qvptree")) {
        for (const char* a : {"gimage", "iimage"})
            if (const QString v = root.Attributes(QLatin1String(a)); !v.isEmpty())
                names << v;
        for (const TXMLNode& c : root.ChildNodes())
            if (c.NodeType() == ntElement)
                if (const QString v = c.Attributes(QStringLiteral("image")); !v.isEmpty())
                    names << v;
        return;
    }
    const TXMLNode comps = root.ChildNodes().FindNode(QStringLiteral("comps"));
    if (comps.IsNull())
        return;
    for (const TXMLNode& c : comps.ChildNodes())
        if (c.NodeType() == ntElement)
            if (const QString v = c.Attributes(QStringLiteral("img")); !v.isEmpty())
                names << v;
}

} // namespace

void TupdateMgr::UpdateImgTable()
{
    RunUnreported({QStringLiteral("alter table images add imgcount numeric(3)")});
    QStringList names;
    for (const char* t : {"qvpages", "tstructs", "iviews", "qvptree"}) {
        StepPb();
        const QString table = QLatin1String(t);
        for (const QStringList& row : ReadRows(QStringLiteral("select name from ") + table
                                               + QStringLiteral(" where blobno=1"))) {
            StepPb();
            IXMLDocument doc;
            try {
                doc = PageDefinition(table, row.value(0));
            } catch (const EQvError& e) {
                if (IsFatal(e))
                    throw;
                continue;
            }
            if (!doc || doc->DocumentElement().IsNull())
                continue;
            AddReferences(table, doc->DocumentElement(), names);
        }
    }
    ExecStatement(QStringLiteral("update images set imgcount = 0"));
    // Each picture's whole count, written for a few hundred pictures a statement: the counts of
    // one increment per reference in a handful of statements instead of one per picture.
    QStringList order;
    QHash<QString, int> counts;
    for (const QString& n : names) {
        StepPb();
        if (n.isEmpty())
            continue;
        if (!counts.contains(n))
            order << n;
        ++counts[n];
    }
    // The names are bound; the counts are numbers of this routine. Where the server's collation
    // makes two names one picture, the later one in reference order decides, as it would with
    // one statement a picture: a chunk's CASE lists its names last first, and a later chunk
    // overwrites an earlier one. Oracle's 1000 items of an IN list and MS SQL's 2100 parameters
    // bound the chunk.
    constexpr int kChunk = 400;
    for (qsizetype from = 0; from < order.size(); from += kChunk) {
        const qsizetype to = std::min<qsizetype>(from + kChunk, order.size());
        QString cases, list;
        QList<TStepValue> values;
        for (qsizetype i = to - 1; i >= from; --i) {
            values.append({order[i]});
            cases += QStringLiteral(" when :p") + QString::number(values.size()) + QStringLiteral(" then ")
                     + QString::number(counts.value(order[i]));
        }
        for (qsizetype i = from; i < to; ++i) {
            values.append({order[i]});
            list += (i == from ? QStringLiteral(":p") : QStringLiteral(",:p")) + QString::number(values.size());
        }
        ExecBound(QStringLiteral("update images set imgcount = case name") + cases
                      + QStringLiteral(" else imgcount end where name in (") + list + u')',
                  values);
    }
    // Nothing above is guarded: a failure ends the step before any picture is deleted.
    ExecStatement(QStringLiteral("delete from images where nvl(imgcount,0)=0"));
}
