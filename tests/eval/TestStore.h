/*
 * Keeps field values in one flat list, where an entry is identified by its field name, compared
 * through SameText, and its exact row number. Value reads and SubmitValue go through GetFieldIndex
 * and so agree on which entry is meant. Add appends without a search, so of two entries with the
 * same name and row the earlier one is found. Struct may stay null; when set, it supplies data
 * types, frames and the grid flag.
 */
#pragma once
// A transaction store keeping the store contract the platform evaluator reads: a list of
// entries, found by name without case and by exact row.

#include "UMarvexEVALBindings.h"

#include "TextUtils.h"

#include <vector>

// A transaction store: entries in insertion order.
class TTestStore : public IEvalStoreData {
public:
    int FieldCount() const override { return int(Entries.size()); }
    // The pointer leads into the vector, so it holds only until Add or SubmitValue appends an
    // entry. The index must lie below FieldCount.
    TEvalFieldRec* FieldAt(int index) override { return &Entries[size_t(index)]; }
    int GetFieldIndex(const QString& FieldName, int RowNo) override
    {
        for (size_t i = 0; i < Entries.size(); ++i)
            if (Entries[i].RowNo == RowNo && SameText(Entries[i].FieldName, FieldName))
                return int(i);
        return -1;
    }
    QString GetFieldValue(const QString& FieldName, int RowNo) override
    {
        const int k = GetFieldIndex(FieldName, RowNo);
        return k < 0 ? QString() : Entries[size_t(k)].Value;
    }
    QString GetOldValue(const QString& FieldName, int RowNo) override
    {
        const int k = GetFieldIndex(FieldName, RowNo);
        return k < 0 ? QString() : Entries[size_t(k)].OldValue;
    }
    void SubmitValue(const QString& FieldName, int RowNo, const QString& Value, const QString& OldValue,
                     double IdValue, double OldIdValue, double Recordid) override
    {
        TEvalFld* fld = Struct ? Struct->GetField(FieldName) : nullptr;
        // A field the structure knows as outside a grid is kept on row 1: submitted for row 5, it
        // still lands on row 1. An unknown field keeps row 5.
        const int row = fld && !fld->AsGrid ? 1 : RowNo;
        const int k = GetFieldIndex(FieldName, row);
        TEvalFieldRec& r = k < 0 ? Entries.emplace_back() : Entries[size_t(k)];
        r.FieldName = FieldName;
        r.DataType = fld ? fld->DataType : QStringLiteral("c");
        r.RowNo = row;
        r.Value = Value;
        r.OldValue = OldValue;
        r.IdValue = IdValue;
        r.OldIdValue = OldIdValue;
        r.RecordId = Recordid;
    }
    int GetRowCount(int FrameNo) override
    {
        int rows = 0;
        for (const TEvalFieldRec& r : Entries) {
            TEvalFld* fld = Struct ? Struct->GetField(r.FieldName) : nullptr;
            // This gives the highest row number, not a count: entries on rows 1 and 4 give 4.
            // Fields the structure does not know are passed over.
            if (fld && fld->FrameNo == FrameNo && r.RowNo > rows)
                rows = r.RowNo;
        }
        return rows;
    }
    double GetParentDocId(int, int) override { return 0; }
    double GetPublicSourceId() const override { return PublicSourceId; }
    IEvalStructRows* EvalStructDef() override { return Struct; }

    // An entry as a load would leave it.
    TEvalFieldRec& Add(const QString& name, int row, const QString& value, const QString& type = QStringLiteral("c"))
    {
        TEvalFieldRec& r = Entries.emplace_back();
        r.FieldName = name;
        r.RowNo = row;
        r.Value = value;
        r.DataType = type;
        return r;
    }

    std::vector<TEvalFieldRec> Entries;
    IEvalStructRows* Struct = nullptr;
    double PublicSourceId = 0;
};

