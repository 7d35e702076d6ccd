#pragma once
// Validation of what going online converted. Every designer record a conversion wrote for one
// definition is loaded again into its designer structure of the definition application and put
// through the pass a save of that record runs (the validator with its checks on). A record that
// fails adds its lines to the converter's ValidateErrList: an empty line (all elements but the
// first), a header naming the record, and the validator's message; an error raised while one
// record is checked adds the header and the message. An error outside a record check (opening
// a designer structure, reading the record ids) ends the definition's checks with
// "Error in - " + name + ": " + message.
//
// The record ids are read with the definition's name bound as a parameter.

#include <QString>

#include <functional>

class TClientDataSet;
class TDesignerSet;
class TIViewTables;
class TQvProvider;
class TXDS;
class TstructInTable;

// The checks of a structure, on the structure converter (its defQvp, ValidateErrList and save log).
class TStructValidate {
public:
    explicit TStructValidate(TstructInTable& Owner);
    ~TStructValidate();
    TStructValidate(const TStructValidate&) = delete;
    TStructValidate& operator=(const TStructValidate&) = delete;

    // Fills the owner's ValidateErrList (emptied first); needs the owner's defQvp.
    void ValidateStructure(const QString& Name);

    void ValidateTstructRecord(const QString& Name);
    void ValidateDcRecords(const QString& Name);
    void ValidateFieldRecords(const QString& Name);
    void ValidateMDMapRecords(const QString& Name);
    void ValidateGenMapRecords(const QString& Name);
    void ValidateFillGridRecords(const QString& Name);

    // Whether a field record of that stored mode of entry is a select-field record (mntss):
    // exactly the three modes the select-field records are written with.
    static bool IsSelectFieldMode(const QString& Mode);

private:
    // The rows of one element (id first), the designer structure prepared before the query or
    // only when it returned rows; logLine and header from the row.
    void CheckElements(const char* Structure, const QString& Sql, const QString& Name, bool PrepareFirst,
                       const std::function<QString(TClientDataSet&)>& LogLine,
                       const std::function<QString(TClientDataSet&)>& Header);
    void Add(const QString& line);
    void OpenQuery(const QString& sql, const QString& name, bool reopen);

    TstructInTable& owner;
    TQvProvider* qvp = nullptr;
    TXDS* xds = nullptr; // the check data set of the current run
};

// The checks of an iview, on the iview converter (its defQvp, ValidateErrList and error file).
class TIviewValidate {
public:
    explicit TIviewValidate(TIViewTables& Owner);
    ~TIviewValidate();
    TIviewValidate(const TIviewValidate&) = delete;
    TIviewValidate& operator=(const TIviewValidate&) = delete;

    // Fills the owner's ValidateErrList (emptied first); needs the owner's defQvp.
    void ValidateStructure(const QString& Name);

    void ValidateIviewRecord(const QString& Name);
    void ValidateIviewTransRecord(const QString& Name);
    void ValidateSqlRecords(const QString& Name);
    void ValidateParamRecords(const QString& Name);
    void ValidateColumnRecords(const QString& Name);
    void ValidateSubTotalRecords(const QString& Name);
    void ValidateHyperlinkRecords(const QString& Name);
    void ValidateColumnFormatRecords(const QString& Name);

private:
    // The record of the first row only, everything inside the record's failure handling.
    void CheckFirst(const char* Structure, const QString& Sql, const QString& Name, const QString& Header);
    // Every row; the structure prepared before the query or only when it returned rows.
    void CheckEvery(const char* Structure, const QString& Sql, const QString& Name, bool PrepareFirst,
                    const std::function<QString(TClientDataSet&)>& Header);
    void OpenQuery(const QString& sql, const QString& name, bool reopen);

    TIViewTables& owner;
    TQvProvider* qvp = nullptr;
    TXDS* xds = nullptr;
};
