/*
 * Hands the mail sender a callback that copies an iview PDF request into a TPDFSave and runs
 * IviewtoPDF on it.
 */
#include "uMailPdfInstall.h"

#include "StringList.h"
#include "uDisplayTypes.h"
#include "uSaveAsPDF.h"
#include "uXSMTP.h"

void InstallMailIviewPdf()
{
    TXSMTP::IviewPdfWriter() = [](const TIviewPdfRequest& r) {
        // The writer gets only the addresses of these lists, so they must outlive IviewtoPDF;
        // being declared before p, they are destroyed after it.
        TStringList names, aligns;
        for (const QString& s : r.ColNames)
            names.Add(s);
        for (const QString& s : r.AlignList)
            aligns.Add(s);
        TPDFSave p;
        p.Qvp = r.Qvp;
        p.iviewGrid = r.Grid;
        // Dereferenced without a test, so a request must carry a grid.
        p.TotalRows = r.Grid->RowCount();
        p.RemRows = r.Grid->RowCount();
        p.RowHeight = r.RowHeight;
        p.icap = r.Caption;
        p.ihead1 = r.Head1;
        p.ihead2 = r.Head2;
        p.ihead3 = r.Head3;
        p.ifoot1 = r.Foot1;
        p.ifoot2 = r.Foot2;
        p.PDFFileName = r.FileName;
        p.colnames = &names;
        p.alignmentlist = &aligns;
        p.cols = r.Cols;
        p.HdrAlign = r.HdrAlign;
        p.FtrAlign = r.FtrAlign;
        p.showdetails = r.ShowDetails;
        p.Details = r.Details;
        p.IviewtoPDF();
    };
}
