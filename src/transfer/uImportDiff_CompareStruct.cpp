/*
 * Compares the new and the old version of a structure and reports the result through the callbacks
 * in Sink: a compared property goes out as modified or unmodified, an element that one version
 * lacks as created or deleted. Some differences also fire an event, which receives the elements
 * concerned and LogSQLScript. CompareElements drives the element walks and first stores the names
 * of both versions, which the DC and field events need. Fields are matched by lower-cased name,
 * the other elements by position. Comparers take the new value before the old one and return true
 * for a difference, and callers decide on that result whether an event fires.
 */
#include "uImportDiff_Compare.h"

#include "StringList.h"
#include "TextUtils.h"
#include "XmlDoc.h"
#include "uMDMap.h"
#include "uProvideLink.h"
#include "uStructDef.h"

#include <QHash>

#include <algorithm>
#include <cstdint>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Used for the old and the new value alike, so a sink reads the words True and False for a
// boolean, not 1 and 0.
QString BoolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// Ends each entry with CRLF, the last one too: the entries a and b give "a\r\nb\r\n", and an empty
// list gives an empty text.
QString ListText(const QStringList& l)
{
    QString out;
    for (const QString& s : l)
        out += s + CRLF;
    return out;
}

// Asks the memory for the line holding p, without waiting for it. GCC 12 left every
// __builtin_prefetch of the loops below out of the object code, so on x86 the instruction is
// written out.
inline void FetchLine(const void* p)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // The operand only forms the address, so no value is loaded into the program, and the
    // instruction is a hint that raises no fault for an unmapped address. volatile keeps the
    // statement, which has no result, from being dropped.
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

} // namespace

// ---- Value comparers -------------------------------------------------------------------------

void TDefinitionCompare::Modified(const QString& SType, const QString& SName, const QString& SProperty,
                                  const QString& OldValue, const QString& NewValue)
{
    // The callback is optional. Without it the difference is not reported, but the comparer still
    // returns true and its caller still fires the event. The order here is old value, then new
    // value, the reverse of the comparers' parameters.
    if (Sink.Modified)
        Sink.Modified(SType, SName, SProperty, OldValue, NewValue);
}

void TDefinitionCompare::UnModified(const QString& SType, const QString& SName, const QString& SProperty,
                                    const QString& SValue)
{
    // Takes a single value because both sides count as equal. The comparers pass the old one.
    if (Sink.UnModified)
        Sink.UnModified(SType, SName, SProperty, SValue);
}

// The text rule behind the string, list and node comparers: values that differ only in what
// TrimView cuts off are equal. With blanks trimmed, "abc " against "abc" is unmodified and returns
// false.
bool TDefinitionCompare::CompareTexts(const QString& n, const QString& o, const QString& SType, const QString& SName,
                                      const QString& SProperty)
{
    // Compared as views: a trimmed copy of each value took a reference on the stored text, a
    // locked operation that waits for every pending read, so a big structure paid each of its
    // cache misses in full.
    if (TrimView(n) != TrimView(o)) {
        // The full texts are reported, not the trimmed views the decision was made on.
        Modified(SType, SName, SProperty, o, n);
        return true;
    }
    // When the two texts differ only at their ends, the old one is the one reported.
    UnModified(SType, SName, SProperty, o);
    return false;
}

// Follows the rule of CompareTexts, so a change in the outer blanks alone returns false and fires
// none of the events that hang on a text property.
bool TDefinitionCompare::CompareStringProp(const QString& n, const QString& o, const QString& SType,
                                           const QString& SName, const QString& SProperty)
{
    return CompareTexts(n, o, SType, SName, SProperty);
}

// Compares the numbers and converts them to text only for the report. A width going from 10 to 20
// is reported as "10", "20" and returns true.
bool TDefinitionCompare::CompareIntegerProp(int n, int o, const QString& SType, const QString& SName,
                                            const QString& SProperty)
{
    if (n != o) {
        Modified(SType, SName, SProperty, QString::number(o), QString::number(n));
        return true;
    }
    UnModified(SType, SName, SProperty, QString::number(o));
    return false;
}

// Since true means the two sides differ, a caller that gets true can read the direction of the
// switch from the new value alone.
bool TDefinitionCompare::CompareBooleanProp(bool n, bool o, const QString& SType, const QString& SName,
                                            const QString& SProperty)
{
    if (n != o) {
        Modified(SType, SName, SProperty, BoolText(o), BoolText(n));
        return true;
    }
    UnModified(SType, SName, SProperty, BoolText(o));
    return false;
}

// A list that does not exist counts as an empty text, so a null list against an empty one is no
// change. The temporary texts live until CompareTexts returns, which is as long as its references
// are used.
bool TDefinitionCompare::CompareStringsProp(const TStringList* n, const TStringList* o, const QString& SType,
                                            const QString& SName, const QString& SProperty)
{
    return CompareTexts(n ? n->Text() : QString(), o ? o->Text() : QString(), SType, SName, SProperty);
}

// The lists are compared as one text, so order counts and a single changed entry reports both
// whole lists: a against a, b goes out as "a\r\n" and "a\r\nb\r\n".
bool TDefinitionCompare::CompareStringsProp(const QStringList& n, const QStringList& o, const QString& SType,
                                            const QString& SName, const QString& SProperty)
{
    return CompareTexts(ListText(n), ListText(o), SType, SName, SProperty);
}

// Unlike the text comparers this one trims nothing: a blank against code 0 is a modification.
bool TDefinitionCompare::CompareCharProp(QChar n, QChar o, const QString& SType, const QString& SName,
                                         const QString& SProperty)
{
    // No character (code 0) is written as an empty text: a NUL reaches neither the version
    // history's text columns nor a workbook cell.
    const auto text = [](QChar c) { return c.unicode() == 0 ? QString() : QString(c); };
    // The decision is made on the characters themselves; the text form serves the report only.
    if (n != o) {
        Modified(SType, SName, SProperty, text(o), text(n));
        return true;
    }
    UnModified(SType, SName, SProperty, text(o));
    return false;
}

// Nodes are compared by their written XML, and a null node counts as an empty text. XML() is not
// called on a null node.
bool TDefinitionCompare::CompareNodeProp(const TXMLNode& n, const TXMLNode& o, const QString& SType,
                                         const QString& SName, const QString& SProperty)
{
    return CompareTexts(n.IsNull() ? QString() : n.XML(), o.IsNull() ? QString() : o.XML(), SType, SName, SProperty);
}

// Adds one block to errmsg for a field whose change of basic properties brought back a message.
// Blocks of several fields add up, as the text is appended and not replaced.
void TDefinitionCompare::LogWidthChange(TFld* nfd, const QString& OldWidth, const QString& Msg)
{
    // Without a log nothing is collected here. The caller sets its own error flags regardless of
    // this switch.
    if (!HasWriteLog)
        return;
    // The block starts and ends with CRLF, so two blocks in a row are parted by an empty line. The
    // new width is read from the field, while the old one comes in as text because only the new
    // field is passed.
    errmsg += CRLF + Msg + CRLF + QStringLiteral("Structure Name :") + Caption + QStringLiteral(" [") + Transid
              + QLatin1Char(']') + CRLF + QStringLiteral("Table Name :") + nfd->Tablename + CRLF
              + QStringLiteral("Column Name :") + nfd->FieldName + CRLF + QStringLiteral("New Width :")
              + QString::number(nfd->Width) + CRLF + QStringLiteral("Old Width :") + OldWidth + CRLF;
}

// ---- Element walks ---------------------------------------------------------------------------

void TDefinitionCompare::WalkByName(const QStringList& nlist, const QStringList& olist,
                                    const std::function<void(int, int, const QString&)>& both,
                                    const std::function<void(int, const QString&)>& created,
                                    const std::function<void(int, const QString&)>& deleted)
{
    // Gives the addresses of the strings inside the caller's list. They hold as long as that list
    // is neither changed nor destroyed, which covers the walk as long as the callbacks leave the
    // lists alone.
    const auto pointers = [](const QStringList& list) {
        std::vector<const QString*> out;
        out.reserve(size_t(list.size()));
        for (const QString& s : list)
            out.push_back(&s);
        return out;
    };
    // Both pointer vectors are temporaries that live until this call returns. The inner walk
    // refers to them but keeps nothing afterwards.
    WalkByName(pointers(nlist), pointers(olist), both, created, deleted);
}

namespace {

// The first position of each name of a list (names compared exactly), the hash of each name
// worked out once, in list order.
class TNamePositions {
public:
    // Keeps a reference to the list, not a copy, so the vector and the strings it points to must
    // outlive this object and stay unchanged.
    explicit TNamePositions(const std::vector<const QString*>& list) : List(list)
    {
        // The names are read ahead, as the walk's callers read their elements: the text some
        // steps on and the place of the name nearer, whose address is in the list.
        constexpr size_t nameAhead = 8, textAhead = 4;
        First.Reserve(list.size());
        for (size_t k = 0; k < list.size(); ++k) {
            // The bound keeps the look-ahead inside the list. The name at position 8 is asked for
            // at k = 0, its text at k = 4, and it is hashed at k = 8; a list of up to four names
            // asks for nothing.
            if (k + nameAhead < list.size())
                FetchLine(list[k + nameAhead]);
            // Taking the text's address reads the string object itself, so this distance has to be
            // shorter than the one above, or the read would wait for the object.
            if (k + textAhead < list.size())
                FetchLine(list[k + textAhead]->constData());
            const QStringView name(*list[k]);
            // an earlier position of the name: the first is kept
            First.Add(qHash(name), true, [&](size_t j) { return QStringView(*List[j]) == name; });
        }
    }
    // The hash of the name at position k, for finding it on the other side.
    size_t HashAt(size_t k) const { return First.HashAt(k); }
    // The first position of name, whose hash is hash; -1 when the list does not hold it.
    int Find(QStringView name, size_t hash) const
    {
        // Names with the same hash can still differ, so the texts decide. The hash may come from
        // the other side's table, because both tables hash a QStringView with qHash in the same
        // way and equal names get equal hashes.
        return First.Find(hash, [&](size_t k) { return QStringView(*List[k]) == name; });
    }

private:
    // Declared before First and bound first; the comparison callbacks read the names through it,
    // since First is given hashes and not texts.
    const std::vector<const QString*>& List;
    TFirstPositions First;
};

} // namespace

// Walks the longer list and handles position i of the shorter one in the same step, so reports of
// both sides interleave. With old a, b, c and new b, d the calls are deleted(0, a), both(0, 1, b),
// created(1, d), deleted(2, c). A name repeated in the leading list is paired each time with its
// first position on the other side; a repeat in the other list gets no call of its own when the
// leading list holds the name.
void TDefinitionCompare::WalkByName(const std::vector<const QString*>& nlist, const std::vector<const QString*>& olist,
                                    const std::function<void(int, int, const QString&)>& both,
                                    const std::function<void(int, const QString&)>& created,
                                    const std::function<void(int, const QString&)>& deleted)
{
    // At equal length the old list leads. The leading list is never the shorter one, so counting
    // through it also passes each position of the other.
    const bool storedLeads = olist.size() >= nlist.size();
    const std::vector<const QString*>& lead = storedLeads ? olist : nlist;
    const std::vector<const QString*>& other = storedLeads ? nlist : olist;
    // The first position of each name on both sides, so the walk is linear in the elements: a
    // search of the other list per element made a big structure's comparison cost the square of
    // its fields. The tables point at the names, they hold no copies: a copy takes a reference on
    // each name's text, a locked write to memory a big structure no longer has in the cache.
    const TNamePositions inOther(other);
    // Needed for two things: the hashes of the leading names, and the test whether a name of the
    // other list is missing here.
    const TNamePositions inLead(lead);
    const int leadSize = int(lead.size());
    const int otherSize = int(other.size());
    for (int i = 0; i < leadSize; ++i) {
        const QString& name = *lead[size_t(i)];
        // j is a position in the other list, i one in the leading list. The hash was worked out
        // when inLead was built and is reused.
        const int j = inOther.Find(QStringView(name), inLead.HashAt(size_t(i)));
        // The callback expects the new position before the old one, so i and j swap places
        // depending on which side leads.
        if (j >= 0) {
            if (storedLeads)
                both(j, i, name);
            else
                both(i, j, name);
        } else if (storedLeads) {
            // The leading list is the old one here, so a name the other side lacks is gone from
            // the new version.
            deleted(i, name);
        } else {
            // The new list leads, so a name the other side lacks is an added one.
            created(i, name);
        }
        // Second half of the step: the other list's element at this position is reported only if
        // the leading list lacks it. If it is there, the pair is reported at the leading element's
        // own step. The size test ends this half once the shorter list is used up.
        if (i < otherSize && inLead.Find(QStringView(*other[size_t(i)]), inOther.HashAt(size_t(i))) < 0) {
            if (storedLeads)
                created(i, *other[size_t(i)]);
            else
                deleted(i, *other[size_t(i)]);
        }
    }
}

namespace {

// Position matching: pairs, then the surplus of the longer side.
template <class T, class Both, class Created, class Deleted>
void WalkByPosition(const std::vector<std::unique_ptr<T>>& n, const std::vector<std::unique_ptr<T>>& o, Both both,
                    Created created, Deleted deleted)
{
    // An element inserted in front shifts all pairs after it. With new x, a, b and old a, b, the
    // pairs are x with a and a with b, and b is reported as created at position 3.
    const size_t common = std::min(n.size(), o.size());
    // Callbacks get the position counted from 1, while the vectors count from 0. The names of the
    // reported elements are built from it.
    for (size_t i = 0; i < common; ++i)
        both(n[i].get(), o[i].get(), int(i) + 1);
    // At most one of the two surplus loops runs, because common is the full length of the shorter
    // side.
    for (size_t i = common; i < n.size(); ++i)
        created(n[i].get(), int(i) + 1);
    for (size_t i = common; i < o.size(); ++i)
        deleted(o[i].get(), int(i) + 1);
}

} // namespace

// ---- Structures ------------------------------------------------------------------------------

void TDefinitionCompare::SetStructNames(TStructDef* nstruct, TStructDef* ostruct)
{
    // The DC and field events take these stored names, so this has to run before those walks.
    // Otherwise they would get the names of the previous structure, or whatever the members held
    // before.
    nschemaname = nstruct->SchemaName;
    oschemaname = ostruct->SchemaName;
    ntransid = nstruct->Transid;
    otransid = ostruct->Transid;
    nprimarytable = nstruct->PrimaryTable;
    oprimarytable = ostruct->PrimaryTable;
}

// Compares the properties of the structure itself. Its events take their names from n and o
// directly, so unlike the element walks it does not depend on SetStructNames.
void TDefinitionCompare::CompareTStructProps(TStructDef* n, TStructDef* o, const QString& SType, const QString& SName)
{
    CompareStringProp(n->Caption, o->Caption, SType, SName, QStringLiteral("Caption"));
    CompareStringProp(n->savecontrol, o->savecontrol, SType, SName, QStringLiteral("Savecontrol"));
    CompareStringProp(n->delcontrol, o->delcontrol, SType, SName, QStringLiteral("Deletecontrol"));
    // The comparison stands left of &&, so the property is reported even when no event is set. The
    // same order is kept for the other properties with an event.
    if (CompareStringProp(n->SchemaName, o->SchemaName, SType, SName, QStringLiteral("SchemaName"))
        && OnSchemaNameChange)
        OnSchemaNameChange(n, o, LogSQLScript);
    CompareStringProp(n->DocDateField, o->DocDateField, SType, SName, QStringLiteral("DocDateField"));
    CompareStringProp(n->treeparents, o->treeparents, SType, SName, QStringLiteral("TreeParents"));
    CompareStringProp(n->treetables, o->treetables, SType, SName, QStringLiteral("TreeTables"));
    // The event fires only on a difference, so the new value tells which way it went: true means
    // Track was off in the old version and is on now. Attach and WorkFlow below work the same way.
    if (CompareBooleanProp(n->track, o->track, SType, SName, QStringLiteral("Track")) && OnCreateorDeleteHistoryTable)
        OnCreateorDeleteHistoryTable(n->track, n->SchemaName, n->Transid, LogSQLScript);
    if (CompareBooleanProp(n->attach, o->attach, SType, SName, QStringLiteral("Attach")) && OnCreateorDeleteAttachTable)
        OnCreateorDeleteAttachTable(n->attach, n->SchemaName, n->Transid, LogSQLScript);
    if (CompareBooleanProp(n->WorkFlow, o->WorkFlow, SType, SName, QStringLiteral("WorkFlow"))
        && OnCreateorDeleteWorkflowTable)
        OnCreateorDeleteWorkflowTable(n->WorkFlow, n->SchemaName, n->Transid, LogSQLScript);
    CompareBooleanProp(n->TrackAllFields, o->TrackAllFields, SType, SName, QStringLiteral("TrackAllFields"));
}

// DCs are paired by position and named after it, dc1 for the first, whatever their FrameNo says.
// FrameNo is compared as an ordinary property.
void TDefinitionCompare::CompareDCs(TStructDef* n, TStructDef* o)
{
    const QString SType = QStringLiteral("DC");
    const auto name = [](int pos) { return QStringLiteral("dc") + QString::number(pos); };
    WalkByPosition(
        n->frames, o->frames, [&](TFrm* nf, TFrm* of, int pos) { CompareDC(nf, of, SType, name(pos)); },
        [&](TFrm* nf, int pos) {
            // The event runs before the sink hears of the new DC, and it gets the names of the new
            // version.
            if (OnCreateDC)
                OnCreateDC(nf, nschemaname, nprimarytable, ntransid, LogSQLScript);
            if (Sink.Created)
                Sink.Created(SType, name(pos));
        },
        [&](TFrm*, int pos) {
            if (Sink.Deleted)
                Sink.Deleted(SType, name(pos));
        });
}

// Compares one pair of DCs. Most properties are only reported; a change of TableName or AsGrid
// also fires events.
void TDefinitionCompare::CompareDC(TFrm* n, TFrm* o, const QString& SType, const QString& SName)
{
    CompareIntegerProp(n->FrameNo, o->FrameNo, SType, SName, QStringLiteral("FrameNo"));
    CompareIntegerProp(n->Parent, o->Parent, SType, SName, QStringLiteral("Parent"));
    CompareIntegerProp(n->PageNo, o->PageNo, SType, SName, QStringLiteral("PageNo"));
    CompareIntegerProp(n->PopParent, o->PopParent, SType, SName, QStringLiteral("PopParent"));
    CompareIntegerProp(n->PopIndex, o->PopIndex, SType, SName, QStringLiteral("PopIndex"));
    // A changed table name is passed on as a new DC and then as a removed one. Each event gets the
    // element and the names of its own version, so the old table is addressed by the old schema
    // and transid.
    if (CompareStringProp(n->TableName, o->TableName, SType, SName, QStringLiteral("TableName"))) {
        if (OnCreateDC)
            OnCreateDC(n, nschemaname, nprimarytable, ntransid, LogSQLScript);
        if (OnDeleteDC)
            OnDeleteDC(o, oschemaname, oprimarytable, otransid, LogSQLScript);
    }
    CompareStringProp(n->caption, o->caption, SType, SName, QStringLiteral("Caption"));
    if (CompareBooleanProp(n->AsGrid, o->AsGrid, SType, SName, QStringLiteral("AsGrid")) && OnAsGridChange)
        OnAsGridChange(n, nschemaname, nprimarytable, ntransid, LogSQLScript);
    CompareBooleanProp(n->Popup, o->Popup, SType, SName, QStringLiteral("Popup"));
    CompareBooleanProp(n->AllowChange, o->AllowChange, SType, SName, QStringLiteral("AllowChange"));
    CompareBooleanProp(n->ReadOnly, o->ReadOnly, SType, SName, QStringLiteral("ReadOnly"));
    CompareBooleanProp(n->AllowEmpty, o->AllowEmpty, SType, SName, QStringLiteral("AllowEmpty"));
    CompareStringProp(n->ActRowDeps, o->ActRowDeps, SType, SName, QStringLiteral("ActRowDeps"));
}

namespace {

// The lower-cased names of a structure's fields, in definition order: the field's own name
// where it is lower case already (no copy), else a lowered copy kept here.
class TFieldKeys {
public:
    // Names gets one entry per field in definition order, so an index into it is also an index
    // into flds. The entries point into the fields or into Lowered, so the fields must outlive
    // this object.
    explicit TFieldKeys(const std::vector<std::unique_ptr<TFld>>& flds)
    {
        Names.reserve(flds.size());
        Lowered.reserve(flds.size());
        // The names are read ahead as the fields are in CompareFields: the field some steps on,
        // and the text of a nearer one, whose member is in the cache by then.
        constexpr size_t fieldAhead = 8, textAhead = 4;
        for (size_t i = 0; i < flds.size(); ++i) {
            // Only the address of the member is formed here, from the pointer in the vector; the
            // field itself is not read yet.
            if (i + fieldAhead < flds.size())
                FetchLine(&flds[i + fieldAhead]->FieldName);
            if (i + textAhead < flds.size())
                FetchLine(flds[i + textAhead]->FieldName.constData());
            const QString& name = flds[i]->FieldName;
            // Only A to Z count as upper case. A name without such a letter, an empty one
            // included, is used as it stands.
            const bool lower = std::none_of(name.cbegin(), name.cend(),
                                            [](QChar c) { return c.unicode() >= u'A' && c.unicode() <= u'Z'; });
            if (lower) {
                Names.push_back(&name);
            } else {
                Lowered.push_back(LowerCase(name));
                // The address is taken after the copy has reached its final place in Lowered.
                // Pointing at the temporary would leave a dangling entry.
                Names.push_back(&Lowered.back());
            }
        }
    }
    // Entries may point into this object's own Lowered, so a copy of the object would still refer
    // to the strings of the one it was copied from.
    std::vector<const QString*> Names;

private:
    std::vector<QString> Lowered; // reserved for every field, so the pointers stay
};

// Asks the memory for what CompareField reads of a field before it is reached: the field's
// members now, the texts they point to one step later (their addresses are in the members), so
// a structure larger than the cache waits for neither. The members it reads lie together, from
// FieldName to pwchar; the lines around them are left alone, so fetching them neither spends
// the memory's time nor pushes the fields being compared out of the cache.
void FetchMembers(const TFld* f)
{
    // The mask in the next step needs a power of two. With FieldName at 0x1030 and pwchar at
    // 0x10C8 the loop starts at 0x1000 and fetches four lines: 0x1000, 0x1040, 0x1080 and 0x10C0.
    constexpr std::uintptr_t line = 64;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(&f->FieldName) & ~(line - 1);
    // Not rounded down: the steps fall on line starts, so the line holding pwchar is still
    // reached. The range relies on pwchar being declared after FieldName; another member order
    // changes what is fetched, not what is compared.
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(&f->pwchar);
    for (std::uintptr_t p = first; p <= last; p += line)
        FetchLine(reinterpret_cast<const void*>(p));
}

// Reading the text addresses touches the members of the field, so FetchMembers should have been
// called for it a step earlier, or these reads wait for memory themselves.
void FetchTexts(const TFld* f)
{
    for (const QString* s : {&f->FieldName, &f->Tablename, &f->DataType, &f->Caption, &f->cvalexp, &f->DispName,
                             &f->Mask, &f->Pattern, &f->Hint, &f->ModeofEntry, &f->cexp, &f->sgwidth, &f->CField,
                             &f->SourceField, &f->SourceTransid, &f->Sourcetable, &f->LinkField, &f->DetTransid,
                             &f->DetCondition, &f->DepFrames})
        FetchLine(s->constData());
    // Lists a field does not have are passed over. For the others the list object is fetched, not
    // the strings it holds.
    for (const TStringList* l : {f->SQL.get(), f->SearchSQL.get(), f->listvals.get(), f->detmap.get()})
        if (l)
            FetchLine(l);
}

} // namespace

// Fields are paired by lower-cased name, so Amount and amount are the same field, and a moved
// field is still found. The lower-cased name is also the one that goes to the sink.
void TDefinitionCompare::CompareFields(TStructDef* n, TStructDef* o)
{
    const QString SType = QStringLiteral("InputField");
    // The walk hands out the fields' own names, not copies; the field events read the fields and
    // rename none of them.
    const TFieldKeys nkeys(n->flds);
    // Both key objects have to live through the walk below, which works on pointers into them and
    // into the fields.
    const TFieldKeys okeys(o->flds);
    // Fields are mostly paired in definition order, so the fields after a pair are the ones to
    // fetch ahead; a moved field only makes a fetch useless.
    const auto fetchAhead = [](const std::vector<std::unique_ptr<TFld>>& flds, int i) {
        // The members of the field two steps on are fetched now and its texts one step later: for
        // field 5 that is at i = 3 and i = 4, ahead of its comparison at i = 5. The size tests
        // stop this at the end of the list.
        if (size_t(i) + 2 < flds.size())
            FetchMembers(flds[size_t(i) + 2].get());
        if (size_t(i) + 1 < flds.size())
            FetchTexts(flds[size_t(i) + 1].get());
    };
    // The positions handed to the callbacks are positions in Names, which match those in flds, so
    // they can index the fields directly.
    WalkByName(
        nkeys.Names, okeys.Names,
        [&](int ni, int oi, const QString& name) {
            // Each side fetches from its own position, as ni and oi differ once a field was added,
            // removed or moved.
            fetchAhead(n->flds, ni);
            fetchAhead(o->flds, oi);
            CompareField(n->flds[size_t(ni)].get(), o->flds[size_t(oi)].get(), SType, name);
        },
        [&](int ni, const QString& name) {
            // A field only the new version has: the event gets the new schema and transid, and
            // runs before the sink is told.
            if (OnCreateField)
                OnCreateField(n->flds[size_t(ni)].get(), nschemaname, ntransid, LogSQLScript);
            if (Sink.Created)
                Sink.Created(SType, name);
        },
        [&](int oi, const QString& name) {
            // A field only the old version has is passed on with the old schema and transid, which
            // is where it was defined.
            if (OnDeleteField)
                OnDeleteField(o->flds[size_t(oi)].get(), oschemaname, otransid, LogSQLScript);
            if (Sink.Deleted)
                Sink.Deleted(SType, name);
        });
}

// Compares one pair of fields. The order matters for the events: first the field leaves its old
// table, then type and size changes are passed on, then the saving of the value. The remaining
// properties follow, two of them with events of their own.
void TDefinitionCompare::CompareField(TFld* n, TFld* o, const QString& SType, const QString& SName)
{
    // Only the removal from the old table happens here. If the value is saved in both versions,
    // the SaveValue step further down passes the field to OnCreateField.
    if (CompareStringProp(n->Tablename, o->Tablename, SType, SName, QStringLiteral("Tablename")) && OnDeleteField)
        OnDeleteField(o, oschemaname, otransid, LogSQLScript);

    // DataType always; Width only with the same type; Dec only with the same type and width.
    bool basic = CompareStringProp(n->DataType, o->DataType, SType, SName, QStringLiteral("DataType"));
    // The chain stops at the first difference, so later ones are not reported at all. With equal
    // types, a width going from 10 to 20 and decimals from 2 to 3, Width is reported as modified
    // and Dec is not mentioned.
    if (!basic) {
        basic = CompareIntegerProp(n->Width, o->Width, SType, SName, QStringLiteral("Width"));
        if (!basic)
            basic = CompareIntegerProp(n->Dec, o->Dec, SType, SName, QStringLiteral("Dec"));
    }
    // Fires once per field, whichever of the three properties differed. The event gets the new
    // field and is not told which one it was.
    if (basic && OnFieldBasicPropertiesChange) {
        const QString r = OnFieldBasicPropertiesChange(n, nschemaname, ntransid, LogSQLScript);
        // An empty result means there is nothing to tell. Any other text is treated as an error
        // message for this field, and the comparison goes on with the remaining properties.
        if (!r.isEmpty()) {
            // Called for a message after a type or decimals change as well, so the old and new
            // width in the log can be equal.
            LogWidthChange(n, QString::number(o->Width), r);
            Display_Error_Message = true;
            // ErrorMsg is overwritten, so after several such fields it holds the last message,
            // while errmsg collects them all when the log is on.
            if (servicename == QLatin1String("UpdateStruct"))
                ErrorMsg = r;
        }
    }

    // A switch of SaveValue goes to its own event. When the value is saved in both versions,
    // OnCreateField is called even if nothing about the field changed, so that event also receives
    // fields both versions already have.
    if (CompareBooleanProp(n->SaveValue, o->SaveValue, SType, SName, QStringLiteral("SaveValue"))) {
        if (OnSaveValueChange)
            OnSaveValueChange(n, nschemaname, ntransid, LogSQLScript);
    } else if (n->SaveValue && OnCreateField) {
        OnCreateField(n, nschemaname, ntransid, LogSQLScript);
    }
    CompareStringProp(n->Caption, o->Caption, SType, SName, QStringLiteral("Caption"));
    CompareIntegerProp(n->FrameNo, o->FrameNo, SType, SName, QStringLiteral("FrameNo"));
    CompareBooleanProp(n->Empty, o->Empty, SType, SName, QStringLiteral("Empty"));
    CompareBooleanProp(n->NoDuplicate, o->NoDuplicate, SType, SName, QStringLiteral("NoDuplicate"));
    CompareBooleanProp(n->AsGrid, o->AsGrid, SType, SName, QStringLiteral("AsGrid"));
    CompareStringProp(n->cvalexp, o->cvalexp, SType, SName, QStringLiteral("CValExp"));
    CompareIntegerProp(n->orderno, o->orderno, SType, SName, QStringLiteral("OrderNo"));
    CompareBooleanProp(n->hidden, o->hidden, SType, SName, QStringLiteral("Hidden"));
    CompareBooleanProp(n->readonly, o->readonly, SType, SName, QStringLiteral("ReadOnly"));
    CompareBooleanProp(n->SetCarry, o->SetCarry, SType, SName, QStringLiteral("SetCarry"));
    CompareBooleanProp(n->ApplyComma, o->ApplyComma, SType, SName, QStringLiteral("ApplyComma"));
    CompareBooleanProp(n->OnlyPositive, o->OnlyPositive, SType, SName, QStringLiteral("OnlyPositive"));
    CompareStringProp(n->DispName, o->DispName, SType, SName, QStringLiteral("DispName"));
    CompareBooleanProp(n->DisplayTotal, o->DisplayTotal, SType, SName, QStringLiteral("DisplayTotal"));
    CompareBooleanProp(n->ClientValidation, o->ClientValidation, SType, SName, QStringLiteral("ClientValidation"));
    CompareStringProp(n->Mask, o->Mask, SType, SName, QStringLiteral("Mask"));
    CompareStringProp(n->Pattern, o->Pattern, SType, SName, QStringLiteral("Pattern"));
    CompareStringProp(n->Hint, o->Hint, SType, SName, QStringLiteral("Hint"));
    // pwchar is a single-byte character and is widened for the comparison. Code 0 stays 0 and is
    // reported as an empty text.
    CompareCharProp(QChar::fromLatin1(n->pwchar), QChar::fromLatin1(o->pwchar), SType, SName,
                    QStringLiteral("PWChar"));
    // This event gets both fields and both sets of names, so it can tell the old mode from the new
    // one.
    if (CompareStringProp(n->ModeofEntry, o->ModeofEntry, SType, SName, QStringLiteral("ModeofEntry"))
        && OnModeOfEntryChange)
        OnModeOfEntryChange(n, o, nschemaname, oschemaname, ntransid, otransid, LogSQLScript);
    if (CompareBooleanProp(n->SourceKey, o->SourceKey, SType, SName, QStringLiteral("SourceKey")) && OnSourceKeyChange)
        OnSourceKeyChange(n, nschemaname, ntransid, LogSQLScript);
    CompareStringProp(n->cexp, o->cexp, SType, SName, QStringLiteral("CExp"));
    CompareStringProp(n->sgwidth, o->sgwidth, SType, SName, QStringLiteral("SGWidth"));
    CompareIntegerProp(n->sgheight, o->sgheight, SType, SName, QStringLiteral("SgHeight"));
    CompareStringProp(n->CField, o->CField, SType, SName, QStringLiteral("CField"));
    CompareStringProp(n->SourceField, o->SourceField, SType, SName, QStringLiteral("SourceField"));
    CompareStringProp(n->SourceTransid, o->SourceTransid, SType, SName, QStringLiteral("SourceTransid"));
    CompareStringProp(n->Sourcetable, o->Sourcetable, SType, SName, QStringLiteral("SourceTable"));
    CompareIntegerProp(n->searchcol, o->searchcol, SType, SName, QStringLiteral("SearchCol"));
    CompareBooleanProp(n->FromList, o->FromList, SType, SName, QStringLiteral("FromList"));
    CompareStringProp(n->LinkField, o->LinkField, SType, SName, QStringLiteral("LinkField"));
    // Passed as plain pointers because a field may have no such list. A missing list is compared
    // as an empty text.
    CompareStringsProp(n->SQL.get(), o->SQL.get(), SType, SName, QStringLiteral("SQL"));
    CompareStringsProp(n->SearchSQL.get(), o->SearchSQL.get(), SType, SName, QStringLiteral("SearchSQL"));
    CompareStringProp(n->DetTransid, o->DetTransid, SType, SName, QStringLiteral("DetTransid"));
    CompareStringProp(n->DetCondition, o->DetCondition, SType, SName, QStringLiteral("DetCondition"));
    CompareStringProp(n->DepFrames, o->DepFrames, SType, SName, QStringLiteral("DepFrames"));
    CompareIntegerProp(n->PopIndex, o->PopIndex, SType, SName, QStringLiteral("PopIndex"));
    CompareBooleanProp(n->Suggestive, o->Suggestive, SType, SName, QStringLiteral("Suggestive"));
    CompareBooleanProp(n->Autoselect, o->Autoselect, SType, SName, QStringLiteral("AutoSelect"));
    CompareBooleanProp(n->multiline, o->multiline, SType, SName, QStringLiteral("MultiLine"));
    CompareBooleanProp(n->AllowChange, o->AllowChange, SType, SName, QStringLiteral("AllowChange"));
    CompareBooleanProp(n->HasParams, o->HasParams, SType, SName, QStringLiteral("HasParams"));
    CompareBooleanProp(n->Refresh, o->Refresh, SType, SName, QStringLiteral("Refresh"));
    CompareBooleanProp(n->DispField, o->DispField, SType, SName, QStringLiteral("DispField"));
    CompareStringsProp(n->listvals.get(), o->listvals.get(), SType, SName, QStringLiteral("ListVals"));
    CompareStringsProp(n->detmap.get(), o->detmap.get(), SType, SName, QStringLiteral("DetMap"));
}

namespace {

// Created and deleted details of position-matched elements without events.
template <class T>
void ReportByPosition(TDefinitionCompare& c, const std::vector<std::unique_ptr<T>>& n,
                      const std::vector<std::unique_ptr<T>>& o, const QString& SType, const QString& prefix,
                      void (TDefinitionCompare::*compare)(T*, T*, const QString&, const QString&))
{
    // The name is the prefix and the position counted from 1: the second fill grid is reported as
    // fillgrid2.
    const auto name = [&](int pos) { return prefix + QString::number(pos); };
    // Pairs go to the comparer passed in as a member pointer, new element first. A surplus element
    // is reported by name alone; its properties are not listed.
    WalkByPosition(
        n, o, [&](T* ne, T* oe, int pos) { (c.*compare)(ne, oe, SType, name(pos)); },
        [&](T*, int pos) {
            if (c.Sink.Created)
                c.Sink.Created(SType, name(pos));
        },
        [&](T*, int pos) {
            if (c.Sink.Deleted)
                c.Sink.Deleted(SType, name(pos));
        });
}

} // namespace

// Matched by position, so a renamed grid shows up as a changed Name property, not as one grid
// deleted and another created.
void TDefinitionCompare::CompareFillGrids(TStructDef* n, TStructDef* o)
{
    ReportByPosition(*this, n->fgs, o->fgs, QStringLiteral("FillGrid"), QStringLiteral("fillgrid"),
                     &TDefinitionCompare::CompareFillGrid);
}

// No events hang on fill grids, so the results of the comparers are dropped and the differences go
// to the sink only.
void TDefinitionCompare::CompareFillGrid(TFg* n, TFg* o, const QString& SType, const QString& SName)
{
    CompareStringProp(n->name, o->name, SType, SName, QStringLiteral("Name"));
    CompareStringProp(n->SQLText, o->SQLText, SType, SName, QStringLiteral("SQLText"));
    CompareStringProp(n->colwidths, o->colwidths, SType, SName, QStringLiteral("ColWidths"));
    CompareStringProp(n->Groupfield, o->Groupfield, SType, SName, QStringLiteral("Groupfield"));
    CompareStringProp(n->SelectOn, o->SelectOn, SType, SName, QStringLiteral("SelectOn"));
    CompareStringProp(n->FooterStr, o->FooterStr, SType, SName, QStringLiteral("FooterStr"));
    CompareStringProp(n->VExp, o->VExp, SType, SName, QStringLiteral("VExp"));
    CompareStringsProp(n->Map.get(), o->Map.get(), SType, SName, QStringLiteral("Map"));
    CompareStringsProp(n->Caps.get(), o->Caps.get(), SType, SName, QStringLiteral("Caps"));
    CompareBooleanProp(n->FromIView, o->FromIView, SType, SName, QStringLiteral("FromIView"));
    CompareBooleanProp(n->MultiSelect, o->MultiSelect, SType, SName, QStringLiteral("MultiSelect"));
    CompareBooleanProp(n->AutoShow, o->AutoShow, SType, SName, QStringLiteral("AutoShow"));
    CompareBooleanProp(n->ValidateRow, o->ValidateRow, SType, SName, QStringLiteral("ValidateRow"));
    CompareBooleanProp(n->HasParams, o->HasParams, SType, SName, QStringLiteral("HasParams"));
    CompareBooleanProp(n->DynamicParams, o->DynamicParams, SType, SName, QStringLiteral("DynamicParams"));
    CompareBooleanProp(n->ExecuteOnSave, o->ExecuteOnSave, SType, SName, QStringLiteral("ExecuteOnSave"));
    CompareIntegerProp(n->TargetFrame, o->TargetFrame, SType, SName, QStringLiteral("TargetFrame"));
    CompareIntegerProp(n->SourceFrame, o->SourceFrame, SType, SName, QStringLiteral("SourceFrame"));
    CompareIntegerProp(n->AddRows, o->AddRows, SType, SName, QStringLiteral("AddRows"));
}

// The definitions come from the caller, as they are not taken from the structure. The vectors keep
// ownership; the walk only borrows the elements.
void TDefinitionCompare::CompareMDMaps(const std::vector<std::unique_ptr<TDef>>& n,
                                       const std::vector<std::unique_ptr<TDef>>& o)
{
    ReportByPosition(*this, n, o, QStringLiteral("MDMap"), QStringLiteral("mdmap"), &TDefinitionCompare::CompareMDMap);
}

// Target, Source and Decs are each compared as a whole, so one changed entry reports the complete
// list of that property.
void TDefinitionCompare::CompareMDMap(TDef* n, TDef* o, const QString& SType, const QString& SName)
{
    CompareStringProp(n->Transid, o->Transid, SType, SName, QStringLiteral("Transid"));
    CompareStringProp(n->Table, o->Table, SType, SName, QStringLiteral("Table"));
    CompareStringProp(n->ControlField, o->ControlField, SType, SName, QStringLiteral("ControlField"));
    CompareStringProp(n->TargetTypes, o->TargetTypes, SType, SName, QStringLiteral("TargetTypes"));
    CompareStringProp(n->TreeTable, o->TreeTable, SType, SName, QStringLiteral("TreeTable"));
    CompareStringProp(n->TreeLink, o->TreeLink, SType, SName, QStringLiteral("TreeLink"));
    CompareStringProp(n->CompanyName, o->CompanyName, SType, SName, QStringLiteral("CompanyName"));
    CompareStringsProp(n->target, o->target, SType, SName, QStringLiteral("Target"));
    CompareStringsProp(n->source, o->source, SType, SName, QStringLiteral("Source"));
    CompareStringsProp(n->decs, o->decs, SType, SName, QStringLiteral("Decs"));
    CompareIntegerProp(n->SourceFrame, o->SourceFrame, SType, SName, QStringLiteral("SourceFrame"));
    CompareBooleanProp(n->Append, o->Append, SType, SName, QStringLiteral("Append"));
    CompareBooleanProp(n->Tree, o->Tree, SType, SName, QStringLiteral("Tree"));
    CompareBooleanProp(n->InitOnDel, o->InitOnDel, SType, SName, QStringLiteral("InitOnDel"));
    CompareBooleanProp(n->PostOnApprove, o->PostOnApprove, SType, SName, QStringLiteral("PostOnApprove"));
    CompareBooleanProp(n->PostOnReject, o->PostOnReject, SType, SName, QStringLiteral("PostOnReject"));
}

// As with the other position-matched elements, a map inserted in front makes the following ones
// show up as modified and the last one as created.
void TDefinitionCompare::CompareGenMaps(const std::vector<std::unique_ptr<TStoreDataRec>>& n,
                                        const std::vector<std::unique_ptr<TStoreDataRec>>& o)
{
    ReportByPosition(*this, n, o, QStringLiteral("GenMap"), QStringLiteral("genmap"),
                     &TDefinitionCompare::CompareGenMap);
}

void TDefinitionCompare::CompareGenMap(TStoreDataRec* n, TStoreDataRec* o, const QString& SType,
                                       const QString& SName)
{
    CompareIntegerProp(n->SourceFrame, o->SourceFrame, SType, SName, QStringLiteral("SourceFrame"));
    CompareStringProp(n->MapName, o->MapName, SType, SName, QStringLiteral("MapName"));
    CompareStringProp(n->SourceTransId, o->SourceTransId, SType, SName, QStringLiteral("SourceTransId"));
    CompareStringProp(n->TargetTransId, o->TargetTransId, SType, SName, QStringLiteral("TargetTransId"));
    CompareStringProp(n->ControlFieldName, o->ControlFieldName, SType, SName, QStringLiteral("ControlFieldName"));
    CompareStringProp(n->CompanyFieldName, o->CompanyFieldName, SType, SName, QStringLiteral("CompanyFieldName"));
    CompareStringsProp(n->MaxRowList, o->MaxRowList, SType, SName, QStringLiteral("MaxRowList"));
    CompareStringProp(n->SubTypeField, o->SubTypeField, SType, SName, QStringLiteral("SubTypeField"));
    CompareBooleanProp(n->Posted, o->Posted, SType, SName, QStringLiteral("Posted"));
    CompareBooleanProp(n->PostOnApprove, o->PostOnApprove, SType, SName, QStringLiteral("PostOnApprove"));
    CompareBooleanProp(n->PostOnReject, o->PostOnReject, SType, SName, QStringLiteral("PostOnReject"));
    // A code 0 on either side is written as an empty text in the report.
    CompareCharProp(n->UpdatePosted, o->UpdatePosted, SType, SName, QStringLiteral("UpdatePosted"));
    // The whole node is one property: a change anywhere in its XML reports the full old and new
    // text.
    CompareNodeProp(n->node, o->node, SType, SName, QStringLiteral("Node"));
    CompareStringsProp(n->Expr, o->Expr, SType, SName, QStringLiteral("Expr"));
    CompareStringProp(n->SourceMapName, o->SourceMapName, SType, SName, QStringLiteral("SourceMapName"));
}

// Runs the walks in a fixed order, which is also the order in which the sink gets its reports. The
// properties of the structure itself are not part of it; CompareTStructProps covers those. The two
// kinds of maps are passed in beside the structures and must stay alive for the call.
void TDefinitionCompare::CompareElements(TStructDef* n, TStructDef* o,
                                         const std::vector<std::unique_ptr<TDef>>& nmdmapdefs,
                                         const std::vector<std::unique_ptr<TDef>>& omdmapdefs,
                                         const std::vector<std::unique_ptr<TStoreDataRec>>& ngenmapsdrecs,
                                         const std::vector<std::unique_ptr<TStoreDataRec>>& ogenmapsdrecs)
{
    // Has to come first: the events fired from CompareDCs and CompareFields read the names stored
    // here.
    SetStructNames(n, o);
    CompareDCs(n, o);
    CompareFields(n, o);
    CompareFillGrids(n, o);
    CompareMDMaps(nmdmapdefs, omdmapdefs);
    CompareGenMaps(ngenmapsdrecs, ogenmapsdrecs);
}
