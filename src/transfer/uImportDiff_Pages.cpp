// The page import: each .pge file is stored at once and remembered in pinfo; after the run the
// page-order step gives every page without a position its place in the menu, under its parent
// or at the end. Values reach the statements bound.
#include "uImportDiff.h"

#include "Errors.h"
#include "StringList.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uImportInternal.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {
using TBind = QList<QPair<QString, QString>>;

// The first row's column of a statement with bound text values; empty without a row.
QString QueryValue(TQvProvider* q, const QString& sql, const TBind& binds, const QString& column) {
    // Each call has its own dataset, so a lookup can run while a caller still holds one open.
    std::unique_ptr<TXDS> x(q->dbm->GetXDS(nullptr));
    x->SetSqlText(sql);
    for (const auto& [n, v] : binds) x->parambyname(n)->SetAsString(v);
    x->open();
    // A missing row and an empty column both come back as an empty string; callers treat the two
    // alike.
    const QString v = x->eof() ? QString() : x->fieldbyname(column)->AsString();
    x->close();
    return v;
}
void Exec(TQvProvider* q, const QString& sql, const TBind& binds) {
    std::unique_ptr<TXDS> x(q->dbm->GetXDS(nullptr));
    x->SetSqlText(sql);
    for (const auto& [n, v] : binds) x->parambyname(n)->SetAsString(v);
    x->execsql();
}
// Strict reading for values from the file: empty gives 0 and " 12 " gives 12, but "1.5" or "abc"
// throws and so fails the page.
int WholeNumber(const QString& text, const QString& what) {
    if (text.trimmed().isEmpty()) return 0;
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok) throw EConvertError("'" + text + "' is not a valid integer value for " + what);
    return n;
}
// Lenient reading for values from the database, where a number may arrive with decimals: "7.00"
// gives 7, and text that is no number gives 0.
int OrdnoOf(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toDouble(&ok);
    return ok ? n : 0;
}
} // namespace

// Stores one page, read from path or handed over as a document, and queues it for WritePageOrder.
// A page that is not selected or was already imported returns early with selected_struct
// unchanged, so the run loop does not log it as imported.
void TImportDiff::ImportPage(const QString& path, const IXMLDocument& handed) {
    if (handed) {
        FXML = handed;
    } else {
        FXML = ImportInternal::LoadUtf8Doc(path);
    }
    Enode = FXML->DocumentElement();
    const QString name = Enode.Attributes("name");
    const QString lname = name.toLower();
    // A page handed over is selected by "PageTs" + its name, a file by its name.
    const bool selected = FromService || (SelectedPage && (SelectedPage->IndexOf(lname) >= 0 ||
                                                           [&] {
                                                               // Compares in lower case on both sides, since
                                                               // entries may be held in mixed case; ImportAutoPage,
                                                               // for one, adds "PageTs" followed by the name as
                                                               // given.
                                                               for (int i = 0; i < SelectedPage->Count(); ++i)
                                                                   if ((*SelectedPage)[i].toLower() == lname ||
                                                                       (*SelectedPage)[i].toLower() == "pagets" + lname)
                                                                       return true;
                                                               return false;
                                                           }()));
    if (!selected) return;
    if (!FromService && StepIt) StepIt();
    // Progress has already advanced at this point, so a repeated page still counts as a step.
    if (ImportedPages->IndexOf(lname) >= 0) return;
    const QString caption = Enode.Attributes("caption");
    if (!pinfo) pinfo = std::make_unique<TStringList>();
    QString parent = Enode.Attributes("parent");
    const QString resolved = ResolvePageParent(name, parent);
    Enode.SetAttributes("parent", parent);
    // Only the row and the queued entry take the resolved parent; the document keeps the one it
    // named. With nothing resolved the named parent stays, as it may be imported later in the run,
    // before the pages are placed.
    if (!resolved.isEmpty()) parent = resolved;
    const int ordno = WholeNumber(Enode.Attributes("ordno"), "ordno");
    // The result is dropped on purpose: the call only rejects a malformed levelno before anything
    // is stored. The level itself is worked out by UpdateLevelNo.
    WholeNumber(Enode.Attributes("levelno"), "levelno");
    AdjustImportedDates(FXML);
    Qvpro->SetStructure("qvpages", name, caption, FXML, true);
    // A handed page was not read from disk, so there is no source file to remove.
    if (FromService && !handed) {
        QFile::remove(path);
        if (!IsQvpDefStructure) {
            const QString copy = FImpDir + "c__" + QFileInfo(path).fileName();
            if (QFileInfo::exists(copy)) QFile::remove(copy);
        }
    }
    ImportedPages->Add(lname);
    Enode = FXML->DocumentElement();
    const QString img = Enode.Attributes("img"), visible = Enode.Attributes("visible");
    const QString ptype = Enode.Attributes("ptype"), pgtype = Enode.Attributes("pgtype");
    TraceLine("updating qvpages...");
    try {
        Exec(Qvpro,
             "update qvpages set parent=:p,img=:i,visible=:v,type=:t,pagetype=:g where name=:n",
             {{"p", parent}, {"i", img}, {"v", visible}, {"t", ptype}, {"g", pgtype}, {"n", name}});
    } catch (const std::exception& e) {
        TraceLine("Error: " + ::ErrorMessage(e));
    }
    if (ptype == "p") SavePageStruct(FXML, name);
    TraceLine("Adding page info");
    // WritePageOrder splits this entry at its commas, so the order of the parts is fixed:
    // "30,orders,sales" is position 30, page orders, parent sales.
    pinfo->Add(QString::number(ordno) + "," + name + "," + parent);
    // Tells DoImportDiff to log the file as imported.
    selected_struct = true;
}

// Returns the given parent if such a page exists, else the parent this page already has in the
// table. A new page with an unknown parent gets an empty string, which the caller reads as
// unresolved.
QString TImportDiff::ResolvePageParent(const QString& name, const QString& parent) {
    const QString L = Qvpro->dbm->gf->SQLLower;
    const QString sql = "select parent from qvpages where " + L + "(name)=:n";
    if (!parent.isEmpty()) {
        std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
        x->SetSqlText(sql);
        x->parambyname("n")->SetAsString(parent.toLower());
        x->open();
        if (!x->eof()) return parent;
    }
    return QueryValue(Qvpro, sql, {{"n", name.toLower()}}, "parent");
}

// Records which iviews, structures and trees a page shows. An iview is identified by its name, the
// other two by transid; elements of another cat, or without an identifier, are skipped. Errors are
// logged and do not fail the page.
void TImportDiff::SavePageStruct(const IXMLDocument& doc, const QString& name) {
    try {
        for (const TXMLNode& c : doc->DocumentElement().ChildNodes()) {
            if (c.NodeType() != ntElement) continue;
            const QString cat = c.Attributes("cat");
            QString stype, sname;
            if (cat == "iview") stype = "i", sname = c.Attributes("name");
            else if (cat == "tstruct") stype = "t", sname = c.Attributes("transid");
            else if (cat == "tree") stype = "r", sname = c.Attributes("transid");
            if (stype.isEmpty() || sname.isEmpty()) continue;
            if (!CheckInPageDetails(name, sname, stype))
                Exec(Qvpro, "insert into qvpagedetail(name,sname,stype) values (:n,:s,:t)",
                     {{"n", name}, {"s", sname}, {"t", stype}});
        }
    } catch (const std::exception& e) {
        TGeneralFunctions& gf = *Qvpro->dbm->gf;
        if (gf.DoDebug) gf.DoDebug->Log(gf.Qvp_logstr + "\\uPagedesign\\SavePageStruct - " + ::ErrorMessage(e));
    }
}

// The detail is looked up in qvpagedetail, the table the reader writes, so a repeated import
// adds no second row.
bool TImportDiff::CheckInPageDetails(const QString& name, const QString& sname, const QString& stype) {
    const QString L = Qvpro->dbm->gf->SQLLower;
    try {
        return !QueryValue(Qvpro,
                           "select name from qvpagedetail where " + L + "(name)=:n and " + L + "(sname)=:s and stype=:t",
                           {{"n", name.toLower()}, {"s", sname.toLower()}, {"t", stype}}, "name")
                    .isEmpty();
    } catch (const std::exception& e) {
        TGeneralFunctions& gf = *Qvpro->dbm->gf;
        if (gf.DoDebug) gf.DoDebug->Log(gf.Qvp_logstr + "\\uPagedesign\\CheckInPageDetails - " + ::ErrorMessage(e));
        // A failed lookup counts as not found, so the caller goes on to try the insert.
        return false;
    }
}

// Needs pinfo to exist, which DoImportDiff checks before the call. It runs after the files are
// done, so a parent imported later than its child can still be found.
void TImportDiff::WritePageOrder() {
    TraceLine(QString());
    TraceLine("Before Sorting page order from xml : ");
    TraceLine(QString());
    TraceLine(pinfo->CommaText());
    std::vector<QString> entries;
    for (int i = 0; i < pinfo->Count(); ++i) entries.push_back((*pinfo)[i]);
    // Positions are compared as numbers, so 2 comes before 10, and pages with equal positions keep
    // the order in which they were imported. The order matters because each placement can shift
    // pages placed before it.
    std::stable_sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        return a.section(',', 0, 0).toInt() < b.section(',', 0, 0).toInt();
    });
    TraceLine(QString());
    TraceLine("After Sorting page order from xml : ");
    TraceLine(QString());
    QStringList sorted(entries.begin(), entries.end());
    TraceLine(sorted.join(","));
    TraceLine(QString());
    for (const QString& e : sorted) PlacePage(e.section(',', 1, 1), e.section(',', 2, 2));
    // Dropping the list keeps a later run from placing these pages again.
    pinfo.reset();
}

// Gives one page its position and level. A page no longer in the table is passed over.
void TImportDiff::PlacePage(const QString& name, const QString& parent) {
    const QString L = Qvpro->dbm->gf->SQLLower;
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    x->SetSqlText("select parent, ordno from qvpages where " + L + "(name)=:n");
    x->parambyname("n")->SetAsString(name.toLower());
    x->open();
    if (x->eof()) return;
    const QString storedParent = x->fieldbyname("parent")->AsString();
    const QString storedOrdno = x->fieldbyname("ordno")->AsString().trimmed();
    x->close();
    // A page that already has a position under the same parent keeps it, so a repeated import does
    // not rearrange the menu.
    if (storedParent == parent && !storedOrdno.isEmpty()) return;
    if (!parent.isEmpty() &&
        !QueryValue(Qvpro, "select * from qvpages where name= :p", {{"p", parent}}, "name").isEmpty())
        PlaceUnderParent(parent, name);
    else
        AppendPageAtEnd(name);
    // Must come last: appending at the end clears the parent, and the level depends on the parent
    // as finally stored.
    UpdateLevelNo(name);
}

// Inserts the page right behind the parent's whole subtree. With the parent at 5 and its last
// descendant at 8, pages from 9 on move up by one and the new page gets 9.
void TImportDiff::PlaceUnderParent(const QString& parent, const QString& name) {
    const QString p = QueryValue(Qvpro, "select ordno from qvpages where name= :p", {{"p", parent}}, "ordno").trimmed();
    // A parent without a position offers no place to insert, so the page goes to the end of the
    // menu and loses its parent.
    if (p.isEmpty()) {
        AppendPageAtEnd(name);
        return;
    }
    int last = FindLastDescendantOrdno(OrdnoOf(p));
    // Zero means the parent has no positioned children; the page then follows the parent directly.
    if (last == 0) last = OrdnoOf(p);
    // The gap has to be opened before the page takes its number, or two pages would share a
    // position.
    Exec(Qvpro, "update qvpages set ordno=ordno+1 where ordno>" + QString::number(last), {});
    Exec(Qvpro, "update qvpages set ordno = " + QString::number(last + 1) + " where name = :n", {{"n", name}});
}

// Follows the child with the highest position down to a page without children; a page met
// twice (parent links that form a cycle) ends the walk.
int TImportDiff::FindLastDescendantOrdno(int value) {
    int result = 0;
    QSet<QString> seen;
    do {
        const QString n = QueryValue(Qvpro, "Select name from qvpages where ordno = " + QString::number(value), {},
                                     "name");
        if (seen.contains(n.toLower())) break;
        seen.insert(n.toLower());
        const QString c =
            QueryValue(Qvpro, "select max(ordno) cnt from qvpages where parent=:n", {{"n", n}}, "cnt").trimmed();
        value = c.isEmpty() ? 0 : OrdnoOf(c);
        // The closing 0 only ends the loop; result keeps the last real position found.
        if (value != 0) result = value;
    } while (value != 0);
    return result;
}

// Takes the highest position plus one, or 1 when no page has a positive position. The parent is
// cleared too, which makes this a top-level page.
void TImportDiff::AppendPageAtEnd(const QString& name) {
    const QString nullFn = Qvpro->dbm->gf->SqlNull;
    const QString m =
        QueryValue(Qvpro, "select max(ordno) cnt from qvpages where " + nullFn + "(ordno,0)>0", {}, "cnt").trimmed();
    const int next = (m.isEmpty() ? 0 : OrdnoOf(m)) + 1;
    Exec(Qvpro, "update qvpages set ordno = " + QString::number(next) + ",Parent='' where name = :n", {{"n", name}});
}

// Reads the parent back from the row, because placing may have cleared it. A page without a parent
// gets level 0, one under a parent at level 1 gets 2, and one whose parent has no level yet gets
// 0.
void TImportDiff::UpdateLevelNo(const QString& name) {
    const QString p = QueryValue(Qvpro, "select parent from qvpages where name= :n", {{"n", name}}, "parent");
    int level = 0;
    if (!p.isEmpty()) {
        const QString l =
            QueryValue(Qvpro, "Select levelno from qvpages where name = :p", {{"p", p}}, "levelno").trimmed();
        level = l.isEmpty() ? 0 : OrdnoOf(l) + 1;
    }
    Exec(Qvpro, "update qvpages set levelno = " + QString::number(level) + " where name =:n", {{"n", name}});
}
