// Loading the application settings row (qvprops, name "app") into the settings object after the
// session has connected.

#include "uDBManager.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "Streams.h"
#include "TextUtils.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <memory>

namespace {

QString ElementText(const TXMLNode& node)
{
    return node ? node.Text() : QString();
}

// The child element, added empty (last) when missing; the stored row is never changed.
TXMLNode ChildOrAdd(const TXMLNode& parent, const QString& name)
{
    TXMLNode n = parent.ChildNodes().FindNode(name);
    return n ? n : parent.AddChild(name);
}

bool TFlag(const QString& s)
{
    return LowerCase(s) == QLatin1String("t");
}

// dd?mm?yyyy at fixed positions; tried month first when day first is no date. False leaves the
// field as it was. Non-digits at the positions raise (and so end the load).
bool FixedPositionDate(const QString& s, TDateTime& result)
{
    const int a = StrToInt(Copy(s, 1, 2));
    const int b = StrToInt(Copy(s, 4, 2));
    const int y = StrToInt(Copy(s, 7, 4));
    TDateTime d = 0;
    if (TryEncodeDate(y, b, a, d) || TryEncodeDate(y, a, b, d)) {
        result = d;
        return true;
    }
    return false;
}

// Whether a settings node or attribute holds a secret by its name: a password or a key
// ("password", "smtppwd", "apikey", "secret"), not a setting about them ("pwdexpdays").
bool SecretName(const QString& name)
{
    const QString n = name.toLower();
    if (n.contains(QLatin1String("password")))
        return true;
    for (const char* ending : {"passwd", "pwd", "key", "secret", "token"})
        if (n.endsWith(QLatin1String(ending)))
            return true;
    return false;
}

void MaskSecrets(const TXMLNode& node, bool inside)
{
    for (int i = 0; i < node.AttributeCount(); ++i)
        if (SecretName(node.AttributeName(i)))
            node.SetAttributes(node.AttributeName(i), QStringLiteral("********"));
    for (const TXMLNode& child : node.ChildNodes()) {
        if (child.NodeType() == ntElement)
            MaskSecrets(child, inside || SecretName(child.NodeName()));
        else if (inside && (child.NodeType() == ntText || child.NodeType() == ntCData))
            child.SetText(QStringLiteral("********"));
    }
}

// The settings document as the trace shows it: the texts and attributes of every password and
// key node masked (the mail node holds the mail password).
QString MaskedSettings(const TXMLNode& root)
{
    if (!root)
        return QString();
    IXMLDocument copy = LoadXMLData(root.XML());
    const TXMLNode top = copy->DocumentElement();
    MaskSecrets(top, SecretName(top.NodeName()));
    return top.XML();
}

} // namespace

void TDBManager::SetDefaults()
{
    Trace(QStringLiteral("SetDefaults starts"));
    if (gf->dbmflag == QLatin1String("qvpman"))
        return;
    // The display separators of an application opened before on this session go; this
    // application's own settings row sets them again below.
    gf->CurrencySeparator.clear();
    if (!gf->IsService)
        gf->QvpGetLocaleInfo();
    try {
        std::unique_ptr<TXDS> control(new TXDS(QStringLiteral("control"), Connection, gf));
        const TDbKind kind = Connection->Kind();
        if (kind == TDbKind::Postgre && !LoginUser.isEmpty()) {
            control->SetSqlText(QStringLiteral("SET SEARCH_PATH TO ") + PgIdentifier(LoginUser)
                                + QStringLiteral(",public"));
            control->execsql();
        }

        try {
            // The settings document may be stored over several rows numbered by blobno.
            const QString where = gf->SQLLower + QStringLiteral("(name)=") + QuotedStr(QStringLiteral("app"));
            TStringStream stm(TStreamEncoding::UTF8);
            ReadMemo(QStringLiteral("props"), QStringLiteral("qvprops"), where, stm);
            QString text = stm.DataString();
            text = Trim(text);
            gf->AppXML = LoadXMLData(text.isEmpty() ? QStringLiteral("<root/>") : text);
        } catch (const EQvError& e) {
            if (!gf->AppXML)
                throw;
            Trace(QStringLiteral("Error in getting qvpropd ") + MaskedSettings(gf->AppXML->DocumentElement()));
        }

        const TXMLNode root = gf->AppXML->DocumentElement();
        Trace(QStringLiteral("qvprops xml  = ") + MaskedSettings(root));

        TXMLNode firstChild;
        for (const TXMLNode& n : root.ChildNodes())
            if (n.NodeType() == ntElement) {
                firstChild = n;
                break;
            }
        if (firstChild) {
            // The copies live in a document of their own, so they outlive a reload of AppXML.
            const TXMLNode mail = firstChild.ChildNodes().FindNode(QStringLiteral("mail"));
            const QString mailXml = mail ? mail.XML() : (gf->mailprops ? gf->mailprops.XML() : QString());
            IXMLDocument copies = LoadXMLData(QStringLiteral("<copies>") + firstChild.XML() + mailXml
                                              + QStringLiteral("</copies>"));
            const TXMLNode holder = copies->DocumentElement();
            gf->GlobalProps = holder.ChildNodes().Nodes(0);
            gf->mailprops = mailXml.isEmpty() ? TXMLNode() : holder.ChildNodes().Nodes(1);
            gf->PropsCopies = copies;
        }

        if (kind == TDbKind::MsSql && root.HasAttribute(QStringLiteral("unicode")))
            gf->MsSql_Unicode_Char = LowerCase(root.Attributes(QStringLiteral("unicode"))) == QLatin1String("yes")
                                         ? QStringLiteral("N")
                                         : QString();

        const TXMLNode props = root.ChildNodes().FindNode(QStringLiteral("props"));
        if (!props)
            return;

        const TXMLNode ro = props.ChildNodes().FindNode(QStringLiteral("readonlyprops"));
        const QString font = ro ? Trim(ro.Attributes(QStringLiteral("readonly_fontcolor"))) : QString();
        const QString bg = ro ? Trim(ro.Attributes(QStringLiteral("readonly_bgcolor"))) : QString();
        gf->ReadOnly_FontColor = font.isEmpty() ? QStringLiteral("clBlack") : ro.Attributes(QStringLiteral("readonly_fontcolor"));
        gf->ReadOnly_BgColor = bg.isEmpty() ? QStringLiteral("clWindow") : ro.Attributes(QStringLiteral("readonly_bgcolor"));
        gf->ShowChangePwd = ElementText(props.ChildNodes().FindNode(QStringLiteral("showchngpwd"))) != QLatin1String("F");

        const TXMLNode env = ChildOrAdd(props, QStringLiteral("envvar"));
        auto envText = [&](const char* name) { return ElementText(ChildOrAdd(env, QLatin1String(name))); };
        const QString site = envText("siteno");
        Connection->SiteNo = site.isEmpty() ? 1 : StrToInt(site);
        gf->_MainCurr = envText("currency");
        gf->_Millions = envText("millions");
        gf->Millions = TFlag(gf->_Millions);
        gf->PostAutoGen = TFlag(envText("postauto"));

        gf->ShortDateFormat.DecimalSeparator = u'.';
        const QString fs = envText("finyrst");
        if (fs.isEmpty()) {
            gf->finyrst = ServerDateTime;
        } else {
            Trace(QStringLiteral("fs : ") + fs);
            Trace(QStringLiteral("ft : ") + gf->ShortDateFormat.ShortDateFormat);
            FixedPositionDate(fs, gf->finyrst);
        }
        const QString fe = envText("finyred");
        if (fe.isEmpty()) {
            gf->finyred = ServerDateTime;
        } else {
            Trace(QStringLiteral("fe : ") + fe);
            Trace(QStringLiteral("ft : ") + gf->ShortDateFormat.ShortDateFormat);
            FixedPositionDate(fe, gf->finyred);
        }

        gf->SiteNo = Connection->SiteNo;
        gf->SetConnectVariables();

        const QString from = envText("oraerrfrom");
        gf->OraErrFrom = from.isEmpty() ? 0 : StrToFloat(from);
        const QString to = envText("oraerrto");
        gf->OraErrTo = to.isEmpty() ? 0 : StrToFloat(to);
        if (envText("cursep") == QLatin1String("."))
            gf->CurrencySeparator = QStringLiteral(".");

        if (!gf->IsService)
            gf->QvpGetLocaleInfo();

        const TXMLNode pwd = props.ChildNodes().FindNode(QStringLiteral("pwdsetting"));
        if (pwd) {
            auto pwdText = [&](const char* name) {
                return ElementText(pwd.ChildNodes().FindNode(QLatin1String(name)));
            };
            auto takeInt = [&](const char* name, int& field) {
                const QString t = pwdText(name);
                if (!t.isEmpty())
                    field = StrToInt(t);
            };
            takeInt("maxlogintry", gf->pwdmaxlogintry);
            takeInt("pwdexpdays", gf->pwdexpdays);
            takeInt("pwdalertdays", gf->pwdalterdays);
            takeInt("pwdminchars", gf->pwdminchars);
            takeInt("pwdprevnos", gf->pwdprevnos);
            if (TFlag(pwdText("ispwdalphanum")))
                gf->pwdalphanum = true;
            if (TFlag(pwdText("pwdaes")))
                gf->pwd_AES = true;
        }

        gf->GlobalSerialNo = 1;

        control->close();
        control->SetCDSName(QStringLiteral("DBManager_SetDefaults_QVCONSTRAINTS"));
        control->SetSqlText(QStringLiteral("SELECT Constraint_Name FROM QVCONSTRAINTS where 1=2"));
        try {
            control->open();
            gf->QvConstraintExist = true;
        } catch (const EQvError& e) {
            LogLine(QStringLiteral("SetDefaults"), e.Message());
            gf->QvConstraintExist = false;
        }
        try {
            control->close();
        } catch (const EQvError&) {
            // The probe's dataset is freed all the same.
        }
        control.reset();

        if (gf->QvpLocalDB) {
            LoadQvConfigs();
            WriteServiceRequest();
        }
    } catch (const EQvError& e) {
        Trace(QStringLiteral("Error in SetDefaults ") + e.Message());
        if (gf->QvpLocalDB)
            throw EQvError(e.Message());
        // The session stays connected with what was read so far, but the failure must not pass
        // unnoticed.
        LogLine(QStringLiteral("SetDefaults"), e.Message());
    }
    Trace(QStringLiteral("SetDefaults ends "));
}
