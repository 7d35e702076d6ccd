#pragma once
// TDosPrintDoc: a filled text print document for a character printer. Lines arrive as plain
// text with directives ("</NAME params>"); the class sorts them into a page list, repeats
// headers and footers across the page breaks inside tables, adds the printer commands of the
// format's command block at report and page boundaries, and prints the page list as a raw job.

#include "UDosPrint.h"

#include <QStringList>

class TDosPrintDoc : public TDosPrint {
public:
    explicit TDosPrintDoc(TDBManager* dbMan);
    ~TDosPrintDoc() override;

    void StartPrint() override;
    void PrintString(const QString& Str) override;

    bool ProcessCommand(const QString& evnt);
    void RevPos();

    QStringList TempStrList, PrintPgStrList, PHStrList, PFStrList, THStrList, TFStrList, RFStrList;
    bool WritePgNo = false, PgNoWritten = false, StartDirectiveFound = false, PgNoTagFound = false;
    bool PgHeader = false, DocPgFooter = false, TabHeader = false, DocTable = false, TabFooter = false,
         DocRepFooter = false;
    bool PageSkip = true;
    int oldLinesPrinted = 0;
    int DocLinesPrinted = 0;
    int DocPgNo = 0;
    int forcount = 0, revcount = 0;
    int deltill = -1;
    bool zerodir = false;
    int DocLinesPerPage = 72;
    const QStringList* Commands = nullptr;  // not owned
    QString LastPage;
    // The name of the page-list file of the last StartPrint (under StartPath).
    QString PageListFile;

    void FinishDocument();

protected:
    void ScanDirectives(const QString& s);
    void ProcessDirective(const QString& seg);
    void ContinueOnNewPage();
    void EjectPage();
    void ApplyLinesPerPage(const QString& params);
    void AddPrinted(const QString& line) { PrintPgStrList.append(line); ++DocLinesPrinted; }
    void AddList(const QStringList& l) { for (const QString& s : l) AddPrinted(s); }
    void CheckPageFullDoc();
    QString PageNoText();
};
