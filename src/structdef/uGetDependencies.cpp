// TGetDependencies: the field dependency graph (order numbers, gathering of parents and
// variables, spreading of dependents), the dependents text, and where the results go: the
// structure's qvpflds rows or the a58/a66 elements of its document.
#include "uGetDependencies.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <algorithm>
#include <exception>

namespace {

// Positions in a query text beyond which a field named by a marker is not accepted; in an
// expression the limit is wider.
constexpr int kQueryLimit = 1000;
// Compared with a field's position in FFldsList, counted from 0: position 1999 is accepted, 2000
// is not.
constexpr int kExpressionLimit = 2000;

const QString kDynamicFilter = QStringLiteral("dynamicfilter");

// Pads with zeros so that comparing keys as text orders them as numbers: 12 gives "0012", which
// sorts before "0100". This holds for values from 0 to 9999.
QString Pad4(int value)
{
    return QString::number(value).rightJustified(4, QLatin1Char('0'));
}

bool HasText(const QString& s)
{
    return !Trim(s).isEmpty();
}

} // namespace

// ---- TDepNames ------------------------------------------------------------------------------

bool TDepNames::Add(const QString& name)
{
    // Names are held without regard to case, while the list keeps the spelling and the place of
    // the first one added.
    const QString key = LowerCase(name);
    if (FKeys.contains(key))
        return false;
    // The size before the append is the index the name is about to get.
    FKeys.insert(key, int(FItems.size()));
    FItems.append(name);
    return true;
}

void TDepNames::AddAll(const TDepNames& names)
{
    if (&names == this)
        return;
    for (const QString& n : names.FItems)
        Add(n);
}

bool TDepNames::Contains(const QString& name) const
{
    return FKeys.contains(LowerCase(name));
}

void TDepNames::Clear()
{
    FItems.clear();
    FKeys.clear();
}

QString TDepNames::CommaText() const
{
    if (FItems.isEmpty())
        return QString();
    TStringList list;
    for (const QString& n : FItems)
        list.Add(n);
    return list.CommaText();
}

// ---- Construction -------------------------------------------------------------------------

TGetDependencies::TGetDependencies(TQvProvider* Qvpro, const QString& TransType, const IXMLDocument& txml)
    : Qvp(Qvpro), xml(txml), Transid(TransType)
{
    if (!Qvp || !Qvp->dbm || !Qvp->dbm->gf)
        throw EQvError(QStringLiteral("The dependencies of \"%1\" need a definition store with a session").arg(TransType));
    sdef = std::make_unique<TStructDef>(Qvpro, TransType, QString(), QString(), txml);
    // Without a document from the caller, the results are written into the one the structure
    // itself loaded.
    if (!xml)
        xml = sdef->XML();
    Parser = std::make_unique<TMarvexEVAL>(Qvpro);
    // Field names handed to the platform's functions as text count as used; functions that
    // would reach outside the evaluator are not called.
    Parser->FromDev = true;
    Parser->DryRun = true;
    q.reset(Qvp->dbm->GetXDS(nullptr));
    q->SetBuffered(true);
    StructJson = QStringLiteral("{\"result\":{\"row\":[");
}

TGetDependencies::~TGetDependencies()
{
    // A destructor must not let an exception out, or the program would be terminated.
    try {
        if (q)
            q->close();
    } catch (...) {
        // Teardown goes on.
    }
}

// Runs the whole calculation in a fixed order. BuildDepOrder makes one record per field, which all
// later lookups need; BuildDependents fills the parent and dependent lists; the result then goes
// either to the table or to the document, not both. newverno_xml has to be settled first, because
// BuildDepOrder already acts on it.
void TGetDependencies::GetDependencies()
{
    TGeneralFunctions* gf = Qvp->dbm->gf;
    newverno_xml = true;
    if (!gf->MobileWSFlag)
        newverno_xml = CheckWsVersion(Transid);
    BuildDepOrder();
    BuildDependents();
    if (StoreInTable) {
        StoreDependentInTable();
        return;
    }
    WriteDependentsToXML();
    if (newverno_xml) {
        WalkParentLists(true);
        SetWsFields();
    }
}

// ---- Order numbers --------------------------------------------------------------------------

void TGetDependencies::BuildDepOrder()
{
    // Runs in the structure's load order and adds a record for each field, so a position in
    // FFldsList equals the field's position in flds before sorting. WriteDependentsToXML counts on
    // this order.
    for (int i = 0; i < int(sdef->flds.size()); ++i) {
        TFld& f = *sdef->flds[size_t(i)];
        auto r = std::make_unique<TFldDep>();
        r->FldName = f.FieldName;
        // Stays valid when flds is sorted, since the list holds pointers and the fields themselves
        // do not move.
        r->Fld = &f;
        const QString key = LowerCase(f.FieldName);
        // With a repeated name the first record is the one found by name; the later one still gets
        // its place in the list.
        if (!FFldDepIndex.contains(key))
            FFldDepIndex.insert(key, int(FFldsList.size()));
        FFldsList.push_back(std::move(r));
        RegisterDummyValue(f);
        // The twelve-digit key becomes a number for sorting, which a double holds exactly:
        // "000100030000" gives 100030000.
        f.DepOrdNo = OrderKey(f, i).toDouble();
        if (newverno_xml)
            AddFormLoadField(f);
    }
}

// Gives the evaluator a placeholder of the right type for the field, so that expressions naming it
// can be evaluated with no data entered. RegisterFieldValue may later replace it.
void TGetDependencies::RegisterDummyValue(const TFld& f)
{
    QString value;
    if (f.DataType == QLatin1String("c"))
        value = QStringLiteral("1");
    else if (f.DataType == QLatin1String("n"))
        value = QStringLiteral("197509");
    else if (f.DataType == QLatin1String("d"))
        value = QStringLiteral("01/01/2002");
    else
        return; // texts, images and the rest stay unknown to the evaluator
    Parser->RegisterVar(f.FieldName, f.DataType.at(0), value);
}

// Finds the last position among a pop grid's parent fields: with parents at positions 4 and 9 the
// answer is 9. The result is cached per pop grid, with -2 meaning not worked out yet; a finished
// result is never below 0.
int TGetDependencies::PopParentPosition(int popIndex) const
{
    if (FPopParentPositions.size() != sdef->popgrids.size())
        FPopParentPositions.assign(sdef->popgrids.size(), -2);
    int& cached = FPopParentPositions[size_t(popIndex)];
    if (cached != -2)
        return cached;
    const TGeneralFunctions* gf = Qvp->dbm->gf;
    const QString& parents = sdef->popgrids[size_t(popIndex)]->ParentField;
    int highest = -1;
    // Items are numbered from 1, and the first empty one ends the list.
    for (int n = 1;; ++n) {
        const QString item = gf->GetNthString(parents, n);
        if (item.isEmpty())
            break;
        highest = std::max(highest, sdef->GetFieldIndex(Trim(item)));
    }
    // None of the parent fields exists: the pop grid's fields order as if their parents stood
    // at the start.
    cached = std::max(highest, 0);
    return cached;
}

// Builds a twelve-digit sort key. Field 9 of frame 1 gives "000100090000". A field at position 40
// in a pop grid whose parent frame is 1 and whose last parent is at 9 gives "000100090040", so it
// falls right after that parent and before field 10, "000100100000".
QString TGetDependencies::OrderKey(const TFld& f, int position) const
{
    const pfrm frame = sdef->FrameOfNo(f.FrameNo);
    if (frame && frame->PopIndex >= 0 && frame->PopIndex < int(sdef->popgrids.size())) {
        const TPopgrid& pg = *sdef->popgrids[size_t(frame->PopIndex)];
        return Pad4(pg.ParentFrameNo) + Pad4(PopParentPosition(frame->PopIndex)) + Pad4(position);
    }
    return Pad4(f.FrameNo) + Pad4(position) + QStringLiteral("0000");
}

// ---- The graph ------------------------------------------------------------------------------

void TGetDependencies::BuildDependents()
{
    // Gather copies the parents a named field has collected so far, so fields are visited in key
    // order, where a pop grid's fields follow their parents.
    sdef->SortFlds(TStructDef::CompareDepOrdNo);
    // The structure's field order comes back whatever happens on the way.
    struct TRestoreOrder {
        TStructDef& s;
        // Runs on an exception too. The later position index and the keys in the dependents text
        // are built from the restored order.
        ~TRestoreOrder() { s.SortFlds(TStructDef::CompareFldOrder); }
    } restore{*sdef};

    Parser->RegisterVar(QStringLiteral("activerow"), u'n', QStringLiteral("1"));
    // Captions come before any field has collected parents, so a caption's mark reaches just the
    // fields it names.
    for (int i = 0; i < int(sdef->frames.size()); ++i)
        GetCaptionDeps(i);
    for (const auto& fp : sdef->flds) {
        TFld& f = *fp;
        // Each step starts from the parents the previous ones stored in the field's record, so the
        // lists add up over the four kinds.
        GetSqlDeps(f);
        GetExpDeps(f);
        GetFillDeps(f);
        if (f.ModeofEntry == QLatin1String("autogenerate"))
            GetAutoGenDeps(f);
    }
    // Grids come after all fields, when the parent lists they copy are filled.
    for (int i = 0; i < int(sdef->fgs.size()); ++i)
        GetFillGridDeps(i);
    for (int i = 0; i < int(sdef->popgrids.size()); ++i)
        GetPopGridDeps(i);
}

int TGetDependencies::FldDepIndex(const QString& name) const
{
    // Gives a position in FFldsList, which is not sorted, so it stays the same while flds is in
    // another order; -1 when the name is unknown.
    return FFldDepIndex.value(LowerCase(name), -1);
}

pFldDep TGetDependencies::FindFldDep(const QString& name) const
{
    const int i = FldDepIndex(name);
    return i < 0 ? nullptr : FFldsList[size_t(i)].get();
}

// Returns the record's own list by reference, so what callers add lands in the record.
TDepNames& TGetDependencies::KindList(TFldDep& r, TDepKind kind)
{
    switch (kind) {
    case dkS:
        return r.Slist;
    case dkE:
        return r.Elist;
    case dkF:
        return r.Flist;
    case dkAg:
        break;
    }
    return r.Aglist;
}

// Collects the parents of one field for one kind of dependency. It works in the shared lists
// cprntlist, dprntlist, cVList and dvlist, begun from what the record holds, and stores them back
// at the end. Spread must follow directly, because it reads the cprntlist left here.
void TGetDependencies::Gather(TFldDep& r, TDepKind kind, const QStringList& names)
{
    const TGeneralFunctions* gf = Qvp->dbm->gf;
    const bool withVariables = kind == dkS || kind == dkE;
    cprntlist = r.PList;
    dprntlist = r.DPList;
    cVList = r.Vlist;
    if (withVariables)
        dvlist = r.DVList;
    varlist.Clear();
    for (const QString& n : names) {
        if (n.isEmpty() || !varlist.Add(n))
            continue;
        if (kind == dkE) {
            // An expression's own field adds nothing; a system or application variable is a
            // variable; a field counts only within the expression limit.
            if (SameText(n, r.FldName))
                continue;
            // In an expression a variable is tested before a field of the same name; for a query
            // the field is tested first.
            if (gf->IsSysVar(n) || gf->IsAppVar(n)) {
                dvlist.Add(n);
                cVList.Add(n);
                continue;
            }
            // This call does more than test: a parent field with its own expression is evaluated,
            // and its value replaces the placeholder in the evaluator.
            if (!IsKnownName(n, kExpressionLimit))
                continue;
        }
        // The direct list gets the name alone, the complete list its parents as well. If c uses b
        // and b uses a, c has b as direct parent and b, a as complete parents.
        if (const pFldDep d = FindFldDep(n)) {
            cprntlist.Add(n);
            dprntlist.Add(n);
            cprntlist.AddAll(d->PList);
            cVList.AddAll(d->Vlist);
        } else if (withVariables && kind != dkE && (gf->IsSysVar(n) || gf->IsAppVar(n))) {
            dvlist.Add(n);
            cVList.Add(n);
        }
    }
    r.PList = cprntlist;
    r.DPList = dprntlist;
    r.Vlist = cVList;
    if (withVariables)
        r.DVList = dvlist;
}

// Carries a field and its dependents up to its parents. If c depends on b and b on a, both a and b
// list c among their dependents of this kind.
void TGetDependencies::Spread(TFldDep& r, TDepKind kind)
{
    // A copy, because a field that turns up among its own parents would have this list changed
    // inside the loop.
    const TDepNames own = KindList(r, kind);
    // Every complete parent depends on the field and on what depends on it.
    const int count = cprntlist.Count();
    // The count is taken before the loop since a query's parents are added to cprntlist on the
    // way; those additions are served by the last loop.
    for (int i = 0; i < count; ++i) {
        const pFldDep p = FindFldDep(cprntlist[i]);
        if (!p)
            continue;
        TDepNames& k = KindList(*p, kind);
        k.Add(r.FldName);
        k.AddAll(own);
        // A query's parents pass their own parents on, so the field's complete parents grow.
        if (kind == dkS)
            cprntlist.AddAll(p->PList);
    }
    if (kind == dkS)
        r.PList = cprntlist;
    const TDepNames& fk = KindList(r, kind);
    // Read again after the loop above, which may have added to this list when the field is among
    // its own parents.
    const TDepNames now = fk;
    for (int i = 0; i < cprntlist.Count(); ++i)
        if (const pFldDep p = FindFldDep(cprntlist[i]))
            KindList(*p, kind).AddAll(now);
}

// A query's parents come from two places: the markers in its text and its bound parameters. Both
// go into depfldlist, and Gather drops the repeats. A marker that names nothing known raises an
// error in ParseBraceParams.
void TGetDependencies::GetSqlDeps(TFld& f)
{
    if (!f.QSelect || !f.QSelect->CDS)
        return;
    const TClientDataSet& cds = *f.QSelect->CDS;
    depfldlist.clear();
    ParseBraceParams(cds.CommandText(), kQueryLimit);
    const TParams& params = cds.Params();
    if (params.Count() == 0 && depfldlist.isEmpty())
        return;
    for (int i = 0; i < params.Count(); ++i)
        depfldlist << params.Items(i)->Name();
    const pFldDep r = FindFldDep(f.FieldName);
    if (!r)
        return;
    const QStringList names = depfldlist;
    Gather(*r, dkS, names);
    Spread(*r, dkS);
}

void TGetDependencies::GetExpDeps(TFld& f)
{
    if (!HasText(f.cexp))
        return;
    // The evaluator notes the names it meets in Varsused, so names from an earlier expression have
    // to go first.
    Parser->Varsused.Clear();
    Parser->Evaluate(f.cexp);
    if (Parser->Varsused.Count() == 0)
        return;
    // Copied: working out a parent's value evaluates again and adds to Varsused.
    const QStringList names = ToQStringList(Parser->Varsused);
    const pFldDep r = FindFldDep(f.FieldName);
    if (!r)
        return;
    Gather(*r, dkE, names);
    Spread(*r, dkE);
}

void TGetDependencies::GetFillDeps(TFld& f)
{
    // A link to a name that is not a field of this structure makes no dependency.
    if (!HasText(f.LinkField) || !FindFldDep(f.LinkField))
        return;
    const pFldDep r = FindFldDep(f.FieldName);
    if (!r)
        return;
    Gather(*r, dkF, QStringList{f.LinkField});
    Spread(*r, dkF);
}

void TGetDependencies::GetAutoGenDeps(TFld& f)
{
    if (!f.prefixflds || f.prefixflds->Count() == 0)
        return;
    // The fields that make up the prefix of a generated number are its parents; blank entries are
    // skipped.
    QStringList names;
    for (int i = 0; i < f.prefixflds->Count(); ++i) {
        const QString n = Trim(f.prefixflds->Strings(i));
        if (!n.isEmpty())
            names << n;
    }
    const pFldDep r = FindFldDep(f.FieldName);
    if (!r)
        return;
    Gather(*r, dkAg, names);
    Spread(*r, dkAg);
}

void TGetDependencies::GetFillGridDeps(int index)
{
    const TFg& g = *sdef->fgs[size_t(index)];
    // Comes before the tests, so it also runs for a grid that has no query or is not firmly bound.
    FillGridFormLoad(index);
    if (!g.q || !g.q->CDS || !g.firmbind)
        return;
    const TClientDataSet& cds = *g.q->CDS;
    depfldlist.clear();
    ParseBraceParams(cds.CommandText(), kQueryLimit);
    for (int i = 0; i < cds.Params().Count(); ++i)
        depfldlist << cds.Params().Items(i)->Name();

    ParentsOfNames(true);
    // Each complete parent gets an entry such as "dc12" for target frame 12. GetDependentsText
    // later takes the number from behind the two letters.
    MarkParents(&TFldDep::FgList, QStringLiteral("dc") + IntToStr(g.TargetFrame));

    // The shared lists are copied into the grid's own record, as the next grid clears them.
    auto fd = std::make_unique<TFgDep>();
    fd->FGName = g.fname;
    fd->PList = cprntlist;
    fd->DPList = dprntlist;
    fd->VList = cVList;
    fd->DVList = dvlist;
    FFgDepList.push_back(std::move(fd));
}

void TGetDependencies::GetPopGridDeps(int index)
{
    const TPopgrid& pg = *sdef->popgrids[size_t(index)];
    if (!pg.AutoFill || !HasText(pg.AutoFill->Text()))
        return;
    PopGridFormLoad(index);
    const QString text = pg.AutoFill->Text();
    // The shared query is given the text to have its parameters listed; it is not opened here.
    q->close();
    q->CDS->SetCommandText(text);
    const TParams& params = q->CDS->Params();
    if (params.Count() < 1)
        return;
    depfldlist.clear();
    ParseBraceParams(text, kQueryLimit);
    for (int i = 0; i < params.Count(); ++i)
        depfldlist << params.Items(i)->Name();
    ParentsOfNames(false);
    MarkParents(&TFldDep::Sflist, IntToStr(pg.FrameNo));
}

void TGetDependencies::GetCaptionDeps(int index)
{
    const TFrm& fr = *sdef->frames[size_t(index)];
    QString caption = fr.caption;
    const QString trimmed = Trim(caption);
    // A caption without both braces names no field, and depfldlist is left alone.
    if (!trimmed.contains(QLatin1Char('{')) || !trimmed.contains(QLatin1Char('}')))
        return;
    depfldlist.clear();
    // Markers are taken out left to right; a "{" with no "}" after it ends the search.
    for (;;) {
        const qsizetype open = caption.indexOf(QLatin1Char('{'));
        if (open < 0)
            break;
        const qsizetype close = caption.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            break;
        const QString name = caption.mid(open + 1, close - open - 1);
        // Taking the marker out lets the next search find the following one: "{code} of {dept}"
        // gives code, then dept.
        caption.remove(open, close - open + 1);
        if (!name.isEmpty())
            depfldlist << name;
    }
    // A name that is no field is dropped here without an error, unlike a marker in a query.
    ParentsOfNames(false);
    MarkParents(&TFldDep::dclist, IntToStr(fr.FrameNo));
}

// Turns depfldlist into complete parents, for grids and captions, which have no field record of
// their own. Unlike Gather it starts from empty lists and leaves the result in the shared ones,
// where MarkParents reads it. Variables are collected when asked for.
void TGetDependencies::ParentsOfNames(bool withVariables)
{
    const TGeneralFunctions* gf = Qvp->dbm->gf;
    cprntlist.Clear();
    dprntlist.Clear();
    cVList.Clear();
    dvlist.Clear();
    varlist.Clear();
    for (const QString& n : QStringList(depfldlist)) {
        if (n.isEmpty() || !varlist.Add(n))
            continue;
        if (const pFldDep d = FindFldDep(n)) {
            cprntlist.Add(d->FldName);
            cprntlist.AddAll(d->PList);
            if (withVariables) {
                dprntlist.Add(d->FldName);
                cVList.AddAll(d->Vlist);
            }
        } else if (withVariables && (gf->IsSysVar(n) || gf->IsAppVar(n))) {
            cVList.Add(n);
            dvlist.Add(n);
        }
    }
}

// The member pointer selects which list of each parent gets the entry; an entry already there is
// not added twice.
void TGetDependencies::MarkParents(TDepNames TFldDep::*list, const QString& entry)
{
    for (const QString& p : cprntlist.Items())
        if (const pFldDep d = FindFldDep(p))
            (d->*list).Add(entry);
}

// Adds the names in a query's "{name}" markers to depfldlist, then those in "(:name)" markers. The
// text is taken by value because each marker is cut out once read. For "a={x} and b=(:y)" the
// names are x and y. Callers empty depfldlist first.
void TGetDependencies::ParseBraceParams(QString text, int limit)
{
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('{'));
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            throw EDatabaseError(QStringLiteral("Invalid SQL"));
        QString name = Trim(text.mid(open + 1, close - open - 1));
        // A star at the end belongs to the marker, not the name: "{code*}" names code.
        if (name.endsWith(QLatin1Char('*')))
            name.chop(1);
        if (!IsKnownName(name, limit))
            throw EDatabaseError(QStringLiteral("Invalid FieldName ") + name);
        // A dynamic filter is accepted as a marker but is no parent, so it stays out of the list.
        if (!name.contains(kDynamicFilter, Qt::CaseInsensitive))
            depfldlist << name;
        text.remove(open, close - open + 1);
    }
    ParseColonParams(text, limit);
}

void TGetDependencies::ParseColonParams(QString text, int limit)
{
    const QString marker = QStringLiteral("(:");
    for (;;) {
        const qsizetype open = text.indexOf(marker);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char(')'), open + 2);
        const QString name = close < 0 ? QString() : text.mid(open + 2, close - open - 2);
        if (!IsKnownName(name, limit))
            throw EDatabaseError(QStringLiteral("Invalid FieldName ") + name);
        depfldlist << name;
        // Without a closing bracket the rest of the text is cut, so the loop still ends.
        text.remove(open, close < 0 ? text.size() - open : close - open + 1);
    }
}

// Says whether a name is a dynamic filter, a field before the limit, or a system or application
// variable. It also leaves the type in sParamType, and may evaluate a field's expression, which
// changes the evaluator's state.
bool TGetDependencies::IsKnownName(const QString& name, int limit)
{
    if (name.contains(kDynamicFilter, Qt::CaseInsensitive)) {
        sParamType = QStringLiteral("c");
        return true;
    }
    const int p = FldDepIndex(name);
    if (p >= 0) {
        const TFld& f = *FFldsList[size_t(p)]->Fld;
        sParamType = f.DataType;
        if (HasText(f.cexp))
            RegisterFieldValue(f);
        // A negative limit means none. The position is the one in load order, whatever order flds
        // has now.
        return limit < 0 || p < limit;
    }
    const TGeneralFunctions* gf = Qvp->dbm->gf;
    if (gf->IsSysVar(name) || gf->IsAppVar(name)) {
        Parser->GetVarValue(name);
        sParamType = Parser->LastVarType;
        return true;
    }
    return false;
}

void TGetDependencies::RegisterFieldValue(const TFld& f)
{
    // Later expressions see the value the field's own expression gives, not its dummy.
    Parser->Evaluate(f.cexp);
    // The type is the first character of DataType, so an empty one cannot be registered.
    if (!f.DataType.isEmpty())
        Parser->RegisterVar(LowerCase(f.FieldName), f.DataType.at(0), Parser->Value);
}

// ---- The dependents text and where it goes -------------------------------------------------

void TGetDependencies::IndexFieldPositions()
{
    // Must run once the field order is restored and before GetDependentsText, whose keys use these
    // positions. With a repeated name the first position counts.
    FFieldPositions.clear();
    for (int i = 0; i < int(sdef->flds.size()); ++i) {
        const QString key = LowerCase(sdef->flds[size_t(i)]->FieldName);
        if (!FFieldPositions.contains(key))
            FFieldPositions.insert(key, i);
    }
}

int TGetDependencies::FieldPosition(const QString& name) const
{
    return FFieldPositions.value(LowerCase(name), -1);
}

// Builds the comma-separated dependents of a field, each a letter for its kind followed by a name
// or frame, such as "eqty" or "gdc12". Items are sorted by twelve-digit keys, then turned so that
// those after the field come first.
QString TGetDependencies::GetDependentsText(const QString& name)
{
    const pFldDep fdep = FindFldDep(name);
    if (!fdep)
        return QString();
    const auto keyOf = [this](const QString& fieldName) {
        const int p = FieldPosition(fieldName);
        // A name without a position gets the lowest key.
        return p < 0 ? QStringLiteral("000000000000") : OrderKey(*sdef->flds[size_t(p)], p);
    };
    const QString own = keyOf(name);

    struct TEntry {
        QString sortText; // key, letter and name
        int keyLength;
    };
    std::vector<TEntry> ordlist;
    QHash<QString, bool> seen;
    const auto add = [&](const QString& key, const QString& item) {
        const QString full = key + item;
        // The letter is part of the text compared, so a field that depends in two ways is listed
        // once for each.
        if (seen.contains(full))
            return;
        seen.insert(full, true);
        ordlist.push_back({full, int(key.size())});
    };
    const auto addFields = [&](const TDepNames& list, QChar letter) {
        for (const QString& n : list.Items()) {
            // A leading "#" is left off for finding the position but stays in the item.
            const QString lookup = n.startsWith(QLatin1Char('#')) ? n.mid(1) : n;
            add(keyOf(lookup), letter + n);
        }
    };
    addFields(fdep->Slist, u's');
    addFields(fdep->Elist, u'e');
    addFields(fdep->Flist, u'f');
    addFields(fdep->Aglist, u'a');
    // The whole number after "dc": its first two digits alone would put frame 100 before 12.
    for (const QString& entry : fdep->FgList.Items())
        add(Pad4(StrToIntDef(entry.mid(2), 0)) + QStringLiteral("00000000"), QLatin1Char('g') + entry);
    for (const QString& frame : fdep->Sflist.Items()) {
        const int no = StrToIntDef(frame, 0);
        // Used when no pop grid has this frame. Otherwise the key places it by its parent frame
        // and last parent: 1, 9 and frame 12 give "000100090012".
        QString key = Pad4(0) + Pad4(0) + Pad4(no);
        for (int i = 0; i < int(sdef->popgrids.size()); ++i) {
            if (sdef->popgrids[size_t(i)]->FrameNo == no) {
                key = Pad4(sdef->popgrids[size_t(i)]->ParentFrameNo) + Pad4(PopParentPosition(i)) + Pad4(no);
                break;
            }
        }
        add(key, QLatin1Char('d') + frame);
    }
    for (const QString& frame : fdep->dclist.Items())
        add(Pad4(StrToIntDef(frame, 0)) + QStringLiteral("00000000"), QLatin1Char('$') + frame);

    std::stable_sort(ordlist.begin(), ordlist.end(), [](const TEntry& a, const TEntry& b) {
        return QString::compare(a.sortText, b.sortText, Qt::CaseInsensitive) < 0;
    });
    // Dependents that stand before the field come last.
    QStringList head, tail;
    for (const TEntry& e : ordlist) {
        const QString item = e.sortText.mid(e.keyLength);
        // With the field at "000100050000", an item at "000100070000" goes to the head and one at
        // "000100020000" to the tail. An equal key counts as head.
        if (QStringView(e.sortText).left(12).compare(QStringView(own).left(12)) < 0)
            tail << item;
        else
            head << item;
    }
    return (head + tail).join(QLatin1Char(','));
}

void TGetDependencies::WriteDependentsToXML()
{
    IndexFieldPositions();
    const TXMLNode root = xml->DocumentElement();
    size_t k = 0;
    for (TXMLNode e = root.ChildNodes().First(); e && k < FFldsList.size(); e = e.NextSibling()) {
        if (e.NodeType() != ntElement || e.Attributes(QStringLiteral("cat")) != QLatin1String("field"))
            continue;
        // Pairs the elements with the records by count, so the document's field elements must
        // stand in the order the fields were loaded. Other elements do not advance the count.
        const TFldDep& r = *FFldsList[k++];
        TXMLNode a58 = e.ChildNodes().FindNode(QStringLiteral("a58"));
        // An existing element is emptied even when there is no new text, so no dependents of an
        // earlier run remain.
        if (a58)
            a58.ChildNodes().Clear();
        else
            a58 = e.AddChild(QStringLiteral("a58"));
        const QString text = GetDependentsText(e.NodeName());
        if (!text.isEmpty())
            a58.SetText(text);
        TXMLNode a66 = e.ChildNodes().FindNode(QStringLiteral("a66"));
        if (a66)
            a66.ChildNodes().Clear();
        else
            a66 = e.AddChild(QStringLiteral("a66"));
        const QString parents = r.PList.CommaText();
        if (!parents.isEmpty())
            a66.SetText(parents);
    }
}

void TGetDependencies::StoreDependentInTable()
{
    IndexFieldPositions();
    TGeneralFunctions* gf = Qvp->dbm->gf;
    std::unique_ptr<TXDS> ds(Qvp->dbm->GetXDS(nullptr));
    try {
        for (const auto& rp : FFldsList) {
            TFldDep& r = *rp;
            const QString name = r.Fld->FieldName;
            const QString text = GetDependentsText(name);
            const QString parents = r.PList.CommaText();
            // A field with neither dependents nor parents gets no update; its row stays as it is.
            if (!text.isEmpty() || !parents.isEmpty()) {
                ds->Edit(QStringLiteral("qvpflds"), QStringLiteral("tstruct = :tstruct and fname = :fname"),
                         TWhereParams{{QStringLiteral("tstruct"), Transid}, {QStringLiteral("fname"), name}});
                ds->Submit(QStringLiteral("DepFlds"), text, QStringLiteral("c"));
                ds->Submit(QStringLiteral("ParentFlds"), parents, QStringLiteral("c"));
                ds->Post();
            }
            r.DepOrdStr = text;
        }
    } catch (const std::exception& e) {
        // The rows written so far stay in the caller's transaction; the caller fails the save.
        ErrStr = gf->Qvp_logstr + QStringLiteral("\\uGetDependencies\\StoreDependentInTable - ") + ErrorMessage(e);
        if (gf->DoDebug)
            gf->DoDebug->Log(ErrStr);
    }
    // A failure to close does not reach the caller, and ErrStr keeps what the writing left there.
    try {
        ds->close();
    } catch (...) {
        // Nothing more is read from it.
    }
}
