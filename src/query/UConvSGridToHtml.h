#pragma once
// TConvertStrGridToHTML: writes a report grid the string-grid family filled as one HTML page
// (UTF-16 with a byte-order mark), for mail and for spreadsheet programs.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TMarvexQuery;
class TQvProvider;
class TStringGridData;

namespace query {
struct TColData;
}

class TConvertStrGridToHTML {
public:
    // The progress display a caller may hand over.
    struct TProgressBar {
        int Max = 0;
        int Position = 0;
    };

    TConvertStrGridToHTML();
    ~TConvertStrGridToHTML();
    TConvertStrGridToHTML(const TConvertStrGridToHTML&) = delete;
    TConvertStrGridToHTML& operator=(const TConvertStrGridToHTML&) = delete;

    // Raises "Unable to create a html file" when the page cannot be built or saved.
    void SaveAsHtmlFile(const QString& QName, const QString& FileName);
    // Colour, bold flag and size of a data cell, separated by commas.
    QString Getcellfontstr(int cl, int rw);

    QString Heading1, Heading2, Heading3, Footer1, Footer2, Details;
    int BorderSize = 0;
    // One alignment letter per grid column, column 1 first.
    QString ColumnsDatatype;
    // The grid to write; the writer owns it.
    std::unique_ptr<TStringGridData> StringGrid;

    bool ForMail = false;
    bool showdetails = false;
    bool IsSendToXL = false;
    QString QueryCaption;
    QString XlExpWithCaption;
    int pivot = -1;
    TMarvexQuery* iview = nullptr;    // not owned
    TQvProvider* QvProvider = nullptr; // not owned
    TProgressBar* pgbar = nullptr;     // not owned
    QString HdrAlign, FtrAlign;
    // The status texts of spreadsheet mode.
    std::function<void(const QString& Text)> stbar;

private:
    void WriteHead(QStringList& out);
    void WriteBody(QStringList& out);
    void WriteFooter(QStringList& out);
    void WritePivotRow(QStringList& out);
    QString CellFontRules(query::TColData& C, int k, int r);
    QString NumberFormat(const QString& text) const;
    void Step(int n);

    QString QueryName;
    query::TColData* coldata = nullptr;
    int tColumns = 0;
    int tWidth = 0;
};
