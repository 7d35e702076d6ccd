// The task vocabulary and the Tasks popup of a form.

#include "uTasks.h"

#include "StringList.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include "ClientDataSet.h"

namespace {

// The literals are read as UTF-8, and entries are added in the order given, which becomes the
// order of the list and later of the popup.
void AddAll(TStringList& list, std::initializer_list<const char*> items)
{
    for (const char* s : items)
        list.Add(QString::fromUtf8(s));
}

// The task name as the shortcut tables know it: lower case, one leading "_" dropped.
QString ShortcutName(const QString& task)
{
    // Lower-casing comes first, so "_Print Form" becomes "print form". The tables below hold
    // lower-case keys without the mark, so a name passed in any other form would not match.
    QString t = task.toLower();
    if (t.startsWith(QLatin1Char('_')))
        t.remove(0, 1);
    return t;
}

// Exact, case-sensitive search from the top of the table, with the first match returned. An
// unknown key gives an empty text, which tasksPopup reads as "no shortcut".
QString Lookup(const QString& key, std::initializer_list<std::pair<const char*, const char*>> table)
{
    for (const auto& [k, v] : table)
        if (key == QLatin1String(k))
            return QLatin1String(v);
    return {};
}

// A null node gives a null node back, so callers can start from the root of an absent document and
// test only the final result.
TXMLNode ChildOf(const TXMLNode& node, const char* name)
{
    return node ? node.ChildNodes().FindNode(QLatin1String(name)) : TXMLNode();
}

} // namespace

TTasks::TTasks(TQvProvider* QvPro) : qvp(QvPro) {}

TTasks::~TTasks() = default;

void TTasks::DefualtIviewTasks(TStringList& tasks) const
{
    AddAll(tasks, {"", "tasks", "new", "delete", "find", "print", "preview", "dosprint", "params", "select row",
                   "tbmarking", "to xl", "rapid xl export", "view", "first", "prev", "next", "last", "printersetting",
                   "regenerate packets"});
}

void TTasks::DefaultTStructTasks(TStringList& tasks) const
{
    AddAll(tasks, {"", "new", "save", "search", "remove", "regenerate packets", "tasks", "view history", "draft"});
}

void TTasks::DefaultTStructBtnTasks(TStringList& tasks) const
{
    AddAll(tasks, {"", "new", "save", "search", "remove", "print", "preview", "attach", "pdf", "goprior", "gonext",
                   "gofirst", "golast", "view history", "clear form", "regenerate packets", "tasks", "draft"});
}

// An stype other than the two run-time kinds leaves the list as it was. These names carry no
// leading "_", unlike the run-time lists of QuveraTaskList.
void TTasks::RunTimeTasks(TStringList& tasks, const QString& stype) const
{
    if (stype == u"tstructrun")
        AddAll(tasks, {"Attach", "Print", "Preview", "PDF", "View History", "Draft"});
    else if (stype == u"iviewrun")
        AddAll(tasks, {"Find", "Print", "Preview", "Params", "Preview Form", "Print Form", "PDF", "Save As", "To XL",
                       "Rapid XL Export", "View Attachment"});
}

// Entries are appended and slist is not cleared first. In the "iviewrun" and "tstructrun" lists a
// leading "_" marks a task whose availability depends on what the form has associated: tasksPopup
// strips the mark for display and uses it to decide whether to disable the item. An stype that
// matches no branch gets the last list.
void TTasks::QuveraTaskList(TStringList& slist, const QString& stype) const
{
    if (stype == u"iview")
        AddAll(slist, {"Attach", "Cancel Transaction", "Close Window", "Import Into Grid", "CSV Import",
                       "Delete Transaction", "EMail", "Excel Import", "Load Transaction", "New", "Open TStruct",
                       "Open Iview", "Page Load", "Page Open", "Preview Form", "Print Form", "PDF", "Post", "Refresh",
                       "Regenerate Packets", "Save", "Select Row", "Show Message", "To XL", "Rapid XL Export",
                       "Scripts", "XCall", "XML Export", "XML Import", "View Attachment"});
    else if (stype == u"iviewrun")
        AddAll(slist, {"_Delete", "Find", "_New", "Print", "Preview", "Params", "_Preview Form", "_Print Form", "_PDF",
                       "_Regenerate Packets", "Save As", "To XL", "Rapid XL Export", "View Attachment"});
    else if (stype == u"tstructrun")
        AddAll(slist, {"_Attach", "New", "Remove", "_Print", "_Preview", "_PDF", "_Regenerate Packets", "Save",
                       "Search", "_View History"});
    else if (stype == u"tstructweb")
        AddAll(slist, {"Set Value", "Field Access", "User Defined Task"});
    else if (stype == u"tstruct")
        AddAll(slist, {"Attach", "Cancel Transaction", "Close Window", "Clear Form", "Import Into Grid", "CSV Import",
                       "Delete Transaction", "EMail", "Excel Import", "Field Access", "Fill", "Load Transaction",
                       "New", "Open TStruct", "Open Iview", "Page Load", "Page Open", "Preview Form", "Print Form",
                       "PDF", "Resend", "Save", "Save As", "Set Value", "Set Focus", "Show Message", "Scripts",
                       "View Attachment"});
    else
        AddAll(slist, {"Attach", "Cancel Transaction", "Close Window", "Clear Form", "Import Into Grid", "CSV Import",
                       "Delete Transaction", "EMail", "Excel Import", "Field Access", "Fill", "Load Transaction",
                       "New", "Open TStruct", "Open Iview", "Page Load", "Page Open", "Refresh", "Preview Form",
                       "Print Form", "PDF", "Post", "Regenerate Packets", "Remote Save", "Remote Del", "Remote Load",
                       "Remote ExecSql", "Save", "Save As", "Set Value", "Select Row", "Show Message",
                       "Post From Sql Result", "To XL", "Rapid XL Export", "Scripts", "XCall", "XML Export",
                       "XML Import", "View Attachment"});
}

// Serves the items of every form that is not a tstruct in tasksPopup. Both "_New" and "New" give
// "N", since the mark and the case are dropped before the search.
QString TTasks::shortcutkey(const QString& task) const
{
    return Lookup(ShortcutName(task),
                  {{"attach", "H"}, {"customize", "Z"}, {"cancel", "L"}, {"delete", "D"}, {"email", "E"},
                   {"find", "F"}, {"new", "N"}, {"print", "P"}, {"preview", "W"}, {"params", "M"},
                   {"preview form", "I"}, {"print form", "T"}, {"post", "O"}, {"refresh", "R"}, {"save as", "A"},
                   {"to xl", "X"}, {"rapid xl export", "W"}, {"view attachment", "B"}, {"pdf", "R"}});
}

// The tstruct counterpart of shortcutkey, with its own task names: here "D" belongs to "remove"
// and "F" to "search", while the other table gives them to "delete" and "find".
QString TTasks::TStructShortCutKey(const QString& task) const
{
    return Lookup(ShortcutName(task), {{"attach", "H"}, {"remove", "D"}, {"email", "E"}, {"search", "F"},
                                       {"new", "N"}, {"save", "S"}, {"print", "P"}, {"preview", "W"},
                                       {"save as", "A"}, {"pdf", "R"}, {"view history", "Y"}});
}

// A known type replaces whatever items held. An unknown one returns false and leaves items
// untouched, so the result must be checked before items is used.
bool TTasks::ActionEvents(const QString& StructType, QStringList& items)
{
    if (StructType == u"view" || StructType == u"iview")
        items = {"Current Row", "Each Selected Rows", "All Selected Rows", "All Rows"};
    else if (StructType == u"tstruct")
        items = {"Before save transaction", "After save transaction", "Before delete transaction",
                 "After delete transaction", "Before cancel transaction", "After cancel transaction", "After DBLoad",
                 "On post genmap", "On Row Enter", "On Row Exit", "On Delete row", "On Form Load", "On Data Load",
                 "On Frame Enter", "On Frame Exit", "On Field Enter", "On Field Exit", "On Field Change", "On Click",
                 "On ClearForm", "On Create", "On Approve", "On Every Approve", "On Return", "On Reject"};
    else if (StructType == u"tstructweb")
        items = {"On Form Load", "On Data Load", "On Field Enter", "On Field Exit", "On Click"};
    else
        return false;
    return true;
}

// Intentionally does nothing: the row order of a Tasks menu is not kept anywhere.
void TTasks::saveroworder(const TXMLNode&) const {}

// Scans fontCDS from its first row for a compname equal to the name, ignoring case, and returns
// that row's compcaption. Without a dataset or a match the result is empty, and the caller keeps
// its own caption. The scan moves the dataset's current row and does not restore it.
QString TTasks::Translated(const QString& name) const
{
    if (!fontCDS || !fontCDS->CDS)
        return {};
    TClientDataSet& cds = *fontCDS->CDS;
    for (cds.First(); !cds.Eof(); cds.Next())
        if (cds.FieldByName(QStringLiteral("compname"))->AsString().compare(name, Qt::CaseInsensitive) == 0)
            return cds.FieldByName(QStringLiteral("compcaption"))->AsString();
    return {};
}

// Walks the elements under "comps" whose name contains "btn". For an iview or tstruct each one
// yields a task; for other types only the hints are appended to excluded and buttons stays empty.
// The caller may pass null for excluded when it needs just the buttons.
void TTasks::ButtonList(const TXMLNode& root, const QString& wType, TStringList& buttons, QString* excluded) const
{
    const TXMLNode comps = ChildOf(root, "comps");
    if (!comps)
        return;
    const bool named = wType == u"iview" || wType == u"tstruct";
    for (const TXMLNode& b : comps.ChildNodes()) {
        if (b.NodeType() != ntElement || !b.NodeName().contains(QLatin1String("btn")))
            continue;
        if (named) {
            // The task is the first non-empty one of action, hint and task. A button with none of
            // the three is ignored.
            QString task = b.Attributes(QStringLiteral("action"));
            if (task.isEmpty())
                task = b.Attributes(QStringLiteral("hint"));
            if (task.isEmpty())
                task = b.Attributes(QStringLiteral("task"));
            if (task.isEmpty())
                continue;
            // The "name=task" form is what ParentTag relies on, reading the two halves through
            // Names and ValueFromIndex. A btn3 with action "Save" adds "btn3=Save" here and
            // ",Save" to excluded.
            buttons.Add(b.NodeName() + QLatin1Char('=') + task);
            if (excluded)
                *excluded += QLatin1Char(',') + task;
        } else if (excluded) {
            // Commas may double up: hints "Print" and then "New" give "Print,,New,". That does no
            // harm, because tasksPopup looks for a name with one comma on each side.
            const QString hint = b.Attributes(QStringLiteral("hint"));
            *excluded += excluded->isEmpty() ? hint + QLatin1Char(',') : QLatin1Char(',') + hint + QLatin1Char(',');
        }
    }
}

// Works in two steps: ptasks names the parent of the task, then the button carrying that parent as
// its task is turned into a number by GetBtn. With bact "Reports" for the task and a button
// "btn4=Reports", the result is GetBtn("btn4"). No such button, or no GetBtn set, gives 0.
// Comparisons are case-sensitive.
int TTasks::ParentTag(const QString& task, const TStringList& buttons, const TXMLNode& ptasks) const
{
    QString parent;
    if (ptasks)
        for (const TXMLNode& c : ptasks.ChildNodes()) {
            if (c.NodeType() != ntElement)
                continue;
            // A child may name the task by its act attribute or by its text. The loop does not
            // stop at a match, so the last matching child decides.
            if (c.Attributes(QStringLiteral("act")) == task || c.Text() == task) {
                parent = c.Attributes(QStringLiteral("bact"));
                if (parent.isEmpty())
                    parent = c.Attributes(QStringLiteral("btn"));
            }
        }
    // A task without a parent of its own belongs to the button whose task is exactly "Tasks".
    if (parent.isEmpty())
        parent = QStringLiteral("Tasks");
    for (int i = 0; i < buttons.Count(); ++i)
        if (buttons.ValueFromIndex(i) == parent)
            return GetBtn ? GetBtn(buttons.Names(i)) : 0;
    return 0;
}

// Builds the menu in three stages: collect the built-in tasks and the form's own actions in one
// list, collect the names to leave out, then make an item for each remaining entry and settle its
// state, caption and shortcut. qvp, xml, acsList and actlist may each be null; the parts that
// depend on them are then skipped or take defaults.
void TTasks::tasksPopup(TTaskMenu& tasks, const IXMLDocument& xml, const QString& wType, const QString& associate,
                        void* taskimages, TStringList* acsList, TTaskRecList* actlist)
{
    // A menu that already has items is left alone, so calling this again neither duplicates
    // entries nor picks up a changed definition.
    if (tasks.Count() > 0)
        return;
    TGeneralFunctions* gf = qvp && qvp->dbm ? qvp->dbm->gf : nullptr;
    const TXMLNode root = xml ? xml->DocumentElement() : TXMLNode();
    const bool isView = wType == u"iview" || wType == u"lview";
    const bool isLview = wType == u"lview";
    const bool isTstruct = wType == u"tstruct";
    const bool tagged = wType == u"iview" || isTstruct;

    TStringList list;
    // The list holds bare pointers to these records, so records has to keep them alive until the
    // item loop has finished reading the captions.
    std::vector<std::unique_ptr<TStrListRec>> records;
    bool hasParams = false;
    QString flags;
    if (isView) {
        QuveraTaskList(list, QStringLiteral("iviewrun"));
        if (root)
            for (const TXMLNode& c : root.ChildNodes())
                if (c.NodeType() == ntElement && c.Attributes(QStringLiteral("cat")) == u"params")
                    hasParams = true;
        if (isLview && root) {
            // For a list view the flags come from the root's attributes, where an empty value
            // counts as switched on just like "t". With pform "f" and the other three empty, flags
            // becomes "ATR". A tstruct receives its flags ready-made in associate.
            const std::pair<const char*, char> feats[] = {{"pform", 'P'}, {"attach", 'A'}, {"track", 'T'}, {"regen", 'R'}};
            for (const auto& [attr, letter] : feats) {
                const QString v = root.Attributes(QLatin1String(attr));
                if (v.isEmpty() || v == u"t")
                    flags += QLatin1Char(letter);
            }
        }
    } else if (isTstruct) {
        QuveraTaskList(list, QStringLiteral("tstructrun"));
        flags = associate;
    }
    if (const TXMLNode actions = ChildOf(root, "actions"))
        for (const TXMLNode& c : actions.ChildNodes()) {
            if (c.NodeType() != ntElement || c.NodeName().toLower() == u"formcontrol")
                continue;
            // Only the form's own actions get a record. A non-null record is therefore how the
            // item loop tells an action from a built-in task.
            auto rec = std::make_unique<TStrListRec>();
            rec->actCaption = c.Attributes(QStringLiteral("cap"));
            if (rec->actCaption.isEmpty())
                rec->actCaption = c.NodeName();
            list.AddObject(c.NodeName(), rec.get());
            records.push_back(std::move(rec));
        }
    const TXMLNode dtasks = ChildOf(root, "dtasks");
    QString excluded = dtasks ? dtasks.Text() : QString();
    // Taken before ButtonList appends to excluded, so the caption test at the end of the loop sees
    // only the dtasks text and not the toolbar's tasks.
    const QString hiddenCaptions = excluded.toLower();
    TStringList buttons;
    ButtonList(root, wType, buttons, &excluded);
    // Commas at both ends let each name be searched as a whole: "Print Form,PDF" becomes ",print
    // form,pdf,", in which ",pdf," is found but ",print," is not. Names must be separated by bare
    // commas, as a blank beside one prevents the match.
    excluded = QLatin1Char(',') + excluded.toLower() + QLatin1Char(',');
    const TXMLNode ptasks = ChildOf(root, "ptasks");

    tasks.SetImages(taskimages);
    int counter = 1;
    for (int i = 0; i < list.Count(); ++i) {
        const QString& e = list[i];
        const bool marked = e.startsWith(QLatin1Char('_'));
        const QString t = marked ? e.mid(1) : e;
        auto* rec = static_cast<TStrListRec*>(list.Objects(i));
        // For a list view the Delete task is looked up as "remove", so it is "remove" in the
        // exclusions that leaves it out. The item itself still goes by the name Delete.
        QString testName = t.toLower();
        if (isLview && testName == u"delete")
            testName = QStringLiteral("remove");
        if (excluded.contains(QLatin1Char(',') + testName + QLatin1Char(',')))
            continue;
        // Rights are keyed by the task name without blanks, so "Save As" is looked up as "SaveAs".
        // The value "h" leaves the task out, "d" shows it disabled, and a missing or blank right
        // counts as "e".
        QString right = acsList ? acsList->Values(QString(t).remove(QLatin1Char(' '))) : QString();
        right.remove(QLatin1Char(' '));
        if (right.isEmpty())
            right = QStringLiteral("e");
        if (right == u"h")
            continue;
        // Numbers are given only to items actually made, so an excluded task leaves no gap and
        // shifts the names after it. Built-in tasks are named like "pop3", actions like "pop3__"
        // plus the action's name. Translated searches by these names, so changing the order or the
        // numbering changes which caption is found.
        TTaskMenuItem* item =
            tasks.NewItem(QStringLiteral("pop") + QString::number(counter) + (rec ? QStringLiteral("__") + t : QString()));
        ++counter;
        item->SetImageIndex(gf ? gf->GetDefaultImages(t.toLower()) : -1);
        if (tagged)
            item->SetTag(ParentTag(t, buttons, ptasks));
        if (right == u"d")
            item->SetEnabled(false);
        if (isView) {
            if (t == u"Params" && !hasParams)
                item->SetEnabled(false);
            if (marked && associate.isEmpty())
                item->SetEnabled(false);
        }
        // From here on each condition can only disable, never enable again, so a right of "d"
        // stands whatever the flags say. For a tstruct, flags "PA" leave Print, Preview and Attach
        // as they were and disable View History and Regenerate Packets. PDF is not tied to a flag
        // in this block.
        if ((isTstruct || isLview) && marked) {
            const bool noP = !flags.contains(QLatin1Char('P'));
            if (noP && (e.contains(QLatin1String("Preview")) || (isTstruct && e.contains(QLatin1String("Print")))))
                item->SetEnabled(false);
            if (noP && (e.contains(QLatin1String("Preview Form")) || (isLview && e.contains(QLatin1String("Print Form")))))
                item->SetEnabled(false);
            if (t == u"Attach" && !flags.contains(QLatin1Char('A')))
                item->SetEnabled(false);
            if (t == u"View History" && !flags.contains(QLatin1Char('T')))
                item->SetEnabled(false);
            if (t == u"Regenerate Packets" && !flags.contains(QLatin1Char('R')))
                item->SetEnabled(false);
        }
        // A negative index means no image was found for the task's own name, so the general
        // "action" image is used.
        if (item->ImageIndex() < 0 && gf)
            item->SetImageIndex(gf->GetDefaultImages(QStringLiteral("action")));
        QString caption = rec ? rec->actCaption : t;
        if (caption.toLower() == u"params")
            caption = QStringLiteral("Parameters");
        item->SetCaption(caption);
        // In a service no click handler is attached. Without general functions to ask, the form
        // counts as interactive.
        if (!(gf && gf->IsService)) {
            if (isView && TaskIview)
                item->SetOnClick(TaskIview);
            else if (isTstruct && TaskTStruct)
                item->SetOnClick(TaskTStruct);
        }
        QString letter;
        if (isTstruct) {
            // The task name travels in the hint behind "$$", so GetParentTag can find it later
            // even when the caption has been translated.
            item->SetHint(QStringLiteral("$$") + t);
            letter = TStructShortCutKey(t);
            // Only enabled items are recorded, and with the caption as it stands before
            // translation. The record's number is the list's size, which keeps names distinct
            // while the list only grows. Comp points at an item the menu owns, so the record must
            // not be used through it once the menu is gone.
            if (item->Enabled() && actlist) {
                auto r = std::make_unique<TTaskRec>();
                r->Name = QStringLiteral("act_______") + QString::number(actlist->size());
                r->Shortcut = letter.isEmpty() ? 0 : letter.at(0).unicode();
                r->Caption = item->Caption();
                r->CompName = item->Name();
                r->Comp = item;
                actlist->push_back(std::move(r));
            }
        } else {
            letter = shortcutkey(t);
        }
        if (gf && !gf->AppFontCharSet.trimmed().isEmpty()) {
            // The untranslated caption is put in front of the hint before a translation can
            // replace it. For Save the hint becomes "Save$$Save", and GetParentTag later cuts it
            // back to "Save". List views search with an "l" in front, such as "lpop3".
            item->SetHint(item->Caption() + item->Hint());
            const QString tr = Translated(isLview ? QStringLiteral("l") + item->Name() : item->Name());
            if (!tr.isEmpty())
                item->SetCaption(tr);
        }
        if (!letter.isEmpty())
            item->SetCtrlShortcut(letter.at(0));
        // This test uses the final caption, translated or not, and looks for it anywhere in the
        // dtasks text. An item that fails it stays owned by the menu but is not shown, though its
        // number and any actlist record remain.
        if (hiddenCaptions.isEmpty() || !hiddenCaptions.contains(item->Caption().toLower()))
            tasks.Add(item);
    }
}

// Works out the tags of a finished menu again from the given definition, using the task names left
// behind "$$". The mark is removed on the way, so a second call finds nothing to do. Without a
// "comps" element the menu, marks included, stays as it is.
void TTasks::GetParentTag(TTaskMenu& tasks, const IXMLDocument& xml, const QString& wType)
{
    const TXMLNode root = xml ? xml->DocumentElement() : TXMLNode();
    if (!ChildOf(root, "comps"))
        return;
    TStringList buttons;
    if (wType == u"iview" || wType == u"tstruct")
        ButtonList(root, wType, buttons, nullptr);
    const TXMLNode ptasks = ChildOf(root, "ptasks");
    for (int i = 0; i < tasks.Count(); ++i) {
        TTaskMenuItem* item = tasks.Items(i);
        const QString hint = item->Hint();
        const int p = hint.indexOf(QLatin1String("$$"));
        // Items without a mark keep both their hint and the tag they already had.
        if (p < 0)
            continue;
        const QString task = hint.mid(p + 2);
        item->SetHint(hint.left(p));
        item->SetTag(ParentTag(task, buttons, ptasks));
    }
}
