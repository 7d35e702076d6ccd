#pragma once
// The default list view of a structure: an iview-like definition of type "lviews" with a toolbar,
// the structure's tasks, one column per listed field, the list SQL, the record-id and
// workflow-status columns and hyperlinks to the record. The common list view is stored under the
// user name "all"; saving it brings the users' private copies into step.

#include "XmlDoc.h"

#include <QString>

class TQvProvider;
class TStringList;

class TListView {
public:
    TListView();
    ~TListView();
    TListView(const TListView&) = delete;
    TListView& operator=(const TListView&) = delete;

    void Init();
    void ViewDefaultProperties(const QString& tname);
    void ViewDefaultColProperties(const QString& fname, const QString& fcaption, const QString& dType,
                                  const QString& width, const QString& deci, const QString& tname,
                                  const QString& acomma, const QString& ahide);
    void ViewDefaultSqlProperties(const QString& sqlText);
    void ColumnsReset(const QString& sqlText);
    void RecordidCol();
    void ViewDefaultParamProperties(const QString& pname, const QString& pcaption, const QString& pType, int ordno);
    void Save();
    void Remove();
    IXMLDocument GetXML();
    void SaveIntoTable();

    TQvProvider* Qvp = nullptr; // not owned
    IXMLDocument xml;
    TXMLNode enode;
    TXMLNode orgNode;
    QString name, caption, uname, source, ptable, block;
    TStringList* flist = nullptr; // not owned
    bool ForListView = true;

    // Removes from a private copy's list SQL the select-list item of a column that left the
    // structure: exactly ", a1." + column; any other text is left as it is.
    static QString DropSelectItem(const QString& sql, const QString& column);

private:
    TXMLNode CopyTemplate(const QString& kind, const TXMLNode& to) const;
    bool HasButton(const QString& btnName) const;
    void AddButton(const TXMLNode& comps, int slot, const char* hint, const char* img, const char* task) const;
    void RefreshHyperlinks(const TXMLNode& root) const;
    void DeleteCacheFile(const QString& suffix) const;
    void Propagate();

    IXMLDocument dxml;
    TXMLNode dnode, pnode, cnode, compnode;
};
