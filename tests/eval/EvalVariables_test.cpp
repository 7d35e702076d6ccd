// The evaluator's variables: the system variables of a new evaluator, application variables,
// registering and setting values with number normalisation and the empty marks, and copying
// variables between evaluators.

#include "EvalTestSupport.h"

#include "DateTime.h"
#include "Errors.h"

namespace {

using VariablesTest = EvalTest;

TEST_F(VariablesTest, NewEvaluatorHoldsTheSystemVariablesInOrder)
{
    const char* const names[] = {"approvalno",     "recordid",     "approvalstatus", "companyname",   "username",
                                 "usergroup",      "usergroupno",  "groupno",        "userroles",     "usercategory",
                                 "userdepartment", "dbrep",        "crrep",          "marvexpath",    "quverapath",
                                 "connectionname", "_maincurr",    "_subcurr",       "_currdecimal",  "finyrst",
                                 "finyred",        "afinyrst",     "afinyred",       "basecurrencyid", "_millions",
                                 "_connectno",     "siteno",       "qvp_timezone",   "qvp_language",  "qvp_datemode",
                                 "qvp_service",    "qvp_md5pwd"};
    ASSERT_EQ(e->VarCount(), 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(e->Varlist()[i], QString::fromLatin1(names[i])) << i;
    EXPECT_EQ(e->VarTypeStr(), QStringLiteral("nnccccccccccccccccnddddnccnncncc"));
}

TEST_F(VariablesTest, SystemVariablesTakeTheSessionsValues)
{
    gf->username = QStringLiteral("admin");
    gf->usergroupno = QStringLiteral("7");
    gf->_CurrDecimal = 3;
    gf->finyrst = EncodeDate(2024, 4, 1);
    gf->BaseCurrencyId = 1234567890123.0;
    gf->Millions = true;
    gf->SesCount = 42;
    gf->SiteNo = 9;
    gf->IsService = true;
    gf->pwd_AES = true;
    Recreate();

    struct Case {
        const char* name;
        const char* value;
    } const cases[] = {
        {"UserName", "admin"},     {"UserGroupNo", "7"},         {"GroupNo", "7"},
        {"_currdecimal", "3"},     {"finyrst", "01/04/2024"},    {"basecurrencyid", "1234567890123"},
        {"_millions", "T"},        {"_ConnectNo", "42"},         {"SiteNo", "9"},
        {"qvp_service", "T"},      {"qvp_md5pwd", "F"},          {"ApprovalNo", "0"},
        {"qvp_datemode", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(e->GetVarValue(QString::fromLatin1(c.name)), QString::fromLatin1(c.value));
    }

    gf->RemoteLogin = true;
    gf->SessionId = QStringLiteral("S-77");
    Recreate();
    EXPECT_EQ(e->GetVarValue(QStringLiteral("_connectno")), QStringLiteral("S-77"));
}

TEST_F(VariablesTest, ApplicationVariablesAreRegisteredWithTheirTypes)
{
    gf->AppVars = std::make_unique<TStringList>();
    gf->AppVars->Add(QStringLiteral("taxrate=1,250.5"));
    gf->AppVars->Add(QStringLiteral("region=North"));
    gf->AppVars->Add(QStringLiteral("UserName=override"));
    gf->AppVars->Add(QStringLiteral("extra=x"));
    gf->AppVarTypes = QStringLiteral("ncn"); // no letter for the fourth line
    Recreate();

    EXPECT_EQ(e->GetVarValue(QStringLiteral("taxrate")), QStringLiteral("1250.5"));
    EXPECT_EQ(e->LastVarType, QStringLiteral("n"));
    EXPECT_EQ(e->GetVarValue(QStringLiteral("region")), QStringLiteral("North"));
    // A system variable is overwritten, its type letter stays.
    EXPECT_EQ(e->GetVarValue(QStringLiteral("username")), QString());
    EXPECT_EQ(e->LastVarType, QStringLiteral("c"));
    EXPECT_EQ(e->GetVarValue(QStringLiteral("extra")), QStringLiteral("x"));
    EXPECT_EQ(e->LastVarType, QStringLiteral("c"));
    EXPECT_EQ(e->VarCount(), 35);
}

TEST_F(VariablesTest, NewEvaluatorDerivesSessionModesFromVariables)
{
    struct Case {
        const char* vars;
        const char* datemode;
        bool exchange;
        bool multilingual;
    } const cases[] = {
        {"", "8909mode", false, false},
        {"qvp_datemode=1", "8907mode", false, false},
        {"qvp_datemode=2", "8909mode", false, false},
        {"qvp_dataexchange=YES", "8909mode", true, false},
        {"qvp_dataexchange=no", "8909mode", false, false},
        {"qvp_multilanguage=Yes", "8909mode", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vars);
        gf->multilingual = false;
        gf->qvpdataexchange = true;
        gf->AppVars = std::make_unique<TStringList>();
        if (*c.vars)
            gf->AppVars->Add(QString::fromLatin1(c.vars));
        Recreate();
        EXPECT_EQ(gf->datemode, QString::fromLatin1(c.datemode));
        EXPECT_EQ(gf->qvpdataexchange, c.exchange);
        EXPECT_EQ(gf->multilingual, c.multilingual);
    }
    // A new evaluator never clears the multi-language flag.
    gf->AppVars.reset();
    gf->multilingual = true;
    Recreate();
    EXPECT_TRUE(gf->multilingual);
}

TEST_F(VariablesTest, RegisterVarNormalisesNumbersAndKeepsTheFirstType)
{
    const int qty = e->RegisterVar(QStringLiteral("Qty"), u'N', QString());
    EXPECT_EQ(qty, 32);
    EXPECT_EQ(e->Values()[qty], QStringLiteral("0"));
    EXPECT_EQ(e->VarTypeStr()[qty], u'n');
    EXPECT_EQ(e->ZeroMarks()[qty], u'F');
    EXPECT_EQ(e->IsVarEmpty(QStringLiteral("QTY")), QStringLiteral("T"));

    EXPECT_EQ(e->RegisterVar(QStringLiteral("qty"), u'n', QStringLiteral("0")), qty);
    EXPECT_EQ(e->ZeroMarks()[qty], u'T');
    EXPECT_EQ(e->IsVarEmpty(QStringLiteral("qty")), QStringLiteral("F"));

    // Another type letter later changes nothing but the value.
    EXPECT_EQ(e->RegisterVar(QStringLiteral("QTY"), u'c', QStringLiteral("abc")), qty);
    EXPECT_EQ(e->VarTypeStr()[qty], u'n');
    EXPECT_EQ(e->Values()[qty], QStringLiteral("abc"));
    EXPECT_EQ(e->VarCount(), 33);

    EXPECT_EQ(e->RegisterVar(QString(), u'c', QStringLiteral("x")), -1);
    EXPECT_EQ(e->VarCount(), 33);
}

// Setting a variable again through its remembered index does what RegisterVar does, and falls
// back to the name when the index holds another variable or none.
TEST_F(VariablesTest, RegisterVarAtActsAsRegisterVar)
{
    const int row = e->RegisterVar(QStringLiteral("DBRow"), u'n', QStringLiteral("0"));
    EXPECT_EQ(e->RegisterVarAt(row, QStringLiteral("DBRow"), u'N', QStringLiteral("1,234")), row);
    EXPECT_EQ(e->Values()[row], QStringLiteral("1234"));
    EXPECT_EQ(e->ZeroMarks()[row], u'T');
    EXPECT_EQ(e->RegisterVarAt(row, QStringLiteral("dbrow"), u'n', QString()), row);
    EXPECT_EQ(e->Values()[row], QStringLiteral("0"));
    EXPECT_EQ(e->ZeroMarks()[row], u'F');
    EXPECT_EQ(e->RegisterVarAt(row, QStringLiteral("DBROW"), u'n', QStringLiteral("7")), row);
    EXPECT_EQ(e->ZeroMarks()[row], u'T');
    const int count = e->VarCount();
    // a stale or unknown index: the name decides
    const int other = e->RegisterVarAt(row, QStringLiteral("OtherRow"), u'n', QStringLiteral("5"));
    EXPECT_EQ(other, count);
    EXPECT_EQ(e->Values()[row], QStringLiteral("7"));
    EXPECT_EQ(e->RegisterVarAt(-1, QStringLiteral("DBRow"), u'n', QStringLiteral("8")), row);
    EXPECT_EQ(e->RegisterVarAt(9999, QStringLiteral("DBRow"), u'n', QStringLiteral("9")), row);
    EXPECT_EQ(e->Values()[row], QStringLiteral("9"));
    EXPECT_EQ(e->RegisterVarAt(row, QString(), u'n', QStringLiteral("9")), -1);
}

// Reading a variable through its remembered index answers what GetVarValue answers, and falls
// back to the name when the index holds another variable or none.
TEST_F(VariablesTest, GetVarValueAtActsAsGetVarValue)
{
    const int amt = e->RegisterVar(QStringLiteral("Amt"), u'n', QStringLiteral("12.5"));
    const int name = e->RegisterVar(QStringLiteral("Name"), u'c', QStringLiteral("x"));
    struct Case {
        int Index;
        const char* Var;
        const char* Value;
        const char* Type;
    } const cases[] = {
        {amt, "Amt", "12.5", "n"},   {amt, "AMT", "12.5", "n"},  {name, "amt", "12.5", "n"},
        {-1, "Name", "x", "c"},      {9999, "name", "x", "c"},  {amt, "missing", "", ""},
        {amt, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Var);
        const QString byName = e->GetVarValue(QString::fromUtf8(c.Var));
        const QString nameType = e->LastVarType;
        EXPECT_EQ(e->GetVarValueAt(c.Index, QString::fromUtf8(c.Var)), byName);
        EXPECT_EQ(byName, QString::fromUtf8(c.Value));
        EXPECT_EQ(e->LastVarType, nameType);
        EXPECT_EQ(e->LastVarType, QString::fromUtf8(c.Type));
    }
}

TEST_F(VariablesTest, NumbersKeepOnlyTheirNumericCharacters)
{
    struct Case {
        const char* decimal;
        const char* thousands;
        const char* in;
        const char* out;
    } const cases[] = {
        {".", ",", "1,234.50 Kg", "1234.50"},
        {".", ",", "(12)", "12"},
        {".", ",", "-7.5", "-7.5"},
        {".", ",", "Rs. 12,000", ".12000"},
        {".", ",", "abc", ""},
        {",", ".", "1.234,50", "1234,50"},
        {",", ".", "12.5", "125"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " with " + c.decimal);
        gf->LocDecimalSeparator = QString::fromLatin1(c.decimal);
        gf->LocThousandSeparator = QString::fromLatin1(c.thousands);
        Recreate();
        const int i = Num("amount", QString::fromLatin1(c.in));
        EXPECT_EQ(e->Values()[i], QString::fromLatin1(c.out));
        e->SetVarValue(i, u'n', QString::fromLatin1(c.in));
        EXPECT_EQ(e->Values()[i], QString::fromLatin1(c.out));
    }
}

TEST_F(VariablesTest, SetVarValueKeepsTheZeroMarkOfAnEmptyValue)
{
    const int i = Num("amt", QStringLiteral("5"));
    e->SetVarValue(i, u'n', QString());
    EXPECT_EQ(e->Values()[i], QStringLiteral("0"));
    EXPECT_EQ(e->IsVarEmpty(QStringLiteral("amt")), QStringLiteral("T"));
    e->SetVarValue(i, u'N', QStringLiteral("5"));
    EXPECT_EQ(e->ZeroMarks()[i], u'F');
    EXPECT_EQ(e->IsVarEmpty(QStringLiteral("amt")), QStringLiteral("F"));
    e->SetVarValue(i, u'n', QStringLiteral("0"));
    EXPECT_EQ(e->IsVarEmpty(QStringLiteral("amt")), QStringLiteral("T"));

    // The type given only chooses the normalisation; the stored letter stays.
    e->SetVarValue(i, u'c', QStringLiteral("1,5 x"));
    EXPECT_EQ(e->Values()[i], QStringLiteral("1,5 x"));
    EXPECT_EQ(e->VarTypeStr()[i], u'n');

    // A negative index is ignored; one past the end fails and changes nothing.
    e->SetVarValue(-1, u'c', QStringLiteral("x"));
    EXPECT_THROW(e->SetVarValue(e->VarCount(), u'c', QStringLiteral("x")), EQvError);
    EXPECT_EQ(e->VarCount(), 33);
}

TEST_F(VariablesTest, EmptinessTests)
{
    struct Case {
        const char* value;
        const char* type;
        const char* isEmpty;
        const char* isEmptyValue;
    } const cases[] = {
        {"", "c", "T", "T"},
        {"   ", "c", "T", "T"},
        {"NULL", "c", "T", "T"},
        {" null ", "n", "T", "T"},
        {" 0 ", "c", "F", "F"},
        {"abc", "c", "F", "F"},
        {"/  /", "d", "F", "T"},
        {"  /  /    ", "D", "F", "T"},
        {"  /  /    ", "c", "F", "F"},
        {"01/01/2024", "d", "F", "F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(e->IsEmpty(QString::fromLatin1(c.value)), QString::fromLatin1(c.isEmpty));
        EXPECT_EQ(e->IsEmptyValue(QString::fromLatin1(c.value), QString::fromLatin1(c.type)),
                  QString::fromLatin1(c.isEmptyValue));
    }
}

TEST_F(VariablesTest, IsVarEmptyByTypeAndMark)
{
    EXPECT_EQ(e->IsVarEmpty(QStringLiteral("nosuchvariable")), QStringLiteral("T"));
    Chr("name", QStringLiteral("null"));
    EXPECT_EQ(e->IsVarEmpty(QStringLiteral("name")), QStringLiteral("T"));
    e->RegisterVar(QStringLiteral("due"), u'd', QStringLiteral("  /  /    "));
    EXPECT_EQ(e->IsVarEmpty(QStringLiteral("due")), QStringLiteral("T"));
    // A numeric text the normalisation keeps but that is no number fails the test.
    Num("bad", QStringLiteral("1.2.3"));
    EXPECT_THROW(e->IsVarEmpty(QStringLiteral("bad")), EConvertError);
}

TEST_F(VariablesTest, AssignCopiesAllVariables)
{
    TEVAL other(gf.get());
    other.RegisterVar(QStringLiteral("price"), u'n', QString());
    other.RegisterVar(QStringLiteral("label"), u'c', QStringLiteral("x"));
    Num("mine", QStringLiteral("1"));

    e->Assign(nullptr);
    EXPECT_EQ(e->VarCount(), 33);

    e->Assign(&other);
    EXPECT_EQ(e->VarCount(), 34);
    EXPECT_EQ(e->Varlist(), other.Varlist());
    EXPECT_EQ(e->Values(), other.Values());
    EXPECT_EQ(e->VarTypeStr(), other.VarTypeStr());
    EXPECT_EQ(e->ZeroMarks(), other.ZeroMarks());
    EXPECT_EQ(e->VarIndex(QStringLiteral("mine")), -1);
    EXPECT_EQ(e->VarIndex(QStringLiteral("PRICE")), 32);
    EXPECT_EQ(e->IsVarEmpty(QStringLiteral("price")), QStringLiteral("T"));
}

TEST_F(VariablesTest, ConstructionNeedsTheSettingsObject)
{
    EXPECT_THROW(TEVAL(nullptr), EQvError);
}

} // namespace
