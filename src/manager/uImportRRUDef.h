#pragma once
// The import engine of responsibilities, roles and users: applies the transfer files that the
// export wrote (one data packet per object: ".rsp" qvuseraccess rows of a responsibility, ".rol"
// the qvusergroups row of a role, ".usr" the qvusers row of a user, ".uwr" the qvuserlevelgroups
// rows of a user's roles) to the application the session is signed in to.
//
// Each object is one transaction with what it brings along: a responsibility's delete and rows; a
// role's row, and its responsibilities when they come with it; a user's row with the delete and
// rows of its roles, and those roles with their responsibilities when they come with it. Every
// file an object reads is checked before anything of it is written: a column that would be
// written and that its table lacks refuses the object, naming the file, the table and the
// columns. A failure rolls that object back whole and leaves the engine by an exception; the
// objects before it stay. Rows are matched by lower-cased names with bound values, so an object
// stored in other capitals is replaced, not duplicated. Dates travel with their time of day.
//
// The packets are outside input: every column name is a checked identifier before any statement
// runs, and an object name becomes a file name only as a base name.

#include "FieldTypes.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFile;
class TClientDataSet;
class TQvProvider;
class TStringList;
class TXDS;

using TOnWriteLog = std::function<void(const QString& s)>;
using TOnWriteStatus = std::function<void(const QString& s)>;
using TOnStepIt = std::function<void()>;
// A missing-items report to show the user: the window caption and the report file's path.
using TOnShowReport = std::function<void(const QString& caption, const QString& fileName)>;

class TImportRRUDef {
public:
    TImportRRUDef(TQvProvider* PQvpro, bool PFromService);
    ~TImportRRUDef();
    TImportRRUDef(const TImportRRUDef&) = delete;
    TImportRRUDef& operator=(const TImportRRUDef&) = delete;

    // Runs the import with the fields below as the caller set them.
    void DoImportRRU();

    // The value-type letter of a packet column ("c", "n", "d", "t"); "" for the types that have
    // none (booleans, blobs and the other non-text kinds), whose columns are not written.
    static QString TypeLetter(TFieldType type);
    // The report files, in the working directory.
    static QString RolesReportFile();
    static QString UsersReportFile();

    QString FImpDir;
    TStringList* SelectedResponsibility = nullptr;
    TStringList* SelectedRole = nullptr;
    TStringList* SelectedUser = nullptr;
    bool FImportRolesWithAResp = true;
    bool FImportUsersWithARespRole = true;
    int StepWhen = 1;
    TOnWriteLog WriteLog;
    TOnWriteStatus WriteStatus;
    TOnStepIt StepIt;
    // Shows a missing-items report; never called in service mode.
    TOnShowReport ShowReport;

private:
    enum class TLoop { Responsibilities, RolesWithResp, Roles, UsersWithRoles, Users };
    void RunLoop(TLoop loop);
    void ImportResponsibility(const QString& name);
    void ImportRole(const QString& name);
    void ImportRoleWithAResp(const QString& name);
    void ImportUser(const QString& name);
    void ImportUserWithARespRole(const QString& name);
    void CheckRoleResponsibilities(const QString& list);
    void CheckUserRoles(const QString& role);
    void DeleteImportedFiles();

    // The path of the object's file in FImpDir, found without regard to case; "" when none.
    QString TransferFile(const QString& name, const QString& ext) const;
    // Loads a packet and checks its column names; false when it holds no row.
    bool LoadPacket(TClientDataSet& cds, const QString& path) const;
    // LoadPacket, and a packet with rows checked against the columns of its table.
    bool LoadObjectPacket(TClientDataSet& cds, const QString& path, const QString& table);
    // The columns of a table, lower-cased, read once a run.
    const QSet<QString>& TableColumns(const QString& table);
    // Refuses a packet holding a column that would be written and that the table lacks.
    void CheckColumns(TClientDataSet& cds, const QString& path, const QString& table);
    // LoadObjectPacket of a file that may be missing (path ""); false without rows.
    bool CheckFile(TClientDataSet& cds, const QString& path, const QString& table);
    // The files an object reads, as its import will read them: a responsibility's; a role's,
    // with those of its responsibilities; a user's, with those of its roles.
    void CheckResponsibilityFiles(const QString& name);
    void CheckRoleFiles(const QString& name, bool withResponsibilities);
    void CheckUserFiles(const QString& name, bool withRoles);
    // The names of a role's userroles, trimmed, empty ones left out.
    static QStringList ResponsibilityNames(const QString& userroles);
    // The first column of every row of sql, whose one parameter param is value.
    QStringList StoredValues(const QString& sql, const QString& param, const QString& value);
    // Runs work in one transaction of the session's current connection: one object.
    void InTransaction(const std::function<void()>& work);
    // Writes every row of cds into table. keyOf gives the condition of a row (with ":name"
    // markers) and its values; deleted says that the object's rows were deleted before.
    struct TRowKey;
    void ImportRows(TClientDataSet& cds, const QString& table, bool deleted, const std::function<TRowKey()>& keyOf);
    // The condition of every row of an object matched by its lower-cased name alone.
    TRowKey NameKey(const QString& column, const QString& lname) const;
    void WriteReportLine(bool users, const QString& line);
    void CloseReport(bool users);
    QString NameFilter(const QString& column) const;
    QString LowerOf(const QString& column) const;
    void Trace(const QString& s) const;

    TQvProvider* Qvpro; // not owned
    bool FromService;
    std::unique_ptr<TXDS> Ixds, Exds, Pxds, Rxds;
    // The ".uwr" file of the user being imported, beside the ".usr" file in Ixds.
    std::unique_ptr<TClientDataSet> Uxds;
    QString RRUName;
    std::unique_ptr<QFile> f1;
    bool ChkResp = false, ChkResplog = false, ChkUser = false, ChkUserlog = false;
    QHash<QString, QSet<QString>> FTableColumns;
};
