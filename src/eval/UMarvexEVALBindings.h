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
#include <utility>

class TXDS;

// A string list of a field record that the record has from its start but that is made only when
// a user first changes it or takes it for changing. Most fields of a loaded definition never fill
// their entry-time and row-store lists; made with the record they were a dozen heap blocks per
// field, most of the blocks a loaded structure had, which it paid in its load, its teardown and
// its memory.
//
// It reads as the std::unique_ptr it replaces: `->`, `*` and get() on a non-const list make the
// empty list on first use (so the address stays that of the one list from then on); through
// const access a list not made yet is a shared empty list, which is const and never written, so
// any number of threads may read it. The list tests true from the start, as a list made with the
// record did; reset() or reset(nullptr) makes it absent (false, and get() answers nullptr, as a
// reset pointer did); reset(list) gives it that list. A moved-from list is absent.
class TLazyList {
public:
    TLazyList() noexcept = default;
    ~TLazyList() { Free(); }
    TLazyList(TLazyList&& other) noexcept : P(std::exchange(other.P, nullptr)) {}
    TLazyList& operator=(TLazyList&& other) noexcept
    {
        if (this != &other) {
            Free();
            P = std::exchange(other.P, nullptr);
        }
        return *this;
    }
    TLazyList(const TLazyList&) = delete;
    TLazyList& operator=(const TLazyList&) = delete;

    // nullptr for an absent list, as before.
    TStringList* get() { return P ? Made() : nullptr; }
    const TStringList* get() const { return P; }
    // An absent list is made here too, rather than dereferenced.
    TStringList* operator->() { return Made(); }
    TStringList& operator*() { return *Made(); }
    const TStringList* operator->() const { return Read(); }
    const TStringList& operator*() const { return *Read(); }

    explicit operator bool() const noexcept { return P != nullptr; }
    // Whether the list exists as its own object (a list that is not made yet reads empty).
    bool IsMade() const noexcept { return P && P != &SharedEmpty; }

    // Takes ownership of list; nullptr makes the list absent.
    void reset(TStringList* list = nullptr) noexcept
    {
        Free();
        P = list;
    }

private:
    TStringList* Made()
    {
        if (!IsMade())
            P = new TStringList;
        return const_cast<TStringList*>(P);
    }
    const TStringList* Read() const noexcept { return P ? P : &SharedEmpty; }
    void Free() noexcept
    {
        if (IsMade())
            delete P;
    }

    static const TStringList SharedEmpty;
    // &SharedEmpty: present but not made yet; nullptr: absent; otherwise the list owned.
    const TStringList* P = &SharedEmpty;
};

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
    TLazyList FieldValList; // created empty (on first use)
    double IDValue = 0;
    TLazyList IDValList; // created empty (on first use)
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
