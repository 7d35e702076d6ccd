// The task catalogue: its lists and letters, and the Tasks popup made through the menu interface.

#include "OfflineSessionTest.h"

#include "StringList.h"
#include "XmlDoc.h"
#include "uCreateStructXMLForm.h"
#include "uTasks.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// A menu item held in memory. The setters only store what they are given, so a test can read it
// back; for a click handler it keeps just whether one was set, and a null shortcut means none was
// given.
struct TItem : TTaskMenuItem {
    QString name, caption, hint;
    int tag = 0, image = -1;
    bool enabled = true;
    QChar shortcut;
    bool clickable = false;
    explicit TItem(QString n) : name(std::move(n)) {}
    QString Name() const override { return name; }
    QString Caption() const override { return caption; }
    void SetCaption(const QString& v) override { caption = v; }
    QString Hint() const override { return hint; }
    void SetHint(const QString& v) override { hint = v; }
    int Tag() const override { return tag; }
    void SetTag(int v) override { tag = v; }
    int ImageIndex() const override { return image; }
    void SetImageIndex(int v) override { image = v; }
    bool Enabled() const override { return enabled; }
    void SetEnabled(bool v) override { enabled = v; }
    void SetCtrlShortcut(QChar l) override { shortcut = l; }
    void SetOnClick(std::function<void(TTaskMenuItem*)> h) override { clickable = bool(h); }
};

// Owns each item it makes in made, while added holds those put on the menu, in order. An item that
// is made but never added is therefore not counted. The cast in Add relies on items coming from
// NewItem of this class.
struct TMenu : TTaskMenu {
    std::vector<std::unique_ptr<TItem>> made;
    std::vector<TItem*> added;
    int Count() const override { return int(added.size()); }
    TTaskMenuItem* Items(int i) const override { return added.at(size_t(i)); }
    TTaskMenuItem* NewItem(const QString& n) override
    {
        made.push_back(std::make_unique<TItem>(n));
        return made.back().get();
    }
    void Add(TTaskMenuItem* i) override { added.push_back(static_cast<TItem*>(i)); }
    void SetImages(void*) override {}
    // The first item with this caption, or null when the menu has none.
    TItem* Find(const QString& caption) const
    {
        for (TItem* i : added)
            if (i->caption == caption)
                return i;
        return nullptr;
    }
    QStringList Captions() const
    {
        QStringList c;
        for (TItem* i : added)
            c << i->caption;
        return c;
    }
};

QStringList Entries(const TStringList& l)
{
    QStringList out;
    for (int i = 0; i < l.Count(); ++i)
        out << l[i];
    return out;
}

class Tasks : public OfflineSessionTest {};

TEST_F(Tasks, ListsAndLetters)
{
    TTasks t(Store.get());
    TStringList l;
    t.QuveraTaskList(l, "tstruct");
    EXPECT_EQ(l.Count(), 28);
    EXPECT_EQ(l[l.Count() - 1], "View Attachment");
    TStringList other;
    t.QuveraTaskList(other, "nosuchkind");
    // A kind the catalogue does not know gets a longer list of its own, not an empty one.
    EXPECT_EQ(other.Count(), 40);
    TStringList iv;
    t.DefualtIviewTasks(iv);
    EXPECT_EQ(iv[0], "");
    EXPECT_EQ(iv.Count(), 20);
    TStringList run;
    t.RunTimeTasks(run, "tstructrun");
    EXPECT_EQ(Entries(run), (QStringList{"Attach", "Print", "Preview", "PDF", "View History", "Draft"}));
    // The list is passed in still filled. With an unknown type it has six entries as before, so it
    // is neither emptied nor doubled.
    t.RunTimeTasks(run, "other");
    EXPECT_EQ(run.Count(), 6);

    // The two letter functions differ: "Delete" has a letter only in the first, "remove" only in
    // the second. Case does not matter, and one leading underscore is ignored but two are not:
    // _Print gives P, __print nothing. An empty text means no letter.
    const struct {
        const char *task, *key, *tkey;
    } letters[] = {{"_Print", "P", "P"}, {"Delete", "D", ""}, {"remove", "", "D"}, {"refresh", "R", ""},
                   {"pdf", "R", "R"},   {"preview", "W", "W"}, {"Rapid XL Export", "W", ""}, {"save", "", "S"},
                   {"View History", "", "Y"}, {"__print", "", ""}, {"nosuch", "", ""}};
    for (const auto& c : letters) {
        EXPECT_EQ(t.shortcutkey(c.task), c.key) << c.task;
        EXPECT_EQ(t.TStructShortCutKey(c.task), c.tkey) << c.task;
    }
}

TEST_F(Tasks, ActionEventsKeepEarlierItemsForAnUnknownType)
{
    TTasks t(Store.get());
    QComboBox box;
    box.addItem("kept");
    t.FillActionEvents(&box, "nosuch");
    EXPECT_EQ(box.count(), 1);
    t.FillActionEvents(&box, "tstructweb");
    // A known type replaces the earlier items: six entries, not seven with "kept".
    ASSERT_EQ(box.count(), 6);
    EXPECT_EQ(box.itemText(0), "");
    EXPECT_EQ(box.itemText(5), "On Click");
    t.FillActionEvents(&box, "tstruct");
    EXPECT_EQ(box.count(), 26);
}

TEST_F(Tasks, TstructPopupFollowsRightsFlagsAndParentTags)
{
    TTasks t(Store.get());
    QStringList asked;
    // Stands in for the toolbar: it turns a button's node name into the tag that popup items under
    // that button receive.
    t.GetBtn = [&](const QString& b) {
        asked << b;
        return b == "btn3" ? 30 : b == "btn9" ? 90 : 0;
    };
    t.TaskTStruct = [](TTaskMenuItem*) {};
    // ptasks links a task to its parent button by hint: Print has bact "Printing", the hint of
    // btn3, and GetBtn turns btn3 into tag 30. Search has no such entry and gets the 90 of the
    // Tasks button. formcontrol is an action without a caption and makes no item.
    const IXMLDocument doc = LoadXMLData(QStringLiteral(
        "<root><comps><btn1 hint=\"Save\" task=\"save\"/><btn3 hint=\"Printing\" task=\"print\"/>"
        "<btn9 hint=\"Tasks\" task=\"tasks\"/></comps>"
        "<ptasks><p1 act=\"Print\" bact=\"Printing\"/></ptasks>"
        "<actions><approve cap=\"Approve it\"/><formcontrol/></actions><dtasks>New</dtasks></root>"));
    TStringList rights;
    rights.Add("Remove=h");
    rights.Add("ViewHistory=d");
    TMenu menu;
    TTaskRecList acts;
    // Attachments on, print forms off, no history, no packets.
    t.tasksPopup(menu, doc, "tstruct", "A", nullptr, &rights, &acts);
    // "Save" is a toolbar button, "New" a listed task, "Remove" hidden by right.
    EXPECT_EQ(menu.Captions(), (QStringList{"Attach", "Print", "Preview", "PDF", "Regenerate Packets", "Search",
                                             "View History", "Approve it"}));
    TItem* print = menu.Find("Print");
    ASSERT_TRUE(print);
    EXPECT_EQ(print->tag, 30);
    EXPECT_FALSE(print->enabled);
    // The task's name is kept in the hint behind $$, for GetParentTag to read later. A disabled
    // item gets its tag, hint and letter all the same.
    EXPECT_EQ(print->hint, "$$Print");
    EXPECT_EQ(print->shortcut, QChar('P'));
    EXPECT_TRUE(print->clickable);
    EXPECT_EQ(menu.Find("Search")->tag, 90);
    EXPECT_TRUE(menu.Find("Attach")->enabled);
    EXPECT_FALSE(menu.Find("View History")->enabled);
    EXPECT_FALSE(menu.Find("Regenerate Packets")->enabled);
    EXPECT_TRUE(menu.Find("PDF")->enabled);
    // Items left out before they are made do not advance the numbers.
    EXPECT_EQ(menu.Find("Attach")->name, "pop1");
    EXPECT_EQ(menu.Find("Print")->name, "pop2");
    // An action's item has the action's name added to its number; it is the eighth item, so
    // pop8__approve.
    EXPECT_EQ(menu.Find("Approve it")->name, "pop8__approve");
    // One action record per enabled item.
    QStringList recs;
    // Four of the eight items are enabled, and the records number those from 0, independent of the
    // pop numbers. A missing shortcut is written as a dash to keep the comparison readable.
    for (const auto& r : acts)
        recs << r->Name + ":" + r->Caption + ":" + QString(QChar(r->Shortcut ? r->Shortcut : u'-'));
    EXPECT_EQ(recs, (QStringList{"act_______0:Attach:H", "act_______1:PDF:R", "act_______2:Search:F",
                                 "act_______3:Approve it:-"}));
    // A second call on a filled menu does nothing.
    t.tasksPopup(menu, doc, "tstruct", "A", nullptr, &rights, &acts);
    EXPECT_EQ(menu.Count(), 8);
    // GetParentTag reads the task back from the hint.
    print->tag = 0;
    t.GetParentTag(menu, doc, "tstruct");
    EXPECT_EQ(print->tag, 30);
    EXPECT_EQ(print->hint, "");
}

TEST_F(Tasks, ListViewPopupLeavesOutDeleteWhenTheToolbarRemoves)
{
    TTasks t(Store.get());
    // pform="f" turns off the two form items, and the node of cat "params" is what brings in
    // Parameters.
    const IXMLDocument doc = LoadXMLData(QStringLiteral(
        "<root pform=\"f\" attach=\"t\"><comps><btn1 hint=\"Remove\"/></comps><p1 cat=\"params\"/></root>"));
    TMenu menu;
    // Images, rights and the action list are all optional and may be null.
    t.tasksPopup(menu, doc, "lview", "x", nullptr, nullptr, nullptr);
    const QStringList c = menu.Captions();
    EXPECT_FALSE(c.contains("Delete"));
    EXPECT_TRUE(c.contains("Parameters"));
    EXPECT_FALSE(menu.Find("Preview Form")->enabled);
    EXPECT_FALSE(menu.Find("Print Form")->enabled);
    EXPECT_TRUE(menu.Find("New")->enabled);
    EXPECT_EQ(menu.Find("Find")->shortcut, QChar('F'));
}

// On a real menu each added item shows the icon of the menu's image list at its image index.
TEST_F(Tasks, QMenuItemsShowTheImageOfTheirIndex)
{
    TTasks t(Store.get());
    t.TaskTStruct = [](TTaskMenuItem*) {};
    TTaskImages images;
    // There have to be more images than the highest index the popup uses, as the list is read at
    // that index below.
    for (int i = 0; i < 45; ++i) {
        QPixmap p(4, 4);
        p.fill(QColor(i * 5, 0, 0));
        images << QIcon(p);
    }
    QMenu menu;
    TQMenuTasks tasks(&menu);
    const IXMLDocument doc = LoadXMLData(QStringLiteral("<root><actions><approve cap=\"Approve it\"/></actions></root>"));
    t.tasksPopup(tasks, doc, "tstruct", "PATR", &images, nullptr, nullptr);
    // Keeps the test from passing on an empty menu, where the loop would check nothing.
    ASSERT_GT(tasks.Count(), 0);
    for (int i = 0; i < tasks.Count(); ++i) {
        TTaskMenuItem* item = tasks.Items(i);
        SCOPED_TRACE(item->Caption().toStdString());
        const int index = item->ImageIndex();
        // Has to be fatal, because a negative index must not reach images.at.
        ASSERT_GE(index, 0);
        // Copies of a QIcon keep its cacheKey and icons made separately have different ones, so
        // equal keys mean the very entry at that index. Items and menu actions run in the same
        // order.
        EXPECT_EQ(menu.actions().at(i)->icon().cacheKey(), images.at(index).cacheKey());
    }
    // Without an image list the items show none.
    tasks.SetImages(nullptr);
    EXPECT_TRUE(menu.actions().at(0)->icon().isNull());
}

} // namespace

