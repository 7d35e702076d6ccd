// Documents: PDF files of PDF forms, documents of report templates, print and preview forms,
// each produced by a print hub made for the call, answered through the command reply and copied
// into the print-file folder. Replies name a PDF as "PDF\" + name (JSON "PDF\\"), its file lies in
// StartPath + "PDF/"; a print form's file is StartPath + its name.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

using namespace ActionNodes;

namespace {

const QChar kReplyDirSep = u'\\';

qsizetype LastSeparator(const QString& s)
{
    return std::max({s.lastIndexOf(u'\\'), s.lastIndexOf(u':'), s.lastIndexOf(u'/')});
}

// The text after the last "\", "/" or ":".
QString NamePart(const QString& s)
{
    return s.mid(LastSeparator(s) + 1);
}

// The text up to and with the last "\", "/" or ":" (empty when there is none).
QString FolderPart(const QString& s)
{
    return s.left(LastSeparator(s) + 1);
}

// The extension with its dot: the text from the last "." after the last separator.
QString ExtensionOf(const QString& s)
{
    const qsizetype dot = s.lastIndexOf(u'.');
    return dot > LastSeparator(s) ? s.mid(dot) : QString();
}

// A name taken from a variable: a base name, so a value cannot point outside the folder.
QString VariableFileName(const QString& value)
{
    return QvProviderInternal::CheckedBaseName(value, QStringLiteral("document file name"));
}

} // namespace

std::unique_ptr<IPrintDocs> TDoCoreAction::NewPrintHub()
{
    std::unique_ptr<IPrintDocs> hub;
    if (PrintDocsFactory())
        hub = PrintDocsFactory()(qvp);
    if (!hub)
        throw EQvError(QStringLiteral("The document printing is not available"));
    hub->Qvp = qvp;
    hub->Transid = transid;
    return hub;
}

QString TDoCoreAction::StripFileExt(const QString& Name)
{
    if (ExtensionOf(Name).isEmpty())
        return Name;
    return Name.left(Name.indexOf(u'.'));
}

QString TDoCoreAction::FindFormSource(const QString& FormName)
{
    QString name = FormName;
    if (name.startsWith(u':'))
        name = CoreParser->GetVarValue(name.mid(1));
    if (name.isEmpty())
        return QString();
    name = StripFileExt(name);
    return LowerCase(qvp->FindPrintSourceFormat(QString(), name, false)) == QLatin1String("dozuri")
               ? QStringLiteral("fastreport")
               : QString();
}

void TDoCoreAction::GetSelectedRecIds(QStringList& list) const
{
    if (!SelectedRowList)
        return;
    const QString idName = LowerCase(iviewtable + QStringLiteral("id"));
    qsizetype col = -1;
    for (qsizetype i = 0; i < SelectedRowList->Header.size() && col < 0; ++i) {
        const QString h = LowerCase(SelectedRowList->Header[i]);
        if (h == idName || h == QLatin1String("recordid"))
            col = i;
    }
    if (col < 0)
        return;
    for (const QStringList& r : SelectedRowList->Rows) {
        const QString v = r.value(col);
        if (!list.contains(v))
            list.append(v);
    }
}

void TDoCoreAction::GetSelectedRecIdsAndForms(QStringList& ids, QStringList& forms) const
{
    if (!SelectedRowList)
        return;
    const QString idName = LowerCase(iviewtable + QStringLiteral("id"));
    qsizetype col = -1, formCol = -1;
    for (qsizetype i = 0; i < SelectedRowList->Header.size(); ++i) {
        const QString h = LowerCase(SelectedRowList->Header[i]);
        if (col < 0 && (h == idName || h == QLatin1String("recordid")))
            col = i;
        if (formCol < 0 && h == QLatin1String("f_printformname"))
            formCol = i;
    }
    if (col < 0)
        return;
    for (const QStringList& r : SelectedRowList->Rows) {
        ids.append(r.value(col));
        if (formCol >= 0)
            forms.append(r.value(formCol));
    }
}

void TDoCoreAction::CopyToPrintFilePath(const QString& FilePath, const QString& RecordId, bool Several)
{
    if (!CoreParser)
        return;
    const QString base = CoreParser->GetVarValue(QStringLiteral("Qvp_PrintFilePath"));
    if (Trim(base).isEmpty())
        return;
    // The structure and the record id name a folder and a file: only base names are taken.
    if (!QvProviderInternal::IsSqlIdentifier(transid))
        return;
    const QString target = Trim(base + u'/' + transid);
    QDir().mkpath(target);
    try {
        QvProviderInternal::CheckedBaseName(RecordId, QStringLiteral("record id"));
    } catch (const std::exception&) {
        return;
    }
    const auto copy = [&](const QString& from, const QString& name) {
        if (!QFileInfo(from).isFile())
            return;
        const QString to = target + u'/' + RecordId + u'_' + name;
        QFile::remove(to);
        QFile::copy(from, to);
    };
    QString path = FilePath;
    path.replace(kReplyDirSep, u'/');
    if (!Several) {
        copy(path, NamePart(path));
        return;
    }
    QString folder = FolderPart(path);
    if (folder.endsWith(u'/'))
        folder.chop(1);
    for (const QString& name : NamePart(path).split(u'|')) {
        if (name.isEmpty())
            break;
        const bool pdf = LowerCase(ExtensionOf(name)) == QLatin1String(".pdf");
        copy(folder + (pdf ? QStringLiteral("/PDF") : QString()) + u'/' + name, name);
    }
}

QString TDoCoreAction::FastReportTask(const TXMLNode& Node)
{
    const QString kind = act;
    QString forms, file, show, print, sign;
    if (kind == QLatin1String("pdf")) {
        forms = ChildText(Node, "pdfformlist");
        file = ChildText(Node, "pdffilename");
        show = ChildText(Node, "showpdf");
        print = ChildText(Node, "printpdf");
        sign = ChildText(Node, "dsign");
    } else if (kind == QLatin1String("print form")) {
        forms = ChildText(Node, "printformlist");
        show = QStringLiteral("t");
    } else {
        forms = ChildText(Node, "previewformlist");
        file = ChildText(Node, "filename");
        show = QStringLiteral("t");
    }
    if (kind != QLatin1String("print form")) {
        const TXMLNode save = Child(Node, "savetodb");
        if (save)
            SavefrToDB = save.Text() == QLatin1String("t");
    }
    return ReportDocumentRun(kind, forms, file, show, sign, print, QString());
}

QString TDoCoreAction::FastReportFunc(const QString& FormName, const QString& FileName, const QString& ShowPdf,
                                      const QString& DSign, const QString& PrintPdf, const QString& SaveToDB,
                                      const QString& Mode)
{
    const bool pdf = Mode == QLatin1String("pdf");
    if (Mode != QLatin1String("print form") && !SaveToDB.isEmpty())
        SavefrToDB = SaveToDB == QLatin1String("t");
    QString file = Mode == QLatin1String("print form") ? QString() : FileName;
    // A literal file name's folder is the run folder; a name from a variable has none.
    const QString runFolder = file.startsWith(u':') ? QString() : FolderPart(file);
    return ReportDocumentRun(Mode, FormName, file, pdf ? ShowPdf : QStringLiteral("t"), pdf ? DSign : QString(),
                             pdf ? PrintPdf : QString(), runFolder);
}

QString TDoCoreAction::ReportDocumentRun(const QString& kind, QString forms, QString file, const QString& show,
                                         const QString& sign, const QString& print, const QString& runFolder)
{
    const bool pdf = kind == QLatin1String("pdf");
    if (kind == QLatin1String("print form"))
        file = StripFileExt(forms) + QString::number(QRandomGenerator::global()->bounded(99)) + ExtensionOf(forms);
    if (file.isEmpty()) {
        file = QStringLiteral("prv_frx_") + LowerCase(forms);
    } else if (file.startsWith(u':')) {
        file = CoreParser->GetVarValue(file.mid(1));
        file = file.isEmpty() ? forms : VariableFileName(file);
    }
    if (forms.isEmpty())
        return QStringLiteral("No Print Doc Template has been selected.");
    QString result;
    std::unique_ptr<IPrintDocs> hub;
    try {
        hub = NewPrintHub();
        if (StoreData) {
            hub->storedata = StoreData;
            hub->SavefrToDB = SavefrToDB;
        } else {
            hub->CallFromIview = true;
            hub->SavefrToDB = false;
        }
        hub->parser = CoreParser;
        if (!SelectedRowList || SelectedRowList->Rows.isEmpty()) {
            hub->RecidList.append(RecId);
        } else {
            if (LowerCase(forms.mid(1)) == QLatin1String("f_printformname"))
                GetSelectedRecIdsAndForms(hub->RecidList, hub->F_PrintformList);
            else
                GetSelectedRecIds(hub->RecidList);
            if (!hub->RecidList.isEmpty())
                RecId = hub->RecidList.first();
        }
        if (RecId.isEmpty())
            throw EQvError(QStringLiteral("Recordid not defind to create PDF file"));
        QString output = hub->FastReportPrint(StrToFloat(RecId), forms, file, runFolder);
        if (hub->MultiPrintDocs) {
            createcmdnode(QStringLiteral("openfile"), output);
            cmdnode += QStringLiteral(",\"multiprintdocs\":\"yes\"");
            if (pdf)
                cmdnode += QStringLiteral(",\"directory\":\"") + JsonText(QStringLiteral("PDF\\")) + QLatin1Char('"');
            cmdnode += QStringLiteral("},");
            CopyToPrintFilePath(gf().StartPath + output, RecId, true);
            output.clear();
        }
        hub.reset();
        if (sign == QLatin1String("t") && pdf && !output.isEmpty()) {
            QString name = Trim(output).isEmpty() ? forms : output;
            if (!LowerCase(name).contains(QLatin1String(".pdf")))
                name += QStringLiteral(".pdf");
            const QString path = gf().StartPath + QStringLiteral("PDF/") + name;
            Trace(QStringLiteral("File Name : ") + path);
            Error_msg = OnUpdateDigiSign ? OnUpdateDigiSign(transid, forms, path)
                                         : QStringLiteral("Digital signature is not available");
            if (!Error_msg.isEmpty())
                throw EQvError(QStringLiteral("Error in Digital signature : ") + Error_msg);
        }
        if (!output.isEmpty()) {
            const bool isPdf = LowerCase(ExtensionOf(output)) == QLatin1String(".pdf");
            if (show == QLatin1String("t")) {
                if (isPdf)
                    output = QStringLiteral("PDF\\") + output;
                createcmdnode(QStringLiteral("openfile"), output);
                cmdnode += QStringLiteral("},");
            } else if (print == QLatin1String("t")) {
                if (isPdf)
                    output = QStringLiteral("PDF\\") + output;
                createcmdnode(QStringLiteral("printfile"), output);
                cmdnode += QStringLiteral("},");
            }
            // The copy is taken from where the file lies, also when the reply did not name it.
            const QString name = output.startsWith(QLatin1String("PDF\\")) ? output.mid(4) : output;
            CopyToPrintFilePath(gf().StartPath + (isPdf ? QStringLiteral("PDF/") : QString()) + name, RecId, false);
            Trace(QStringLiteral("File Name : ") + output);
            result = NamePart(output);
        }
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        Trace(message);
        hub.reset();
        throw EQvError(message);
    }
    return result;
}

QString TDoCoreAction::DoPdf(const QString& Source, const QString& formname, const QString& pdffilename,
                             const QString& showpdf, const QString& dsign, const QString& printpdf,
                             const QString& savetodb)
{
    QString source = Source;
    if (source.isEmpty() && formname.startsWith(u':'))
        source = FindFormSource(formname);
    if (source.isEmpty() || source == QLatin1String("pdf"))
        return PDF(formname, pdffilename, showpdf, dsign);
    if (source == QLatin1String("fastreport"))
        return FastReportFunc(formname, pdffilename, showpdf, dsign, printpdf, savetodb, QStringLiteral("pdf"));
    return QString();
}

QString TDoCoreAction::PDF(const QString& FormName, const QString& PdfFileName, const QString& ShowPdf,
                           const QString& DSign)
{
    Error_msg.clear();
    QString result;
    if (FormName.isEmpty()) {
        createmsgnode(QStringLiteral("No PDF Template has been selected."));
        return result;
    }
    std::unique_ptr<IPrintDocs> hub;
    try {
        QString file = PdfFileName.isEmpty() ? FormName : PdfFileName;
        QString folder;
        if (file.startsWith(u':')) {
            file = CoreParser->GetVarValue(file.mid(1));
            if (!Trim(file).isEmpty())
                file = VariableFileName(file);
        } else {
            file = NamePart(PdfFileName);
            folder = FolderPart(PdfFileName);
        }
        if (Trim(file).isEmpty())
            file = FormName;
        if (!LowerCase(file).contains(QLatin1String(".pdf")))
            file += QStringLiteral(".pdf");
        QString baseName = file;
        file = folder + file;
        Trace(QStringLiteral("File Name : ") + file);
        hub = NewPrintHub();
        if (StoreData)
            hub->storedata = StoreData;
        else
            hub->CallFromIview = true;
        hub->parser = CoreParser;
        if (!SelectedRowList || SelectedRowList->Rows.isEmpty()) {
            hub->RecidList.append(RecId);
        } else {
            if (SelectedRowList->Header.size() == 1)
                GetSelectedRecIds(hub->RecidList);
            else
                GetSelectedRecIdsAndForms(hub->RecidList, hub->F_PrintformList);
            if (hub->RecidList.isEmpty())
                throw EQvError(QStringLiteral("Recordid not defind to create PDF file"));
            RecId = hub->RecidList.first();
        }
        hub->FromRemoteDoAction = FromRemoteDoAction;
        if (RecId.isEmpty())
            throw EQvError(QStringLiteral("Recordid not defind to create PDF file"));
        const QString r = hub->PDFPrint(StrToFloat(RecId), FormName, file);
        if (!r.isEmpty()) {
            baseName = r;
            QString f = FolderPart(file);
            if (!f.isEmpty())
                f.chop(1);
            file = f + QStringLiteral("\\") + r;
        }
        hub.reset();
        // Where the file lies: in the start folder's PDF folder unless the name gave a folder.
        QString disk = folder.isEmpty() ? gf().StartPath + QStringLiteral("PDF/") + baseName
                                        : QString(folder + baseName).replace(kReplyDirSep, u'/');
        if (DSign == QLatin1String("t")) {
            Error_msg = OnUpdateDigiSign ? OnUpdateDigiSign(transid, FormName, disk)
                                         : QStringLiteral("Digital signature is not available");
            if (!Error_msg.isEmpty())
                throw EQvError(QStringLiteral("Error in Digital signature : ") + Error_msg);
        }
        Trace(QStringLiteral("Created"));
        if (ShowPdf == QLatin1String("t")) {
            result = file;
            createcmdnode(QStringLiteral("openfile"), QStringLiteral("PDF\\") + baseName);
            cmdnode += QStringLiteral("},");
        }
        CopyToPrintFilePath(disk, RecId, false);
    } catch (const std::exception& e) {
        Error_msg = ErrorMessage(e);
    }
    if (!Error_msg.isEmpty()) {
        const QString message = Error_msg;
        if (qvp)
            Log(QStringLiteral("PDF"), message);
        hub.reset();
        createmsgnode(message);
        Error_msg.clear();
    }
    return result;
}

QString TDoCoreAction::DoPrintForm(const QString& Source, const QString& PrintFormName)
{
    QString source = Source;
    if (source.isEmpty() && PrintFormName.startsWith(u':'))
        source = FindFormSource(PrintFormName);
    QString r;
    if (source.isEmpty() || source == QLatin1String("doc"))
        r = PrintForm(PrintFormName);
    else if (source == QLatin1String("fastreport"))
        r = FastReportFunc(PrintFormName, QString(), QString(), QString(), QString(), QString(),
                           QStringLiteral("print form"));
    return QStringLiteral("opendocument,") + r;
}

QString TDoCoreAction::DoPreviewForm(const QString& Source, const QString& PreviewFormName,
                                     const QString& PFormFileName, const QString& SavetoDB)
{
    QString source = Source;
    if (source.isEmpty() && PreviewFormName.startsWith(u':'))
        source = FindFormSource(PreviewFormName);
    QString r;
    if (source.isEmpty() || source == QLatin1String("doc"))
        r = PreviewForm(PreviewFormName);
    else if (source == QLatin1String("fastreport"))
        r = FastReportFunc(PreviewFormName, PFormFileName, QString(), QString(), QString(), SavetoDB,
                           QStringLiteral("preview form"));
    return QStringLiteral("opendocument,") + r;
}

QString TDoCoreAction::PrintForm(const QString& FormName)
{
    return PrintOrPreview(FormName, false);
}

QString TDoCoreAction::PreviewForm(const QString& FormName)
{
    return PrintOrPreview(FormName, true);
}

QString TDoCoreAction::PrintOrPreview(const QString& FormName, bool preview)
{
    QString result;
    Error_msg.clear();
    if (FormName.isEmpty()) {
        createmsgnode(QStringLiteral("Print form Template should not be left empty"));
        return result;
    }
    std::unique_ptr<IPrintDocs> hub;
    try {
        QString form = FormName;
        if (form.startsWith(u':')) {
            Trace(QStringLiteral("Var Form Name : ") + form);
            form = VariableFileName(CoreParser->GetVarValue(form.mid(1)));
        }
        const QString start = gf().StartPath;
        if (!QDir(start).exists())
            QDir().mkdir(start);
        QString path = start + form;
        Trace(QStringLiteral("Creating print/preview form"));
        Trace(QStringLiteral("Form Name : ") + form);
        Trace(QStringLiteral("File Name : ") + path);
        const bool structure = stype == QLatin1String("tstructs");
        const bool view = stype == QLatin1String("iviews") || stype == QLatin1String("listviews");
        if (structure || view) {
            hub = NewPrintHub();
            if (StoreData)
                hub->storedata = StoreData;
            else if (view)
                hub->CallFromIview = true;
            hub->parser = CoreParser;
        }
        if (SelectedRowList && !SelectedRowList->Rows.isEmpty()) {
            QStringList ids;
            GetSelectedRecIds(hub ? hub->RecidList : ids);
            const QStringList& list = hub ? hub->RecidList : ids;
            if (list.isEmpty())
                throw EQvError(preview ? QStringLiteral("Recordid not defind to create PDF file")
                                       : QStringLiteral("Recordid not defind to create printform"));
            RecId = list.first();
            if (hub)
                hub->FromRemoteDoAction = FromRemoteDoAction;
        }
        bool textMode = false;
        const auto textRule = [&] {
            if (ExtensionOf(path).isEmpty()) {
                path += QStringLiteral(".txt");
                textMode = true;
            }
        };
        if (preview) {
            textRule();
            if (RecId.isEmpty())
                throw EQvError(QStringLiteral("Recordid not defind to create PDF file"));
        } else {
            if (RecId.isEmpty())
                throw EQvError(QStringLiteral("Recordid not defind to create printform"));
            textRule();
        }
        if (hub) {
            if (view && QFile::exists(path))
                QFile::remove(path);
            hub->PrintDocument(StrToFloat(RecId), form, path, textMode);
            if (preview)
                CopyToPrintFilePath(path, RecId, false);
        }
        result = path;
        createcmdnode(QStringLiteral("openfile"), form);
        cmdnode += preview ? QStringLiteral(",\"preview\":\"yes\"},") : QStringLiteral(",\"print\":\"yes\"},");
    } catch (const std::exception& e) {
        Error_msg = ErrorMessage(e);
        result.clear();
    }
    if (!Error_msg.isEmpty()) {
        const QString message = Error_msg;
        if (qvp)
            Log(preview ? QStringLiteral("PreviewForm") : QStringLiteral("PrintForm"), message);
        createmsgnode(message);
        Error_msg.clear();
    }
    hub.reset();
    return result;
}
