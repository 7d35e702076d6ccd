// Column lookup and the evaluator events the engine answers: hide a column, switch a sub-total,
// the detail lines of a ledger voucher.
#include "uMarvexQuery.h"
#include "uMarvexQueryInternal.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Format.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

using namespace query;

namespace {

// Breaks a text for a line width: "~" after the last blank or hyphen before the column is
// passed, never inside quotes; an existing "~" ends a line.
QString WrapNarration(const QString& s, int width)
{
    // With width 5, "ab cdef" passes the limit at "e"; the last break lies after the blank at 3,
    // giving "ab ~cdef", and the next line starts at 4. A word without a break before the limit is
    // left whole.
    QString out;
    int lineStart = 0; // index in out where the current line starts
    int lastBreak = -1;
    QChar quote;
    for (const QChar ch : s) {
        out += ch;
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == u'\'' || ch == u'"') {
            quote = ch;
        } else if (ch == u'~') {
            lineStart = int(out.size());
            lastBreak = -1;
            continue;
        } else if (ch == u' ' || ch == u'-') {
            lastBreak = int(out.size());
        }
        // A blank that itself passes the limit is counted and kept before the "~", so a line may
        // hold one character more than width.
        if (int(out.size()) - lineStart > width && lastBreak > lineStart) {
            out.insert(lastBreak, u'~');
            lineStart = lastBreak + 1;
            lastBreak = -1;
        }
    }
    return out;
}

} // namespace

// Returns the column's number from 1, which is also its grid column, or -1 if there is none. When
// the name itself is unknown, its value in the parent's evaluator is tried as a name: a parent
// variable grp holding "City" leads to the column city. ColNames is searched in lower case.
int TMarvexQuery::GetColNo(const QString& ColName)
{
    int k = ColNames.indexOf(ColName.toLower());
    if (k >= 0)
        return k + 1;
    QString name = ColName;
    if (ParentParser) {
        const QString v = ParentParser->GetVarValue(ColName);
        if (!v.isEmpty())
            name = v;
    }
    k = ColNames.indexOf(name.toLower());
    return k >= 0 ? k + 1 : -1;
}

// The name itself is the fallback, so an empty or unknown parent variable shows up as its own
// name, not as an empty text.
QString TMarvexQuery::GetParentVarValue(const QString& Name)
{
    if (ParentParser) {
        const QString v = ParentParser->GetVarValue(Name);
        if (!v.isEmpty())
            return v;
    }
    return Name;
}

void TMarvexQuery::HideColumn(const QString& columnname)
{
    if (columnname.isEmpty())
        return;
    const int k = GetColNo(columnname);
    // GetColNo gives -1 for an unknown name and is based on ColNames, so the number is checked
    // against Cols before it is used as an index.
    if (k < 1 || k > int(Cols.size()))
        return;
    Cols[k - 1]->hidden = true;
    // The flag alone would not change a grid whose widths are already set; the width of -1 takes
    // the column out of view there.
    if (fStringGrid && k < fStringGrid->ColCount())
        fStringGrid->SetColWidths(k, -1);
}

// Sets the active attribute of the first total whose a13 equals ordno. IsActive treats "F" as off
// and other texts as on.
void TMarvexQuery::ActivateTotal(const QString& ordno, const QString& active)
{
    // This is the index of the last total, so it is -1 when there are none.
    Subtotalscnt = int(XTotals.size()) - 1;
    for (const TXMLNode& t : XTotals)
        if (ChildText(t, QStringLiteral("a13")) == ordno) {
            t.SetAttributes(QStringLiteral("active"), active);
            break;
        }
}

// Appends to ResultStr without clearing it, using "~" as the line end. Reference and cheque lines
// appear if at least one of their parts is given; a date of 0 counts as not given.
void TMarvexQuery::GetLedgerDetails(const QString& Refno, double RefDt, const QString& ChequeNo, double ChqDt,
                                    const QString& BnkName, const QString& t1narr, double trans1id,
                                    const QString& Mname, QString& ResultStr)
{
    auto dateText = [](double d) { return d == 0 ? QString() : DateToStr(d); };
    const QString refDt = dateText(RefDt);
    const QString chqDt = dateText(ChqDt);
    if (!Refno.isEmpty() || !refDt.isEmpty())
        ResultStr += QStringLiteral("Ref. No: ") + parser->Rpad(Refno, 15, u' ') + QStringLiteral(" Ref Dt.:") + refDt
                     + QStringLiteral("~");
    if (!ChequeNo.isEmpty() || !chqDt.isEmpty() || !BnkName.isEmpty())
        ResultStr += QStringLiteral("Chq. No: ") + parser->Rpad(ChequeNo, 15, u' ') + QStringLiteral(" Chq Dt.:") + chqDt
                     + QStringLiteral(" Bank :") + BnkName + QStringLiteral("~");
    const QString narr = WrapNarration(t1narr, 65);
    std::unique_ptr<TXDS> aa = std::make_unique<TXDS>(QStringLiteral("aa"), QvProvider->dbm->Connection, &gf());
    aa->SetBuffered(true);
    // the voucher id and the account name are bound, not spliced into the statement
    aa->CDS->SetCommandText(QStringLiteral(
        "select m1.mname,t2.dbamount,t2.cramount,t2.dbcr from trans2 t2,trans1 t1 ,master m1 where "
        "t1.trans1id=:trans1id and lower(m1.mname) <> :mname and t1.trans1id=t2.trans1id and t2.mid=m1.masterid"));
    // Parameters go by position in the statement: 0 is the voucher id, 1 the account name. The
    // name is lowered here because the statement compares it with lower(m1.mname).
    aa->AssignParam(0, FloatToStr(trans1id), QStringLiteral("n"));
    aa->AssignParam(1, Mname.toLower(), QStringLiteral("c"));
    aa->open();
    // Without any entries the narration is not written either, as it serves as the heading of the
    // list.
    if (aa->CDS->Active() && !aa->CDS->IsEmpty()) {
        const QString n = WrapNarration(narr, 65).trimmed();
        if (!n.isEmpty())
            ResultStr += n + QStringLiteral("~");
        for (aa->CDS->First(); !aa->CDS->Eof(); aa->CDS->Next()) {
            auto text = [&](const char* f) {
                const TField* fld = aa->CDS->FieldByName(QString::fromLatin1(f));
                return fld->IsNull() ? QString() : fld->AsString();
            };
            const QString dbcr = text("dbcr");
            // Just "db", in any case, takes the debit amount; another or an empty mark takes the
            // credit amount.
            const QString amount = dbcr.toLower() != QLatin1String("db") ? text("cramount") : text("dbamount");
            // Each entry brings its own leading "~", for example "~Cash 500 cr". After a
            // narration, which ends in "~" as well, this leaves an empty line before the first
            // entry.
            ResultStr += QStringLiteral("~") + text("mname") + QStringLiteral(" ") + amount + QStringLiteral(" ") + dbcr;
        }
    }
    aa->close();
}
