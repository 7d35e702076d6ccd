#pragma once
// In-memory client datasets: a table of typed columns and rows with a cursor, edit buffers,
// searching, and a parameter list for the command text that a backend runs to fill it.
//
// Storage. The rows are one std::vector of QVariantList, one list per row and one value per
// column; TField objects exist once per column and read the current row. A value is held in the
// form of its column's TValueKind (see ValueKindOf) or as an invalid QVariant for a null:
//
//   vkString   QString      vkInteger  int          vkLargeInt  qlonglong    vkBoolean  bool
//   vkFloat    double       vkDateTime double (TDateTime; a date column keeps whole days, a
//                                              time column the fraction)
//   vkBytes    QByteArray   vkVariant  the QVariant as it was given
//
// Every way in (field setters, SetValue, AppendRecord, AppendRow) converts to that form, so a
// reader of RowData() - the data-packet writer, for one - sees only these types; AppendStoredRow
// takes rows a backend has converted itself (TField::IsStored, TField::ToStorage).
//
// Filling from a backend. SetFieldsFrom(defs) gives the dataset its columns and opens it empty;
// AppendRow(values) then adds rows without the edit buffer, one list move per row. A query that
// buffers 100,000 rows costs 100,000 QVariantLists and nothing per field.
//
// Values converted when first read. A backend may leave the cells of some columns in a form of
// its own (SetDeferred): a cell of the column's pending type is made its stored form by the
// backend's TDeferredValues the first time anything reads it - a field, a search, Edit, RowData,
// a saved packet - and stays so, so a column nobody reads costs no conversion and a value read
// twice converts once. Readers never see a pending cell. Whatever drops the rows (Close,
// EmptyDataSet, new columns, a loaded packet) drops the backend's converter with them.
//
// Life cycle. Close() drops the rows (as a closed client dataset without a file has no data);
// the column definitions (FieldDefs()) and the TField objects stay, so Open() gives an empty
// dataset with the same columns, and TField pointers taken earlier stay valid until the columns
// change (CreateDataSet or SetFieldsFrom with other definitions). A field of a closed dataset
// reads as null.
//
// Errors are EDatabaseError (state, names, required values, ranges) and EConvertError (a text or
// value that does not convert to the column's type).

#include "DateTime.h"
#include "FieldTypes.h"
#include "uDbKind.h"

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TClientDataSet;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// The two forms of a data-packet file (see DataPacket.cpp for their layout). dfXMLUTF8 is the
// XML form saved as UTF-8, which is what dfXML writes as well.
enum TDataPacketFormat { dfBinary, dfXML, dfXMLUTF8 };

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

// How the rows hold the values of a column type (table at the top of this file).
enum class TValueKind { vkString, vkInteger, vkLargeInt, vkBoolean, vkFloat, vkDateTime, vkBytes,
                        vkVariant };
TValueKind ValueKindOf(TFieldType DataType);

// What a backend leaves in the cells of its deferred columns, and how they become stored values.
class TDeferredValues {
public:
    virtual ~TDeferredValues() = default;
    // Replaces a pending cell of column Column by its stored form (an invalid QVariant for a
    // null). Must not raise.
    virtual void Settle(int Column, QVariant& Cell) const = 0;
};

// ---------------------------------------------------------------------------------------------
// Column definitions

// One column: name, type, size (characters of a string column; 0 = no limit) and whether Post
// requires a value.
class TFieldDef {
public:
    TFieldDef() = default;
    TFieldDef(QString Name, TFieldType DataType, int Size = 0, bool Required = false);

    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType Value) { FDataType = Value; }
    int Size() const { return FSize; }
    void SetSize(int Value) { FSize = Value; }
    bool Required() const { return FRequired; }
    void SetRequired(bool Value) { FRequired = Value; }

    bool operator==(const TFieldDef& Other) const = default;

private:
    QString FName;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;
    bool FRequired = false;
};

// The definitions CreateDataSet and Open build the columns from. Changing them does not touch
// an open dataset. A reference from Items() lasts until the next Add or Clear.
class TFieldDefs {
public:
    // A name that is already there (ignoring case) raises "Duplicate field name '<name>'".
    void Add(const QString& Name, TFieldType DataType, int Size = 0, bool Required = false);
    void Add(const TFieldDef& Def);
    int Count() const { return int(FItems.size()); }
    // "List index out of bounds (<i>)" outside 0..Count-1.
    TFieldDef& Items(int Index);
    const TFieldDef& Items(int Index) const;
    TFieldDef& operator[](int Index) { return Items(Index); }
    const TFieldDef& operator[](int Index) const { return Items(Index); }
    // Ignoring case; -1 when absent.
    int IndexOf(const QString& Name) const;
    void Clear() { FItems.clear(); }
    // Replaces the list by Defs, whose names the caller has made distinct (ignoring case).
    void AssignDistinct(QList<TFieldDef> Defs) { FItems = std::move(Defs); }
    const QList<TFieldDef>& List() const { return FItems; }

private:
    QList<TFieldDef> FItems;
};

// ---------------------------------------------------------------------------------------------
// Fields

// One column of a dataset, reading and writing the current row: the edit buffer while the
// dataset is in dsEdit or dsInsert, the row under the cursor otherwise. Writes need dsEdit or
// dsInsert and raise EDatabaseError("Dataset not in edit or insert mode") otherwise.
//
// Reads of a null give "", 0, 0.0, false and empty bytes. Reads that convert:
//   AsString   numbers: IntToStr / FloatToStr; Boolean: "True"/"False"; date columns:
//              DateToStr (ftDate), TimeToStr (ftTime), DateTimeToStr; blobs: their bytes as
//              Windows-1252 text.
//   AsInteger, AsLargeInt, AsFloat of a text: StrToInt / StrToInt64 / StrToFloat, raising
//              EConvertError on bad text (an empty, non-null text included). A float read as
//              an integer is rounded half to even. Booleans read as 1/0.
//   AsDateTime of a text: StrToDate / StrToTime / StrToDateTime by the column type; of a float
//              column: its number.
//   AsBoolean  of a text: True when it starts with T, t, Y or y; of a number: non-zero.
//   AsBytes    of a text column: its Windows-1252 bytes (UTF-16LE for the wide types).
// Writes that convert:
//   SetAsString  an empty text makes a non-text column null. Numbers: StrToInt / StrToInt64 /
//                StrToFloat (EConvertError on bad text); dates: StrToDate / StrToTime /
//                StrToDateTime by the column type; Booleans: a leading part of "True" or
//                "False" (any case) or an integer text, else EConvertError. A sized string
//                column keeps its first Size() characters.
//   SetAsFloat   on an integer column rounds half to even.
//   SetAsBoolean on a text column writes "T" or "F".
//   SetAsDateTime on a text column writes DateTimeToStr; on ftDate keeps the date, on ftTime
//                the time of day.
//   Integer columns check their range (ftSmallint, ftWord, ...): "<v> is not a valid value for
//   field '<name>'. The allowed range is <min> to <max>".
// Typed access that has no meaning for the column (AsInteger of a date, AsDateTime of an
// integer, AsFloat of a blob, ...) raises EDatabaseError("Cannot access field '<name>' as type
// <Type>"). Value()/SetValue() are the loose way: SetValue converts any QVariant to the column
// (a null QVariant clears it), Value() returns the stored value, a date column's as QDate
// (ftDate), QTime (ftTime) or QDateTime.
class TField {
public:
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TClientDataSet* DataSet() const { return FDataSet; }
    const QString& FieldName() const { return FDef.Name(); }
    TFieldType DataType() const { return FDef.DataType(); }
    int Size() const { return FDef.Size(); }
    bool Required() const { return FDef.Required(); }
    TValueKind Kind() const { return FKind; }
    // Position among the dataset's fields: Index() from 0, FieldNo() from 1.
    int Index() const { return FIndex; }
    int FieldNo() const { return FIndex + 1; }

    bool IsNull() const;
    void Clear();

    QVariant Value() const;
    void SetValue(const QVariant& Value);
    QString AsString() const;
    void SetAsString(const QString& Value);
    int AsInteger() const;
    void SetAsInteger(int Value);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 Value);
    double AsFloat() const;
    void SetAsFloat(double Value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime Value);
    bool AsBoolean() const;
    void SetAsBoolean(bool Value);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray& Value);

    // The stored form of any value for this column, as SetValue and AppendRow store it.
    QVariant ToStorage(const QVariant& Value) const;
    // A value that is not null and already in the stored form, which ToStorage would return
    // unchanged: the fill of a dataset keeps it without a copy.
    bool IsStored(const QVariant& Value) const
    {
        return FStoredType == kAnyStoredType || Value.metaType().id() == FStoredType;
    }
    // What Value() returns for a stored value of this column.
    QVariant FromStorage(const QVariant& Stored) const;
    // The current row's value in its stored form (an invalid QVariant for a null), and what
    // AsString gives for any stored value of this column: a reader that takes values in the
    // stored form (a number as its double) and one that reads a row it holds itself.
    const QVariant& StoredValue() const { return Data(); }
    QString StoredText(const QVariant& Stored) const;

private:
    friend class TClientDataSet;
    TField(TClientDataSet* DataSet, const TFieldDef& Def, int Index);

    const QVariant& Data() const;
    void Store(QVariant Value);
    [[noreturn]] void AccessError(const char* TypeName) const;
    QVariant IntegerToStorage(qint64 Value) const;

    TClientDataSet* FDataSet;
    TFieldDef FDef;
    TValueKind FKind;
    int FIndex;
    // The QMetaType id of the values IsStored accepts; none (UnknownType) when every value
    // converts, kAnyStoredType when every value is kept.
    static constexpr int kAnyStoredType = -1;
    int FStoredType = QMetaType::UnknownType;
};

// ---------------------------------------------------------------------------------------------
// Parameters

// One parameter of the command text. The value is kept as given; the typed setters also set
// DataType (SetAsString: ftString, SetAsInteger: ftInteger, SetAsLargeInt: ftLargeint,
// SetAsFloat: ftFloat, SetAsDateTime: ftDateTime, SetAsDate: ftDate, SetAsBoolean: ftBoolean,
// SetAsBytes: ftVarBytes, SetAsBlob: ftBlob, SetAsMemo: ftMemo), SetValue only while DataType
// is still ftUnknown (from the QVariant's type). Reads convert as the field reads do, a date
// text by DataType; a null reads as "", 0 and false.
class TParam {
public:
    TParam() = default;
    explicit TParam(QString Name, TFieldType DataType = ftUnknown,
                    TParamType ParamType = ptUnknown);

    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType Value) { FDataType = Value; }
    TParamType ParamType() const { return FParamType; }
    void SetParamType(TParamType Value) { FParamType = Value; }

    bool IsNull() const;
    // The value becomes null; name and types stay.
    void Clear() { FValue = QVariant(); }

    const QVariant& Value() const { return FValue; }
    void SetValue(const QVariant& Value);
    QString AsString() const;
    void SetAsString(const QString& Value);
    int AsInteger() const;
    void SetAsInteger(int Value);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 Value);
    double AsFloat() const;
    void SetAsFloat(double Value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime Value);
    TDateTime AsDate() const { return AsDateTime(); }
    void SetAsDate(TDateTime Value);
    bool AsBoolean() const;
    void SetAsBoolean(bool Value);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray& Value);
    QByteArray AsBlob() const { return AsBytes(); }
    void SetAsBlob(const QByteArray& Value);
    QString AsMemo() const { return AsString(); }
    void SetAsMemo(const QString& Value);

private:
    QString FName;
    TFieldType FDataType = ftUnknown;
    TParamType FParamType = ptUnknown;
    QVariant FValue;
};

// Walks the ":name" markers of an SQL text as TParams::ParseSQL reads them: Text gets each
// piece between markers, Marker each marker's name, in text order.
void ForEachSqlMarker(const QString& SQL, std::optional<TDbKind> Kind, const std::function<void(QStringView)>& Text,
                      const std::function<void(const QString&)>& Marker);

// The parameter list. Items keep their address until they are removed (Clear, Assign).
class TParams {
public:
    TParams() = default;
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    int Count() const { return int(FItems.size()); }
    // "List index out of bounds (<i>)" outside 0..Count-1.
    TParam* Items(int Index) const;
    TParam& operator[](int Index) const { return *Items(Index); }
    // Ignoring case, the first of that name. ParamByName raises
    // EDatabaseError("Parameter '<name>' not found"); FindParam returns nullptr.
    TParam* ParamByName(const QString& Name) const;
    TParam* FindParam(const QString& Name) const;
    TParam* CreateParam(TFieldType DataType, const QString& Name,
                        TParamType ParamType = ptInput);
    TParam* AddParam(const TParam& Param);
    void Clear() { FItems.clear(); }

    // This list becomes a copy of Source.
    void Assign(const TParams& Source);
    // Every parameter of Source copies itself (types and value) onto each parameter of this list
    // with its name, ignoring case; other parameters stay as they are.
    void AssignValues(const TParams& Source);

    // Finds the ":name" markers of an SQL text and returns the text with each marker replaced
    // by '?', for a backend that binds by position. With DoCreate one input parameter of type
    // ftUnknown is appended per marker, in text order (a name used twice gives two). A name is
    // a run of letters, digits and '_', or any text in double quotes (:"a name"). Not markers:
    // colons inside '...', "..." and `...` literals and inside -- and /* */ comments, "::" (a
    // PostgreSQL cast, kept as it is), inside PostgreSQL dollar-quoted bodies ($$...$$,
    // $tag$...$tag$) and a colon not followed by a name (as in ":=").
    // With the server's kind the text is read as that server reads it (SqlSpans) and markers
    // stand only in its code: PostgreSQL's E'...' texts, MariaDB's "#" comments. Without one the
    // rules above hold: "#" is no comment there, since it is an operator on PostgreSQL.
    QString ParseSQL(const QString& SQL, bool DoCreate, std::optional<TDbKind> Kind = std::nullopt);

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};

// ---------------------------------------------------------------------------------------------
// The dataset

class TClientDataSet {
public:
    TClientDataSet() = default;
    explicit TClientDataSet(QString Name) : FName(std::move(Name)) {}
    ~TClientDataSet();
    TClientDataSet(const TClientDataSet&) = delete;
    TClientDataSet& operator=(const TClientDataSet&) = delete;

    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    // Setting a different text rebuilds Params() from its ":name" markers (TParams::ParseSQL);
    // a parameter that keeps its name keeps its type and value.
    const QString& CommandText() const { return FCommandText; }
    void SetCommandText(const QString& Value);
    // The kind of server whose reading of the command text finds its markers; none by default.
    // A backend that runs the text on a server sets it; a text already set is read again.
    void SetSqlKind(std::optional<TDbKind> Kind);
    std::optional<TDbKind> SqlKind() const { return FSqlKind; }
    const QString& ProviderName() const { return FProviderName; }
    void SetProviderName(const QString& Value) { FProviderName = Value; }
    TParams& Params() { return FParams; }
    const TParams& Params() const { return FParams; }

    TFieldDefs& FieldDefs() { return FFieldDefs; }
    const TFieldDefs& FieldDefs() const { return FFieldDefs; }
    // Builds the fields from FieldDefs() and opens the dataset empty. Raises "Cannot perform
    // this operation on an open dataset" when active, "No fields defined. Cannot create
    // dataset" without definitions, "Duplicate field name '<name>'".
    void CreateDataSet();

    bool Active() const { return FState != dsInactive; }
    void SetActive(bool Value);
    // Opens the defined columns empty; without definitions raises "Missing data provider or data
    // packet". Nothing happens when already open.
    void Open();
    // Drops the rows and any pending edit.
    void Close();
    TDataSetState State() const { return FState; }
    // A field was written since Edit, Append or Insert.
    bool Modified() const { return FModified; }

    int FieldCount() const { return int(FFields.size()); }
    // "List index out of bounds (<i>)" outside 0..FieldCount-1.
    TField* Fields(int Index) const;
    // Ignoring case. FieldByName raises EDatabaseError("Field '<name>' not found"); FindField
    // returns nullptr.
    TField* FieldByName(const QString& Name) const;
    TField* FindField(const QString& Name) const;

    // Navigation. Operations that need an open dataset raise "Cannot perform this operation on a
    // closed dataset"; moving the cursor first posts a modified edit buffer or cancels an
    // unmodified one. Next at the last row sets Eof and stays there, Prior at the first sets
    // Bof; First sets Bof, Last sets Eof, and on an empty dataset both are always set (also
    // while closed).
    int RecordCount() const;
    // 1-based; 0 when empty or closed, -1 while inserting.
    int RecNo() const;
    // A number outside 1..RecordCount leaves the cursor where it is.
    void SetRecNo(int Value);
    // No rows and no row being inserted.
    bool IsEmpty() const;
    void First();
    void Next();
    void Prior();
    void Last();
    // Moves up to Distance rows (back when negative) and returns how many it moved.
    int MoveBy(int Distance);
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }

    // Editing. Append starts a new row to be added at the end, Insert one to be added before
    // the current row; Edit copies the current row into the edit buffer (on an empty dataset it
    // appends). Post writes the buffer back and makes it the current row; it raises "Dataset
    // not in edit or insert mode" outside dsEdit/dsInsert and "Field '<name>' must have a value"
    // for a required field left null (the dataset then stays in its edit state). Cancel drops
    // the buffer and returns to the row that was current. Delete removes the current row
    // ("Cannot perform this operation on an empty dataset" when there is none; while inserting
    // it cancels): the next row becomes current, or the new last row.
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Append, the values into the fields in order (a null clears), Post; on any error the new
    // row is cancelled and the error raised. More values than fields raise EDatabaseError.
    void AppendRecord(const QVariantList& Values);
    // Removes every row; the dataset stays open.
    void EmptyDataSet();

    // Searching from the first row. KeyFields are names separated by ';'; KeyValues is one
    // value for one field, or a QVariantList with one value per field. A key is converted to its
    // column's type (EConvertError when it does not convert); a null key matches a null value.
    // loCaseInsensitive and loPartialKey (the value starts with the key) apply to text columns.
    // Locate moves to the row found and returns true; otherwise the cursor stays.
    bool Locate(const QString& KeyFields, const QVariant& KeyValues, TLocateOptions Options = {});
    // The value (Value() form) of ResultFields in the first row matching exactly, a
    // QVariantList for several ';'-separated result fields, a null QVariant when no row matches.
    // The cursor does not move.
    QVariant Lookup(const QString& KeyFields, const QVariant& KeyValues,
                    const QString& ResultFields);

    // Kept for code written against data-aware controls; there are none to update.
    void DisableControls() { ++FDisableCount; }
    void EnableControls()
    {
        if (FDisableCount > 0)
            --FDisableCount;
    }
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // --- Fast filling, for the backends that run the command text ---------------------------
    // Closes the dataset, makes Defs the field definitions and opens it empty. Unlike
    // CreateDataSet it accepts the column names a result set has: an empty name becomes
    // "COLUMN<n>" (n = position from 1), a repeated one gets "_1", "_2", ... appended.
    void SetFieldsFrom(const QList<TFieldDef>& Defs);
    void ReserveRows(qsizetype Count);
    // Adds a row at the end, outside the edit buffer: no required check, no size truncation, the
    // values converted to the stored forms (missing trailing values are null). Needs dsBrowse
    // ("Dataset not in browse mode"); more values than fields raise EDatabaseError. The cursor
    // stays, except that the first row of an empty dataset becomes current.
    void AppendRow(QVariantList Values);
    // AppendRow for a backend that has made every value its stored form already (TField::IsStored,
    // or TField::ToStorage) and every null an invalid QVariant, one value per field: nothing is
    // converted again.
    void AppendStoredRow(QVariantList Values);
    // After SetFieldsFrom and before the rows: the cells of column i whose QMetaType id is
    // PendingTypes[i] (0: none) are converted by Values when first read.
    void SetDeferred(std::shared_ptr<const TDeferredValues> Values, std::vector<int> PendingTypes);
    // Converts every pending cell now (a reader of whole rows, or a caller that lets the
    // backend's buffers go).
    void SettleAll() const;

    // --- Row storage, for readers and writers of data packets ------------------------------
    // The stored values of row Index (0-based), one per field; see the top of this file.
    const QVariantList& RowData(int Index) const;

    // --- Data packets (DataPacket.cpp) -----------------------------------------------------
    // A data packet holds the columns, the rows and the optional parameters of the dataset.
    // Saving needs an open dataset (a pending edit is posted first) and replaces the file only
    // when the whole packet was written. Loading reads either form (told apart by content),
    // replaces columns, rows and optional parameters and leaves the dataset open on its first
    // row; a file that is no data packet raises EDatabaseError and leaves the dataset as it
    // was. A packet that carries a change log (an XML packet whose PARAMS element has the
    // attribute CHANGE_LOG) cannot be applied here: loading it raises "Operation not
    // applicable".
    void SaveToFile(const QString& FileName, TDataPacketFormat Format = dfBinary);
    void LoadFromFile(const QString& FileName);
    QByteArray SaveToBytes(TDataPacketFormat Format = dfBinary);
    void LoadFromBytes(const QByteArray& Packet);
    // The XML form as text, and loading from such a text.
    QString XMLData();
    void SetXMLData(const QString& Xml);
    // The columns and rows of Source (open) become this dataset's, as assigning Data does;
    // command text and parameters stay.
    void AssignData(const TClientDataSet& Source);
    // Changes are applied to the rows directly and never logged, so a saved packet carries no
    // change log whichever the setting; the switch is kept for callers that turn it off.
    bool LogChanges() const { return FLogChanges; }
    void SetLogChanges(bool Value) { FLogChanges = Value; }
    // Named values carried in the packet beside the rows. Null when absent.
    QVariant GetOptionalParam(const QString& ParamName) const;
    void SetOptionalParam(const QString& ParamName, const QVariant& Value);

private:
    friend class TField;

    void CheckActive() const;
    void CheckInactive() const;
    void CheckBrowseMode();
    void CheckEditing() const;
    void BuildFields();
    void OpenEmpty();
    void StartInsert(qsizetype Position);
    const QVariant& FieldData(int Column) const;
    void SettleCell(QVariant& Cell, int Column) const
    {
        if (FDeferred && FPendingTypes[size_t(Column)] != 0 && Cell.metaType().id() == FPendingTypes[size_t(Column)])
            FDeferred->Settle(Column, Cell);
    }
    void SettleRow(const QVariantList& Row) const;
    void DropDeferred();
    std::vector<TField*> FieldList(const QString& Names) const;
    qsizetype FindRow(const QString& KeyFields, const QVariant& KeyValues,
                      TLocateOptions Options) const;

    QString FName;
    QString FCommandText;
    std::optional<TDbKind> FSqlKind;
    QString FProviderName;
    TParams FParams;
    TFieldDefs FFieldDefs;
    std::vector<std::unique_ptr<TField>> FFields;
    std::vector<QVariantList> FRows;
    // The backend's converter of pending cells and each column's pending type (SetDeferred).
    std::shared_ptr<const TDeferredValues> FDeferred;
    std::vector<int> FPendingTypes;
    QVariantList FEditBuffer;
    // Row under the cursor; -1 when there are no rows.
    qsizetype FCurrent = -1;
    // Where Post puts the row being inserted.
    qsizetype FInsertAt = 0;
    TDataSetState FState = dsInactive;
    bool FBof = true;
    bool FEof = true;
    // The flags before Append/Insert, for Cancel.
    bool FSavedBof = true;
    bool FSavedEof = true;
    bool FModified = false;
    int FDisableCount = 0;
    bool FLogChanges = true;
    QList<std::pair<QString, QVariant>> FOptionalParams;

    friend struct TDataPacketIO;
};
