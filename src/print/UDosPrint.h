#pragma once
// TDosPrint: renders tagged print text for a character printer. Each line becomes plain text
// with Epson ESC/P codes (bold, italic, underline, condensed), tables are ruled with the
// box-drawing bytes of code page 437 (or "|" and "-"), pages have a fixed length and end with
// "Page No : n" and a form feed. Lines go to the line file; printing writes the dos file and
// hands it to the printer as a raw job (UDirectPrint.h).

#include "UPrintReport.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

class TDosPrint : public TPrintReport {
public:
    explicit TDosPrint(TDBManager* dbMan);
    ~TDosPrint() override;

    void StartPrint() override;
    void PrintString(const QString& Str) override;
    bool CheckEOP() override;
    void SetPreview(bool) override {}
    // The text preview window (through PreviewHook); the page index is built first.
    void ShowForm() override;
    void SetLeftMargin(float x) override;
    void SetRightMargin(float x) override;
    void SetBottomMargin(float x) override;
    void SetTopMargin(float x) override;

    // Closes the line file after "dosfile savedsuccessfully"; the argument is not used.
    void SaveToFile(const QString& FileSavePath);
    // Writes the dos file StartPath + DosPrintFile (initialisation line, then the line file)
    // and sends it to the printer (EndPrintProcess).
    void StartPrintDosFile();
    void EndPrintProcess();

    int LinesPerPage() const { return FLpp; }
    void SetLinesPerPage(int v) { FLpp = (v <= 0 || v == 62) ? 62 : v - 5; }
    void SetPageWidth(int v) { FPageWidth = v, PgWidth = v; }
    void SetFontName(const QString& name) { FFontName = name; }

    // The line file: created at FileSavePath (StartPath + "DosLines.txt" when empty) before the
    // first line is written.
    void OpenLineFile();

    // Public options.
    bool CondensedMode = false;
    bool EnableGraphicChar = false;
    QChar VlineChar = u' ';
    QString Orientation;
    QString DosPrintFile = QStringLiteral("DPFile.txt");
    QString FileSavePath;
    QString PgSkipChar = QString(QChar(12));
    int FLpp = 0;
    // Bytes as Windows-1252 text (every byte one character); the line buffer.
    QString PrintText;

    // The text preview: the page index of the dos file ("1", then the line number of every
    // page separator), the code sequences removed from shown lines, and the shown lines of page k
    // (codes stripped in list order, bytes as code page 437 glyphs, each behind two blanks).
    QStringList DosPgIndex;
    QStringList SrlPrinterChars;
    QString DosFilePath() const;
    void BuildDosPageIndex();
    int DosPageCount() const { return std::max(0, int(DosPgIndex.size()) - 1); }
    QStringList DosPreviewPage(int k) const;
    // A Windows-1252 text's bytes shown as code page 437 glyphs.
    static QString Cp437Glyphs(const QString& bytes);

    // Code strings (each char one byte).
    static QString NormalPrefix();
    QString ModePrefix() const;

protected:
    void WriteRaw(const QString& line);    // prefix + line, counted
    void WriteLine();                      // NewLine of the text printer
    void AddWord(QStringView w);
    void DosProcessTag(const QString& tag);
    void DosNewPage();
    void WritePageFooter();
    void DosPrintPageHeader();
    void DosPrintHeaders();
    void DosCenterText(const QString& text);
    void DosRightAlignText(const QString& text);
    void ReadLineLikeBody(const QString& s, const QString& stopTag, bool processStop);
    void CloseOutput();
    void ResetIniPageNo();
    // Tables.
    void DosPrintTableHeader();
    void PrintTableTopBorder();
    void LeftCell(int w, const QString& t);
    void DosRightCell(int w, const QString& t);
    void DosCenterCell(int w, const QString& t);
    void AddRule(int kind);  // 0 top, 1 between rows, 2 bottom
    void AddRowSeparator(bool draw) { if (draw) AddRule(1); }
    void AddTableBottom(bool draw) { if (draw) AddRule(2); TablelastRowPrinted = true; }

    bool TColLine = true;
    bool TablelastRowPrinted = false;
    int TableCharWidth = 0;
    QString FFontName;
    QFile LineFile;
    bool LineFileOpen = false;
    QByteArray FOutBuf;  // lines not yet written to the line file
    void FlushLines();
};
