#pragma once
// The datasets the evaluator's SQL and table functions make for one call: buffered, so the
// statement is the command text of the client dataset and the rows are read from it.

#include "ClientDataSet.h"
#include "StringList.h"
#include "uXDS.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

namespace qveval {

// The statement of a dataset (buffered: its client dataset's command text).
inline QString StatementOf(TXDS& Q)
{
    return Q.buffered() && Q.CDS ? Q.CDS->CommandText() : Q.SqlText();
}

inline void SetStatement(TXDS& Q, const QString& sql)
{
    if (Q.buffered() && Q.CDS)
        Q.CDS->SetCommandText(sql);
    else
        Q.SetSqlText(sql);
}

// The ":name" parameters of the dataset's statement, in order.
inline QStringList ParamNamesOf(TXDS& Q)
{
    QStringList names;
    if (Q.buffered() && Q.CDS) {
        const TParams& params = Q.CDS->Params();
        for (int i = 0; i < params.Count(); ++i)
            names << params.Items(i)->Name();
    } else if (const TStringList* list = Q.GetParamNames()) {
        for (int i = 0; i < list->Count(); ++i)
            names << (*list)[i];
    }
    return names;
}

// A one-call dataset: buffered, named for local-dataset matching, closed and freed when the
// call ends, however it ends.
class TCallDataset {
public:
    TCallDataset(TXDS* Q, const QString& CDSName) : FQ(Q)
    {
        FQ->SetBuffered(true);
        FQ->SetCDSName(CDSName);
    }
    ~TCallDataset()
    {
        try {
            FQ->close();
        } catch (const std::exception&) {
            // A dataset that cannot close is freed all the same.
        }
    }
    TCallDataset(const TCallDataset&) = delete;
    TCallDataset& operator=(const TCallDataset&) = delete;
    TXDS* operator->() const { return FQ.get(); }
    TXDS& operator*() const { return *FQ; }

private:
    std::unique_ptr<TXDS> FQ;
};

} // namespace qveval
