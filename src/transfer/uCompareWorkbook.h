#pragma once
// The comparison report: one sheet "Sheet1" of an Open XML workbook, a heading row (Transid, Name,
// Type, Status, Property, Old Value, New Value) and one row per difference detail, coloured by its
// kind. The rows are built by the import engine from its difference records.

#include <QString>

#include <functional>
#include <vector>

enum class TCompareRowKind { Failed, New, Deleted, Same, Modified };

struct TCompareRow {
    TCompareRowKind Kind = TCompareRowKind::Same;
    QString Transid, Name, Type, Status, Property, OldValue, NewValue;
};

// The row of a record whose comparison failed: transid in A and B, "TStruct" in C.
TCompareRow FailedCompareRow(const QString& Transid, const QString& ErrorMsg);
// The row of one detail; the status text follows from the kind.
TCompareRow DetailCompareRow(TCompareRowKind Kind, const QString& Transid, const QString& SName, const QString& SType,
                             const QString& SProperty = QString(), const QString& OldValue = QString(),
                             const QString& NewValue = QString());

// Writes the workbook, replacing a file of that name; on failure raises EQvError and leaves no
// partial file (a former file stays as it was). trace gets the workbook writer's lines for the
// characters it left out.
void WriteCompareWorkbook(const QString& fileName, const std::vector<TCompareRow>& rows,
                          const std::function<void(const QString&)>& trace = {});
