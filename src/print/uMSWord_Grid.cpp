// An iview's result grid as one table of a new document, with caption, headings and footers.

#include "uMSWord.h"
#include "uMSWordPrivate.h"

#include "Errors.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <QFileInfo>

using namespace qvdocx;

namespace uMSWord {

namespace {

// Builds a WordprocessingML document in memory from a string grid, appending each part to the body
// in reading order, and then saves it. CopyIViewToWord does the work from the fields of its
// TMSWord object, while GridDocument fills a temporary object and runs it for callers that only
// want a file. The helpers pass alignment around as 0 for left, 1 for centre and 2 for right. An
// exception during the build ends in the log and not with the caller, so GridDocument judges
// success by the output file.
QString MessageOf(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQvError*>(&e))
        return q->Message();
    return QString::fromUtf8(e.what());
}

const char* Justify(int alignment) { return alignment == 0 ? "left" : alignment == 2 ? "right" : "center"; }

// The match is exact and case-sensitive; an empty or unknown setting gives 1, centre.
int AlignmentOf(const QString& setting)
{
    if (setting == QLatin1String("left"))
        return 0;
    if (setting == QLatin1String("right"))
        return 2;
    return 1;
}

void SetJustify(pugi::xml_node p, int alignment)
{
    // The paragraph properties have to be the first child of the paragraph, hence the prepend. An
    // existing w:jc is removed first, so a second call replaces the alignment instead of adding
    // another element.
    pugi::xml_node ppr = p.child("w:pPr");
    if (!ppr)
        ppr = p.prepend_child("w:pPr");
    ppr.remove_child("w:jc");
    ppr.append_child("w:jc").append_attribute("w:val") = Justify(alignment);
}

pugi::xml_node AddRun(pugi::xml_node p, const QString& text, bool bold, const QString& colour = QString())
{
    pugi::xml_node r = p.append_child("w:r");
    // Run properties are written only when there is something to set, and before the text, because
    // w:rPr must come first in a run.
    if (bold || !colour.isEmpty()) {
        pugi::xml_node rpr = r.append_child("w:rPr");
        if (bold)
            rpr.append_child("w:b");
        if (!colour.isEmpty())
            rpr.append_child("w:color").append_attribute("w:val") = colour.toUtf8().constData();
    }
    SetRunText(r.append_child("w:t"), text);
    return r;
}

// A colour name of the design ("clGreen") or a $BBGGRR number as the document's RRGGBB.
QString DocColour(const QString& text)
{
    // TColor keeps red in the lowest byte while the document wants it first, so the bytes are
    // written in reverse: $0000FF becomes FF0000, and clGreen ($008000) becomes 008000. Each byte
    // is padded to two digits.
    const TColor c = ColorToRGB(StringToColor(text));
    return QStringLiteral("%1%2%3")
        .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace

void TMSWord::CopyIViewToWord()
{
    Errstr.clear();
    ShowProgress(QStringLiteral("Preparing..."));
    try {
        // Set for as long as the document is built and saved; both the normal end and the catch
        // block clear it.
        W->held = true;
        W->doc = std::make_unique<TDocxDocument>();
        W->doc->NewEmpty();
        pugi::xml_node body = W->doc->Body();
        // Whatever NewEmpty put into the body is dropped, so the appends below alone decide its
        // content and order.
        body.remove_children();
        if (!Querycaption.isEmpty()) {
            pugi::xml_node p = body.append_child("w:p");
            SetJustify(p, 1);
            AddRun(p, Querycaption, true);
            // A continuous section break ends the caption's section.
            p.child("w:pPr").append_child("w:sectPr").append_child("w:type").append_attribute("w:val") = "continuous";
        }
        // Writes the non-empty texts as one bold paragraph with a line break after each; if all
        // are empty, no paragraph is added. Serves both the heading and the footer lines.
        auto lines = [&](const QStringList& texts, const QString& align) {
            QStringList used;
            for (const QString& t : texts)
                if (!t.isEmpty())
                    used << t;
            if (used.isEmpty())
                return;
            pugi::xml_node p = body.append_child("w:p");
            SetJustify(p, AlignmentOf(align));
            for (const QString& t : used) {
                pugi::xml_node r = AddRun(p, t, true);
                r.append_child("w:br");
            }
        };
        lines({Head1, Head2, Head3}, HdrAlign);
        std::vector<int> visible;
        // Grid column 0 is left out, and so are columns of zero width. The list holds grid column
        // numbers, which the table grid and each row below use alike, so their cell counts agree.
        for (int i = 1; i <= ColNames.size(); ++i)
            if (SG->ColWidths(i) > 0)
                visible.push_back(i);
        pugi::xml_node tbl = body.append_child("w:tbl");
        pugi::xml_node tblPr = tbl.append_child("w:tblPr");
        tblPr.append_child("w:tblW").append_attribute("w:type") = "auto";
        pugi::xml_node borders = tblPr.append_child("w:tblBorders");
        for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
            pugi::xml_node b = borders.append_child(side);
            b.append_attribute("w:val") = "single";
            b.append_attribute("w:sz") = "4";
        }
        pugi::xml_node grid = tbl.append_child("w:tblGrid");
        // Widths in the document are twentieths of a point, so a grid width of 60 is written as
        // 1200. The cells below repeat the same figure.
        for (int i : visible)
            grid.append_child("w:gridCol").append_attribute("w:w") = SG->ColWidths(i) * 20;
        // The last grid column holds the row's marker tags; they are read here only to choose the
        // text colour.
        const int tagCol = SG->ColCount() - 1;
        for (int j = 0; j < SG->RowCount(); ++j) {
            const QString tags = SG->Cells(tagCol, j);
            QString colour;
            if (tags.contains(QLatin1String("[ST]")))
                colour = gf().SubTotalColour(tags);
            // Tested after the subtotal, so a row with both tags gets the grand total's green.
            if (tags.contains(QLatin1String("[GT]")))
                colour = QStringLiteral("clGreen");
            const QString docColour = colour.isEmpty() ? QString() : DocColour(colour);
            pugi::xml_node tr = tbl.append_child("w:tr");
            for (int i : visible) {
                pugi::xml_node tc = tr.append_child("w:tc");
                pugi::xml_node w = tc.append_child("w:tcPr").append_child("w:tcW");
                w.append_attribute("w:w") = SG->ColWidths(i) * 20;
                w.append_attribute("w:type") = "dxa";
                pugi::xml_node p = tc.append_child("w:p");
                // AlignList counts from 0 and grid columns from 1, so column 4 reads entry 3. A
                // list that is too short stops the whole document, not just this cell.
                if (i - 1 >= AlignList.size())
                    throw EQvError(QStringLiteral("List index out of bounds (") + QString::number(i - 1) + u')');
                const QString a = AlignList[i - 1].left(1);
                int alignment = a == QLatin1String("L") ? 0 : a == QLatin1String("R") ? 2 : 1;
                // Row 0 is centred whatever its column says, while bold goes to all fixed rows:
                // with two fixed rows, the second is bold but keeps the column's alignment.
                if (j == 0)
                    alignment = 1;
                SetJustify(p, alignment);
                AddRun(p, SG->Cells(i, j), j < SG->FixedRows(), docColour);
            }
        }
        lines({Foot1, Foot2}, FtrAlign);
        // With no footer lines the table would be the last element of the body; an empty paragraph
        // is put after it.
        if (body.last_child() == tbl)
            body.append_child("w:p");
        if (showdetails)
            W->doc->SetPrimaryFooter(Details);
        HideProgress();
        // ForMail is tested first, so a mail document gets ".doc" added even when SaveFile is
        // given: "out/list" is saved as "out/list.doc". PrvFile is set before the save and so
        // names the file even if saving throws.
        if (ForMail) {
            PrvFile = !SaveFile.isEmpty() ? SaveFile + QStringLiteral(".doc")
                                          : gf().StartPath + TransDesc + QStringLiteral(".doc");
            W->doc->SaveAs(PrvFile);
            W->doc.reset();
        } else if (!SaveFile.isEmpty()) {
            W->doc->SaveAs(SaveFile);
            W->doc.reset();
        } else if (!IsService()) {
            // The new document is shown to the user, from a file of the session.
            const QString file = gf().StartPath + QStringLiteral("Prv") + QString::number(gf().SesCount) +
                                 ExtractFileName(TransDesc.isEmpty() ? QStringLiteral("iview") : TransDesc) +
                                 QStringLiteral(".docx");
            W->doc->SaveAs(file);
            OpenPreview(file);
        }
        HideProgress();
        W->held = false;
    } catch (const std::exception& e) {
        // The message is held in Errstr only until it is logged; afterwards Errstr is empty again
        // and the unfinished document is dropped.
        Errstr = MessageOf(e);
        HideProgress();
        W->held = false;
        W->doc.reset();
        LogLine(QStringLiteral("ClearObjs"), Errstr);
        Errstr.clear();
    }
}

// Returns the path of the file written, or an empty string without a grid or without a file.
// Headings missing from heads come out empty through value(), so a shorter list is allowed.
QString TMSWord::GridDocument(TDBManager* dbm, TStringGridData* SG, const QStringList& heads, const QString& TransDesc,
                              const QStringList& AlignList, const QStringList& ColNames, const QString& SaveFile)
{
    if (!SG)
        return QString();
    TMSWord w;
    w.dbm = dbm;
    w.SG = SG;
    w.Head1 = heads.value(0);
    w.Head2 = heads.value(1);
    w.Head3 = heads.value(2);
    w.TransDesc = TransDesc;
    w.AlignList = AlignList;
    w.ColNames = ColNames;
    w.ForMail = true;
    w.SaveFile = SaveFile;
    w.PrvFile.clear();
    w.CopyIViewToWord();
    // PrvFile alone proves nothing, since it is set before saving; the file must also exist.
    return !w.PrvFile.isEmpty() && QFileInfo::exists(w.PrvFile) ? w.PrvFile : QString();
}

} // namespace uMSWord
