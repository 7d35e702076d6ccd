#pragma once
// TValidate: the validator of a data-entry form. FillAndValidate computes every field of every
// row of the transaction held by the store, in definition order, through the field's entry
// routine (calculate: its prepared expression; autogenerate: the next number for a new
// transaction; select and fill: the field's SQL; accept: the submitted value), registers the
// value with the evaluator and, unless it runs in load mode or without validation, checks it.
// The first failure stops the pass and stays in ErrorStr.
//
// The checks: a field that may not be empty (Empty off) must have a value; an OnlyPositive
// number may not be negative; a validation expression must answer true (or the empty text), any
// other answer being the message.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TEVAL;
class TMarvexEVAL;
class TQvProvider;
class TStoreData;
class TStringList;
class TStructDef;
class TXDS;
struct TFld;
struct TPopgrid;
struct TFrm;
using pFld = TFld*;

class TValidate {
public:
    // A validator with its own evaluator on the definition store (borrowed).
    explicit TValidate(TQvProvider* qvp);
    ~TValidate();
    TValidate(const TValidate&) = delete;
    TValidate& operator=(const TValidate&) = delete;

    // The validator's own evaluator is dropped; Parser becomes the given (shared) one.
    void UseSharedParser(TEVAL* shared);

    TEVAL* Parser = nullptr;
    bool FreeParser = true;
    TStoreData* StoreData() const { return fStoreData; }
    void SetStoreData(TStoreData* v) { fStoreData = v; }
    TStructDef* sdef = nullptr; // not owned
    std::function<void(int FrameNo)> ExecuteFillGrid;
    bool Validation = true;
    bool Loading = false;
    QString ErrorStr;
    std::unique_ptr<TStringList> FillOnLoadFlds;
    QString DynamicSQL;
    int ActualRowNo = 0;
    // Set by a web or JSON save: the save comes without a form; the frames the client changed
    // (chgrowdcs) and, per frame, its quoted row numbers each followed by a comma (chgrownos).
    bool OnWebSave = false, FastDataFlag = false;
    QStringList chgrowdcs, chgrownos;
    // The field, grid row and value of the last failing check of FillAndValidate, for the
    // import's error report.
    int error_row = 0;
    QString error_fieldname, error_value;
    // Set by the data import on its engine's validator.
    bool AutoAddToList = false, FromMap = false;
    int ImpProcessMode = 2; // TImpProcessMode: pmProcessWithError

    // ---- The pass -------------------------------------------------------------------------
    bool FillAndValidate(bool TrimEmptyRows);
    bool EnterField(const QString& FieldName, int RowNo);
    bool ExitField(const QString& FieldName, int RowNo, const QString& Value, double Id);
    // Binds the field's entry routine by its mode of entry: calculate and autogenerate in any
    // case, select, fill and accept exactly; any other mode leaves it unset.
    void BindEnterFieldProc(pFld fd);

    bool EnterCalculateField(pFld fd, int RowNo, bool FieldEmpty);
    bool EnterAutoGenField(pFld fd, int RowNo, bool FieldEmpty);
    bool EnterSelectFromListField(pFld fd, int RowNo, bool FieldEmpty);
    bool EnterSelectPickListField(pFld fd, int RowNo, bool FieldEmpty);
    bool EnterSelectField(pFld fd, int RowNo, bool FieldEmpty);
    bool EnterFillField(pFld fd, int RowNo, bool FieldEmpty);
    bool EnterAcceptField(pFld fd, int RowNo, bool FieldEmpty);

    // ---- The rapid path -------------------------------------------------------------------
    // Computes one field of a row held in the definition's row store by its entry routine (or its
    // prepared expression) and writes the value back there; false when a check fails.
    bool RapidPrepareField(const QString& FieldName, int RowNo);
    // The same for a field of sdef itself (as sdef->GetField gives it): no look-up by name.
    bool RapidPrepareField(pFld fd, int RowNo);
    // The pass of a save over a record held in the definition's row store: every field of every
    // row, frame by frame, through RapidPrepareField (with the checks when Validation is on);
    // false at the first failure, whose message is ErrorStr. TrimEmptyRows drops the empty
    // trailing rows of each grid first.
    bool RapidFillAndValidate(bool TrimEmptyRows);
    // Asked, when assigned, to declare the fields a designer SQL text or expression may use
    // (field name, evaluator) before such a text is checked.
    std::function<void(const QString& FieldName, TEVAL* Parser)> RegisterFieldsFromSdef;

    // ---- Fields and rows ------------------------------------------------------------------
    QString RefreshAutoGen(TXDS* ModTable, const QString& FieldName, const QString& NewValue);
    QString RefreshField(pFld fd, int RowNo, bool DependentCall);
    QString RefreshField(const QString& FieldName, int RowNo);
    void RegRow(int FrameNo, int RowNo);
    // NewRow: the store holds nothing of the frame in that row yet (a row a fill is adding), so
    // the fields keep the evaluator's values without a look-up in the store.
    void RegRow(int FrameNo, int RowNo, bool NewRow);
    // Opens the dataset's SQL with its brace macros replaced; each ":name" parameter is bound
    // from the field of that name in that row ("id__" + field binds the field's id). A text not
    // beginning with "select" is executed instead.
    void QueryOpen(TXDS* q, int RowNo);
    QString GetValue(const QString& FieldName, int RowNo);
    QString GetValue(pFld fd, const QString& FieldName, int RowNo);
    void GetParentActiveRow(int RowNo, int PopIndex);
    bool IsParentFieldsBound(int FrameNo, int RowNo);
    bool FillPopupAll(int FrameNo, int RowNo);
    bool PopupAutoFill(TPopgrid* pg, int RowNo);

    // ---- The evaluator's sequence and cursor events, served for the form -------------------
    // setsequence / setextsequence: numbers of the field come from its sequence with that prefix
    // (an empty prefix: the active one again). For another structure than the store's nothing is
    // held here; the trace says so.
    void ChangeSequence(const QString& sTransid, const QString& FieldName, const QString& Prefix);
    // firesql: the ":name" parameters that name fields of the form are bound from the field in
    // the active row (ActualRowNo, else row 1), then the statement runs as the evaluator's own
    // firesql; its result stays a kept query of the evaluator.
    void OnFireSql(const QString& SQLName, const QString& SqlText);
    // The kept queries are the evaluator's: these read and move them as its built-ins do.
    void SQLGETValue(const QString& SQLName, const QString& FieldName, QString& ResultStr);
    void OnFindRecord(const QString& SQLName, const QString& SearchField, const QString& SearchValue,
                      QString& found);
    void OnSQLNext(const QString& SQLName);
    void OnSQLPrior(const QString& SQLName);
    void OnSQLFirst(const QString& SQLName);
    void OnSQLLast(const QString& SQLName);
    int OnSQLRecCount(const QString& SQLName);
    QString OnSQLBof(const QString& SQLName);
    QString OnSQLEof(const QString& SQLName);

    // The message texts of the checks.
    static QString EmptyMessage(const QString& caption);
    static QString NegativeMessage(const QString& caption);

private:
    // The field's value computed (or kept) and registered; the check when asked.
    bool DoField(pFld fd, int RowNo);
    bool CheckField(pFld fd, int RowNo);
    // CheckField on the field's value, already read.
    bool CheckFieldValue(pFld fd, int RowNo, const QString& value);
    void StoreValue(pFld fd, int RowNo, const QString& Value, double IdValue);
    void Register(pFld fd, const QString& Value);
    void RegisterFrame(const TFrm& frm, int RowNo, bool NewRow);
    bool SelectFromSql(pFld fd, int RowNo);
    // Registers, for each ":name" parameter of sql that names a field of the structure, that
    // field's value in the row (its id for "id__" + name).
    void BindFieldParams(const QString& sql, int RowNo);
    bool IsNewTrans() const;
    void TrimRows(int FrameNo);
    void Trace(const QString& s) const;

    TQvProvider* qvp = nullptr;
    TStoreData* fStoreData = nullptr;
    std::unique_ptr<TMarvexEVAL> OwnParser;
    std::unique_ptr<TXDS> WorkQuery;
};
