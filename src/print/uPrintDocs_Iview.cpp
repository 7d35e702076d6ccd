// Iview output files of print to file: the iview run through the query engine without a
// parameter window and written as HTML, a spreadsheet (the HTML table as .xlsx), a PDF of the
// result grid or a word-processor document of it; multi-select parameters as selection tables;
// the "getcell" answers from the result grid.

#include "uPrintDocs.h"
#include "uPrintDocsPrivate.h"

#include "Cp1252.h"
#include "Errors.h"
#include "Format.h"
#include "Spreadsheet.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbKind.h"
#include "uDisplayTypes.h"
#include "uGeneralFunctions.h"
#include "uMSWord.h"
#include "uMarvexQuery.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uSaveAsPDF.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>

#include <algorithm>

using namespace PrintDocsInternal;

namespace {

// The rows of the HTML tables of the query's page, each cell's value as the page holds it (line
// breaks, tabs and blanks kept); rows without cells left out. valueRows gets whether each is a
// row of values.
TSheetRows HtmlTableRows(const QString& html, QList<bool>& valueRows)
{
    TSheetRows rows;
    QList<bool> values;
    const QList<QStringList> all = TMarvexQuery::PageTableRows(html, &values);
    for (qsizetype i = 0; i < all.size(); ++i)
        if (!all[i].isEmpty()) {
            rows << all[i];
            valueRows << values[i];
        }
    return rows;
}

TStringList ToList(const QStringList& l)
{
    TStringList t;
    for (const QString& s : l)
        t.Add(s);
    return t;
}

} // namespace

void TPrintDocs::PrintIviewToFile(const QString& iviewName, TMarvexEVAL* ev, const QString& outFile)
{
    iview.reset();
    x__Sg.reset();
    std::unique_ptr<TXDS> font(dbm().GetXDS(nullptr));
    font->SetBuffered(true);
    struct TRelease {
        TPrintDocs& h;
        ~TRelease()
        {
            h.iview.reset();
            h.x__Sg.reset();
        }
    } release{*this};
    iview = std::make_unique<TMarvexQuery>(Qvp);
    iview->dbm = Qvp->dbm;
    iview->parser->OnGetCell = [this](const QString& c, const QString& rc, const QString& rv) {
        return GetIviewCell(c, rc, rv);
    };
    const QString type = QvPrintFileType.toLower();
    QString out = outFile.isEmpty() ? QString() : CheckedFolderPath(outFile, QStringLiteral("output file"));
    const QString stamp = BaseNameOf(iviewName, QStringLiteral("iview name")) + u'_' + gf().NowString();
    if (type == QLatin1String("html") || type == QLatin1String("excel")) {
        iview->ShowAsHtml = true;
        // the page is read back from its file (the spreadsheet too), never from HTML
        iview->StreamHtmlFile = true;
        if (out.isEmpty()) {
            out = stamp + QStringLiteral(".html");
        } else if (type == QLatin1String("excel")) {
            const QString ext = ExtractFileExt(out);
            if (!ext.isEmpty())
                out.replace(ext, QStringLiteral(".html"));
        }
        iview->SetStringGrid(nullptr);
    } else {
        if (out.isEmpty())
            out = stamp + (type == QLatin1String("worddoc") ? QStringLiteral(".doc") : QStringLiteral(".pdf"));
        iview->ForQvService = true;
        x__Sg = std::make_unique<TStringGridData>();
        iview->SetStringGrid(x__Sg.get());
    }
    QString folder = FolderOf(out);
    if (folder.isEmpty()) {
        folder = gf().StartPath + QStringLiteral("PrintJobs/");
        out = folder + out;
    }
    QDir().mkpath(folder);
    iview->GetParamValue = nullptr;
    iview->SortIView = nullptr;
    iview->QvProvider = Qvp;
    iview->fontCDS = font.get();
    iview->OnLoadtstruct = nullptr;
    iview->paramvalues = TXMLNode();
    iview->displayParamWin = false;
    iview->ParamsGiven = true;
    iview->FromLoadIview = true;
    if (!QvPrintParamString.isEmpty())
        SetIviewParams();
    iview->ParentParser = ev;
    iview->purpose.clear();
    iview->xml.reset();
    iview->bPerfData = false;
    iview->Open(iviewName, QString());
    iview->htmlFilePath = out;
    iview->ExecuteQuery();
    if (type == QLatin1String("excel")) {
        out = SaveHtmlAsExcel(out);
    } else if (type == QLatin1String("pdf")) {
        SetIviewHeadings();
        SaveAsPDF(out);
    } else if (type == QLatin1String("worddoc")) {
        SetIviewHeadings();
        SaveAsWordDoc(out);
    }
    if (FileNames)
        FileNames->append(out);
}

QString TPrintDocs::GetIviewCell(const QString& ColName, const QString& RColName, const QString& Rvalue)
{
    if (!iview || !iview->StringGrid())
        return QString();
    const TStringGridData& g = *iview->StringGrid();
    const int search = iview->GetColNo(RColName);
    const int col = iview->GetColNo(ColName);
    if (search < 0 || search >= g.ColCount() || col < 0 || col >= g.ColCount())
        return QString();
    const QString wanted = Trim(Rvalue);
    for (int r = 1; r < g.RowCount(); ++r)
        if (Trim(g.Cells(search, r)) == wanted)
            return gf().RemoveSeparator(g.Cells(col, r));
    return QString();
}

void TPrintDocs::SplitParamString(QStringList& list)
{
    const QString s = Trim(QvPrintParamString);
    if (!s.contains(u'~')) {
        list << s;
        return;
    }
    const QStringList pieces = s.split(u'~');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i == pieces.size() - 1 && Trim(pieces[i]).isEmpty())
            break;
        list << pieces[i];
    }
}

void TPrintDocs::SetIviewParams()
{
    QStringList pieces;
    SplitParamString(pieces);
    for (const QString& piece : pieces) {
        const qsizetype open = piece.indexOf(u'(');
        const qsizetype eq = piece.indexOf(u'=');
        // A piece without "(" is name=value of type C.
        const QString name = Trim(open >= 0 ? piece.left(open) : (eq >= 0 ? piece.left(eq) : QString()));
        if (name.isEmpty())
            continue;
        const QString value = eq >= 0 ? Trim(piece.mid(eq + 1)) : QString();
        QString type = open >= 0 ? Trim(piece.mid(open + 1, 1)).toUpper() : QString();
        if (type.isEmpty())
            type = QStringLiteral("C");
        if (value.contains(u'|'))
            CreateSelectionTable(name, type, value);
        else
            iview->parser->RegisterVar(name, type.at(0), value);
    }
}

void TPrintDocs::CreateSelectionTable(const QString& name, const QString& /*ptype*/, const QString& values)
{
    const QString table = name + QStringLiteral("selection") + QString::number(gf().SesCount);
    // The parameter's name names a table: only a plain identifier is taken.
    QvProviderInternal::CheckSqlIdentifier(table, QStringLiteral("selection table"));
    gf().selectTable += table + u',';
    const TDbKind kind = Qvp->dbm->Connection->Kind();
    // MariaDB takes the MySQL form (varchar2 is Oracle's).
    const QString column = (kind == TDbKind::MsSql || kind == TDbKind::MySql || kind == TDbKind::MariaDb
                            || kind == TDbKind::Postgre)
                               ? QStringLiteral("varchar(200)")
                               : QStringLiteral("varchar2(200)");
    const bool remote = gf().RemoteLogin;
    const auto run = [remote](TXDS& q) {
        if (remote)
            q.open();
        else
            q.execsql();
    };
    bool existed = false;
    try {
        std::unique_ptr<TXDS> q(dbm().GetXDS(nullptr));
        q->SetSqlText(QStringLiteral("create table ") + table + QStringLiteral(" (selection ") + column
                      + QStringLiteral(" primary key)"));
        run(*q);
    } catch (const std::exception&) {
        // The table may be there from an earlier run.
        existed = true;
    }
    std::unique_ptr<TXDS> q(dbm().GetXDS(nullptr));
    if (existed) {
        // A table left by a run that never reached the query (a failed insert, a stopped
        // program) holds values of that run: the selection is only the values given now.
        q->SetSqlText(QStringLiteral("delete from ") + table);
        run(*q);
        q->close();
    }
    QStringList pieces;
    for (const QString& piece : values.split(u'|')) {
        if (piece.isEmpty())
            break;
        pieces << piece;
    }
    const QString insert = QStringLiteral("insert into ") + table + QStringLiteral(" values ");
    const auto one = [&](const QString& piece) {
        q->SetSqlText(insert + QStringLiteral("(:selection)"));
        q->AssignParam(0, piece, QStringLiteral("c"));
        run(*q);
        q->close();
    };
    // A long selection goes in by statements of up to 1,000 rows (the most SQL Server takes in
    // one), a round trip each; Oracle and Access take one row a statement. A statement the table
    // refuses (a repeated value) is run again value by value, so the values before the refused
    // one are in and its own error is raised.
    const bool manyRows = kind == TDbKind::Postgre || kind == TDbKind::MySql || kind == TDbKind::MariaDb
                          || kind == TDbKind::MsSql;
    const qsizetype rows = manyRows ? 1000 : 1;
    for (qsizetype start = 0; start < pieces.size(); start += rows) {
        const qsizetype count = std::min(rows, pieces.size() - start);
        if (count == 1) {
            one(pieces[start]);
            continue;
        }
        QString sql = insert;
        sql.reserve(insert.size() + count * 16);
        for (qsizetype i = 0; i < count; ++i)
            sql += (i ? QStringLiteral(",(:s") : QStringLiteral("(:s")) + QString::number(i + 1) + u')';
        try {
            q->SetSqlText(sql);
            for (qsizetype i = 0; i < count; ++i)
                q->AssignParam(int(i), pieces[start + i], QStringLiteral("c"));
            run(*q);
            q->close();
        } catch (const std::exception&) {
            q->close();
            for (qsizetype i = 0; i < count; ++i)
                one(pieces[start + i]);
        }
    }
}

namespace {

QString XValue(const TXMLNode& master, const char* code)
{
    if (!master)
        return QString();
    const TXMLNode n = master.ChildNodes().FindNode(QLatin1String(code));
    return n ? n.NodeValue() : QString();
}

} // namespace

void TPrintDocs::SetIviewHeadings()
{
    if (!iview)
        return;
    const TXMLNode m = iview->XMaster;
    QString h[3] = {XValue(m, "b9"), XValue(m, "b10"), XValue(m, "b11")};
    for (QString& s : h)
        if (!s.isEmpty())
            s = iview->RePlaceCaption(QStringLiteral("headercaption"), s);
    Heading1 = h[0];
    Heading2 = h[1];
    Heading3 = h[2];
    chkdetailsfooter = false;
    const QString b35 = XValue(m, "b35");
    if (!b35.isEmpty())
        chkdetailsfooter = b35.toLower() == QLatin1String("true");
    x__Foottext1 = XValue(m, "b15");
    x__Foottext2 = XValue(m, "b16");
}

QString TPrintDocs::SaveHtmlAsExcel(const QString& htmlFile)
{
    // No spreadsheet program here: the query engine's HTML table is written as a workbook by the
    // spreadsheet layer, always .xlsx.
    QString result;
    try {
        QString folder = FolderOf(htmlFile);
        if (folder.isEmpty())
            folder = gf().StartPath + QStringLiteral("Printdocs/");
        QDir().mkpath(folder);
        const QString target = folder + QString(NameOf(htmlFile)).replace(QStringLiteral(".html"), QStringLiteral(".xlsx"));
        if (!htmlFile.isEmpty()) {
            QFile f(htmlFile);
            if (!f.open(QIODevice::ReadOnly))
                throw EQvError(QStringLiteral("Cannot open file \"") + htmlFile + u'"');
            // The query engine writes its page file in Windows-1252; read as UTF-8, every
            // accented letter of the rows would reach the workbook as a replacement mark.
            const QByteArray bytes = f.readAll();
            const QString html = bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.mid(3)) : FromCp1252(bytes);
            f.close();
            // A numeric column's values become number cells, as a spreadsheet program types them
            // when it opens the page.
            TSheetNumbers numbers = iview ? iview->ShownNumbers() : TSheetNumbers();
            const TSheetRows rows = HtmlTableRows(html, numbers.ValueRows);
            WriteXlsx(target, rows, QString(), [this](const QString& line) { Trace(line); }, numbers);
            result = target;
            QFile::remove(htmlFile);
        }
    } catch (const std::exception& e) {
        const QString m = MessageOf(e);
        LogLine(QStringLiteral("SaveHtmlAsExcel"), m);
        Trace(m);
        throw EQvError(QStringLiteral("Error in SaveHtmlAsExcel:") + m);
    }
    return result;
}

void TPrintDocs::SaveAsPDF(const QString& file)
{
    Trace(QStringLiteral("Generating PDF file"));
    try {
        auto p = std::make_unique<TPDFSave>();
        const TStringList names = ToList(iview->ColNames);
        const TStringList aligns = ToList(iview->AlignmentList);
        p->TotalRows = p->RemRows = x__Sg->RowCount();
        p->iviewGrid = x__Sg.get();
        p->RowHeight = x__Sg->RowHeights(0) - 6;
        p->icap = iview->QueryCaption;
        p->ihead1 = Heading1;
        p->ihead2 = Heading2;
        p->ihead3 = Heading3;
        p->PDFFileName = file;
        p->colnames = &names;
        p->alignmentlist = &aligns;
        p->HdrAlign = XValue(iview->XMaster, "b36").toLower();
        p->FtrAlign = XValue(iview->XMaster, "b37").toLower();
        p->cols = &iview->Cols;
        p->ifoot1 = x__Foottext1;
        p->ifoot2 = x__Foottext2;
        if (chkdetailsfooter) {
            p->showdetails = true;
            p->Details = gf().username + u' ' + DateTimeToStr(dbm().GetServerDateTime());
        }
        p->Qvp = Qvp;
        p->IviewtoPDF();
        p->pgbar = nullptr;
        Trace(QStringLiteral("PDF file is generated"));
    } catch (const std::exception& e) {
        const QString m = MessageOf(e);
        Trace(m);
        LogLine(QStringLiteral("SaveAsPDF"), m);
        throw EQvError(QStringLiteral("Error in SaveAsPDF:") + m);
    }
}

void TPrintDocs::SaveAsWordDoc(const QString& file)
{
    Trace(QStringLiteral("Generating Word File"));
    try {
        auto w = std::make_unique<uMSWord::TMSWord>();
        w->dbm = Qvp->dbm;
        w->QvProvider = Qvp;
        w->SG = x__Sg.get();
        w->Head1 = Heading1;
        w->Head2 = Heading2;
        w->Head3 = Heading3;
        w->TransDesc = XValue(iview->XMaster, "a3");
        w->AlignList = iview->AlignmentList;
        w->ColNames = iview->ColNames;
        w->ForMail = true;
        // A mail document gets ".doc" added to its save name: the name is given without it.
        w->SaveFile = file.endsWith(QLatin1String(".doc"), Qt::CaseInsensitive) ? file.left(file.size() - 4) : file;
        w->CopyIViewToWord();
        if (!w->Errstr.isEmpty())
            throw EQvError(w->Errstr);
        Trace(QStringLiteral("Doc file is generated"));
    } catch (const std::exception& e) {
        const QString m = MessageOf(e);
        Trace(m);
        LogLine(QStringLiteral("SaveAsWordDoc"), m);
        throw EQvError(QStringLiteral("Error in SaveAsWordDoc:") + m);
    }
}
