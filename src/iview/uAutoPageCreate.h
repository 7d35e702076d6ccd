#pragma once
// Creates the menu page that opens one tstruct or one iview, and removes such a page. A page is
// a qvpages definition ("PageTs" or "PageIv" + the structure's name) with its page columns, a
// qvpagedetail row tying it to its structure and one qvuseraccess row per role of the user.
// Creating a page also stores an empty page order and the application's running component
// number LocalNum.
//
// SavePageXML runs inside the caller's transaction, or in one of its own when there is none, so
// a failure after the old page was removed does not leave the structure without its page. It
// replaces the page's qvpagedetail rows instead of adding one more on every call. Values reach
// SQL as bound parameters.

#include "XmlDoc.h"

#include <QString>

#include <memory>

class TQvProvider;
class TXDS;

// Grants sname of kind stype ("p" a page, "i" an iview) to each role of the signed-in user but
// "default", up to the first empty item of the role list: one qvuseraccess row per role with
// blobno 1. A failing row is logged as prefix + unit + "\SavetoUserAccess - " + message and
// traced; the other roles are still granted.
void GrantToUserRoles(TQvProvider* qvp, const QString& sname, const QString& stype, const QString& unit);
// The default menu page of an iview (TAutoPageCreate::SavePageXML with stype "iview").
void CreateIviewPage(TQvProvider* qvp, const QString& name, const QString& caption);

class TAutoPageCreate {
public:
    TAutoPageCreate();
    ~TAutoPageCreate();
    TAutoPageCreate(const TAutoPageCreate&) = delete;
    TAutoPageCreate& operator=(const TAutoPageCreate&) = delete;

    // Creates the page of name / caption / stype, under ParentName when set.
    void SavePageXML();
    // The same without access rows and without a parent.
    void CreateDefaultPageForFormStore();
    // The page document itself (not a copy).
    IXMLDocument GetPageXML() const { return pxml; }
    // Removes the page pname: its qvuseraccess rows and its qvpages row. Failures are logged.
    void RemoveUserAccess();

    TQvProvider* Qvp = nullptr; // not owned
    IXMLDocument xml, dxml;
    TXMLNode enode, orgNode;
    QString name, caption, stype, pname;
    int dtopint = 0;
    bool InteractiveFlag = false;
    QString ParentName;

private:
    void SavePage(bool withAccess);
    void SavetoUserAccess();
    void AddTstructPageNodes();
    void AddIviewPageNodes();
    void AddPageNodes(const QString& prefix, const QString& cat, const QString& nameAttr);
    int GetNextLocalNum();
    void UpdatePageType();
    // Runs one statement with its values bound as text ("c") or numbers ("n").
    void Run(TXDS& x, const QString& sql, const QStringList& values, const QString& types = QString());

    IXMLDocument pxml, tmpxml;
    TXMLNode inode, xnode;
    std::unique_ptr<TXDS> q;
};
