/*
 * Turns what a structure has in the database into text that can be compared with a file kept
 * beside the fixtures. StructureRows goes through the table list and then qvrelations, and
 * StructureTableRows reads each table through a dataset of the given manager.
 * ExpectedStructureRows supplies the other side of the comparison as lines. Rows are sorted as
 * text, so the result does not depend on the order in which the server returns them.
 */
#include "StructureRows.h"

#include "ClientDataSet.h"
#include "uDBManager.h"
#include "uXDS.h"

#include <QFile>

#include <memory>

const char* const kClassicStructTables[9] = {"qvptstructs", "qvpflds",      "qvpdc",       "qvppopdc", "qvpmdmaps",
                                             "qvpgenmaps",  "qvpgenmapdtl", "qvpfillgrid", "qvpfgdtl"};

QString StructureFixturePath(const QString& file)
{
    return QStringLiteral(QV_STRUCTURES_DIR "/") + file;
}

IXMLDocument StructureFixture(const QString& file)
{
    return LoadXMLDocument(StructureFixturePath(file + QStringLiteral(".xml")));
}

QStringList StructureTableRows(TDBManager& dbm, const QString& table, const QString& name)
{
    const bool relations = table == QLatin1String("qvrelations");
    const QString sql = QStringLiteral("select * from ") + table
                        + (relations ? QStringLiteral(" where mstruct = :m or dstruct = :d")
                                     : QStringLiteral(" where tstruct = :t"));
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->SetBuffered(true);
    q->CDS->SetCommandText(sql);
    // Parameters are filled by position: 0 is :t or :m, and 1 is :d, which only the qvrelations
    // text has.
    q->CDS->Params()[0].SetAsString(name);
    if (relations)
        q->CDS->Params()[1].SetAsString(name);
    q->open();
    QStringList lines;
    TClientDataSet& cds = *q->CDS;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        QStringList cells;
        for (int i = 0; i < cds.FieldCount(); ++i) {
            const QString column = cds.Fields(i)->FieldName().toLower();
            // The dependency graph's columns have tests of their own.
            if (column == QLatin1String("depflds") || column == QLatin1String("parentflds"))
                continue;
            // The marker keeps null apart from an empty text: "caption=<null>" against "caption=".
            QString value = cds.Fields(i)->IsNull() ? QStringLiteral("<null>") : cds.Fields(i)->AsString();
            // A CR LF inside a value becomes four visible characters, so that a two-line value
            // stays within its row's line.
            cells << column + QLatin1Char('=') + value.replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n"));
        }
        lines << cells.join(QLatin1Char('|'));
    }
    q->close();
    // The select has no "order by", so the sort is what makes two runs comparable.
    lines.sort();
    return lines;
}

QString StructureRows(TDBManager& dbm, const QString& name)
{
    QStringList tables;
    for (const char* t : kClassicStructTables)
        tables << QLatin1String(t);
    tables << QStringLiteral("qvrelations");
    QString out;
    for (const QString& t : tables) {
        out += QLatin1Char('[') + t + QStringLiteral("]\n");
        for (const QString& line : StructureTableRows(dbm, t, name))
            out += line + QLatin1Char('\n');
    }
    return out;
}

QStringList ExpectedStructureRows(const QString& file, const QString& actual)
{
    const QString path = StructureFixturePath(file);
    // Only the value 1 rewrites the file. When it cannot be opened for writing, the read below
    // still decides what the test sees.
    if (qEnvironmentVariableIntValue("QV_UPDATE_GOLDEN") == 1) {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(actual.toUtf8());
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot read ") + path + QLatin1Char('>')};
    // Text ending in a line break gives a last empty element: "a\nb\n" becomes "a", "b", "". The
    // actual text must be split the same way to match.
    return QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
}
