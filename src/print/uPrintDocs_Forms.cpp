// Print forms of a record: the form's settings list, the text print through the text print-format
// engine, the word-processor print of one record and of the selected records of a remote action
// (one document per output file, finished when the hub is destroyed), and the printer settings.

#include "uPrintDocs.h"
#include "uPrintDocsPrivate.h"

#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UDocObject.h"
#include "UDosPrintDoc.h"
#include "UMarvexEVAL.h"
#include "URichText.h"
#include "UTprovideprintdata.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uDoDebug.h"
#include "uDosObject.h"
#include "uGeneralFunctions.h"
#include "uMSWord.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "UPrintReport.h"
#include "uTPrinterSettings.h"
#include "UserInterface.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QPrinter>

using namespace PrintDocsInternal;

namespace {

// Exact match on a value that is already lower-cased but not trimmed: "autosize=True," switches
// on, "autosize= true," switches off.
bool Switch(const QString& v)
{
    return v == QLatin1String("true");
}

} // namespace

// Items "key=value," of the settings list; text after the last "," is not read. Keys are
// trimmed and lower-cased, values lower-cased and kept untrimmed.
void TPrintDocs::ApplySettings(const QString& props, bool queueSubset)
{
    // In "autosize=true,papersize=a4" the last comma follows "true", so papersize is dropped; a
    // list without a comma changes nothing.
    const qsizetype end = props.lastIndexOf(u',');
    if (end < 0)
        return;
    for (const QString& item : props.left(end).split(u',')) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = Trim(item.left(eq)).toLower();
        // A comma ends an item, so gridtables separates its tables with ";": "gridtables=t1;t2,"
        // is stored as "t1,t2".
        const QString value = item.mid(eq + 1).toLower();
        // The order of the tests matters. The five keys ahead of the queueSubset test are applied
        // in both modes, the ones after it only for a full read. A key that is absent leaves its
        // member unchanged.
        if (key == QLatin1String("autosize"))
            AutoSize = Switch(value);
        else if (key == QLatin1String("autogrow"))
            AutoGrow = Switch(value);
        else if (key == QLatin1String("showprintdialog"))
            ShowPrintDialog = Switch(value);
        else if (key == QLatin1String("gridtables"))
            GridTables = QString(value).replace(u';', u',');
        else if (key == QLatin1String("defaultdecimals"))
            DefaultDecimals = value;
        else if (queueSubset)
            continue;
        else if (key == QLatin1String("linesperpage"))
            LinesPerPage = value;
        else if (key == QLatin1String("pgcolumn"))
            PGColumn = value;
        else if (key == QLatin1String("papersize"))
            PaperSize = value;
        else if (key == QLatin1String("papersource"))
            PaperSource = value;
        else if (key == QLatin1String("paperorientation"))
            PaperOrientation = value;
        else if (key == QLatin1String("printername"))
            PrinterName = value;
        else if (key == QLatin1String("custompaperwidth"))
            CustomPaperWidth = value;
        else if (key == QLatin1String("custompaperheight"))
            CustomPaperHeight = value;
        else if (key == QLatin1String("noofcopies"))
            NoOfCopy = value;
        else if (key == QLatin1String("leftmargin"))
            LeftMargin = value;
        else if (key == QLatin1String("rightmargin"))
            RightMargin = value;
        else if (key == QLatin1String("topmargin"))
            TopMargin = value;
        else if (key == QLatin1String("bottommargin"))
            BottomMargin = value;
        else if (key == QLatin1String("pageheadtable"))
            PageHeadTable = value;
    }
}

// The form's template from prints (pieces in blobno order) into StartPath + "Docs/", written
// again before each use; the path of the file.
QString TPrintDocs::WriteTemplate(const QString& formName, const QString& fileAttr)
{
    const QString folder = gf().StartPath + QStringLiteral("Docs/");
    QDir().mkpath(folder);
    // Only the name part of the attribute is used, so "forms\inv.doc" is written as "inv.doc" in
    // Docs/ whatever folder it was saved from.
    const QString path = folder + BaseNameOf(NameOf(fileAttr), QStringLiteral("template file name"));
    // Both sides of the name comparison are lowered, so the form is found in any case; the name
    // itself is passed as a bound value.
    dbm().ReadBlob(QStringLiteral("template"), QStringLiteral("prints"), gf().SQLLower + QStringLiteral("(name)=:name"),
                   {{QStringLiteral("name"), formName.toLower()}}, path);
    return path;
}

// Creates just what is missing. PrintDoc and provideprintdata may point to objects held elsewhere,
// as during a bulk print; the Own members hold those made here. DosObj is dropped at the end of a
// text print, so the next one starts with a new object.
void TPrintDocs::CreatePrintObjects()
{
    if (!PrintDoc) {
        PrintDocOwn = std::make_unique<Tprintdocument>();
        PrintDocOwn->qvpro = Qvp;
        PrintDocOwn->dbm = Qvp->dbm;
        PrintDoc = PrintDocOwn.get();
    }
    if (!provideprintdata) {
        provideprintdataOwn = std::make_unique<TProvidePrintdata>(Qvp);
        provideprintdata = provideprintdataOwn.get();
        provideprintdata->SetPrintdoc(PrintDoc);
        provideprintdata->StoreData = storedata;
        provideprintdata->TPStoreData = storedata;
        provideprintdata->Parser = parser;
    }
    if (!DosObj)
        DosObj = std::make_unique<uDosObject::TDosObject>();
}

// Resolves the form and file names, reads the form's settings and then goes by doctype: "M" to the
// word processor, "D" to the text engine below, another type prints nothing. Exceptions end here:
// they are logged and not passed on, so a caller cannot tell a failed print from a finished one by
// an exception.
void TPrintDocs::PrintDocForm(bool PrintMode, const QString& /*PrintType*/, const QString& FormName,
                              const QString& FileName)
{
    // Declared outside the try so that they still exist while the catch block detaches them from
    // PrintDoc, which holds plain pointers to them.
    std::unique_ptr<TRichText> tmp, work, main;
    std::unique_ptr<TDosPrintDoc> engine;
    try {
        if (FormName.isEmpty())
            return;
        // A leading ":" means the name is looked up: ":fname" gives the variable fname when called
        // from an iview, otherwise the value of the field fname in row 1. Other names are used as
        // written.
        const auto named = [this](const QString& n) {
            if (!n.startsWith(u':'))
                return n;
            return CallFromIview ? Var(n.mid(1)) : FieldRow1(n.mid(1));
        };
        const QString form = named(FormName);
        const QString file = named(FileName);
        Trace(QStringLiteral("Form Name - ") + form);
        Trace(QStringLiteral("FileName Name - ") + file);
        const IXMLDocument doc = Qvp->GetStructure(QStringLiteral("printprops"), form, QString(), QString());
        const TXMLNode root = doc ? doc->DocumentElement() : TXMLNode();
        // A missing definition, or one without a name, raises an error that the catch below logs.
        if (!root || root.Attributes(QStringLiteral("name")).isEmpty())
            throw EQvError(QStringLiteral("Print Document Not Found."));
        const QString doctype = root.Attributes(QStringLiteral("doctype"));
        const QString name = root.Attributes(QStringLiteral("name"));
        const TXMLNode source = root.ChildNodes().FindNode(QStringLiteral("datasource"));
        const TXMLNode props = root.ChildNodes().FindNode(QStringLiteral("props"));
        // Comes before the branch on doctype because both the word-processor and the text print
        // read the settings from the hub's members.
        ApplySettings(props ? props.Text() : QString(), false);
        Trace(QStringLiteral("doc type : ") + doctype);
        // A remote action prints the records of RecidList; other calls print the one record in
        // storedata.
        if (doctype == QLatin1String("M")) {
            if (FromRemoteDoAction)
                BulkPrinting(PrintMode, name, file, root);
            else
                PrintDocByWord(PrintMode, name, file, root);
            return;
        }
        if (doctype != QLatin1String("D")) {
            Trace(QStringLiteral("Step4"));
            return;
        }
        CreatePrintObjects();
        // CreatePrintObjects sets these only when it makes the provider. An existing provider
        // would keep the store and parser of an earlier record, so they are set for each print.
        provideprintdata->StoreData = storedata;
        provideprintdata->TPStoreData = storedata;
        provideprintdata->Parser = parser;
        PrintDoc->PrintType = QStringLiteral("D");
        tmp = std::make_unique<TRichText>();
        work = std::make_unique<TRichText>();
        main = std::make_unique<TRichText>();
        PrintDoc->TmpRichEdit = tmp.get();
        PrintDoc->RichEdit = work.get();
        PrintDoc->MainRichEdit = main.get();
        engine = std::make_unique<TDosPrintDoc>(Qvp->dbm);
        engine->SetPreview(!PrintMode);
        engine->DosPrintFile = file;
        PrintDoc->PR = engine.get();
        // The text print reads a template that must already be in Docs/; WriteTemplate is called
        // on the word-processor path.
        const QString path = gf().StartPath + QStringLiteral("Docs/")
                             + BaseNameOf(NameOf(root.Attributes(QStringLiteral("filename"))),
                                          QStringLiteral("template file name"));
        PrintDoc->DosPrint = true;
        if (!tmp->LoadFromFile(path))
            throw EQvError(QStringLiteral("Cannot read the template \"") + path + u'"');
        Trace(QStringLiteral("Print file loaded"));
        work->Clear();
        main->Clear();
        PrintDoc->AutoSize = AutoSize;
        PrintDoc->AutoGrow = AutoGrow;
        PrintDoc->ShowPrintDialog = ShowPrintDialog;
        PrintDoc->LeftMargin = LeftMargin;
        PrintDoc->RightMargin = RightMargin;
        PrintDoc->TopMargin = TopMargin;
        PrintDoc->BottomMargin = BottomMargin;
        PrintDoc->PrinterName = PrinterName;
        PrintDoc->PGColumn = PGColumn;
        PrintDoc->PaperSize = PaperSize;
        PrintDoc->PaperSource = PaperSource;
        PrintDoc->PaperOrientation = PaperOrientation;
        PrintDoc->CustomPaperWidth = CustomPaperWidth;
        PrintDoc->CustomPaperHeight = CustomPaperHeight;
        PrintDoc->NoOfCopy = NoOfCopy;
        PrintDoc->ClearFieldList();
        PrintDoc->FormName = form;
        provideprintdata->XML = doc.get();
        provideprintdata->PrintTransaction();
        DosObj->FormatLines = tmp->PlainLines();
        DosObj->AutoGrow = AutoGrow;
        DosObj->AutoSize = AutoSize;
        // An empty setting leaves the object's own page length in force.
        if (!LinesPerPage.isEmpty())
            DosObj->LinesPerPage = LinesPerPage;
        DosObj->StoreData = storedata;
        DosObj->validate = validate;
        DosObj->DSourceNode = source;
        DosObj->dbm = Qvp->dbm;
        DosObj->formname = form;
        // In a service the document is prepared in print mode, but Print is not called below.
        if (IsService())
            DosObj->PrintMode = true;
        if (PrintMode) {
            DosObj->PrepareDoc();
            if (!IsService())
                DosObj->Print();
        } else {
            // The preview path has to be set before PrepareDoc, which does the work in this
            // branch.
            engine->SetFPath(gf().StartPath + QStringLiteral("preview.txt"));
            DosObj->PrepareDoc();
        }
        Trace(QStringLiteral("Step4"));
        // The engine and the rich texts are locals that end with this method while PrintDoc lives
        // on, so its pointers to them are cleared first.
        PrintDoc->PR = nullptr;
        PrintDoc->TmpRichEdit = PrintDoc->RichEdit = PrintDoc->MainRichEdit = nullptr;
        DosObj.reset();
    } catch (const std::exception& e) {
        if (Qvp)
            LogLine(QStringLiteral("PrintDocForm( overload with 4 params )"), MessageOf(e));
        if (PrintDoc) {
            // Same detaching as on the normal way out, needed because an exception may come after
            // some of the pointers were set. PrintDoc is tested since the failure may precede its
            // creation.
            PrintDoc->PR = nullptr;
            PrintDoc->TmpRichEdit = PrintDoc->RichEdit = PrintDoc->MainRichEdit = nullptr;
        }
        DosObj.reset();
    }
}

// Copies the settings read by ApplySettings to the word-processor object. It has to run before
// FillDoc or StartBulkPrint, which start the work on the document.
void TPrintDocs::SetupWord(uMSWord::TMSWord& w)
{
    w.AutoSize = AutoSize;
    w.AutoGrow = AutoGrow;
    w.DefaultDecimals = DefaultDecimals;
    w.ShowPrintDialog = ShowPrintDialog;
    w.GridTables = GridTables;
    // The page head table travels as a parser variable, not as a member, so without a parser it is
    // not passed.
    if (w.parser)
        w.parser->RegisterVar(QStringLiteral("pageheadtable"), u'c', PageHeadTable);
    if (WordPrintDialog)
        w.PrintDialog = WordPrintDialog;
}

// Fills one document for the current record. The object shares the hub's store and parser, and the
// hub keeps it in SingleWordDocs after the fill. If an exception comes earlier, the object is
// destroyed with this call.
void TPrintDocs::PrintDocByWord(bool PrintMode, const QString& FormName, const QString& FileName,
                                const TXMLNode& root)
{
    Trace(QStringLiteral("Creating MS Word Object"));
    // The document may still be shown when the fill returns; the object goes with the hub.
    auto w = std::make_unique<uMSWord::TMSWord>();
    w->SD = storedata;
    w->dbm = Qvp->dbm;
    w->QvProvider = Qvp;
    w->parser = parser;
    w->ForMail = formail;
    w->TransDesc = Transid;
    Trace(QStringLiteral("Printing document through MS Word - ") + FormName);
    // The variable doprint can stop the print: empty, "t" or "T" lets it go on, any other text is
    // itself the message. A value "Limit exceeded" is thrown below as that error, which
    // PrintDocForm logs.
    const QString gate = Var(QStringLiteral("doprint"));
    const QString path = WriteTemplate(FormName, root.Attributes(QStringLiteral("filename")));
    Trace(QStringLiteral("Executing Data Source"));
    const TXMLNode source = root.ChildNodes().FindNode(QStringLiteral("datasource"));
    if (source) {
        Trace(QStringLiteral("Data  Source : ") + source.XML());
        // The queries are named by their position under datasource: "0", "1" and so on.
        int i = 0;
        for (const TXMLNode& c : source.ChildNodes())
            w->LoadPrintSQL(QString::number(i++), c.NodeValue());
    }
    if (!gate.isEmpty() && gate.toLower() != QLatin1String("t"))
        throw EQvError(gate);
    w->SaveFile = FileName;
    SetupWord(*w);
    w->FillDoc(path, PrintMode);
    // A problem the object recorded during the fill is traced and does not stop the call.
    if (!w->PrintJobException.isEmpty())
        Trace(w->PrintJobException);
    // The filled document may still be shown: the object goes with the hub.
    SingleWordDocs.push_back(std::move(w));
}

// Adds each record of RecidList to the bulk document of the given output file. The file name is
// the same for the whole loop, so the first record may create the entry and the later ones reuse
// it. The entry stays in BulkPrintList afterwards, so a later call with the same file name
// continues it.
void TPrintDocs::BulkPrinting(bool PrintMode, const QString& FormName, const QString& FileName,
                              const TXMLNode& root)
{
    QElapsedTimer timer;
    timer.start();
    // GetBulkPrintRec points these three members at the entry's objects. TGiveBack restores them
    // on return and on an exception, so a single print that follows does not work on the bulk
    // document.
    Tprintdocument* const keptDoc = PrintDoc;
    TProvidePrintdata* const keptProvider = provideprintdata;
    uMSWord::TMSWord* const keptWord = msword;
    blkPrinting = true;
    struct TGiveBack {
        TPrintDocs& h;
        Tprintdocument* d;
        TProvidePrintdata* p;
        uMSWord::TMSWord* w;
        ~TGiveBack()
        {
            h.PrintDoc = d;
            h.provideprintdata = p;
            h.msword = w;
        }
    } giveBack{*this, keptDoc, keptProvider, keptWord};
    try {
        for (const QString& id : RecidList) {
            TBulkPrint* e = GetBulkPrintRec(PrintMode, FormName, FileName, root);
            // The record goes into the entry's own DbCall, whose store and parser the
            // word-processor object was given; the hub's current record is not touched.
            e->DbCall->LoadData(StrToFloat(Trim(id)));
            e->MSWord->DoBulkPrint();
        }
        // With an empty RecidList no entry is selected, so msword may still be null here.
        if (!IsService() && !PrintMode && msword) {
            if (!msword->PreviewBulkPrintDoc())
                return;
        }
        blkPrinting = false;
        Trace(QStringLiteral("Time elapsed = ") + QString::number(timer.elapsed()));
    } catch (const std::exception& e) {
        blkPrinting = false;
        const QString m = MessageOf(e);
        LogLine(QStringLiteral("BulkPrinting (overload with 4 params)"), m);
        throw EQvError(m);
    }
}

// Finds the entry for an output file or builds one, and makes its objects the hub's current ones.
// The key is the lower-cased name, so "Out.doc" and "out.doc" share one document.
TBulkPrint* TPrintDocs::GetBulkPrintRec(bool PrintMode, const QString& FormName, const QString& FileName,
                                        const TXMLNode& root)
{
    const QString key = FileName.toLower();
    TBulkPrint* found = nullptr;
    for (const auto& e : BulkPrintList)
        if (e->Name == key) {
            found = e.get();
            break;
        }
    bool made = false;
    if (!found) {
        auto e = std::make_unique<TBulkPrint>();
        e->Name = key;
        e->DbCall = std::make_unique<TDbCall>();
        e->DbCall->qvprovider = Qvp;
        e->DbCall->Dbm = Qvp->dbm;
        // The structure is set before the store and parser are taken from DbCall below. The entry
        // owns DbCall together with the objects that borrow from it, so they are kept for the same
        // time.
        e->DbCall->Settransid(Transid);
        e->PrintDoc = std::make_unique<Tprintdocument>();
        e->PrintDoc->qvpro = Qvp;
        e->PrintDoc->dbm = Qvp->dbm;
        e->ProvidePrintData = std::make_unique<TProvidePrintdata>(Qvp);
        e->ProvidePrintData->SetPrintdoc(e->PrintDoc.get());
        e->ProvidePrintData->StoreData = e->DbCall->StoreData.get();
        e->ProvidePrintData->TPStoreData = e->DbCall->StoreData.get();
        e->ProvidePrintData->Parser = e->DbCall->Parser.get();
        Trace(QStringLiteral("Creating MS Word Object"));
        e->MSWord = std::make_unique<uMSWord::TMSWord>();
        e->MSWord->SD = e->DbCall->StoreData.get();
        e->MSWord->parser = e->DbCall->Parser.get();
        e->MSWord->dbm = Qvp->dbm;
        e->MSWord->QvProvider = Qvp;
        e->MSWord->ForMail = formail;
        // The list holds owning pointers, so the address of an entry stays the same when the list
        // grows. After the move e is empty, hence the lookup through back().
        BulkPrintList.push_back(std::move(e));
        found = BulkPrintList.back().get();
        made = true;
    }
    // Set on each call, for a found entry as well as a new one, since the previous call may have
    // selected another document.
    PrintDoc = found->PrintDoc.get();
    provideprintdata = found->ProvidePrintData.get();
    msword = found->MSWord.get();
    BlkDBCall = found->DbCall.get();
    // The template, settings and save name are applied once, when the entry is made; later records
    // just add to the document.
    if (made)
        PrepareBulkWordDoc(*found, PrintMode, FormName, FileName, root);
    return found;
}

// Gives a new entry its template, queries, settings and output name, then starts the document.
// StartBulkPrint comes last because it follows on all of these.
void TPrintDocs::PrepareBulkWordDoc(TBulkPrint& e, bool PrintMode, const QString& FormName, const QString& FileName,
                                    const TXMLNode& root)
{
    uMSWord::TMSWord& w = *e.MSWord;
    w.TransDesc = e.DbCall->structdef ? e.DbCall->structdef->Caption : QString();
    Trace(QStringLiteral("Printing document through MS Word - ") + FormName);
    const QString gate = Var(QStringLiteral("doprint"));
    const QString path = WriteTemplate(FormName, root.Attributes(QStringLiteral("filename")));
    const TXMLNode source = root.ChildNodes().FindNode(QStringLiteral("datasource"));
    // The extra root element makes a valid XML text even without a datasource, when
    // "<root></root>" is loaded.
    w.PrintSQLS->LoadFromXML(QStringLiteral("<root>") + (source ? source.XML() : QString()) + QStringLiteral("</root>"));
    // Unlike in PrintDocByWord, a refusing doprint value is not thrown: it is traced, shown to the
    // user outside a service, and the document is not started.
    if (!gate.isEmpty() && gate.toLower() != QLatin1String("t")) {
        Trace(gate);
        if (!IsService())
            ShowMessage(gate);
        return;
    }
    SetupWord(w);
    if (!FileName.isEmpty()) {
        // PrintDocForm has already resolved one leading ":". A name that still begins with one is
        // read from the entry's parser, and as its value is data it has to pass the folder check.
        QString file = FileName;
        if (file.startsWith(u':') && w.parser)
            file = CheckedFolderPath(w.parser->GetVarValue(Trim(file.mid(1))), QStringLiteral("file name"));
        w.SaveFile = file;
    }
    w.StartBulkPrint(path, PrintMode);
}

// Prints one record by form and file name. When called from an iview there is no loaded record, so
// it is loaded here and id 0 is refused; otherwise recordid is not used and the hub's current
// record is printed.
void TPrintDocs::PrintDocument(double recordid, const QString& formname, const QString& filename, bool printmode)
{
    if (formname.isEmpty() || filename.isEmpty())
        throw EQvError(QStringLiteral("Form/File Name not defined for printing the document"));
    if (CallFromIview) {
        Trace(QStringLiteral("Creating DBCall Objects"));
        if (recordid == 0)
            throw EQvError(QStringLiteral("Recordid not defind for printing the document"));
        CreateDBCall();
        Trace(QStringLiteral("Loading Record - ") + FloatToStr(recordid));
        dbCall->LoadData(recordid);
        // A parser the hub already has is kept; that of dbCall serves when there is none.
        parser = parser ? parser : dbCall->Parser.get();
    }
    PrintDocForm(printmode, QString(), formname, filename);
}

// Loads and prints the record of each attachment in turn. An incomplete group at the end is
// ignored: nine entries give two attachments.
void TPrintDocs::PrintDocForMail(bool PrintMode, int /*Row*/, QStringList& doclist)
{
    // Four entries per attachment: structure, record id, form, output file.
    for (qsizetype i = 0; i + 3 < doclist.size(); i += 4) {
        const QString transid = Trim(doclist[i]);
        const QString recid = Trim(doclist[i + 1]);
        // A blank structure keeps the current one. A different one drops dbCall, which was made
        // for the old structure, so that the next lines create a new one.
        if (!transid.isEmpty() && transid != Transid) {
            Transid = transid;
            dbCall.reset();
        }
        if (!dbCall)
            CreateDBCall();
        dbCall->LoadData(StrToFloat(recid));
        // Has to be set before PrintDocForm, which hands storedata to the print objects; after a
        // change of structure the old pointer belongs to a dbCall that is gone.
        storedata = dbCall->StoreData.get();
        PrintDocForm(PrintMode, QString(), doclist[i + 2], doclist[i + 3]);
    }
}

// Turns the text settings into the printer's values. Numbers that cannot be read are logged and
// replaced, so one bad entry does not stop the print.
void TPrintDocs::LoadPrintSettings(TPrinterSettings& ps)
{
    ps.Size = PaperSize;
    ps.Source = PaperSource;
    ps.Orientation = PaperOrientation;
    bool ok = false;
    int copies = Trim(NoOfCopy).toInt(&ok);
    // An empty NoOfCopy also fails the conversion, so it is logged and gives one copy.
    if (!ok) {
        LogLine(QStringLiteral("LoadPrintSettings"), QStringLiteral("'") + NoOfCopy
                                                          + QStringLiteral("' is not a valid integer value"));
        copies = 1;
    }
    // The hub's own count wins when it is above 1. With NoOfCopy "3", a noofcopies of 5 gives 5
    // copies, while 1 or 0 leaves 3.
    if (noofcopies > 1)
        copies = noofcopies;
    ps.NoOfCopies = copies;
    // The exception is caught for each value, so a bad left margin becomes 0 and the other margins
    // keep their settings.
    const auto number = [this](const QString& s) {
        try {
            return gf().strtofloatz(s);
        } catch (const std::exception& e) {
            LogLine(QStringLiteral("LoadPrintSettings"), MessageOf(e));
            return 0.0;
        }
    };
    ps.CustomPaperWidth = number(CustomPaperWidth);
    ps.CustomPaperLength = number(CustomPaperHeight);
    ps.Left = float(number(LeftMargin));
    ps.Right = float(number(RightMargin));
    ps.Top = float(number(TopMargin));
    ps.Bottom = float(number(BottomMargin));
    // The settings go to the printer the print uses, the settings' own or the program's: a
    // printer made here would take them and be gone.
    ps.SetPrinterSettings(ps.CurrentPrinter ? *ps.CurrentPrinter : ProgramPrinter());
}
