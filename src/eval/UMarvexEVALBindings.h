#pragma once
// What the platform evaluator reads of the transaction it works on, declared here because the
// classes that hold those values sit above the evaluator in the build: the structure model
// (src/structdef links src/eval) and the transaction store. Each binding is a small abstract
// class; the structure model's TStructDef and the transaction store's TStoreData implement it,
// and their records derive from the record types below, which keep the members the evaluator
// reads under the names the records have always used.
//
// The evaluator borrows bindings: it never frees them and a host clears them before it frees
// what they point at.

#include "StringList.h"

#include <QString>

#include <memory>

class TXDS;

// The members of a structure's field record that the evaluator reads and writes. TFld (the
// structure model) derives from it.
struct TEvalFld {
    TEvalFld();
    ~TEvalFld();
    TEvalFld(const TEvalFld&) = delete;
    TEvalFld& operator=(const TEvalFld&) = delete;

    std::unique_ptr<TXDS> QSelect; // the selection dataset; absent until made
    // The bulk row store: a non-grid field's value, a grid field's row=value lines.
    QString FieldValue;
    std::unique_ptr<TStringList> FieldValList; // created empty
    double IDValue = 0;
    std::unique_ptr<TStringList> IDValList; // created empty
    // The definition, last: a field record goes on with the rest of what a comparison of two
    // definitions reads (see TFld), so those members lie together.
    QString FieldName;   // as written; lookups ignore case
    QString DataType;    // "c", "n", "d", "t" or "i"
    QString ModeofEntry; // "accept", "calculate", "autogenerate", "select" or "fill"
    int FrameNo = 0;
    int Width = 0;
    int Dec = 0;
    bool AsGrid = false;
    bool FromList = false;
    QString cexp; // the field's expression text
};

// The rows of a loaded structure, as the evaluator's structure variants read them.
class IEvalStructRows {
public:
    virtual ~IEvalStructRows() = default;
    // The field of that name (case ignored for A to Z); nullptr when the structure has none.
    virtual TEvalFld* GetField(const QString& name) = 0;
    // A grid field: the value after "=" of the row's entry, empty when none; any other field:
    // FieldValue whatever the row. Empty for nullptr.
    virtual QString GetFieldValue(TEvalFld* fld, int RowNo) = 0;
    // A grid field: the row's entry of IDValList as a number (0 when missing or empty); any other
    // field: IDValue. 0 for an unknown name.
    virtual double GetIDValue(const QString& name, int RowNo) = 0;
    // Stores a value in the row store (grid field: the row's entries, raising the frame's row
    // count; other field: FieldValue). Nothing for nullptr.
    virtual void SetFieldValue(TEvalFld* fld, int RowNo, const QString& FVal, const QString& FOldVal,
                               double IdValue, double OldIdValue, double Recordid) = 0;
    // The structure's primary table and the table of every frame, in frame order.
    virtual QString GetPrimaryTable() const = 0;
    virtual QStringList GetFrameTables() const = 0;
};

// One field value of one row of a transaction store. The store's TFieldRec derives from it.
struct TEvalFieldRec {
    QString FieldName;
    QString DataType; // type letter
    int RowNo = 1;    // 1 for a non-grid field, the row for a grid field, -1 for a deleted row
    QString Value;
    double IdValue = 0;
    QString OldValue;
    double OldIdValue = 0;
    double RecordId = 0; // 0 for an entry that was not loaded from the database
    bool ClientNotify = false;
};

// The transaction store the evaluator's store variants read.
class IEvalStoreData {
public:
    virtual ~IEvalStoreData() = default;
    // The entries of FieldList, in the store's order.
    virtual int FieldCount() const = 0;
    virtual TEvalFieldRec* FieldAt(int index) = 0;
    // The first entry with that name (case ignored) and exactly that row; -1 when none.
    virtual int GetFieldIndex(const QString& FieldName, int RowNo) = 0;
    virtual QString GetFieldValue(const QString& FieldName, int RowNo) = 0;
    virtual QString GetOldValue(const QString& FieldName, int RowNo) = 0;
    // Stores a value as a new or updated entry (a non-grid field always in row 1).
    virtual void SubmitValue(const QString& FieldName, int RowNo, const QString& Value, const QString& OldValue,
                             double IdValue, double OldIdValue, double Recordid) = 0;
    // The highest row among the frame's entries; 0 when none.
    virtual int GetRowCount(int FrameNo) = 0;
    // The record id of the frame table's record that holds the row; 0 when none.
    virtual double GetParentDocId(int FrameNo, int RowNo) = 0;
    // The source transaction's record id while a generated child transaction is saved or loaded.
    virtual double GetPublicSourceId() const = 0;
    // The structure the store was made for; nullptr when it has none.
    virtual IEvalStructRows* EvalStructDef() = 0;
};
