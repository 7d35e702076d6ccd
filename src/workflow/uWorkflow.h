#pragma once
// The definition side of the approval workflow: workflows (QvWorkflow rows with their props
// document), their attachments to structures (QvAttachWorkflow), the history table and workflow
// columns of an attached structure, user fields, delegations and condition texts. A workflow
// designer calls it; the runtime owns one and asks it for the user identity entries.
//
// Values written into statement texts are quoted literals (SqlQuoted) or bound parameters;
// table, column and schema names that reach a statement are checked identifiers.

#include "XmlDoc.h"
#include "uDbKind.h"

#include <QString>
#include <QStringList>

#include <memory>

class TQvProvider;
class TXDS;

class TWorkflow {
public:
    explicit TWorkflow(TQvProvider* Qvp);
    ~TWorkflow();
    TWorkflow(const TWorkflow&) = delete;
    TWorkflow& operator=(const TWorkflow&) = delete;

    void Init() {}

    // ---- Workflows ----------------------------------------------------------------------------
    // Open, one column rname; the caller owns it.
    std::unique_ptr<TXDS> GetRoles();
    // "ReportingTo" when QvUsers has it, the recorded user fields, then "Custom" when
    // m_workflow is an application variable (only with QvTempUserFields).
    QStringList GetUserIdentity();
    // Always empty. name must be "WK" + digits: another name raises the conversion error.
    QString SaveWorkflow(const QString& name, const QString& caption, const IXMLDocument& WorkXML,
                         const QString& mailcont, const QString& chkurl, const QString& chksub, bool chkmsoutlook,
                         const QString& chkattach, bool chkauth, const QString& chkCC, const QString& chkBCC);
    QStringList ListWorkflows();
    QStringList LoadTransactions();
    QString GetWorkflowNames(const QString& transid);
    QStringList GetWorkflowConditions(const QString& transid, const QString& wfname);
    IXMLDocument GetWorkflowprops(const QString& wfname);
    // The next free id by number: WK11 after WK10.
    QString GetId();
    QString GetId(const QString& transid, const QString& stype);
    bool CheckDuplicate(const QString& WkCaption);
    bool CheckDuplicateCaption(const QString& wkname, const QString& wkid);
    QString Remove(const QString& wkname, const QString& wkid);
    QString Remove(const QString& wkname, const QString& wkid, const QString& Version);

    // ---- Attachments and tables ---------------------------------------------------------------
    void GetSchemaAndTables(const QString& transid);
    bool createWorkTables(const QString& schname, const QString& tabname, const QString& Ptabname);
    // Moves the history table from oldschema to schname, asking before it overwrites a table
    // there and before it drops the old one. False when the user keeps the existing target.
    bool createWorkTables(const QString& oldschema, const QString& schname, const QString& tabname,
                          const QString& ptabname);
    void AlterPrimaryTable(const QString& ptabname);
    bool SaveAttach(const QString& wkid, const QString& transid, const QString& wCondtion,
                    const QString& wCondtionstr, const QString& sCancel, const QString& sEdit,
                    const QString& sReapproval);
    void SaveAttachInfo(const QString& Condtionstr, const QString& wkid, const QString& transid,
                        const QString& Condtion, const QString& sCancel, const QString& sEdit,
                        const QString& sReapproval);
    void DeleteAttaches(const QString& transid);
    // Writes the structure's multi-condition row only (wkid ''), inserting it when missing; the
    // attachment rows beside it keep their conditions.
    bool SaveMultiCondAttach(const QString& transid, const IXMLDocument& AttachXML);
    void SaveMultiCondAttachInfo(const QString& transid, const IXMLDocument& AttachXML);
    IXMLDocument GetMultiCondAttachDetails(const QString& transid);
    IXMLDocument GetAttachDetails(const QString& transid);
    IXMLDocument GetAttachDetails(const QString& transid, const QString& wkid);

    // ---- User fields, delegations, condition texts --------------------------------------------
    // Every name must be an identifier and every width a whole number; the lists are checked
    // before any column or row is written, and a bad entry raises with nothing written.
    void AddUserFields(const QStringList& slfields, const QStringList& sldatatype, const QStringList& slsize);
    // Drops only names recorded in QvTempUserFields; any other name raises before anything is
    // dropped.
    void DeleteUserFields(const QStringList& slfields);
    QStringList LoadUsers();
    IXMLDocument LoadDelegations();
    // Dates in the session's short date (and time) format; the result is empty or the error.
    QString SaveDelegation(const QString& fromuser, const QString& touser, const QString& fromdt,
                           const QString& todt);
    QString RemoveDelegation(const QString& fromuser, const QString& touser, const QString& fromdt,
                             const QString& todt);
    void ExtractFldFromConditon(QString exprstr, const TXMLNode& Wfcondtext);
    void RemoveCondition(const QString& wkid, const QString& Wf_condition, const QString& CONDTEXT);

    TQvProvider* Qvpro = nullptr; // not owned
    std::unique_ptr<TXDS> Workqry, uQry;
    QString Wschema, WPtable, SType;

private:
    void AddTempUserFields(const QStringList& slfields, const QStringList& sldatatype, const QStringList& slsize);
    void AddConditionRow(const QString& phrase, const TXMLNode& node, int n, const QString& joinword);
    bool ConfirmYes(const QString& text);
    // The kind of the session's server (MySql after a MariaDB connect).
    TDbKind DbKind() const;
    void Trace(const QString& s) const;
    void TraceParam(const QString& sql, const QString& nameLabel, const QString& typeLabel, const QString& name,
                    const QString& value) const;
    // Runs a statement with its values bound by position (type letters as in TXDS::AssignParam,
    // "c" when missing; database errors raise). A remote session sends it through the
    // definition store, whose request carries the values as one comma list that an empty value
    // or a comma would cut: there each marker is written as its quoted literal, as the remote
    // statements always were.
    void Exec(const QString& sql, const QStringList& values = {}, const QString& types = QString());
};
