// Master-detail maps on both test servers: definitions in both forms, master updates applied to
// an item master, and a store's saves, re-saves and deletions posting through them.
#include "StoreServerTest.h"

// The tree pass alone, so a test sees the pending updates it leaves before they are applied.
struct TMDMapAccess {
    // PostTreeParents works on the map's current entry, so data, def and positive have to be set
    // from the entry before the call.
    static void TreePass(TMDMap& m)
    {
        // The pass appends ancestor entries to the same list. The count is taken beforehand so
        // that those are not walked as nodes themselves, which would carry their amounts up a
        // second time.
        const size_t existing = m.datalist.size();
        for (size_t i = 0; i < existing; ++i) {
            // The entry is fetched by index because appending may move the list's storage; the
            // entry itself is held by pointer and stays where it is.
            m.data = m.datalist[i].get();
            m.def = m.data->def;
            m.positive = m.data->Positive;
            m.PostTreeParents();
        }
    }
};

namespace {

// Field-form map: qty adds to itemmaster.stock of the row whose itemcode is the row's item.
QString FieldMap(const QString& name, const QString& master, const QString& detail, const QString& type,
                 const QString& key = "itemcode", const QString& more = QString())
{
    // The parts are put into the markup unescaped, so names must not contain markup characters.
    // more is placed inside the node, after the fixed tags.
    return "<" + name + " cat=\"mdmap\"><a1>" + name + "</a1><a3>item</a3><a4>" + master + "</a4><a5>" + detail
           + "</a5><a6>" + key + "</a6><a7>item</a7><a8>itemmaster</a8><a9>" + type + "</a9><a16>False</a16>" + more
           + "</" + name + ">";
}

// Each line of the definition gets its own l node, in the given order, all under one a15.
QString TextMap(const QStringList& lines)
{
    QString s = "<tmap cat=\"mdmap\"><a15>";
    for (const QString& l : lines)
        s += "<l>" + l + "</l>";
    return s + "</a15></tmap>";
}

// Pending updates are either built by hand and sent through Apply, or collected by a real store's
// save, and the outcome is read back from itemmaster through the separate DbAdmin connection.
class MDMapServer : public StoreServerTest {
protected:
    void SetUp() override
    {
        StoreServerTest::SetUp();
        // A failure or skip in the base's SetUp does not end this one, so it has to be asked for
        // before DbAdmin is used.
        if (HasFailure() || IsSkipped())
            return;
        // The expected numbers in the tests start from these: A has stock 10 and highest 15, B has
        // 0 and 0.
        DbAdmin->Exec("insert into itemmaster (itemmasterid, itemcode, stock, hi) values (1, 'A', 10, 15)");
        DbAdmin->Exec("insert into itemmaster (itemmasterid, itemcode, stock, hi) values (2, 'B', 0, 0)");
    }
    QString Stock(const QString& code, const QString& column = "stock")
    {
        return DbAdmin->Scalar("select " + column + " from itemmaster where itemcode='" + code + "'");
    }
    // A pending update of itemmaster keyed by itemcode, applied at once.
    void Apply(TMDMap& m, TStructDef& d, const QString& code, const QStringList& targets, const QStringList& values,
               const QString& types, bool append = false, bool noChange = false)
    {
        m.sdef = &d;
        auto u = std::make_unique<TData>();
        // The condition has the form that collection produces, including the two blanks after
        // where, with the code quoted by SQLValue.
        u->SQLString = "itemmaster where  itemcode=" + m.SQLValue(code, "c");
        u->table = "itemmaster";
        u->target = QStringList{"@itemcode"} + targets;
        u->source = QStringList{"item"} + targets;
        u->value = QStringList{code} + values;
        u->TargetTypes = "c" + types;
        // target, source, value, TargetTypes and decs are read side by side, so each has an entry
        // for the key as well.
        for (int i = 0; i < u->target.size(); ++i)
            u->decs << "2";
        u->Append = append;
        u->NoChange = noChange;
        // The key is also given in parts, with the value unquoted, beside the finished condition
        // text.
        u->KeyColumns = {"itemcode"};
        u->KeyValues = {code};
        u->KeyTypes = {"c"};
        m.datalist.push_back(std::move(u));
        UpdateInTransaction(m);
    }
    // DoUpdate in a transaction of the test's own, rolled back when it raises.
    void UpdateInTransaction(TMDMap& m)
    {
        const QString conn = Session->Connection->ConnectionName;
        Session->StartTransaction(conn);
        // The exception is passed on after the rollback, so the test still fails, but no
        // transaction stays open on the connection.
        try {
            m.DoUpdate();
        } catch (...) {
            Session->RollBack(conn);
            throw;
        }
        Session->Commit(conn);
    }
};

TEST_P(MDMapServer, DefinitionsInBothForms)
{
    // Five nodes give three definitions: m1 and m2 share table and key and are merged, m3 has
    // another key, m4 names a detail field that does not exist and is dropped, and the text form
    // makes its own.
    auto d = MakeDef(FieldMap("m1", "stock", "qty", "Add") + FieldMap("m2", "hi", "qty", "Highest")
                     + FieldMap("m3", "stock", "qty", "Add", "default")
                     + FieldMap("m4", "stock", "nosuch", "Add")
                     + TextMap({"// a comment", "transid=SINV", "sourceframe=2", "tablename=itemmaster", "append=True",
                                "mastertransid=item", "@itemcode=item", "+stock=qty,_CurrDecimal", "TransId=x"}));
    // The text map names _CurrDecimal as its number of decimals. The value is set before LoadDef,
    // which puts it into decs as "3".
    gf->_CurrDecimal = 3;
    TMDMap m;
    m.LoadDef(d.get());
    ASSERT_EQ(m.defs.size(), 3u);
    const TDef& a = *m.defs[0];
    EXPECT_EQ(a.target, (QStringList{"@itemcode", "+stock", ">hi"})) << "two nodes, one key pair";
    EXPECT_EQ(a.source, (QStringList{"item", "qty", "qty"}));
    EXPECT_EQ(a.TargetTypes, "cnn");
    // The markup of the field form holds neither a frame number nor a transaction name; both come
    // from the structure it is loaded with.
    EXPECT_EQ(a.SourceFrame, 2);
    EXPECT_EQ(a.Transid, "sinv");
    EXPECT_EQ(m.defs[1]->target.first(), "@itemmasterid") << "default is the table's record id column";
    const TDef& t = *m.defs[2];
    EXPECT_EQ(t.Transid, "sinv");
    EXPECT_TRUE(t.Append);
    EXPECT_FALSE(t.target.contains("mastertransid")) << "mastertransid names no target";
    // The first transid line sets the map's transaction, yet the later "TransId=x" is kept as an
    // ordinary target, without an operator in front.
    EXPECT_EQ(t.target, (QStringList{"@itemcode", "+stock", "TransId"}));
    EXPECT_EQ(t.decs[1], "3");
    // The type of the third target is left out of the comparison, as its source x is no known
    // field.
    EXPECT_EQ(t.TargetTypes.left(2), "cn");
    EXPECT_TRUE(LogText().isEmpty() || !LogText().contains("SetTargetTypes")) << LogText().toStdString();
}

TEST_P(MDMapServer, ApplyingPendingUpdates)
{
    auto d = MakeDef();
    struct Case {
        const char* what;
        const char* code;
        QStringList targets, values;
        const char* types;
        bool append, noChange;
        const char* column;
        const char* expected;
    };
    // The cases build on one another and must keep their order. Stock goes 10 + 5 = 15, then 15 -
    // 5 = 10; the "-" target's value already carries its sign and is added. Highest goes from 15
    // to 20, ignores 10, and stays 20 when NoChange blocks the replace.
    const Case cases[] = {
        {"add", "A", {"+stock"}, {"5"}, "n", false, false, "stock", "15"},
        {"less", "A", {"-stock"}, {"-5"}, "n", false, false, "stock", "10"},
        {"highest up", "A", {">hi"}, {"20"}, "n", false, false, "hi", "20"},
        {"highest down", "A", {">hi"}, {"10"}, "n", false, false, "hi", "20"},
        {"replace kept", "A", {"*hi"}, {"1"}, "n", false, true, "hi", "20"},
        {"no row, no append", "C", {"+stock"}, {"5"}, "n", false, false, "stock", ""},
        {"append", "D", {"+stock"}, {"5"}, "n", true, false, "stock", "5"},
    };
    for (const Case& c : cases) {
        TMDMap m;
        Apply(m, *d, c.code, c.targets, c.values, c.types, c.append, c.noChange);
        // An empty expectation means that no row may exist. It is counted, because an absent row's
        // stock would convert to 0 and look like a real one.
        if (QString(c.expected).isEmpty())
            EXPECT_EQ(Count("itemmaster", QString("itemcode='") + c.code + "'"), "0") << c.what;
        else
            EXPECT_EQ(Stock(c.code, c.column).toDouble(), QString(c.expected).toDouble()) << c.what;
        // DoUpdate leaves the list empty, so a second call would not post the same amounts again.
        EXPECT_TRUE(m.datalist.empty());
    }
    EXPECT_EQ(Count("itemmaster", "itemcode='D' and hi=0"), "1") << "an appended row's numbers start at 0";
    // A and B from the setup and the appended D; the update for C left no row.
    EXPECT_EQ(Count("itemmaster"), "3");
}

TEST_P(MDMapServer, KeyValuesAreBoundNotSpliced)
{
    auto d = MakeDef();
    TMDMap m;
    // Spliced in without quoting, this value would make the condition true for all rows and add 5
    // to both. As a plain value it matches none, and without append no row is added.
    Apply(m, *d, "x' or '1'='1", {"+stock"}, {"5"}, "n");
    EXPECT_EQ(Stock("A").toDouble(), 10);
    EXPECT_EQ(Stock("B").toDouble(), 0);
    EXPECT_EQ(Count("itemmaster"), "2");
}

TEST_P(MDMapServer, BulkModeWritesStatementsOnly)
{
    auto d = MakeDef();
    TMDMap m;
    m.ForRapidImport = true;
    Apply(m, *d, "A", {"+stock"}, {"5"}, "n");
    ASSERT_EQ(m.DataQryStr->Count(), 1);
    // The statement carries the finished amount, 10 + 5, not an increment, so the current stock is
    // read while it is built. The row itself still holds 10.
    EXPECT_EQ(m.DataQryStr->Strings(0), "update itemmaster set stock=15.00 where itemcode='A'");
    EXPECT_EQ(Stock("A").toDouble(), 10);
    // With append set, a code that has no row still yields a statement. The count is 1 again, so
    // the text of the previous update is no longer in the list.
    Apply(m, *d, "x' or 1=1 --", {"+stock"}, {"5"}, "n", true);
    ASSERT_EQ(m.DataQryStr->Count(), 1);
    EXPECT_TRUE(m.DataQryStr->Strings(0).contains("'x'' or 1=1 --'")) << m.DataQryStr->Strings(0).toStdString();
}

TEST_P(MDMapServer, AnInvoiceMovesTheStockOfItsItems)
{
    auto d = MakeDef(FieldMap("m1", "stock", "qty", "Add"));
    TMDMap m;
    m.LoadDef(d.get());
    auto s = MakeStore(*d);
    s->MDMap = &m;
    // Two detail rows of the same item, whose quantities have to add up in one master row: 10 + 3
    // + 4 = 17.
    Fill(*s, {"A", "A"}, false);
    s->SubmitValue("qty", 1, "3", "", 0, 0, 0);
    s->SubmitValue("qty", 2, "4", "", 0, 0, 0);
    const double tid = Save(*s, &m);
    EXPECT_EQ(Stock("A").toDouble(), 17);

    auto l = MakeStore(*d);
    l->MDMap = &m;
    // Loading gives the rows their load-time values. Without them the save would take all 7 as new
    // and bring the stock to 24.
    l->LoadTrans(tid);
    Save(*l, &m);
    EXPECT_EQ(Stock("A").toDouble(), 17) << "a re-save adds nothing";

    // Row 2 with its quantity of 4 moves from A to B: 17 - 4 = 13 for A, 0 + 4 for B.
    l->SubmitValue("item", 2, "B", "", 0, 0, 0);
    Save(*l, &m);
    EXPECT_EQ(Stock("A").toDouble(), 13);
    EXPECT_EQ(Stock("B").toDouble(), 4);

    // A fresh store is loaded so that the load-time values are those last saved, 3 for A and 4 for
    // B; these are what the deletion gives back.
    auto x = MakeStore(*d);
    x->MDMap = &m;
    x->LoadTrans(tid);
    const QString conn = Session->Connection->ConnectionName;
    Session->StartTransaction(conn);
    // DeleteTrans leaves the withdrawals pending in the map. DoUpdate applies them before the
    // commit, so the details and the stock change in one transaction.
    x->DeleteTrans(tid);
    m.DoUpdate();
    Session->Commit(conn);
    EXPECT_EQ(Stock("A").toDouble(), 10);
    EXPECT_EQ(Stock("B").toDouble(), 0);
}

// Under a display whose decimal mark is a comma, a map keyed by a numeric master column finds its
// row by the detail's number typed as the display writes it ("2,5"): the key reaches the server
// as the number, on the save, the re-save and the deletion alike.
TEST_P(MDMapServer, ANumericKeyTypedWithTheDisplaysDecimalCommaFindsItsRow)
{
    // The comma applies as long as this object lives, so it stands first and covers saving,
    // loading and deleting.
    const TScopedDotGroupSeparator comma(*gf);
    ASSERT_EQ(FormatSettings().DecimalSeparator, u',');
    // The map uses hi as its key column, so A is found by the number 2.5 and not by its code.
    DbAdmin->Exec("update itemmaster set hi = 2.5 where itemcode = 'A'");
    // qty serves twice, as the key that finds the row and as the amount added to it: 10 + 2.5 =
    // 12.5.
    auto d = MakeDef(TextMap({"transid=SINV", "sourceframe=2", "tablename=itemmaster", "@hi=qty", "+stock=qty,2"}));
    TMDMap m;
    m.LoadDef(d.get());
    ASSERT_EQ(m.defs.size(), 1u);
    // Both types must be numeric, otherwise the key would be compared as a text and the comma
    // would not be converted.
    ASSERT_EQ(m.defs[0]->TargetTypes, "nn");
    auto s = MakeStore(*d);
    s->MDMap = &m;
    Fill(*s, {"A"}, false);
    s->SubmitValue("qty", 1, DisplayDecimal("2.5"), "", 0, 0, 0);
    const double tid = Save(*s, &m);
    EXPECT_EQ(Stock("A").toDouble(), 12.5) << LogText().toStdString();

    auto l = MakeStore(*d);
    l->MDMap = &m;
    l->LoadTrans(tid);
    Save(*l, &m);
    EXPECT_EQ(Stock("A").toDouble(), 12.5) << "a re-save adds nothing";

    auto x = MakeStore(*d);
    x->MDMap = &m;
    x->LoadTrans(tid);
    const QString conn = Session->Connection->ConnectionName;
    Session->StartTransaction(conn);
    x->DeleteTrans(tid);
    m.DoUpdate();
    Session->Commit(conn);
    EXPECT_EQ(Stock("A").toDouble(), 10);
    // A key that missed its row must not have added a new one either.
    EXPECT_EQ(Count("itemmaster"), "2");
}

TEST_P(MDMapServer, DeletingTheHighestRecomputesFromTheOtherDetails)
{
    auto d = MakeDef(FieldMap("m2", "hi", "qty", "Highest"));
    TMDMap m;
    m.LoadDef(d.get());
    // Saves a new invoice with one row for item A and returns its id, which a later deletion
    // needs.
    const auto save = [&](const QString& qty) {
        auto s = MakeStore(*d);
        s->MDMap = &m;
        Fill(*s, {"A"}, false);
        s->SubmitValue("qty", 1, qty, "", 0, 0, 0);
        return Save(*s, &m);
    };
    save("18");
    // The higher invoice comes second, so hi goes 15, 18, 30, and the one to be deleted is the one
    // that set the current value.
    const double top = save("30");
    EXPECT_EQ(Stock("A", "hi").toDouble(), 30);
    auto x = MakeStore(*d);
    x->MDMap = &m;
    x->LoadTrans(top);
    const QString conn = Session->Connection->ConnectionName;
    Session->StartTransaction(conn);
    // A highest value cannot be taken back by subtraction. Once 30 is withdrawn, the value is
    // looked up again among the remaining details, where 18 is the largest.
    x->DeleteTrans(top);
    m.DoUpdate();
    Session->Commit(conn);
    EXPECT_EQ(Stock("A", "hi").toDouble(), 18);
}

TEST_P(MDMapServer, TheRecomputeCountsDetailsWhoseCancelIsEmpty)
{
    // Table g has no such column by default, so the previous test covers a recompute without it
    // and this one a recompute that has to look at it.
    DbAdmin->Exec("alter table g add cancel varchar(1)");
    auto d = MakeDef(FieldMap("m2", "hi", "qty", "Highest"));
    TMDMap m;
    m.LoadDef(d.get());
    const auto save = [&](const QString& qty) {
        auto s = MakeStore(*d);
        s->MDMap = &m;
        Fill(*s, {"A"}, false);
        s->SubmitValue("qty", 1, qty, "", 0, 0, 0);
        return Save(*s, &m);
    };
    for (const char* qty : {"5", "20", "30"})
        save(qty);
    const double top = save("40");
    ASSERT_EQ(Stock("A", "hi").toDouble(), 40);
    // The marks are set directly, after the last save, so that no save can overwrite them. Of the
    // remaining 5, 20 and 30, the last is cancelled; a comparison that drops nulls would lose 20
    // and give 5.
    DbAdmin->Exec("update g set cancel=null where qty=20");
    DbAdmin->Exec("update g set cancel='F' where qty=5");
    DbAdmin->Exec("update g set cancel='T' where qty=30");
    auto x = MakeStore(*d);
    x->MDMap = &m;
    x->LoadTrans(top);
    const QString conn = Session->Connection->ConnectionName;
    Session->StartTransaction(conn);
    x->DeleteTrans(top);
    m.DoUpdate();
    Session->Commit(conn);
    // 20 has no cancel mark at all, 5 is marked not cancelled, 30 is cancelled.
    EXPECT_EQ(Stock("A", "hi").toDouble(), 20);
}

// The column has to match as a whole name: in "subaccid=3 and accid=4" the 3 stays and the 4 is
// replaced. The value ends at the next blank or at the end of the text, and what follows is kept.
// A condition without the column gives an empty text, which tells the caller there is nothing to
// replace.
TEST(MDMapKeys, AnAncestorsKeyReplacesTheLinkValueAndKeepsTheBlankAfterIt)
{
    struct Case {
        const char *key, *expected;
    } const cases[] = {
        {"acc where  accid=3", "acc where  accid=2 "},
        {"acc where  accid=3 and yr=2024", "acc where  accid=2  and yr=2024"},
        {"acc where  subaccid=3 and accid=4", "acc where  subaccid=3 and accid=2 "},
        {"acc where  yr=2024", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TMDMap::ReplaceKeyValue(c.key, "accid", "2"), QString(c.expected)) << c.key;
}

// An account tree: 1 is the root, 2 lies under 1, 3 and 4 under 2 (their "mparent" columns name
// 2, then 1), and 5 is a root of its own.
class MDMapTree : public MDMapServer {
protected:
    void SetUp() override
    {
        MDMapServer::SetUp();
        if (HasFailure() || IsSkipped())
            return;
        const QString n = Num();
        // mparent1 names the nearest ancestor and mparent2 the next one up, with 0 where there is
        // none: row 3 holds 2 and 1, row 2 holds 1 and 0. The lo column starts as null, unlike
        // bal.
        DbAdmin->Exec("create table acc (accid " + n + "(16), bal " + n + "(12,2), lo " + n
                      + "(12,2), mstatus varchar(1), mparent1 " + n + "(16), mparent2 " + n + "(16))");
        DbAdmin->Exec("insert into acc values (1, 0, null, null, 0, 0), (2, 0, null, null, 1, 0), (3, 0, null, null, 2, 1), "
                      "(4, 0, null, null, 2, 1), (5, 0, null, null, 0, 0)");
        // One definition serves all pending entries, which point to it. As a member it outlives
        // the maps the tests create locally.
        Def.Table = "acc";
        Def.Tree = true;
        Def.Transid = "sinv";
        Sd = MakeDef();
    }
    void TearDown() override
    {
        // Sd was made by the base's MakeDef, so it is released before the base tears down.
        Sd.reset();
        MDMapServer::TearDown();
    }
    // A pending update of account id with the targets after "@accid", as collection makes it.
    void Pending(TMDMap& m, const QString& id, const QStringList& targets, const QStringList& values,
                 const QString& types, bool positive = true)
    {
        auto u = std::make_unique<TData>();
        // The account id is numeric and stands in the condition without quotes. ReplaceKeyValue
        // later swaps it for an ancestor's id.
        u->SQLString = "acc where  accid=" + id;
        u->table = "acc";
        u->target = QStringList{"@accid"} + targets;
        u->source = u->target;
        u->value = QStringList{id} + values;
        u->TargetTypes = "n" + types;
        for (int i = 0; i < u->target.size(); ++i)
            u->decs << "2";
        u->KeyColumns = {"accid"};
        u->KeyValues = {id};
        u->KeyTypes = {"n"};
        // False makes the entry a withdrawal, which changes how its values are merged at an
        // ancestor.
        u->Positive = positive;
        u->def = &Def;
        m.datalist.push_back(std::move(u));
    }
    void Update(TMDMap& m)
    {
        // DoUpdate runs the tree pass itself, so a test that calls this must not have run TreePass
        // on the same entries.
        m.sdef = Sd.get();
        UpdateInTransaction(m);
    }
    QString Acc(const char* column, int id)
    {
        return DbAdmin->Scalar(QStringLiteral("select %1 from acc where accid = %2").arg(QLatin1String(column)).arg(id));
    }

    TDef Def;
    std::unique_ptr<TStructDef> Sd;
};

// Account 3 gives its 5 to 2 and to 1, and account 2 gives its own 1 to 1. That makes 5 + 1 = 6
// for both. If 2 passed on its total of 6, account 1 would end at 11.
TEST_P(MDMapTree, AmountsReachEveryAncestorOnceAndMarkThemAsGroups)
{
    TMDMap m;
    Pending(m, "3", {"+bal", "*mstatus"}, {"5", "n"}, "nc");
    // 2 is also updated directly in the same save: once with its own amount, once through 3.
    Pending(m, "2", {"+bal", "*mstatus"}, {"1", "n"}, "nc");
    Pending(m, "5", {"+bal", "*mstatus"}, {"4", "n"}, "nc");
    Update(m);
    EXPECT_EQ(Acc("bal", 3).toDouble(), 5);
    EXPECT_EQ(Acc("bal", 2).toDouble(), 6);
    EXPECT_EQ(Acc("bal", 1).toDouble(), 6) << "3's amount is carried to 1 only once";
    EXPECT_EQ(Acc("bal", 5).toDouble(), 4);
    EXPECT_EQ(Acc("bal", 4).toDouble(), 0);
    EXPECT_EQ(Acc("mstatus", 3), "n");
    // The group mark carried up from 3 wins over the "n" that 2's own update writes.
    EXPECT_EQ(Acc("mstatus", 2), "g");
    // Made from 3 with the mark, then merged with 2's own replace value.
    EXPECT_EQ(Acc("mstatus", 1), "n");
    EXPECT_EQ(Acc("mstatus", 5), "n") << "a root has no ancestor to mark";
    EXPECT_TRUE(m.datalist.empty());
}

TEST_P(MDMapTree, TwoNodesUnderOneAncestorAreMergedThere)
{
    TMDMap m;
    Pending(m, "3", {"-bal"}, {"-5"}, "n");
    Pending(m, "4", {"-bal"}, {"-7"}, "n");
    m.sdef = Sd.get();
    // The pass runs alone here because a full update would apply the entries and empty the list
    // before they can be looked at.
    TMDMapAccess::TreePass(m);
    ASSERT_EQ(m.datalist.size(), 4u) << "3, 4 and one entry each for 2 and 1";
    // The entry for 2 is made from 3's condition, and the trailing blank is the one
    // ReplaceKeyValue puts after the new value.
    EXPECT_EQ(m.datalist[2]->SQLString, "acc where  accid=2 ");
    // The amounts carry their sign already, so "-" targets are added like "+" ones: -5 + -7 = -12.
    // The first value is the key, now the ancestor's id.
    EXPECT_EQ(m.datalist[2]->value, (QStringList{"2", DisplayDecimal("-12.00")}));
    EXPECT_EQ(m.datalist[3]->KeyValues, QStringList{"1"});
    // The list now holds ancestor entries as well. Updating from it would run the pass over them
    // again, so the two nodes are set up anew.
    m.ClearDataList();
    Pending(m, "3", {"-bal"}, {"-5"}, "n");
    Pending(m, "4", {"-bal"}, {"-7"}, "n");
    Update(m);
    EXPECT_EQ(Acc("bal", 2).toDouble(), -12);
    EXPECT_EQ(Acc("bal", 1).toDouble(), -12);
    EXPECT_EQ(Acc("bal", 4).toDouble(), -7);
}

TEST_P(MDMapTree, TheSecondNodesValueMeetsTheAncestorsByItsSign)
{
    // v: the ancestor's value (from the first node, 3), n: the second node's (4).
    struct Case {
        // A false positive withdraws, and "~@*" in front marks a highest or lowest value that was
        // withdrawn. Marked values are compared by the number after the marker: for ">" 5 and 7
        // give "~@*7", for "<" 9 and 7 give "~@*7". A replace target takes the second node's value
        // when adding; when withdrawing it is emptied with initOnDel and otherwise left alone
        // through noChange.
        const char *target, *type;
        bool positive, initOnDel;
        const char *v, *n, *expected;
        bool noChange;
    } const cases[] = {
        {"+bal", "n", true, false, "5", "7", "12.00", false},
        {"-bal", "n", false, false, "-5", "-7", "-12.00", false},
        {">lo", "n", true, false, "5", "7", "7", false},
        {">lo", "n", true, false, "9", "7", "9", false},
        {">lo", "n", false, false, "~@*5", "7", "~@*7", false},
        {"<lo", "n", true, false, "", "7", "7", false},
        {"<lo", "n", true, false, "5", "7", "5", false},
        {"<lo", "n", false, false, "", "7", "~@*7", false},
        // Withdrawing looks at the value itself: a bare marker is not empty.
        {"<lo", "n", false, false, "~@*", "7", "~@*", false},
        {"<lo", "n", false, false, "~@*9", "7", "~@*7", false},
        {"*mstatus", "c", true, false, "a", "b", "b", false},
        {"*mstatus", "c", false, true, "a", "b", "", false},
        {"*mstatus", "c", false, false, "a", "b", "a", true},
    };
    for (const Case& c : cases) {
        TMDMap m;
        // Def is shared by all cases, so the flag is set in each round and never carried over from
        // the one before.
        Def.InitOnDel = c.initOnDel;
        Pending(m, "3", {c.target}, {c.v}, c.type, c.positive);
        Pending(m, "4", {c.target}, {c.n}, c.type, c.positive);
        m.sdef = Sd.get();
        TMDMapAccess::TreePass(m);
        ASSERT_EQ(m.datalist.size(), 4u) << c.target;
        // Entries 0 and 1 are the nodes 3 and 4, entry 2 is their common parent and entry 3 the
        // root.
        const TData& anc = *m.datalist[2];
        const QString what = QString("%1 %2 %3 %4").arg(c.target, c.positive ? "add" : "withdraw", c.v, c.n);
        // value() gives an empty text for a missing index where [] would stop the program, so a
        // short list shows up as a failed comparison.
        EXPECT_EQ(anc.value.value(0), "2") << what.toStdString();
        // The new ancestor entry marks its "mstatus" target; the merge then meets that mark.
        if (QString(c.target) != "*mstatus") {
            EXPECT_EQ(anc.value.value(1), DisplayDecimal(c.expected)) << what.toStdString();
        }
        // This is compared for "*mstatus" too, since the flag does not depend on the mark.
        EXPECT_EQ(anc.NoChange, c.noChange) << what.toStdString();
    }
}

TEST_P(MDMapTree, ANodeWithoutALinkValueHasNoAncestors)
{
    TMDMap m;
    Pending(m, "", {"+bal"}, {"5"}, "n");
    // The entry is rebuilt to select by mparent1 instead of accid. The condition then has no accid
    // to replace, so no ancestor's condition can be formed and the list keeps its single entry.
    m.datalist[0]->SQLString = "acc where  mparent1=2";
    m.datalist[0]->KeyColumns = {"mparent1"};
    m.datalist[0]->KeyValues = {"2"};
    m.sdef = Sd.get();
    TMDMapAccess::TreePass(m);
    EXPECT_EQ(m.datalist.size(), 1u);
}

// Parameterized tests run just for the fixture they are instantiated for, so the derived MDMapTree
// needs its own line. The plain MDMapKeys test takes no server and runs once.
INSTANTIATE_TEST_SUITE_P(Servers, MDMapServer, ::testing::Values("PG", "MY"));
INSTANTIATE_TEST_SUITE_P(Servers, MDMapTree, ::testing::Values("PG", "MY"));

} // namespace
