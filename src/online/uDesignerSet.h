#pragma once
// One object set of the designer record writer: a designer structure of the definition
// application opened with its evaluator, definition, transaction store and validator (and, for
// the structure owner, its master-detail map and gen map link). Records are built field by field
// in the definition's row store; SaveData only collects their SQL statements.

#include <QString>

#include <memory>

class TMarvexEVAL;
class TMDMap;
class TQvProvider;
class TRapidProvideLink;
class TStoreData;
class TStringList;
class TStructDef;
class TValidate;
struct TFld;

class TDesignerSet {
public:
    // Unit is the owner's name in log lines ("uStructInTable", "uIViewTables").
    explicit TDesignerSet(const QString& Unit);
    ~TDesignerSet();
    TDesignerSet(const TDesignerSet&) = delete;
    TDesignerSet& operator=(const TDesignerSet&) = delete;

    // Opens the set on the designer structure Name of the provider; WithMaps makes the map objects.
    void Prepare(TQvProvider* qvp, const QString& Name, bool WithMaps);
    // Frees every object of the set, map first, evaluator last; nothing for a closed set.
    void Free();
    bool IsOpen() const { return bool(Def); }

    // One value of the record and the evaluator variable of its field; a name the structure
    // lacks is remembered (index -1) and dropped.
    void SetValue(const QString& FieldName, int RowNo, const QString& FVal, const QString& FOldVal, double IdValue,
                  double OldIdValue, double Recordid);
    // Has the structure compute the field (its entry routine) in that row.
    void Compute(const QString& FieldName, int RowNo = 1);
    // The record's statements appended to Script: its own, its gen map targets', its
    // master-detail map's. Only the record's own save raises (the iview owner, without maps,
    // also logs it).
    void SaveData(TStringList& Script);

    static void RegisterRecordVar(TMarvexEVAL* Parser, TFld* Fld, const QString& Value);

    std::unique_ptr<TMarvexEVAL> Parser;
    std::unique_ptr<TStructDef> Def;
    std::unique_ptr<TStoreData> SD;
    std::unique_ptr<TValidate> Validate;
    std::unique_ptr<TMDMap> MDMap;
    std::unique_ptr<TRapidProvideLink> RapidProvideLink;
    std::unique_ptr<TStringList> FldIdxList;

private:
    void PrepareFields();
    void CreateMapObjects();
    void Log(const QString& message) const;

    TQvProvider* qvp = nullptr;
    QString unit;
};
