/*
 * Runs SQL with positional text parameters through the provider's datasets and hands column values
 * back as strings, along with two small value formatters. A query takes a dataset from
 * NewBufferedXDS, fills it with OpenRows and reads the current row with Col, while RunStatement
 * creates and closes its own dataset.
 */
#include "uStructXMLInternal.h"

#include "ClientDataSet.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

namespace structxml {

std::unique_ptr<TXDS> NewBufferedXDS(TQvProvider* qvp)
{
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    x->SetBuffered(true);
    return x;
}

// The returned reference belongs to ds, which must outlive its use; the cursor stands on the first
// row.
TClientDataSet& OpenRows(TXDS& ds, const QString& sql, const QStringList& values)
{
    ds.close();
    ds.SetBuffered(true);
    ds.CDS->SetCommandText(sql);
    for (int i = 0; i < values.size(); ++i)
        ds.CDS->Params().Items(i)->SetAsString(values[i]);
    ds.open();
    ds.CDS->First();
    return *ds.CDS;
}

void RunStatement(TQvProvider* qvp, const QString& sql, const QStringList& values)
{
    // Statements with parameters run on an unbuffered dataset: its backend query takes them.
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    TXDS& ds = *x;
    const bool remote = qvp->dbm->gf->RemoteLogin;
    ds.SetSqlText(sql);
    for (int i = 0; i < values.size(); ++i)
        ds.AssignParam(i, values[i], QStringLiteral("c"));
    if (remote)
        ds.open();
    else
        ds.execsql();
    ds.close();
}

// A missing column reads as an empty string, just like an empty value; HasCol tells them apart.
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
