#pragma once
// A data-entry form on a fresh database of the PostgreSQL or the MariaDB test server: the tables
// of the transaction-store tests (header t, grid g, history, sequence) and a structure "sinv"
// over them given as a document, so the form builds its graph without the definition store.

#include "StoreServerTest.h"

#include "UMarvexEVAL.h"
#include "uDbCall.h"
#include "uEntryServices.h"
#include "uTreeObj.h"
#include "uValidate.h"

#include <QStringList>

// Header: docno (may not be empty), amt (a positive number), pwd (masked, may be empty), dbl
// (computed, not stored); grid: item (may not be empty) and qty (positive, below 100). Only
// docno is a key field (the others allow duplicates).
inline QString EntryElements(const QString& extra = QString())
{
    return Dc(1, "<a5>t</a5>") + Field("docno", "<a12>True</a12><a2>Doc No</a2><a6>accept</a6>")
           + Field("amt", "<a12>True</a12><a3>Numeric</a3><a5>2</a5><a2>Amount</a2><a15>True</a15><a6>accept</a6><a16>True</a16>")
           + Field("pwd", "<a12>True</a12><a50>*</a50><a2>Secret</a2><a15>True</a15><a6>accept</a6><a9>True</a9>")
           + Field("dbl", "<a3>Numeric</a3><a2>Double</a2><a15>True</a15><a6>calculate</a6><a13>amt*2</a13><a9>True</a9>")
           + Dc(2, "<a5>g</a5><a6>True</a6>") + Field("item", "<a12>True</a12><a2>Item</a2><a15>True</a15><a6>accept</a6>")
           + Field("qty", "<a12>True</a12><a3>Numeric</a3><a5>2</a5><a2>Qty</a2><a15>True</a15><a6>accept</a6><a16>True</a16>"
                          "<a14>qty &lt; 100</a14>")
           + extra;
}

class EntryServerTest : public StoreServerTest {
protected:
    // A form on the test structure (rootAttrs for a tree), with the session and store set.
    std::unique_ptr<TDbCall> MakeForm(const QString& extra = QString(), const QString& rootAttrs = QString())
    {
        auto f = std::make_unique<TDbCall>();
        f->qvprovider = Provider.get();
        f->Dbm = Session.get();
        f->sxml = LoadXMLData(Definition(EntryElements(extra), QStringLiteral("<a1>sinv</a1>"), rootAttrs));
        f->Settransid(QStringLiteral("sinv"));
        return f;
    }

    // Header D1 / 12.5 / hush and one grid row per item with quantities 1, 2, 3 ..., typed as
    // the display writes numbers.
    static void Submit(TDbCall& f, const QStringList& items = {"a", "b", "c"}, const QString& docno = "D1",
                       const QString& amt = DisplayDecimal("12.5"))
    {
        f.SubmitValue("docno", docno, "", 0, 0, 0);
        f.SubmitValue("amt", amt, "", 0, 0, 0);
        f.SubmitValue("pwd", "hush", "", 0, 0, 0);
        for (int r = 1; r <= items.size(); ++r) {
            f.SubmitValue("item", items[r - 1], "", 0, 0, 0);
            f.SubmitValue("qty", QString::number(r), "", 0, 0, 0);
        }
    }

    // The caller pattern: a transaction around ValidateAndSave, committed when ErrorStr is
    // empty, else (and on an exception) rolled back.
    QString SaveThroughCaller(TDbCall& f)
    {
        const QString conn = Session->Connection->ConnectionName;
        Session->StartTransaction(conn);
        QString result;
        try {
            result = f.ValidateAndSave();
        } catch (...) {
            Session->RollBack(conn);
            throw;
        }
        if (f.ErrorStr.isEmpty())
            Session->Commit(conn);
        else
            Session->RollBack(conn);
        return result;
    }

    // A delete or cancel in the caller's transaction.
    void InTransaction(const std::function<void()>& work)
    {
        const QString conn = Session->Connection->ConnectionName;
        Session->StartTransaction(conn);
        try {
            work();
        } catch (...) {
            Session->RollBack(conn);
            throw;
        }
        Session->Commit(conn);
    }
};
