#pragma once
// The text print-format engine: a plain-text template of sections, tables and placeholders made
// into the pages of a document for text-mode printers, saved as a Windows-1252 text file and
// handed to the printer (lp, or smbclient for the network printer PrinterDetails.txt names).

#include "XmlDoc.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TDBManager;
class TGeneralFunctions;
class TStoreData;
class TValidate;
class TXDS;

namespace uDosObject {

struct TPreProc {
    QString name;      // the total token "<#" table "." source "." field ">"
    QString fieldname; // the data placeholder summed
    double value = 0;
    int width = 0;      // characters from the "#" to the end of the declaring line
    int fieldwidth = 0; // width of the summed data placeholder, braces included
};
using pPreProc = TPreProc*;

struct TTable {
    QString name;
    QString source;
    QStringList th, td, tdmerge, tf, value;
    std::vector<std::unique_ptr<TPreProc>> ppList;
    QString Key() const { return name + source; }
};
using PTable = TTable*;

class TDosObject {
public:
    TDosObject();
    ~TDosObject();
    TDosObject(const TDosObject&) = delete;
    TDosObject& operator=(const TDosObject&) = delete;

    void PrepareDoc();
    void Print();
    QString ModifyHandleFile(int RandomNo);
    static QString RemoveSplCharInPreview(const QString& LineStr);

    // Steps of the run
    void SQLtoCDSList();
    void AddtoStrList(const QString& linestr);
    void CalculateRecordCount();
    void FillTableValues();
    void PreparePages();
    void CopyPages();
    void ReplaceTableLines();
    void LinestobeDeleted();
    void ReplacePageTotals();
    void AutoGrowTable();
    void ReplaceTotalPageNumber();
    void WriteTable();

    QString ReplaceLine(const QString& LineStr, const QString& Source);
    QString ReplaceValue(const QString& FName);
    QString ReplaceValue(const QString& FName, const QString& Source);
    static int AddNewLines(const QString& str, QStringList& strList);
    static QString ProcessCommand(const QString& cmd);

    void WritePageHeader();
    void WritePageFooter();
    void WriteReportHeader();
    void WriteReportFooter();
    void InsertReportHeader(int j);
    void InsertReportFooter(int j);

    // Section lists and state
    QStringList cpslist, crslist, crelist, phlist, pflist, rhlist, rflist, pretemplatelist, posttemplatelist;
    int totalpages = 1;
    bool incmd = false, inph = false, inrh = false, inpf = false, inrf = false, inth = false, intf = false,
         intable = false, intdmerge = false, incps = false, incrs = false, incre = false;
    int lpp = 66;
    QStringList runtblslist;
    int rowNumber = 0;
    QString FType;
    std::vector<std::unique_ptr<TTable>> pTableList;
    PTable ptbl = nullptr;
    std::vector<std::unique_ptr<TXDS>> pCDSList;
    QString totalpageslno;
    QString DynamicSQL;
    bool bpretemplate = true;
    bool bstreppage = false, bstpagerep = false, bendreppage = false, bendpagerep = false;
    int insrepindex = 0;

    // Inputs
    QStringList FormatLines;
    bool AutoSize = false;
    bool AutoGrow = false;
    QString LinesPerPage = QStringLiteral("66");
    TStoreData* StoreData = nullptr;
    TXMLNode DSourceNode;
    TDBManager* dbm = nullptr;
    TValidate* validate = nullptr;
    QStringList PrintString;
    QString formname;
    bool PrintMode = false;

    // The file PrepareDoc wrote.
    QString OutputFile;
    // Host and share of the network printer ModifyHandleFile chose; empty for the local one.
    QString NetHost, NetShare;

private:
    TGeneralFunctions* gf() const;
    QString StartPath() const;
    void Message(const QString& text);
    QString Fit(const QString& value, int W) const;
    void PageNumberLine(int page, const QString& of);
    void ClosingLines(int page);
};

// Windows-1252 bytes of the lines, each ended by CR LF, without a byte order mark.
QByteArray TextFileBytes(const QStringList& lines);

} // namespace uDosObject

using uDosObject::TDosObject;
