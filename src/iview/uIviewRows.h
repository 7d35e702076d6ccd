#pragma once
// The column values of one iview-table row, recorded on a dataset with TXDS::Submit, shared by
// the runtime table writers and the designer rows written from SQL (which differ where the
// designer flag says). Internal to src/iview.

#include "XmlDoc.h"

#include <QString>

class TXDS;

namespace iviewrows {

// The IVIEWMAIN / zir_iviewmain columns from the iview element. The designer row writes ViewType
// "Classic" for an empty b38 and leaves an empty page size out.
void SubmitMainRow(TXDS& x, const TXMLNode& iv, const QString& iname, const QString& caption, bool designer);
// The IVIEWCOLS / zir_iviewcols columns of a querycol or column element with its order number;
// the designer row leaves the cell fonts empty.
void SubmitColumnRow(TXDS& x, const TXMLNode& col, const QString& iname, const QString& icaption, int ordno,
                     bool designer);
// The IVIEWPARAMS / zir_iviewparams columns of a params element: the runtime row numbers it by
// position (ordno) and names the value column VALUE, the designer row takes its order number
// from ord and names the value column PVALUE.
void SubmitParamRow(TXDS& x, const TXMLNode& p, const QString& iname, const QString& ordno, bool designer);
// The IVIEWBUTTONS / zir_iviewbuttons columns of one child of comps.
void SubmitButtonRow(TXDS& x, const TXMLNode& b, const QString& iname, int ordno);

} // namespace iviewrows
