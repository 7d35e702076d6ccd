// The SOAP call of the "xcall" task: the request is an XML document built from the task node and
// evaluator variables; it is posted as the argument of the operation XCallMain to the address
// the WSDL gives for port "ServiceSoap" of service "Service", as a SOAP 1.1 document-style call
// in the namespace "http://tempuri.org/", and the operation's result is the task's reply.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "Errors.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uHttpClient.h"

#include <QFile>

using namespace ActionNodes;

namespace {

const char* const kSoapNamespace = "http://tempuri.org/";
const char* const kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

// The name of an element without its namespace prefix.
QString LocalName(const TXMLNode& n)
{
    const QString name = n.NodeName();
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

// The first element below n (n itself included) whose local name is name and, when given,
// whose attribute "name" is attrName.
TXMLNode FindElement(const TXMLNode& n, const QString& name, const QString& attrName = QString())
{
    if (!n || n.NodeType() != ntElement)
        return TXMLNode();
    if (LocalName(n) == name && (attrName.isEmpty() || n.Attributes(QStringLiteral("name")) == attrName))
        return n;
    for (const TXMLNode& c : n.ChildNodes())
        if (const TXMLNode hit = FindElement(c, name, attrName))
            return hit;
    return TXMLNode();
}

QString TextOf(const TXMLNode& n)
{
    return n && (n.IsTextElement() || !n.HasChildNodes()) ? n.Text() : QString();
}

IXMLDocument ReadWsdl(const QString& location, const QString& caFile)
{
    const QString low = LowerCase(location);
    if (low.startsWith(QLatin1String("http://")) || low.startsWith(QLatin1String("https://"))) {
        THttpRequest req;
        req.Url = location;
        req.CAFile = caFile;
        req.UserAgent = QStringLiteral("Quvera");
        const THttpResponse reply = THttpClient().Perform(req);
        return LoadXMLData(reply.Body);
    }
    QString path = location;
    if (low.startsWith(QLatin1String("file://")))
        path = path.mid(7);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot read the WSDL ") + location);
    return LoadXMLData(f.readAll());
}

// The address of port "ServiceSoap" of service "Service".
QString SoapAddress(const IXMLDocument& wsdl)
{
    const TXMLNode service = FindElement(wsdl->DocumentElement(), QStringLiteral("service"), QStringLiteral("Service"));
    const TXMLNode port = FindElement(service, QStringLiteral("port"), QStringLiteral("ServiceSoap"));
    const TXMLNode address = FindElement(port, QStringLiteral("address"));
    const QString location = address ? address.Attributes(QStringLiteral("location")) : QString();
    if (Trim(location).isEmpty())
        throw EQvError(QStringLiteral("The WSDL names no address for port ServiceSoap of service Service"));
    return location;
}

// The SOAP 1.1 envelope of XCallMain with the request as the text of its argument a.
QByteArray XCallEnvelope(const QString& request)
{
    IXMLDocument doc = NewXMLDocument();
    doc->SetEncoding(QStringLiteral("utf-8"));
    const TXMLNode env = doc->CreateDocumentElement(QStringLiteral("soap:Envelope"));
    env.SetAttributes(QStringLiteral("xmlns:soap"), QLatin1String(kEnvelopeNamespace));
    const TXMLNode call = env.AddChild(QStringLiteral("soap:Body")).AddChild(QStringLiteral("XCallMain"));
    call.SetAttributes(QStringLiteral("xmlns"), QLatin1String(kSoapNamespace));
    const TXMLNode a = call.AddChild(QStringLiteral("a"));
    if (!request.isEmpty())
        a.SetText(request);
    return doc->XML().toUtf8();
}

// The result of XCallMain in the reply; a fault raises its faultstring, and a failed status
// without a fault the status line.
QString XCallAnswer(const THttpResponse& reply)
{
    IXMLDocument doc;
    try {
        doc = LoadXMLData(reply.Body);
    } catch (const std::exception&) {
        if (reply.Status >= 400)
            throw EHttpError(reply.StatusLine);
        throw;
    }
    const TXMLNode root = doc->DocumentElement();
    if (const TXMLNode fault = FindElement(root, QStringLiteral("Fault"))) {
        const QString text = TextOf(FindElement(fault, QStringLiteral("faultstring")));
        throw EQvError(text.isEmpty() ? QStringLiteral("SOAP fault") : text);
    }
    if (reply.Status >= 400)
        throw EHttpError(reply.StatusLine);
    const TXMLNode result = FindElement(root, QStringLiteral("XCallMainResult"));
    if (!result)
        throw EQvError(QStringLiteral("The service's answer holds no XCallMainResult"));
    return TextOf(result);
}

} // namespace

QString TDoCoreAction::doXCall(const TXMLNode& n, int /*npos*/, const QString& /*rowid*/)
{
    QString reply;
    QString request;
    Error_msg.clear();
    try {
        const QString wsdl = ChildText(n, "name");
        // The request's lines l0, l1 ... as many as the first child has child nodes.
        const TXMLNode lines = n && n.HasChildNodes() ? n.ChildNodes().First() : TXMLNode();
        if (lines) {
            const int count = lines.ChildNodes().Count();
            for (int i = 0; i < count; ++i) {
                const TXMLNode l = lines.ChildNodes().FindNode(QStringLiteral("l") + QString::number(i));
                request += TextOf(l);
            }
        }
        IXMLDocument doc = LoadXMLData(request);
        const TXMLNode root = doc->DocumentElement();
        if (root)
            for (const TXMLNode& c : root.ChildNodes()) {
                if (c.NodeType() != ntElement || !c.IsTextElement())
                    continue;
                const QString text = c.Text();
                if (text.startsWith(u':')) {
                    // A variable the evaluator does not have is sent empty.
                    c.SetText(CoreParser->GetVarValue(text.mid(1)));
                }
            }
        request = doc->XML();
        request.remove(u'\r');
        request.remove(u'\n');

        const IXMLDocument definition = ReadWsdl(wsdl, CoreParser->HttpCAFile);
        THttpRequest req;
        req.Method = QStringLiteral("POST");
        req.Url = SoapAddress(definition);
        req.CAFile = CoreParser->HttpCAFile;
        req.UserAgent = QStringLiteral("Quvera");
        req.SetHeader(QStringLiteral("Content-Type"), QStringLiteral("text/xml; charset=utf-8"));
        req.SetHeader(QStringLiteral("SOAPAction"),
                      QLatin1Char('"') + QLatin1String(kSoapNamespace) + QStringLiteral("XCallMain\""));
        req.Body = XCallEnvelope(request);
        req.HasBody = true;
        req.RaiseForStatus = false;
        reply = XCallAnswer(THttpClient().Perform(req));
        Trace(QStringLiteral("XCall Value : ") + reply);
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        Log(QStringLiteral("doXCall"), message);
        reply = message;
    }
    return reply;
}
