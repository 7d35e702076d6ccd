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

// The position of the first ":name" parameter (any case) of the buffered dataset's statement;
// -1 when it has none.
inline int ParamIndex(TXDS& Q, const QString& name)
{
    const TParams& params = Q.CDS->Params();
    for (int i = 0; i < params.Count(); ++i)
        if (params.Items(i)->Name().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Sets every ":name" parameter (any case) of the buffered dataset's statement through
// AssignParam, so a name written twice gets its value at both places; false when the statement
// has none.
inline bool AssignParamByName(TXDS& Q, const QString& name, const QString& value, const QString& type)
{
    bool found = false;
    // A date parameter rewrites the statement (the database's date template), so the list is
    // read afresh after each one.
    for (int i = 0; i < Q.CDS->Params().Count(); ++i) {
        if (Q.CDS->Params().Items(i)->Name().compare(name, Qt::CaseInsensitive) == 0) {
            Q.AssignParam(i, value, type);
            found = true;
        }
    }
    return found;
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
