#pragma once
// Makes an iview out of a name, a caption, an SQL text and a parameter text ("name=type,...",
// CommaText): CreateIview writes it into the designer iview tables (zir_), CreateIviewXML into
// the stored "iviews" definition and the runtime iview tables. Every property starts at its
// catalogue default; the name, caption, double-click action, default toolbar, SQL, the listed
// parameters and the SQL's result columns are set. For an iview that exists, listed parameters
// and returned columns keep their rows, dropped ones are deleted (CreateIview) or kept
// (CreateIviewXML), and new ones follow the highest order number.
//
// The SQL is opened as one statement with its parameters bound to empty values, and only its
// column descriptions are fetched; "{dynamicfilter...}" placeholders are removed first. Result
// column types come from the driver's own column types.
//
// CreateIview runs in one transaction of its own; inside a caller's transaction (an expression
// run during a save) it works under a savepoint instead and leaves the commit to the caller, so a
// failure undoes only its own work. Values reach SQL as bound parameters.

#include "XmlDoc.h"

#include <QList>
#include <QString>

#include <memory>

class TQvProvider;
class TStringList;
class TXDS;

class TCreateIview {
public:
    explicit TCreateIview(TQvProvider* Qvp);
    ~TCreateIview();
    TCreateIview(const TCreateIview&) = delete;
    TCreateIview& operator=(const TCreateIview&) = delete;

    // "" on success, else the failure's text.
    QString CreateIview(const QString& ivName, const QString& ivCap, const QString& sqltext, const QString& paramtext);
    // defPage "t" or "true" (any case) asks for a menu page for a new iview.
    QString CreateIviewXML(const QString& ivName, const QString& ivCap, const QString& sqltext,
                           const QString& paramtext, const QString& defPage);

    // "{dynamicfilter...}" placeholders removed; "Invalid SQL" when one has no closing brace.
    static QString ChangeSQLForDynamicFilter(const QString& sql);

private:
    struct TResultColumn {
        QString Name, TypeName;
    };

    void LoadIViewPropsXML();
    void AddIviewNode();
    TXMLNode AddCompNode();
    void defualtbtnadd(const TXMLNode& comps);
    TXMLNode AddSqlNode(const QString& sqltext);
    TXMLNode AddParamElement(const QString& name, const QString& type, int ord);
    TXMLNode AddColumnElement(const TResultColumn& col);
    bool IviewExists();
    bool SqlExists();
    void StoreIviewDetails();
    void StoreDefaultButtons();
    void StoreCompsDetails(const TXMLNode& comps);
    void StoreSqlDetails(const QString& sqltext);
    void StoreParams(const QString& paramtext);
    void StoreParamDetails(const TXMLNode& p);
    void ExecuteIviewSQL(const QString& sqltext);
    void StoreQueryCols();
    void StoreColDetails(const TXMLNode& c, int number);
    // XML route.
    bool CheckIviewExists(const QString& name);
    void SaveIview(const QString& defPage);
    void SavetoUserAccess();
    void CreatePageXML();

    // Runs work as the named step: a failure is logged and traced under the step's name and
    // raised again with the same text.
    template <typename F>
    void Step(const char* name, F work);
    // Records the audit columns of a new row (id column idColumn) on cxds.
    void SubmitAudit(const QString& idColumn);
    void ParseParams(const QString& paramtext);
    QString TypeLetterOf(const QString& paramName) const;

    TQvProvider* Qvpro = nullptr; // not owned
    IXMLDocument pxml, vxml;
    TXMLNode penode, venode;
    QString iViewName, iViewCap;
    std::unique_ptr<TStringList> ParamList;
    std::unique_ptr<TXDS> vxds, cxds, qxds;
    bool wNewIview = false;
    double IviewMainid = 0, Iviewsqld = 0;
    int RecCount = 0;
    QList<TResultColumn> ResultColumns;
};
