// The platform evaluator's registrations, its dispatcher with the error path, the host events,
// and the field, value and formatting functions.

#include "MarvexTestSupport.h"

namespace {

// Evaluates function calls written as expression text and compares the returned text as well as
// what the call leaves behind: arguments received by host events, log and trace lines, session
// values in e->gf, and records in the store or the structure. A test first prepares the evaluator
// e by registering variables, assigning events or attaching Data, and then calls Eval. Arguments
// in braces arrive as text, so their conversion to numbers, dates and flags is exercised too.
class MarvexDispatch : public MarvexTest {};

TEST_F(MarvexDispatch, RegistersItsVariablesAndTheNamesAfterTheBaseOnes)
{
    // Pairs a variable name with the letter expected at the same index of VarTypeStr, so the name
    // list and the type string must stay aligned.
    struct Var {
        const char* name;
        char type;
    } vars[] = {{"Op_StockQty", 'n'}, {"WF_Status", 'c'}, {"Qvp_LoadedImages", 'c'}, {"NextRow", 'n'}, {"ActiveRow", 'n'}};
    for (const Var& v : vars) {
        // The index subscripts the type string in the check below, so the assertion on it has to
        // end the test before a negative value gets there.
        const int i = e->VarIndex(QString::fromLatin1(v.name));
        ASSERT_GE(i, 0) << v.name;
        EXPECT_EQ(e->VarTypeStr()[i], QChar(QLatin1Char(v.type))) << v.name;
    }
    const auto& fns = e->ValidFncList();
    // Returns the first match, or -1 for an absent name. First matters because getlength is in
    // both tables: the last check of this test holds only if the scan meets the base entry before
    // the later one.
    auto Position = [&](const char* name) {
        for (size_t i = 0; i < fns.size(); ++i)
            if (fns[i]->Fname == QLatin1String(name))
                return int(i);
        return -1;
    };
    // The platform's first and last names follow the base table, in their order.
    EXPECT_GT(Position("total"), Position("clearcache"));
    // Exact neighbours and the exact last index are compared here, so inserting a name between
    // total and sum, or appending one after deletedatafromappdb, fails the test.
    EXPECT_EQ(Position("sum"), Position("total") + 1);
    EXPECT_EQ(Position("deletedatafromappdb"), int(fns.size()) - 1);
    EXPECT_EQ(fns[size_t(Position("getvalue"))]->FType, u'c');
    EXPECT_EQ(fns[size_t(Position("getoldid"))]->FType, u'n');
    // A name both tables know keeps the base entry first.
    EXPECT_LT(Position("getlength"), Position("total"));
}

TEST_F(MarvexDispatch, NamesWithoutABodyAndUnassignedEventsGiveEmptyResults)
{
    for (const char* expr : {"addrow({x})", "deleterow({x})", "placeform({x})", "hideframe({x})", "poststring({x})",
                             "CreateDbf({x})", "CreateFromDBf({x})", "savetrans()", "getcell({a}, {b}, {c})",
                             "getrcell({a}, 2)", "qvprint({a})", "getjsonvalue({a})"})
        EXPECT_EQ(Eval(QString::fromLatin1(expr)), "") << expr;
    // Without a transaction store, outside query mode, there is no cost rate.
    EXPECT_EQ(Eval("getcostrate(1, {01/01/2026}, 1, {f}, {l})"), "0");
}

TEST_F(MarvexDispatch, CheckStockWhileASaveRunsItsLinesIsTrue)
{
    // The variable onsave holding l is the only state prepared here. It is enough for checkstock
    // to answer T although no store and no host event is set.
    e->RegisterVar(QStringLiteral("onsave"), u'c', QStringLiteral("l"));
    EXPECT_EQ(Eval("checkstock({1}, {2})"), "T");
}

TEST_F(MarvexDispatch, TheEmptyMarkAndCaseOfNames)
{
    QString got;
    // The bar between the two parts makes an empty caption visible: the mark {~e~} reaches the
    // event as empty text and gives "qty|". The call is in capitals to show that function names
    // match regardless of case.
    e->OnSetCaption = [&](const QString& f, const QString& c) { got = f + u'|' + c; };
    Eval("SETCAPTION({qty}, {~e~})");
    EXPECT_EQ(got, "qty|");
    e->OnGetSubValue = [](const QString&, int, int) { return QStringLiteral("sub"); };
    EXPECT_EQ(Eval("GetValue({qty}, 1, 2)"), "sub");
}

TEST_F(MarvexDispatch, HostEventsReceiveConvertedArguments)
{
    // All events append to this one list, so the comparison at the end checks the order of the
    // calls as well as their arguments.
    QStringList got;
    // The reply travels back through the last parameter, not as a return value. The two dates and
    // trans1id are passed as {} and arrive as 0, which gives "R1 0 0 0".
    e->OnGetLedgerDetails = [&](const QString& ref, double refDt, const QString&, double chqDt, const QString&,
                                const QString&, double trans1id, const QString&, QString& result) {
        got << QStringLiteral("%1 %2 %3 %4").arg(ref).arg(refDt).arg(chqDt).arg(trans1id);
        result = QStringLiteral("ledger");
    };
    e->OnLoadAndSave = [&](const QString& t, const QString& r, const QString& p) {
        got << t + u' ' + r + u' ' + p;
        return QString();
    };
    // The flag is read while the event runs, where it prints as 1. After the call it has to be
    // false again, which is checked separately below.
    e->OnRefreshField = [&](const QString&, int row) {
        got << QStringLiteral("refresh %1 %2").arg(row).arg(e->gf->bFromRefreshFieldFunc);
        return QStringLiteral("R");
    };
    // The number of arguments picks the event: copytrans(5) comes here, while the form with three
    // arguments goes to OnCopyTransAndSave.
    e->OnCopyTrans = [&](double r) { got << QStringLiteral("copy %1").arg(r); };
    e->OnCopyTransAndSave = [&](const QString& t, double r, const QString& d) { got << QStringLiteral("copysave %1 %2 %3").arg(t).arg(r).arg(d); };
    EXPECT_EQ(Eval("getledgerdetails({R1}, {}, {C}, {}, {B}, {N}, {}, {M})"), "ledger");
    // The third argument is left out and reaches the event as f, hence "sale 12 f" in the list.
    Eval("loadandsave({sale}, {12})");
    EXPECT_EQ(Eval("refreshfield({qty}, 3)"), "R");
    EXPECT_FALSE(e->gf->bFromRefreshFieldFunc);
    Eval("copytrans(5)");
    Eval("copytrans({sale}, 6, {a=b})");
    EXPECT_EQ(got, (QStringList{"R1 0 0 0", "sale 12 f", "refresh 3 1", "copy 5", "copysave sale 6 a=b"}));
}

TEST_F(MarvexDispatch, AnIviewEventsReplyIsRaisedAndLogged)
{
    // Any text this event returns counts as an error message. It is raised inside the dispatcher,
    // which logs and traces it, yet the expression still yields the text because the result was
    // assigned before the raise.
    e->OnCreateIview = [](const QString&, const QString&, const QString&, const QString&) {
        return QStringLiteral("iview exists");
    };
    EXPECT_EQ(Eval("createiview({a}, {b}, {c}, {d})"), "iview exists") << "the result set before the error stays";
    EXPECT_EQ(LogLines().last(), "LOG\\uMarvexEval\\CallFunction - iview exists");
    EXPECT_TRUE(TraceLines().contains("  iview exists"));
    // An empty reply is the success case and leaves the result empty.
    e->OnDeleteIview = [](const QString&) { return QString(); };
    EXPECT_EQ(Eval("deleteiview({a})"), "");
}

TEST_F(MarvexDispatch, RaiseOnActionErrorDecidesWhetherAFailureStopsTheCaller)
{
    EXPECT_EQ(Eval("getvalue({qty})"), "") << "a missing row number fails its conversion, logged";
    EXPECT_TRUE(LogLines().last().startsWith("LOG\\uMarvexEval\\CallFunction - ")) << LogLines().last().toStdString();
    EXPECT_TRUE(e->gf->ErrorInActionExecution.isEmpty());

    // With the flag off, the failure above was logged and swallowed, and ErrorInActionExecution
    // stayed empty. With it on, the failure reaches the caller as EQvError and its text is kept in
    // ErrorInActionExecution.
    e->raiseonactionerr = true;
    EXPECT_THROW(e->Evaluate(QStringLiteral("getmod(7, 0)")), EQvError);
    EXPECT_EQ(e->gf->ErrorInActionExecution, "Division by zero");
}

TEST_F(MarvexDispatch, FieldChangedComparesNumbersAsNumbers)
{
    AddField(QStringLiteral("qty"), QStringLiteral("n"), false);
    Data.Struct = Struct.get();
    e->SetStoreData(&Data);
    // The returned reference is used up before the next Add, so nothing here relies on it staying
    // valid while the store grows.
    TEvalFieldRec& qty = Data.Add(QStringLiteral("qty"), 1, QStringLiteral("5"), QStringLiteral("n"));
    qty.OldValue = QStringLiteral("5");
    // A record id together with an old value makes the row count as loaded. The record fresh gets
    // an old value but no id, so its move from 0 to 2 is not reported as a change.
    qty.RecordId = 10;
    TEvalFieldRec& name = Data.Add(QStringLiteral("name"), 1, QStringLiteral("5"));
    name.OldValue = QStringLiteral("5");
    name.RecordId = 10;
    Data.Add(QStringLiteral("fresh"), 1, QStringLiteral("1")).OldValue = QStringLiteral("0");
    // The registered value is what gets compared with the loaded 5. As a number 5.00 equals 5 and
    // qty is unchanged; as text "5.00" differs from "5" and name is changed.
    e->RegisterVar(QStringLiteral("qty"), u'n', QStringLiteral("5.00"));
    e->RegisterVar(QStringLiteral("name"), u'c', QStringLiteral("5.00"));
    e->RegisterVar(QStringLiteral("fresh"), u'c', QStringLiteral("2"));
    EXPECT_EQ(Eval("fieldchanged({qty}, 1)"), "F");
    EXPECT_EQ(Eval("fieldchanged({name}, 1)"), "T");
    EXPECT_EQ(Eval("fieldchanged({fresh}, 1)"), "F") << "a value never loaded never counts as changed";
    e->RegisterVar(QStringLiteral("qty"), u'n', QStringLiteral("6"));
    EXPECT_EQ(Eval("fieldchanged({qty}, 1)"), "T");
}

TEST_F(MarvexDispatch, SetValueIntoTheStoreAndTheStructure)
{
    AddField(QStringLiteral("qty"), QStringLiteral("n"), true);
    Data.Struct = Struct.get();
    e->SetStoreData(&Data);
    QStringList told;
    // Records successful sets. The calls refused for row 0, for an empty name and for an unknown
    // field must leave no entry in this list.
    e->OnSetValue = [&](const QString& f, int r, const QString& v) { told << QStringLiteral("%1 %2 %3").arg(f).arg(r).arg(v); };
    EXPECT_EQ(Eval("setvalue({qty}, 0, {1})"), "F");
    EXPECT_EQ(Eval("setvalue({}, 1, {1})"), "F");
    // The first set of a row adds a record to the store and also updates the variable of the same
    // name.
    EXPECT_EQ(Eval("setvalue({qty}, 2, {9})"), "T");
    ASSERT_EQ(Data.Entries.size(), 1u);
    EXPECT_EQ(Data.Entries[0].RowNo, 2);
    EXPECT_EQ(Data.Entries[0].Value, "9");
    EXPECT_EQ(e->GetVarValue(QStringLiteral("qty")), "9");
    // Setting the same row again changes the existing record and marks it with ClientNotify.
    EXPECT_EQ(Eval("setvalue({qty}, 2, {8})"), "T");
    EXPECT_TRUE(Data.Entries[0].ClientNotify);
    EXPECT_EQ(Data.Entries[0].Value, "8");

    // From here on the structure receives the values, as "row=value" lines in the field's list.
    // Writing 4 and then 5 to row 1 must leave the single line "1=5" and a row count of 1, not two
    // of each.
    e->SetStructDef(Struct.get());
    EXPECT_EQ(Eval("setvalue({qty}, 1, {4})"), "T");
    EXPECT_EQ(Eval("setvalue({qty}, 1, {5})"), "T");
    EXPECT_EQ(ToQStringList(*Struct->GetField(QStringLiteral("qty"))->FieldValList), QStringList{"1=5"});
    EXPECT_EQ(Struct->frames[1]->Rowcount, 1);
    EXPECT_EQ(Eval("setvalue({nosuch}, 1, {5})"), "F");
    EXPECT_EQ(told, (QStringList{"qty 2 9", "qty 2 8", "qty 1 4", "qty 1 5"}));
}

TEST_F(MarvexDispatch, GetAllValues)
{
    e->SetStoreData(&Data);
    Data.Add(QStringLiteral("code"), 1, QStringLiteral("a"));
    Data.Add(QStringLiteral("code"), 2, QStringLiteral("b"));
    // The capital and the trailing blank must not keep this record out of the values of code,
    // whereas the record in row -1 is left out.
    Data.Add(QStringLiteral("Code "), 3, QStringLiteral("a"));
    Data.Add(QStringLiteral("code"), -1, QStringLiteral("z"));
    // The value 12 contains the value 1, so dropping duplicates has to compare whole values: 1,
    // 12, 1 becomes "1,12".
    Data.Add(QStringLiteral("num"), 1, QStringLiteral("1"));
    Data.Add(QStringLiteral("num"), 2, QStringLiteral("12"));
    Data.Add(QStringLiteral("num"), 3, QStringLiteral("1"));
    Data.Add(QStringLiteral("who"), 1, QStringLiteral("O'Neil"));
    // The second argument asks for quotes and the third for distinct values. Leaving the third out
    // keeps duplicates, as in "a,b,a". A quote inside a quoted value is doubled.
    EXPECT_EQ(Eval("getallvalues({code}, {t}, {t})"), "'a','b'");
    EXPECT_TRUE(e->gf->UsedQuotedStr);
    EXPECT_EQ(Eval("getallvalues({code}, {f})"), "a,b,a");
    EXPECT_EQ(Eval("getallvalues({num}, {false}, {true})"), "1,12");
    EXPECT_EQ(Eval("getallvalues({who}, {true})"), "'O''Neil'");
}

TEST_F(MarvexDispatch, GetDependencyListsTheNamesTheExpressionReads)
{
    TFld* total = AddField(QStringLiteral("total"), QStringLiteral("n"), false);
    // The expression mentions its own field, which is not listed as a dependency. The name b also
    // occurs inside ab, and each is reported once.
    total->cexp = QStringLiteral("ab + b * total");
    Data.Struct = Struct.get();
    e->SetStoreData(&Data);
    e->RegisterVar(QStringLiteral("ab"), u'n', QStringLiteral("1"));
    e->RegisterVar(QStringLiteral("b"), u'n', QStringLiteral("2"));
    e->RegisterVar(QStringLiteral("total"), u'n', QStringLiteral("0"));
    EXPECT_EQ(Eval("getdependency({total})"), "ab,b");
    EXPECT_EQ(Eval("getdependency({nosuch})"), "");
    EXPECT_TRUE(TraceLines().contains("   Invalid Fieldname."));
}

TEST_F(MarvexDispatch, GetRoundOffAndItsFormat)
{
    TFld* amt = AddField(QStringLiteral("amt"), QStringLiteral("n"), true, 12, 2);
    AddField(QStringLiteral("pick"), QStringLiteral("c"), true);
    Data.Struct = Struct.get();
    e->SetStoreData(&Data);
    // Row 1 is not picked, so 100 stays out of the sum; t and T both pick a row, leaving 10.5 +
    // 2.25 = 12.75.
    for (auto [row, value, pick] : {std::tuple{1, "100", "f"}, {2, "10.5", "t"}, {3, "2.25", "T"}}) {
        Data.Add(QStringLiteral("amt"), row, QString::fromLatin1(value), QStringLiteral("n"));
        Data.Add(QStringLiteral("pick"), row, QString::fromLatin1(pick));
    }
    // 12.75 rounded to the unit (100 hundredths) is 13: 0.25, written with the width and the
    // decimals of the last field read.
    EXPECT_EQ(Eval("getroundoff({amt}, {pick}, 0, 100)"), "0.25");
    // Rows 1 and 2 leave just 10.5, which rounds up to 11, a difference of 0.50. A limit of 0, as
    // in the call above, takes all rows.
    EXPECT_EQ(Eval("getroundoff({amt}, {pick}, 2, 100)"), "0.50") << "up to row 2";
    // Without a field width the text must come back unpadded, even though the evaluator still
    // holds 9 from outside. The row limit 9 lies beyond the last row and simply takes all three.
    amt->Width = 0;
    e->FieldWidth = 9;
    EXPECT_EQ(Eval("getroundoff({amt}, {pick}, 9, 100)"), "0.25") << "a width set before the call does not count";
}

TEST_F(MarvexDispatch, RandomNoCountsWithinOneSecond)
{
    e->gf->SiteNo = 7;
    e->gf->LenMaxSiteNo = 3;
    e->gf->SesCount = 12;
    QString a, b;
    // The first 17 characters are the site number and a part that changes with time. If they
    // differ, the clock moved between the two calls and the pair is taken again, because the
    // counter is compared for calls sharing one prefix.
    for (int attempt = 0; attempt < 5; ++attempt) {
        a = Eval("randomno()");
        b = Eval("randomno()");
        if (a.left(17) == b.left(17))
            break;
    }
    ASSERT_EQ(a.size(), 3 + 14 + 4 + 4);
    EXPECT_TRUE(a.startsWith("007"));
    // The four digits of the counter come first, then the session count 12 padded to four.
    EXPECT_EQ(a.mid(17), "00010012");
    EXPECT_EQ(b.mid(17), "00020012");
}

TEST_F(MarvexDispatch, SetSystemVar)
{
    // The flag is sensitive to case: T is stored in the variable but leaves Millions false, and
    // only the lower-case t turns it on. Variable names, in contrast, match in any case.
    Eval("setsystemvar({_millions}, {T})");
    EXPECT_FALSE(e->gf->Millions);
    EXPECT_EQ(e->GetVarValue(QStringLiteral("_millions")), "T");
    Eval("setsystemvar({_millions}, {t})");
    EXPECT_TRUE(e->gf->Millions);
    Eval("setsystemvar({COMPANYNAME}, {Acme})");
    EXPECT_EQ(e->gf->companyname, "Acme");
    EXPECT_EQ(e->GetVarValue(QStringLiteral("CompanyName")), "Acme");
    Eval("setsystemvar({finyrst}, {01/04/2026})");
    EXPECT_EQ(DateToStr(e->gf->finyrst), "01/04/2026");
    Eval("setsystemvar({_currdecimal}, {3})");
    EXPECT_EQ(e->gf->_CurrDecimal, 3);
}

TEST_F(MarvexDispatch, FormatAmountAndPadding)
{
    struct Case {
        const char* expr;
        const char* value;
    } cases[] = {
        {"formatamount({-1500}, 2, {t}, {t}, {br}, {x})", "(1,500.00)"},
        {"formatamount(1500, 2, {t}, {t}, {br}, {x})", "1,500.00"},
        {"formatamount(1234567.891, 2, {t}, {f}, {Dr}, {Cr})", "12,34,567.89 Cr"},
        {"formatamount(1234567.891, 2, {t}, {t}, {Dr}, {Cr})", "1,234,567.89 Cr"},
        {"formatamount(0, 2, {f}, {f}, {Dr}, {Cr})", "0.00 Cr"},
        {"formatamount(2.5, 0, {f}, {f}, {Dr}, {Cr})", "2.5 Cr"},
        {"formatamount(2.999, 2, {f}, {f}, {Dr}, {})", "2.99"},
        {"formatamount({-1234.5}, 1, {t}, {t}, {Dr}, {Cr})", "1,234.5 Dr"},
        {"formatamount(1234, 0, {t}, {f}, {}, {})", "1,234"},
        {"formatamount(123, 0, {t}, {t}, {}, {})", "123"},
        {"formataccamount({-200}, 2, {f}, {f}, {A}, {CR})", "200.00 cr"},
        {"formataccamount({-200}, 2, {f}, {f}, {L}, {CR})", "200.00"},
        {"formataccamount(200, 2, {f}, {f}, {I}, {br})", "(200.00)"},
        {"formataccamount(200, 2, {f}, {f}, {m}, {br})", "200.00"},
        {"pad({abcdef}, 3, {*})", "abcdef"},
        {"leftpad({7}, 3, {0})", "007"},
        {"pad({ab}, 4, {*-})", "ab**"},
        {"leftpad({ab}, 4, {})", "  ab"},
        {"pad({ab}, 4, {~e~})", "ab  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(QString::fromLatin1(c.expr)), QString::fromLatin1(c.value)) << c.expr;
    // FormatValue keeps the minus sign, unlike the amount functions, which drop it in favour of a
    // mark. Its flags accept T as well as t.
    EXPECT_EQ(e->FormatValue(QStringLiteral("-1234.5"), 0, QStringLiteral("t"), QStringLiteral("t")), "-1,234.5");
    EXPECT_EQ(e->FormatValue(QStringLiteral("1234567.5"), 0, QStringLiteral("T"), QStringLiteral("f")), "12,34,567.5");
    EXPECT_EQ(e->FormatAccAmount(-5, 0, QStringLiteral("f"), QStringLiteral("f"), QStringLiteral("a"), QString()), "5 ")
        << "no trimming: an empty representation leaves its blank";
}

TEST_F(MarvexDispatch, SmallComputations)
{
    // Negative operands show the direction of rounding: -2.7 is cut towards zero, and the
    // remainder of -7 by 3 keeps the sign of the dividend.
    struct Case {
        const char* expr;
        const char* value;
    } cases[] = {
        {"getinteger({-2.7})", "-2"}, {"getmod({-7}, 3)", "-1"},        {"getlength({abc})", "3"},
        {"getlength({})", "0"},     {"setsequence({no}, {S})", "T"}, {"sendtosign({sale}, {a/b/form.pdf})", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(QString::fromLatin1(c.expr)), QString::fromLatin1(c.value)) << c.expr;
    QString target;
    e->gf->SessionId = QStringLiteral("S1");
    e->OnSendToSign = [&](const QString&, const QString&, const QString& t) {
        target = t;
        return QStringLiteral("ignored");
    };
    EXPECT_EQ(Eval("sendtosign({sale}, {a/b/form.pdf})"), "") << "its own text is not the result";
    // The direct call returns T where the expression gives an empty text. It also overwrites
    // target, so the path checked below is the one from this call, with the session id as its
    // folder.
    EXPECT_EQ(e->SendToSign(QStringLiteral("sale"), QStringLiteral("form.pdf")), "T");
    EXPECT_TRUE(target.endsWith("/Quvera/S1/form.pdf")) << target.toStdString();
}

} // namespace
