#include "uStructXMLInternal.h"

#include "ClientDataSet.h"
#include "uDBManager.h"
#include "uQvProvider.h"
#include "uXDS.h"

namespace structxml {

std::unique_ptr<TXDS> NewBufferedXDS(TQvProvider* qvp)
{
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    x->SetBuffered(true);
    return x;
}

TClientDataSet& OpenRows(TXDS& ds, const QString& sql, const QStringList& values)
{
    ds.close();
    ds.SetSqlText(sql);
    for (int i = 0; i < values.size(); ++i)
        ds.AssignParam(i, values[i], QStringLiteral("c"));
    ds.open();
    ds.CDS->First();
    return *ds.CDS;
}

void RunStatement(TXDS& ds, bool remote, const QString& sql, const QStringList& values)
{
    ds.close();
    ds.SetSqlText(sql);
    for (int i = 0; i < values.size(); ++i)
        ds.AssignParam(i, values[i], QStringLiteral("c"));
    if (remote)
        ds.open();
    else
        ds.execsql();
    ds.close();
}

QString Col(TClientDataSet& cds, const char* column)
{
    TField* f = cds.FindField(QString::fromLatin1(column));
    return f ? f->AsString() : QString();
}

bool HasCol(TClientDataSet& cds, const char* column) { return cds.FindField(QString::fromLatin1(column)) != nullptr; }

QString Flag(const QString& v)
{
    return v.toLower() == u"true" ? QStringLiteral("True") : QStringLiteral("False");
}

QString Cut199(const QString& s) { return s.left(199); }

} // namespace structxml
