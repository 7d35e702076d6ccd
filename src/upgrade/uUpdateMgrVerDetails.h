#pragma once
// The fixed, ordered catalogue of upgrade steps: which step runs for which platform version, in
// which order, and the versions that ship an upgrade script or a default-structure folder. It is
// built in code each time an upgrade manager is made; nothing of it is stored.

#include <QString>

#include <memory>
#include <vector>

class TGeneralFunctions;
class TQvProvider;
class TStringList;

// The number of a version text (GetNumericVerNo); a text that is no version raises
// "Invalid version number" naming it, before anything is changed.
double UpgradeVersionNumber(const TGeneralFunctions& gf, const QString& verno);

// One catalogue row: the platform version it belongs to (as written), the step name handed to
// the dispatcher (as stored, in its own case) and a statement run after the step (empty in every
// shipped row).
struct Tverupd {
    QString verno;
    QString progname;
    QString sql;
};
using verupd = Tverupd*;

class TUpdateMgrVerDetails {
public:
    // Traces "<< Intializing Updation Script to Update >>"; the row list starts empty.
    explicit TUpdateMgrVerDetails(TQvProvider* qvpro);
    ~TUpdateMgrVerDetails();
    TUpdateMgrVerDetails(const TUpdateMgrVerDetails&) = delete;
    TUpdateMgrVerDetails& operator=(const TUpdateMgrVerDetails&) = delete;

    void AddRec(const QString& vno, const QString& progname, const QString& sql);
    // Appends the catalogue rows in their order.
    void addRecord();
    // updateavailable: a row lies above the stored version (and at or above the floor).
    void CheckForUpdate();
    // The versions that ship an upgrade script, and those that ship a default-structure folder.
    static void addpatchrecord(TStringList& sl);
    static void addImpStructRecord(TStringList& sl);

    TQvProvider* qvp = nullptr; // not owned
    verupd v = nullptr;
    std::vector<std::unique_ptr<Tverupd>> tv;
    bool updateavailable = false;
};
