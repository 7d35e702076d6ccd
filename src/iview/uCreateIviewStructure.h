#pragma once
// Rebuilds one iview's definition document from its rows in the iview tables - the runtime
// tables (empty TblPrefix) or the designer tables ("zir_") - and stores it: the definition, and
// for an iview not stored before its access rows and, on request, its default menu page; from
// the designer tables, unless the service is "CreateStruct", also the runtime iview tables.
//
// Every property node starts from the catalogue's defaults and takes the row's values over them.
// A table reader that fails logs one line ("\uCreateIviewStructure\<reader> - "), keeps the
// nodes it built and the rebuild goes on; any other failure ends the operation in errormsg.
// No transaction of its own: the statements run inside whatever transaction the session has.
// The iview name and every value reach SQL as bound parameters.

#include "XmlDoc.h"

#include <QString>

#include <memory>

class TQvProvider;
class TXDS;

class TCreateIviewStructure {
public:
    explicit TCreateIviewStructure(TQvProvider* Qvp);
    ~TCreateIviewStructure();
    TCreateIviewStructure(const TCreateIviewStructure&) = delete;
    TCreateIviewStructure& operator=(const TCreateIviewStructure&) = delete;

    // Rebuilds iview sName and stores it; DefPg "t" or "true" (any case) asks for a menu page for
    // a new iview. The failure that ended the operation is left in errormsg.
    void CreateAndSaveIviewStructure(const QString& sName, const QString& DefPg);
    // Only the first half of that: the definition rebuilt from the tables into Document(), not
    // stored; a failure that ends it is left in errormsg.
    void BuildIviewStructure(const QString& sName);

    // The previous definition's actions and dtasks nodes, appended last (copied).
    TXMLNode actnode, dtasknode;
    QString errormsg;
    QString servicename;
    // "" for the runtime tables, "zir_" for the designer tables; any other value is refused.
    QString TblPrefix;

    // The document built by the last call.
    IXMLDocument Document() const { return ivxml; }

private:
    // False, with errormsg, for a prefix other than "" and "zir_".
    bool PrefixAllowed();
    // The rebuild itself; false when a failure ended it (in errormsg).
    bool Build(const QString& sName);
    void LoadIViewPropsXML();
    void AddIViewNode();
    void LoadIViewProps(const TXMLNode& node);
    void AddButtonNodes();
    void LoadCompAttr(const TXMLNode& comps);
    void AddSQLNodes();
    void AddParamNodes();
    void AddColumnNodes();
    void AddSubTotalNodes();
    void AddHyperLinkNodes();
    void LoadHLinkParams(const TXMLNode& link);
    void SaveIview(const QString& DefPg);
    bool CheckIviewExists(const QString& name);
    void SavetoUserAccess();
    void CreatePageXML();

    // Opens vxds (or ds) on the rows of table for the iview; orderBy adds " order by ordno".
    void OpenRows(TXDS& ds, const QString& table, bool orderBy);
    // A reader's failure rule: the message logged and traced, the rebuild goes on.
    void ReaderFailed(const QString& reader, const QString& message);
    void Trace(const QString& s) const;

    TQvProvider* Qvpro = nullptr; // not owned
    IXMLDocument pxml, ivxml;
    TXMLNode xenode, enode;
    QString iviewname, iviewCap, TblName;
    std::unique_ptr<TXDS> vxds, dxds;
};
