#pragma once
// Shared setup of the dataset tests: the invariant format settings (dd/mm/yyyy, '.', hh:nn:ss)
// for the duration of a test, and small datasets built through the public API.

#include "QStringPrint.h"
#include "ClientDataSet.h"
#include "Format.h"

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

#include <ostream>
#include <vector>

inline void PrintTo(const QVariant& V, std::ostream* OS)
{
    *OS << (V.isValid() ? V.metaType().name() : "null") << '(' << V.toString().toStdString() << ')';
}

class DataPacketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSaved = FormatSettings();
        FormatSettings() = TFormatSettings::Invariant();
    }
    void TearDown() override { FormatSettings() = FSaved; }

    // Columns id (integer) and name (string 20), one row per id, named "n<id>".
    static void FillIds(TClientDataSet& DS, const std::vector<int>& Ids)
    {
        DS.FieldDefs().Clear();
        DS.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        DS.FieldDefs().Add(QStringLiteral("name"), ftString, 20);
        DS.CreateDataSet();
        for (int Id : Ids)
            DS.AppendRow({Id, QStringLiteral("n%1").arg(Id)});
    }

    // The id column of every row, first to last; leaves the cursor on the last row.
    static std::vector<int> Ids(TClientDataSet& DS)
    {
        std::vector<int> Result;
        for (DS.First(); !DS.Eof(); DS.Next())
            Result.push_back(DS.FieldByName(QStringLiteral("id"))->AsInteger());
        return Result;
    }

private:
    TFormatSettings FSaved;
};

// Expects Statement to throw Exception with exactly Text as its message.
#define EXPECT_THROW_MSG(Statement, Exception, Text)                                           \
    do {                                                                                       \
        try {                                                                                  \
            Statement;                                                                         \
            ADD_FAILURE() << "no " #Exception " from " #Statement;                             \
        } catch (const Exception& E) {                                                         \
            EXPECT_EQ(E.Message(), QString(Text)) << #Statement;                               \
        }                                                                                      \
    } while (false)
