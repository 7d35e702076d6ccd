#pragma once
// TGetDependencies: the field dependency graph of one structure. For every field it works out
// the fields it depends on (direct and complete), the system and application variables it uses,
// and what must be worked out again when its value changes, by kind: fields whose query ("s"),
// expression ("e"), link field ("f") or autogenerate prefix ("a") use it, fill grids ("g") and
// pop grids ("d") whose queries use it, frames whose caption shows it ("$").
//
// The structure is loaded from the given document into a TStructDef of the object's own.
// Expressions are evaluated dry on dummy field values, only to learn which variables they use.
// With StoreInTable the dependents and parents go into the structure's qvpflds rows (inside the
// caller's transaction); without it they are written into the document (a58 and a66 of every
// field element), followed, for structures the web service serves, by the web-service field
// lists and the structure JSON.
//
// One object serves one run: construct, set StoreInTable when wanted, GetDependencies once,
// optionally GetDCParentList, destroy.

#include "XmlDoc.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TMarvexEVAL;
class TQvProvider;
class TStringList;
class TStructDef;
class TXDS;
struct TFld;

// Names, each at most once (compared ignoring the case of A to Z), in the order they came.
class TDepNames {
public:
    // Appends the name unless it is there; true when it was added.
    bool Add(const QString& name);
    void AddAll(const TDepNames& names);
    bool Contains(const QString& name) const;
    void Clear();
    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.isEmpty(); }
    const QString& operator[](int index) const { return FItems.at(index); }
    const QStringList& Items() const { return FItems; }
    // The names as a string list writes its comma text: a name holding a blank, a comma or a
    // double quote stands in double quotes.
    QString CommaText() const;

private:
    QStringList FItems;
    QHash<QString, int> FKeys; // lower-cased name -> position
};

// What the graph found for one field.
struct TFldDep {
    QString FldName;
    TDepNames DPList; // direct parents
    TDepNames PList;  // complete parents
    TDepNames DVList; // direct variables
    TDepNames Slist, Elist, Flist, Aglist;
    TDepNames FgList; // "dc" + target frame number of each fill grid
    TDepNames Sflist; // frame number of each pop grid
    TDepNames dclist; // frame number of each frame whose caption shows the field
    TDepNames Vlist;  // complete variables
    QString DepOrdStr; // the dependents text stored in qvpflds
    TFld* Fld = nullptr; // the field of the structure, not owned
};
using pFldDep = TFldDep*;

// What the graph found for the query of one fill grid.
struct TFgDep {
    QString FGName;
    TDepNames DPList, PList, DVList, VList;
};

class TGetDependencies {
public:
    // TransType is the structure's name, txml its definition document (shared, not copied: the
    // run without StoreInTable annotates it).
    TGetDependencies(TQvProvider* Qvpro, const QString& TransType, const IXMLDocument& txml);
    ~TGetDependencies();
    TGetDependencies(const TGetDependencies&) = delete;
    TGetDependencies& operator=(const TGetDependencies&) = delete;

    // The whole computation, then the qvpflds update (StoreInTable) or the annotation of the
    // document. A query with a "{" and no "}" after it raises EDatabaseError "Invalid SQL"; a
    // marker naming nothing known raises EDatabaseError "Invalid FieldName " + the name. A
    // failing qvpflds update does not raise: ErrStr holds its log line.
    void GetDependencies();
    // The parent list of the frame FrameNo (from 1) that a grid frame refreshes on; stores every
    // frame's list as the plist attribute of its dc element and rewrites the fields' a66. A
    // number outside the frames raises EQvError. Called after GetDependencies.
    QString GetDCParentList(int FrameNo);

    bool StoreInTable = false;
    QString ErrStr;
    QString StructJson;

    // What the run found, for its readers.
    const std::vector<std::unique_ptr<TFldDep>>& FldsList() const { return FFldsList; }
    const std::vector<std::unique_ptr<TFgDep>>& FgDepList() const { return FFgDepList; }
    const TStructDef& StructDef() const { return *sdef; }
    // Whether the web-service steps ran in GetDependencies.
    bool WebServiceStepsRan() const { return newverno_xml; }

private:
    enum TDepKind { dkS, dkE, dkF, dkAg };

    // ---- The graph -------------------------------------------------------------------------
    void BuildDepOrder();
    void RegisterDummyValue(const TFld& f);
    void BuildDependents();
    pFldDep FindFldDep(const QString& name) const;
    int FldDepIndex(const QString& name) const;
    void GetSqlDeps(TFld& f);
    void GetExpDeps(TFld& f);
    void GetFillDeps(TFld& f);
    void GetAutoGenDeps(TFld& f);
    void GetFillGridDeps(int index);
    void GetPopGridDeps(int index);
    void GetCaptionDeps(int index);
    // The gathering and spreading of the field kinds for field f with the candidate names.
    void Gather(TFldDep& r, TDepKind kind, const QStringList& names);
    void Spread(TFldDep& r, TDepKind kind);
    static TDepNames& KindList(TFldDep& r, TDepKind kind);
    // cprntlist := the fields depfldlist names, each with its complete parents.
    void ParentsOfNames();
    // Every field cprntlist names receives the entry in that list of its record.
    void MarkParents(TDepNames TFldDep::*list, const QString& entry);
    void ParseBraceParams(QString text, int limit);
    void ParseColonParams(QString text, int limit);
    bool IsKnownName(const QString& name, int limit);
    void RegisterFieldValue(const TFld& f);

    // ---- Order numbers and the dependents text -----------------------------------------------
    // The twelve-digit order key of the field at that position of the field list.
    QString OrderKey(const TFld& f, int position) const;
    // The highest position in the field list among a pop grid's parent fields; 0 when none of
    // them is a field.
    int PopParentPosition(int popIndex) const;
    QString GetDependentsText(const QString& name);
    void WriteDependentsToXML();
    void StoreDependentInTable();
    // Positions of the fields by lower-cased name (the first of a name), for the field list as
    // it stands once the graph is built.
    void IndexFieldPositions();
    int FieldPosition(const QString& name) const;

    // ---- Web-service lists and the structure JSON ----------------------------------------------
    bool CheckWsVersion(const QString& transid);
    void AddFormLoadField(const TFld& f);
    void FillGridFormLoad(int index);
    void PopGridFormLoad(int index);
    // The walk shared by the web-service pass and the frame parent lists: each field's a66
    // gains the parents its dependents bring, each frame's dc element its plist.
    void WalkParentLists(bool forWebService);
    void AddDcJson(int frameIndex);
    void AddFieldJson(int sno, const TFld& f, const QString& depflds, const QString& parentflds,
                      const QString& fldvalue);
    void AddGridFillParams(int FrameNo, TStringList& list) const;
    void SetWsFields();
    void CheckFormLoadActions();

    TQvProvider* Qvp = nullptr;
    std::unique_ptr<TStructDef> sdef;
    std::unique_ptr<TMarvexEVAL> Parser;
    IXMLDocument xml;
    QStringList depfldlist;
    TDepNames cprntlist, varlist, cVList, dprntlist, dvlist;
    QString Transid;
    QString sParamType;
    std::unique_ptr<TXDS> q;
    std::vector<std::unique_ptr<TFgDep>> FFgDepList;
    QString formloadflds, formloadfgs, webserviceflds, formloadpopdcs, nonsaveflds, fldswithoutexp;
    bool callformload = false;
    bool newverno_xml = false;
    std::vector<std::unique_ptr<TFldDep>> FFldsList;
    QHash<QString, int> FFldDepIndex; // lower-cased name -> first position in FFldsList
    QHash<QString, int> FFieldPositions;
    mutable std::vector<int> FPopParentPositions; // per pop grid, -2 until worked out
};
