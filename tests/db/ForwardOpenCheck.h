#pragma once
// What a forward open of a buffered dataset must give on either server, on a table of the rows
// (1,'One'), (2,'Two'), (3,'Three'), (4,'Four'), (5,'Five').

#include "ClientDataSet.h"
#include "Errors.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uXDS.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

// The rows come from the backend query, in order and with the texts the buffered open gives
// (bound values included); the client dataset stays closed; close closes the query; a failure
// raises, and the next open copies its rows again.
inline void CheckForwardOpen(TDBManager& dbm, const QString& table)
{
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    const auto prepare = [&](const QString& sql) {
        q->close();
        q->SetBuffered(true);
        q->CDS->SetCommandText(sql);
    };
    const QString sql = "select id, name from " + table + " where id >= :low and name <> :skip order by id";
    const auto prepareBound = [&] {
        prepare(sql);
        q->AssignParam(0, "2", "n");
        q->AssignParam(1, "Three", "c");
    };
    const QStringList expected{"2=Two", "4=Four", "5=Five"};

    prepareBound();
    TXQuery* rows = q->openforward();
    ASSERT_EQ(rows, q->Dbx.get());
    EXPECT_TRUE(q->Forward());
    EXPECT_EQ(q->CDS->RecordCount(), 0) << "no row is copied into the client dataset";
    EXPECT_EQ(rows->Size(), 3);
    QStringList forward;
    for (; !rows->Eof(); rows->Next())
        forward << ValueText(rows->Value(0), rows->Column(0)) + "=" + ValueText(rows->Value(1), rows->Column(1));
    EXPECT_EQ(forward, expected);
    q->close();
    EXPECT_FALSE(rows->Active());

    prepareBound();
    q->open();
    EXPECT_FALSE(q->Forward()) << "the forward reading held for that one open";
    QStringList buffered;
    for (q->CDS->First(); !q->CDS->Eof(); q->CDS->Next())
        buffered << q->CDS->FieldByName("id")->AsString() + "=" + q->CDS->FieldByName("name")->AsString();
    EXPECT_EQ(buffered, expected);

    prepare("select id from nosuchtable");
    EXPECT_THROW(q->openforward(), EDatabaseError);
    prepareBound();
    q->open();
    EXPECT_EQ(q->CDS->RecordCount(), 3) << "the rows are copied again after a failed forward open";
    q->close();
}
