// HTTP calls of expressions (each recorded in QvAPIJobDetails), file upload and download, and
// copying or deleting one transaction in another application's database.

#include "UMarvexEVAL.h"
#include "UMarvexEVALPrivate.h"
#include "UParseDatasets.h"

#include "Cp1252.h"
#include "DateTime.h"
#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uHttpClient.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

using namespace qvmarvex;

namespace {

const QString kMask = QStringLiteral("****");

// name=value entries split strictly at commas.
QList<QPair<QString, QString>> StrictPairs(const QString& list)
{
    QList<QPair<QString, QString>> pairs;
    for (const QString& item : list.split(u',')) {
        if (item.isEmpty())
            continue;
        const qsizetype eq = item.indexOf(u'=');
        pairs.append(eq < 0 ? qMakePair(item, QString()) : qMakePair(item.left(eq), item.mid(eq + 1)));
    }
    return pairs;
}

// The items of a "~~" list, up to the first empty one.
QStringList TildeItems(const QString& list)
{
    QStringList items;
    for (const QString& item : list.split(QStringLiteral("~~"))) {
        if (item.isEmpty())
            break;
        items << item;
    }
    return items;
}

// A list split by the platform's delimited-text rule: the delimiter, unquoted blanks and control
// characters separate; double quotes enclose an entry.
QStringList DelimitedItems(const QString& list, QChar delimiter)
{
    TStringList l;
    l.SetDelimiter(delimiter);
    l.SetQuoteChar(u'"');
    l.SetDelimitedText(list);
    return ToQStringList(l);
}

// Headers whose values are secrets: authorisation, and names holding key, token or secret.
bool SecretHeader(const QString& name)
{
    const QString n = name.toLower();
    return n.contains(QLatin1String("authorization")) || n.contains(QLatin1String("key")) ||
           n.contains(QLatin1String("token")) || n.contains(QLatin1String("secret"));
}

QString MaskedHeaderList(const QString& HeaderStr)
{
    QStringList out;
    for (const QString& item : HeaderStr.split(u',')) {
        const qsizetype eq = item.indexOf(u'=');
        out << (eq >= 0 && SecretHeader(item.left(eq)) ? item.left(eq + 1) + kMask : item);
    }
    return out.join(u',');
}

QString AuthWithoutPassword(const QString& AuthStr)
{
    QStringList out;
    for (const QString& item : AuthStr.split(u',')) {
        const qsizetype eq = item.indexOf(u'=');
        out << (eq >= 0 && item.left(eq).compare(QLatin1String("password"), Qt::CaseInsensitive) == 0 ? item.left(eq + 1)
                                                                                                       : item);
    }
    return out.join(u',');
}

QString WithoutChars(QString s, const QString& chars)
{
    for (QChar c : chars)
        s.remove(c);
    return s;
}

// A reply as lines of text, each ended by CR LF: a byte-order mark selects the encoding,
// otherwise Windows-1252.
QString ReplyLines(const QByteArray& body)
{
    QString text;
    if (body.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(body.mid(3));
    else if (body.startsWith("\xFF\xFE"))
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData() + 2), (body.size() - 2) / 2);
    else
        text = FromCp1252(body);
    if (text.isEmpty())
        return text;
    QStringList lines = text.split(QStringLiteral("\n"));
    if (lines.last().isEmpty())
        lines.removeLast();
    QString out;
    for (QString& l : lines) {
        if (l.endsWith(u'\r'))
            l.chop(1);
        out += l + QStringLiteral("\r\n");
    }
    return out;
}

QString ContentTypeOf(const QString& path)
{
    static const QHash<QString, QString> types = {
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("xml"), QStringLiteral("text/xml")},
        {QStringLiteral("html"), QStringLiteral("text/html")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
    };
    return types.value(QFileInfo(path).suffix().toLower(), QStringLiteral("application/octet-stream"));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ExecuteAPI

QString TMarvexEVAL::ExecuteAPI(const QString& ReqId, const QString& UrlStr, const QString& ServiceName,
                                const QString& ServiceMethod, const QString& ParamStr, const QString& HeaderStr,
                                const QString& ReqStr, const QString& ScrptName, const QString& BodyParamStr,
                                const QString& AuthStr, const QString& FormDataStr, const QString& FormDataFiles,
                                const QString& FormUrlEncode)
{
    Trace(QStringLiteral("ExecuteAPI started"));
    QString value;
    FilesGeneratedByFunctions.clear();
    const QString method = LowerCase(ServiceMethod);
    QString status;
    try {
        // ---- the client ----
        Trace(QStringLiteral("Creating HTTP component"));
        THttpRequest req;
        req.UserAgent = QStringLiteral("Quvera");
        req.CAFile = HttpCAFile;
        // Milliseconds for the connection and for a stalled transfer; without it (or with 0)
        // the client's default bounds stand.
        const QString timeout = GetVarValue(QStringLiteral("Qvp_RequestTimeOut"));
        if (!timeout.isEmpty()) {
            const int ms = AsInt(timeout);
            req.ConnectTimeoutMs = ms;
            req.ReadTimeoutMs = ms;
        }
        const bool formData = !FormDataStr.isEmpty() || !FormDataFiles.isEmpty();
        if (!Trim(AuthStr).isEmpty()) {
            Trace(QStringLiteral("Setting authorization properties"));
            const auto auth = StrictPairs(AuthStr);
            QString type, user, password;
            for (const auto& p : auth) {
                if (p.first.compare(QLatin1String("Type"), Qt::CaseInsensitive) == 0)
                    type = LowerCase(Trim(p.second));
                else if (p.first.compare(QLatin1String("username"), Qt::CaseInsensitive) == 0)
                    user = p.second;
                else if (p.first.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
                    password = p.second;
            }
            if (type == QLatin1String("basic auth")) {
                Trace(QStringLiteral("Authorization type-") + type);
                req.BasicAuth = true;
                req.UserName = user;
                req.Password = password;
            }
            Trace(QStringLiteral("Setting authorization properties completed"));
        }
        QString accept = QStringLiteral("*/*");
        QList<QPair<QString, QString>> headers;
        bool contentType = false;
        const bool noBody = BodyParamStr.isEmpty() && FormDataStr.isEmpty() && FormDataFiles.isEmpty() &&
                            FormUrlEncode.isEmpty();
        for (const auto& h : StrictPairs(HeaderStr)) {
            if (h.first.compare(QLatin1String("contenttype"), Qt::CaseInsensitive) == 0) {
                headers.append({QStringLiteral("Content-Type"), h.second});
                contentType = true;
            } else if (h.first.compare(QLatin1String("accept"), Qt::CaseInsensitive) == 0) {
                accept = h.second;
            } else {
                headers.append({h.first, h.second});
            }
        }
        if (!contentType && noBody)
            headers.append({QStringLiteral("Content-Type"), QStringLiteral("application/json")});
        req.Headers = headers;
        req.SetHeader(QStringLiteral("Cache-Control"), QStringLiteral("no-cache"));
        req.SetHeader(QStringLiteral("Accept"), accept);
        Trace(QStringLiteral("Http component created"));

        StoreAPIDetails({ReqId, UrlStr, ServiceName, method, ParamStr, HeaderStr, ReqStr, ScrptName, BodyParamStr,
                         AuthStr, FormDataStr, FormDataFiles, FormUrlEncode});

        THttpClient client;
        req.Url = UrlStr;
        if (!ParamStr.isEmpty())
            req.Url += u'?' + EncodeQuery(ParamStr);
        // The request's own charset, except for form data, which names its parts' charsets.
        auto WithCharset = [&]() {
            if (formData)
                return;
            const QString type = req.Header(QStringLiteral("Content-Type"));
            if (!type.isEmpty() && !type.contains(QLatin1String("charset"), Qt::CaseInsensitive))
                req.SetHeader(QStringLiteral("Content-Type"), type + QStringLiteral("; charset=utf-8"));
        };
        auto Document = [&](const THttpResponse& reply) {
            const QString doc = DownloadDocumentIfExists(ReqId, ServiceName, req, reply);
            if (!Trim(doc).isEmpty()) {
                bIsDocTypeResponse = true;
                return doc;
            }
            return ReplyLines(reply.Body);
        };
        if (method == QLatin1String("get")) {
            req.Method = QStringLiteral("GET");
            WithCharset();
            value = Document(client.Perform(req));
        } else {
            if (!ReqStr.isEmpty()) {
                req.Body = ReqStr.toUtf8();
                req.HasBody = true;
            }
            if (!BodyParamStr.isEmpty()) {
                if (LowerCase(req.Header(QStringLiteral("Content-Type"))) == QLatin1String("application/json")) {
                    req.Body = BodyParamStr.toUtf8();
                } else {
                    QString text;
                    for (const QString& item : DelimitedItems(BodyParamStr, u',')) {
                        const qsizetype eq = item.indexOf(u'=');
                        const QString name = LowerCase(eq < 0 ? item : item.left(eq));
                        if (name == QLatin1String("contenttype") || name == QLatin1String("content-type"))
                            req.SetHeader(QStringLiteral("Content-Type"), eq < 0 ? QString() : item.mid(eq + 1));
                        else
                            text += u'&' + item;
                    }
                    req.Body = text.mid(1).toUtf8();
                }
                req.HasBody = true;
            }
            if (formData) {
                req.Method = QStringLiteral("POST");
                for (const QString& item : TildeItems(FormDataStr)) {
                    const qsizetype eq = item.indexOf(u'=');
                    const QString name = eq < 0 ? item : item.left(eq);
                    const QString v = WithoutChars(eq < 0 ? QString() : item.mid(eq + 1), QStringLiteral("\t\n"));
                    if (LowerCase(name) == QLatin1String("contenttype") || LowerCase(name) == QLatin1String("content-type")) {
                        req.SetHeader(QStringLiteral("Content-Type"), v);
                        continue;
                    }
                    THttpFormPart part;
                    part.Name = LowerCase(name);
                    part.Content = ToCp1252(v);
                    part.ContentType = QStringLiteral("application/json; charset=utf-8");
                    req.Parts << part;
                }
                for (const QString& item : TildeItems(FormDataFiles)) {
                    const qsizetype eq = item.indexOf(u'=');
                    THttpFormPart part;
                    part.IsFile = true;
                    if (eq >= 0) {
                        part.Name = LowerCase(item.left(eq));
                        part.Path = WithoutChars(item.mid(eq + 1), QStringLiteral("\t\n"));
                        part.ContentType = ContentTypeOf(part.Path);
                    } else {
                        part.Name = QStringLiteral("file");
                        part.Path = item;
                        part.ContentType = QStringLiteral("application/octet-stream");
                    }
                    req.Parts << part;
                }
                // libcurl writes the multipart Content-Type with its boundary itself.
                for (qsizetype i = req.Headers.size() - 1; i >= 0; --i)
                    if (req.Headers[i].first.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
                        req.Headers.removeAt(i);
                value = Document(client.Perform(req));
                Trace(QStringLiteral("result ") + value);
            } else if (!FormUrlEncode.isEmpty()) {
                req.Method = QStringLiteral("POST");
                if (!req.HasHeader(QStringLiteral("Content-Type")))
                    req.SetHeader(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
                QStringList lines, pairs;
                for (const QString& item : TildeItems(FormUrlEncode)) {
                    const qsizetype eq = item.indexOf(u'=');
                    if (eq < 0)
                        continue;
                    QString v = item.mid(eq + 1);
                    v.remove(u'\t');
                    v.remove(QStringLiteral("\r\n"));
                    const QString name = LowerCase(item.left(eq));
                    lines << name + u'=' + v;
                    pairs << EncodeFormComponent(name) + u'=' + EncodeFormComponent(v);
                }
                Trace(QStringLiteral("Form Data :") + lines.join(QStringLiteral("\r\n")));
                req.Body = pairs.join(u'&').toUtf8();
                req.HasBody = true;
                // A failed request fails the call, as every other kind of request does.
                const THttpResponse reply = client.Perform(req);
                value = DecodeBody(reply.Body, reply.Charset);
                Trace(QStringLiteral("Response: ") + value);
            } else {
                WithCharset();
                req.Method = method == QLatin1String("put")     ? QStringLiteral("PUT")
                             : method == QLatin1String("patch") ? QStringLiteral("PATCH")
                                                                : QStringLiteral("POST");
                const THttpResponse reply = client.Perform(req);
                value = req.Method == QLatin1String("PATCH") ? FromCp1252(reply.Body) : DecodeBody(reply.Body, reply.Charset);
            }
        }
        status = QStringLiteral("Success");
    } catch (const EQvError& e) {
        value = e.Message() == QLatin1String("HTTP/1.1 400 Bad Request") ? QStringLiteral("Invalid request") : e.Message();
        status = QStringLiteral("Fail");
        if (!FormUrlEncode.isEmpty() && FormDataStr.isEmpty() && FormDataFiles.isEmpty())
            Trace(QStringLiteral("Error: ") + e.Message());
    } catch (const std::exception& e) {
        // Not one of ours (the library or the memory ran out): the call still ends as a failed
        // request, since its callers read the value and never expect it to raise.
        value = QString::fromLocal8Bit(e.what());
        status = QStringLiteral("Fail");
    } catch (...) {
        value = QStringLiteral("Unknown error");
        status = QStringLiteral("Fail");
    }
    UpdateResponse(ReqId, value, status);
    Trace(QStringLiteral("ExecuteAPI completed"));
    return value;
}

QString TMarvexEVAL::DownloadDocumentIfExists(const QString& ReqId, const QString& ServiceName,
                                              const THttpRequest& Request, const THttpResponse& Reply)
{
    Trace(QStringLiteral("DownloadDocumentIfExists starts..."));
    Trace(QStringLiteral("DownloadDocumentIfExists/Response ContentType : ") + Reply.ContentType);
    QString result;
    if (Reply.ContentType == QLatin1String("application/pdf")) {
        auto FromVariable = [&](const QString& v) { return v.startsWith(u':') ? GetVarValue(v.mid(1)) : v; };
        QString folder;
        if (Request.HasHeader(QStringLiteral("qvdownloadfilepath"))) {
            const QString given = Request.Header(QStringLiteral("qvdownloadfilepath"));
            Trace(QStringLiteral("Custom DownloadPath Variable : ") + given);
            folder = FromVariable(given);
            if (!folder.isEmpty() && !folder.endsWith(u'/'))
                folder += u'/';
            Trace(QStringLiteral("DownloadDocumentIfExists/Custom DownloadPath : ") + folder);
        }
        QString custom;
        if (Request.HasHeader(QStringLiteral("qvdownloadfilename"))) {
            custom = FromVariable(Request.Header(QStringLiteral("qvdownloadfilename")));
            Trace(QStringLiteral("DownloadDocumentIfExists/Custom DownloadFileName : ") + custom);
        }
        const QString downloads = gf->StartPath + QStringLiteral("API Downloads/");
        QDir().mkpath(downloads);
        Trace(QStringLiteral("DownloadDocumentIfExists/DownloadPath : ") + downloads);
        // The name comes from the reply's request or from the service: a name part only.
        const QString name =
            !Trim(custom).isEmpty()
                ? QvProviderInternal::CheckedBaseName(Trim(custom), QStringLiteral("download file"))
                : WithoutChars(ServiceName, QStringLiteral("\"*/:<>?\\|")) + u'_' +
                      QvProviderInternal::CheckedBaseName(WithoutChars(ReqId, QStringLiteral("/\\")), QStringLiteral("request id")) +
                      QStringLiteral(".pdf");
        Trace(QStringLiteral("DownloadDocumentIfExists/Download FileName : ") + name);
        QFile out(downloads + name);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(Reply.Body) != Reply.Body.size())
            throw EQvError(QStringLiteral("Cannot write ") + downloads + name);
        out.close();
        if (!Trim(folder).isEmpty()) {
            QDir().mkpath(folder);
            Trace(QStringLiteral("DownloadDocumentIfExists/Target Download File : ") + folder + name);
            QFile::remove(folder + name);
            Trace(QFile::copy(downloads + name, folder + name) ? QStringLiteral("File copied successfully")
                                                               : QStringLiteral("Error copying file"));
        }
        result = QStringLiteral("API Downloads\\\\") + name;
        FilesGeneratedByFunctions += result + u',';
        Trace(QStringLiteral("DownloadDocumentIfExists/ Result : ") + result);
    }
    Trace(QStringLiteral("DownloadDocumentIfExists ends."));
    return result;
}

void TMarvexEVAL::StoreAPIDetails(const QStringList& Args)
{
    try {
        TDBManager* dbm = Session();
        if (!dbm || !dbm->Connection)
            throw EQvError(QStringLiteral("No database session"));
        // Which of the optional columns the table has, asked once per evaluator.
        if (!FJobColumnsKnown) {
            qveval::TCallDataset probe(dbm->GetXDS(nullptr), QStringLiteral("MarvexEval_APIJobColumns"));
            qveval::SetStatement(*probe, QStringLiteral("select * from QvAPIJobDetails where 1=2"));
            probe->open();
            for (const char* column : {"AuthStr", "FormDataStr", "FormDataFiles", "FormUrlEncode"})
                if (probe->CDS->FindField(QString::fromLatin1(column)))
                    FJobColumns << QString::fromLatin1(column);
            FJobColumnsKnown = true;
        }
        auto Has = [&](const char* column) { return FJobColumns.contains(QLatin1String(column)); };

        const QString url = Args[1].section(u'?', 0, 0);
        axds->close();
        axds->ClearEdit();
        axds->Append(QStringLiteral("QvAPIJobDetails"));
        const QString c = QStringLiteral("c");
        axds->Submit(QStringLiteral("jobid"), Args[0], c);
        axds->Submit(QStringLiteral("starttime"), DateTimeToStr(dbm->GetServerDateTime()), QStringLiteral("d"));
        axds->Submit(QStringLiteral("requestid"), Args[0], c);
        axds->Submit(QStringLiteral("Sessionid"), ForQvScript ? gf->d_sessionid : gf->SessionId, c);
        axds->Submit(QStringLiteral("username"), gf->username, c);
        axds->Submit(QStringLiteral("context"), ForQvScript ? QStringLiteral("Job") : QStringLiteral("Web"), c);
        axds->Submit(QStringLiteral("Act_Script_Name"), Args[7], c);
        axds->Submit(QStringLiteral("url"), url, c);
        axds->Submit(QStringLiteral("ServiceName"), Args[2], c);
        axds->Submit(QStringLiteral("Method"), Args[3], c);
        axds->Submit(QStringLiteral("Params"), Args[4], c);
        axds->Submit(QStringLiteral("BParams"), Args[8], c);
        axds->Submit(QStringLiteral("Header"), MaskedHeaderList(Args[5]), c);
        axds->Submit(QStringLiteral("Requeststr"), Args[6], c);
        if (Has("AuthStr"))
            axds->Submit(QStringLiteral("AuthStr"), AuthWithoutPassword(Args[9]), c);
        if (Has("FormDataStr"))
            axds->Submit(QStringLiteral("FormDataStr"), Args[10], c);
        if (Has("FormDataFiles"))
            axds->Submit(QStringLiteral("FormDataFiles"), Args[11], c);
        if (Has("FormUrlEncode"))
            axds->Submit(QStringLiteral("FormUrlEncode"), Args[12], c);
        if (!SchJobid.isEmpty())
            axds->Submit(QStringLiteral("SchJobid"), SchJobid, c);
        axds->Post();
    } catch (const std::exception& e) {
        // The job row is bookkeeping: whatever it raises (the program's own errors included) is
        // logged, and the call goes on.
        gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uMarvexEval\\StoreAPIDetails - ") + ErrorMessage(e));
        Trace(ErrorMessage(e));
    } catch (...) {
        gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uMarvexEval\\StoreAPIDetails - Unknown error"));
        Trace(QStringLiteral("Unknown error"));
    }
}

void TMarvexEVAL::UpdateResponse(const QString& ReqId, const QString& Value, const QString& Status)
{
    try {
        TDBManager* dbm = Session();
        if (!dbm || !dbm->Connection)
            throw EQvError(QStringLiteral("No database session"));
        axds->close();
        axds->ClearEdit();
        axds->Edit(QStringLiteral("QvAPIJobDetails"), QStringLiteral("requestid=:requestid"),
                   {{QStringLiteral("requestid"), ReqId}});
        axds->Submit(QStringLiteral("responsestr"), Value, QStringLiteral("c"));
        axds->Submit(QStringLiteral("status"), Status, QStringLiteral("c"));
        axds->Submit(QStringLiteral("endtime"), DateTimeToStr(dbm->GetServerDateTime()), QStringLiteral("d"));
        axds->Post();
    } catch (const std::exception& e) {
        // The job row is bookkeeping: whatever it raises (the program's own errors included) is
        // logged, and the call goes on.
        gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uMarvexEval\\UpdateResponse - ") + ErrorMessage(e));
        Trace(ErrorMessage(e));
    } catch (...) {
        gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uMarvexEval\\UpdateResponse - Unknown error"));
        Trace(QStringLiteral("Unknown error"));
    }
}

// ---------------------------------------------------------------------------------------------
// Upload and download

QString TMarvexEVAL::FileUpLoad(const QString& URL, const QString& TargetDir, const QString& FileNamesWithPath)
{
    QString value;
    Trace(QStringLiteral("Preparing to call ExecuteAPI "));
    try {
        const QString reqId = QStringLiteral("Qvp_") + gf->NowString() + u'_' + gf->username;
        Trace(QStringLiteral("Service URL : ") + URL);
        nlohmann::ordered_json files = nlohmann::ordered_json::array();
        for (const QString& path : DelimitedItems(FileNamesWithPath, u'|')) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                throw EQvError(QStringLiteral("Cannot open file \"") + path + QStringLiteral("\""));
            nlohmann::ordered_json one;
            one["filename"] = QvProviderInternal::FileNamePart(path).toStdString();
            one["maindir"] = TargetDir.toStdString();
            one["subdir"] = "";
            one["b64filedata"] = f.readAll().toBase64().toStdString();
            files.push_back(one);
        }
        nlohmann::ordered_json request;
        request["files"] = files;
        request["trace"] = QvProviderInternal::TraceFlag(*gf).toStdString();
        const QString json = QString::fromStdString(request.dump());
        Trace(QStringLiteral("ExecuteAPI request : ") + json);
        Trace(QStringLiteral("Calling ExecuteAPI "));
        value = ExecuteAPI(reqId, URL, QStringLiteral("uploadfiles"), QStringLiteral("post"), QString(), QString(), json,
                           QString(), QString(), QString(), QString(), QString(), QString());
        Trace(QStringLiteral("ExecuteAPI result : ") + value);
    } catch (const EQvError& e) {
        value = QStringLiteral("Error in FileUpload.") + e.Message();
        Trace(value);
        LogFailure(QStringLiteral("FileUpLoad"), e.Message());
        throw EQvError(value);
    }
    return value;
}

QString TMarvexEVAL::FileDownLoad(const QString& URL, const QString& TargetDir, const QString& FileNames)
{
    Trace(QStringLiteral("FileDownLoad method starts "));
    QString value;
    try {
        if (FileNames.isEmpty())
            throw EQvError(QStringLiteral("Filename is not specified in FileDownload function"));
        QString folder;
        const QString home = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (!home.isEmpty() && QDir(home).exists())
            folder = home;
        else
            folder = gf->StartPath + QStringLiteral("QvDownload");
        QDir().mkpath(folder);
        QString target = TargetDir.isEmpty() ? folder : TargetDir;
        if (!target.endsWith(u'/'))
            target += u'/';
        QString url = URL;
        if (!url.endsWith(u'/'))
            url += u'/';
        THttpClient client;
        QStringList missing;
        for (const QString& given : DelimitedItems(FileNames, u'|')) {
            // A name of the server's folder, never a path of ours.
            const QString name = QvProviderInternal::CheckedBaseName(given, QStringLiteral("download file"));
            QString local = name;
            const QString ext = ExtractFileExt(name);
            for (int n = 1; QFile::exists(target + local); ++n)
                local = name.left(ext.isEmpty() ? name.size() : name.indexOf(ext)) + QStringLiteral(" (") + IntToStr(n) +
                        u')' + ext;
            Trace(QStringLiteral("Getting file ") + local + QStringLiteral(" from url"));
            THttpRequest req;
            req.Url = url + name;
            req.OutputFile = target + local;
            req.CAFile = HttpCAFile;
            try {
                client.Perform(req);
            } catch (const EQvError& e) {
                // Nothing of a failed transfer stays behind.
                QFile::remove(target + local);
                if (e.Message() != QLatin1String("HTTP/1.1 404 Not Found"))
                    throw;
                Trace(QStringLiteral("Error in FileDownLoad. ") + e.Message());
                LogFailure(QStringLiteral("FileDownLoad"), e.Message());
                missing << local;
            }
        }
        if (!missing.isEmpty())
            throw EQvError(QStringLiteral("File[s] ") + missing.join(u',') + QStringLiteral(" not found."));
    } catch (const EQvError& e) {
        value = QStringLiteral("Error in FileDownLoad.") + e.Message();
        Trace(value);
        LogFailure(QStringLiteral("FileDownLoad"), e.Message());
        throw EQvError(value);
    }
    Trace(QStringLiteral("FileDownLoad method ends."));
    return value;
}

// ---------------------------------------------------------------------------------------------
// Another application's database

void TMarvexEVAL::SaveDataToAppDB(const QString& TargetConnectionName, const QString& Transid, double Recid)
{
    CopyToAppDB(TargetConnectionName, Transid, Recid, true);
}

void TMarvexEVAL::DeleteDataFromAppDB(const QString& TargetConnectionName, const QString& Transid, double Recid)
{
    CopyToAppDB(TargetConnectionName, Transid, Recid, false);
}

void TMarvexEVAL::CopyToAppDB(const QString& TargetConnectionName, const QString& Transid, double Recid, bool Copy)
{
    const QString routine = Copy ? QStringLiteral("SaveDataToAppDB") : QStringLiteral("DeleteDataFromAppDB");
    Trace(routine + QStringLiteral(" method starts."));
    if (TargetConnectionName.isEmpty() || Transid.isEmpty() || Recid == 0) {
        Trace(QStringLiteral("Invalid param values."));
        Trace(QStringLiteral("TargetConnectionName=") + TargetConnectionName);
        Trace(QStringLiteral("Transid=") + Transid);
        Trace(QStringLiteral("Recid=") + RealText(Recid));
        return;
    }
    std::unique_ptr<TDBManager> target;
    try {
        if (!StructDefLoader)
            throw EQvError(QStringLiteral("No structure loader is set for ") + routine);
        const std::unique_ptr<IEvalStructRows> sd = StructDefLoader(qvp, Transid);
        if (!sd)
            throw EQvError(QStringLiteral("The structure ") + Transid + QStringLiteral(" cannot be loaded"));
        const QString primary = sd->GetPrimaryTable();
        QvProviderInternal::CheckSqlIdentifier(primary, QStringLiteral("table"));
        const QString key = primary + QStringLiteral("id=") + QvProviderInternal::RecordIdText(Recid);
        target = std::make_unique<TDBManager>();
        target->gf->username = gf->username;
        target->gf->connectionname = TargetConnectionName;
        if (gf->LocalProps) {
            target->gf->QvProps = NewXMLDocument();
            target->gf->LocalProps = target->gf->QvProps->SetDocumentElement(gf->LocalProps.CloneNode(true));
        }
        target->gf->Qvp_logstr = gf->Qvp_logstr;
        target->gf->DoDebug->Qvp_logfname = gf->DoDebug->Qvp_logfname;
        // Opened the way the current session was: with its connection bookkeeping and settings.
        target->remoteOpen = Session()->remoteOpen;
        target->SetDefaultValues = Session()->SetDefaultValues;
        target->ConnectToDatabase(TargetConnectionName);
        QStringList tables;
        for (const QString& t : sd->GetFrameTables())
            if (!t.isEmpty() && !tables.contains(t, Qt::CaseInsensitive)) {
                QvProviderInternal::CheckSqlIdentifier(t, QStringLiteral("table"));
                tables << t;
            }
        std::unique_ptr<TXDS> out(target->GetXDS(nullptr));
        target->StartTransaction(TargetConnectionName);
        try {
            for (qsizetype i = tables.size() - 1; i >= 0; --i) {
                qveval::SetStatement(*out, QStringLiteral("delete from ") + tables[i] + QStringLiteral(" where ") + key);
                out->execsql();
            }
            if (Copy) {
                TDBManager* dbm = Session();
                for (const QString& table : tables) {
                    qveval::TCallDataset in(dbm->GetXDS(nullptr), QStringLiteral("MarvexEval_CopyRows"));
                    qveval::SetStatement(*in, QStringLiteral("select * from ") + table + QStringLiteral(" where ") + key);
                    in->open();
                    TClientDataSet& cds = *in->CDS;
                    const TField* id = cds.FindField(table + QStringLiteral("id"));
                    for (cds.First(); !cds.Eof(); cds.Next()) {
                        out->ClearEdit();
                        for (int c = 0; c < cds.FieldCount(); ++c) {
                            const TField* f = cds.Fields(c);
                            const QString kind = LowerCase(gf->GetDataType(f->DataType()));
                            out->Submit(f->FieldName(), CellText(f), kind.left(1));
                        }
                        const double rowId = id ? AsReal(CellText(id).isEmpty() ? QStringLiteral("0") : CellText(id)) : 0;
                        out->AddOrEdit(table, table + QStringLiteral("id=") + QvProviderInternal::RecordIdText(rowId));
                    }
                }
            }
            target->Commit(TargetConnectionName);
        } catch (...) {
            target->RollBack(TargetConnectionName);
            throw;
        }
        out.reset();
    } catch (const EQvError& e) {
        Trace(QStringLiteral("Error in ") + routine + QStringLiteral(" :") + e.Message());
        LogFailure(routine, e.Message());
        throw EQvError(QStringLiteral("Error in ") + routine + QStringLiteral(".") + e.Message());
    }
    Trace(routine + QStringLiteral(" method ends."));
}
