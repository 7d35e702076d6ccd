#pragma once
// The subsystems above the data-entry engine that a form object calls: the approval workflow
// run time, the action engine and the data import. They are reached through small interfaces
// and factories that the program's entry assigns once those subsystems exist. Until then a form
// gets a workflow run time that is never active, no action engine and no data import.

#include "XmlDoc.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TEVAL;
class TQvProvider;
class TStoreData;
class TValidate;

// The workflow run time of one structure.
class IWorkflowRuntime {
public:
    virtual ~IWorkflowRuntime() = default;
    // Setting it loads the structure's workflows and settles Active.
    virtual void SetTransid(const QString& Value) = 0;
    virtual bool DoWorkflowProcess(const QString& transid, const QString& table, double recid) = 0;
    virtual void CheckOptionsAfterApproval(const QString& transid, const QString& wkid) = 0;
    virtual bool ResetWorkFlowProcess(const QString& table, const QString& transid, double recid) = 0;
    virtual bool UpdatePrimaryTable(const QString& transid, const QString& table, double recid) = 0;
    virtual QString SaveTrans() = 0;
    virtual bool EnableToolbar(const QString& transid, const QString& recid, const QString& table) = 0;
    virtual void DeleteWFData(const QString& transid, double recid) = 0;
    virtual void UpdateCancelInQvTasks(const QString& transid, double recid) = 0;
    // The approver's action (approve, reject, review, return) on a record at level lno, as the
    // approval bar enabled elno; a refusal leaves its text in ErrString.
    virtual void SetAction(const QString& Actname, const QString& Ptabname, const QString& Transid,
                           const QString& Recordid, const QString& Comments, int lno, int elno, bool DlgUsr) = 0;

    bool Active = false;
    TEVAL* Parser = nullptr; // not owned
    std::function<void()> WorkFlowAction;
    QString Schema, Wwkid, AppStatus, StrStatus;
    // The acting user and his groups (the session's, unless a job acts for another user), and
    // the refusal text of the last action.
    QString FUsername, FUsergroup, ErrString;
    bool AllowReApprove = false, AllowEdit = false, AllowCancel = false;
    QStringList WActList;
    int Wapplevel = 0, EnblAppLevel = 0;
    bool ProcessForDelegatedUser = false, EnabledTrans = false, ToBeSaved = false, chkmailcont = false;
};

// A run time for structures without workflow: never active, no toolbar, no status event.
class TNoWorkflowRuntime : public IWorkflowRuntime {
public:
    void SetTransid(const QString&) override {}
    bool DoWorkflowProcess(const QString&, const QString&, double) override { return false; }
    void CheckOptionsAfterApproval(const QString&, const QString&) override {}
    bool ResetWorkFlowProcess(const QString&, const QString&, double) override { return false; }
    bool UpdatePrimaryTable(const QString&, const QString&, double) override { return false; }
    QString SaveTrans() override { return QString(); }
    bool EnableToolbar(const QString&, const QString&, const QString&) override { return false; }
    void DeleteWFData(const QString&, double) override {}
    void UpdateCancelInQvTasks(const QString&, double) override {}
    void SetAction(const QString&, const QString&, const QString&, const QString&, const QString&, int, int, bool) override
    {
    }
};

// The action engine: runs every step of one action element.
class IDoCoreAction {
public:
    virtual ~IDoCoreAction() = default;
    virtual void SetParser(TEVAL* p) = 0;
    virtual void ReSetParser() = 0;
    // A result beginning "@error*" reports a failure.
    virtual QString Execute() = 0;

    QString stype, sName, RecId;
    TStoreData* StoreData = nullptr; // not owned
    TXMLNode root;
};

// The data import, as an SQL post uses it.
class IImport {
public:
    virtual ~IImport() = default;
    // Posts the rows of the SQL result as transactions of structure pName; raises on failure.
    virtual void ReadFromSqlResult(const QString& SQLText, const QString& pName, const QString& GroupField,
                                   const QString& PrimaryField, int HeaderLine) = 0;
    virtual void CloseTempXDS() {}

    QStringList CSFList;
    bool AsUserDefinedTask = false, actSqlpost = false, breakonerror = false, isScheduled = false;
    TValidate* MainValidate = nullptr; // not owned
    double PrimaryId = 0;
    QString SQLName;
};

using TWorkflowRuntimeFactory = std::function<std::unique_ptr<IWorkflowRuntime>(TQvProvider*)>;
using TDoCoreActionFactory = std::function<std::unique_ptr<IDoCoreAction>(TQvProvider*)>;
using TImportFactory = std::function<std::unique_ptr<IImport>(TQvProvider*)>;

// Assigned by the program's entry; unassigned they give the defaults described above.
TWorkflowRuntimeFactory& WorkflowRuntimeFactory();
TDoCoreActionFactory& DoCoreActionFactory();
TImportFactory& ImportFactory();
