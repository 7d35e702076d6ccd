#pragma once
// Builds one transaction structure's definition document from the designer's definition views
// (vw_tstructs, vw_dc, vw_field_informations, v_fillgrid, v_genmap, vw_mdmap) in the property
// catalogue's format, imports it as the file transid + ".trn", then gives the structure its menu
// page, its default list view and its place in the menu order. The nodes the views do not describe
// (iframes, comps, actions, dtasks, hyperlinks) are handed over from the previous document.

#include "XmlDoc.h"

#include <QString>
#include <QStringList>

#include <memory>

class TClientDataSet;
class TImportDiff;
class TImportStructDef;
class TQvProvider;
class TStringList;
class TTasks;
class TXDS;
class QFile;

class TCreateStructure {
public:
    explicit TCreateStructure(TQvProvider* Qvpro);
    ~TCreateStructure();
    TCreateStructure(const TCreateStructure&) = delete;
    TCreateStructure& operator=(const TCreateStructure&) = delete;

    // "" when every DC of the structure has an element, else the message naming the first DC
    // without one. A database failure is raised.
    QString CheckFieldExists(const QString& trnsid);
    // Builds, imports and completes the structure; a failure leaves its text in errormsg.
    void SaveStructure(const QString& stransid);
    // The document of the last run (for the callers' checks).
    IXMLDocument Document() const { return fxml; }

    QString FolderName;
    QString FName;
    QString errormsg;
    int dtopint = 0;
    QString servicename;
    TXMLNode inode;
    TXMLNode iframenode, compnode, actnode, dtasknode, hlinknode;

private:
    void BuildTStructNode();
    void BuildDCNodes();
    void BuildFieldNodes(const QString& dcname);
    void PrepareFieldDetails(const TXMLNode& a7);
    void FillListDetails(const TXMLNode& a7, TClientDataSet& r);
    void FillFormDetails(const TXMLNode& a7, TClientDataSet& r);
    void FillSQLDetails(const TXMLNode& a7, TClientDataSet& r);
    void SetComponentProps(const TXMLNode& fnode, TClientDataSet& r);
    bool GetDynamicData(const QString& sql);
    void BuildFillGridNodes(const QString& dcname);
    void FillGridMap(const TXMLNode& a7, TClientDataSet& r);
    void BuildGenMapNodes(const QString& dcname);
    void BuildGenMapFieldMap(const TXMLNode& gnode, const QString& mapping);
    void ListSourceEntries();
    void ListTargetFields();
    void BuildMDMapNodes(const QString& dcname);
    void ImportStructure();
    void AddDefaultToolbar(const TXMLNode& comps);
    void AddToolbarButton(const QString& img, const QString& hint, const QString& task, int left);
    void CreateMenuPage();
    bool PageExists();
    void RemoveMenuPage(const QString& stype, const QString& name);
    void OrderMenuPage();
    QString PageIdOf(const QString& transid);
    void FindFolder();
    void RemoveListView(const QString& name);
    void CreateListView();
    bool StructureExists(const QString& name);
    bool DCHasElements(const QString& name);
    void WriteImportLog(const QString& s);
    TXMLNode NewElement(const QString& name, const TXMLNode& catalogue, const char* cat);
    // Runs a lookup that fails with its first 199 characters.
    QString LookupName(const QString& sql, const QStringList& values, const char* column);

    TQvProvider* Qvp = nullptr; // not owned
    IXMLDocument pxml, fxml;
    TXMLNode enode, tsNode, dcNode, fldNode, fgNode, genNode, mdNode, tnode;
    QString FCaption, PageCaption, layout;
    std::unique_ptr<TXDS> MXDS, DXDS;
    std::unique_ptr<TImportDiff> FImportDiff;
    std::unique_ptr<TImportStructDef> FImportStructDef;
    std::unique_ptr<QFile> f1;
    std::unique_ptr<TStringList> SelectedTStruct, SelectedPage;
    std::unique_ptr<TStringList> gensrclist, gentarlist, RowCtrlFlds, DynamicList;
    QString mAsGrid, tasgrid, tFldTypes, sourcekeys;
    bool CreateDefPage = false;
    bool createlview = false;
    bool accpage = true;
    std::unique_ptr<TTasks> tasks;
    TXMLNode cnode;
    QString menupos, menulist;
    QString errstr;
    QString tarTRANSID;
    // The import's own failure text, taken from its log line.
    QString importError;
};
