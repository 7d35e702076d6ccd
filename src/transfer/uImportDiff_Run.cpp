// The run loop, the dispatch of one file by its extension, and the structure, iview and settings
// paths of the import engine.
#include "uImportDiff.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "uDBManager.h"
#include "uLostConnection.h"
#include "uConnect.h"
#include "uDoDebug.h"
#include "uDbKind.h"
#include "uTransactionHold.h"
#include "uXDS.h"
#include "uGeneralFunctions.h"
#include "uIViewTables.h"
#include "uImportInternal.h"
#include "uNevraCloudObj.h"
#include "uQvProvider.h"
#include "uStoredDates.h"
#include "uViewDef.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {
void RemoveIfExists(const QString& path) {
    if (QFileInfo::exists(path)) QFile::remove(path);
}

bool InList(const TStringList* list, const QString& lowerName) {
    if (!list) return false;
    for (int i = 0; i < list->Count(); ++i)
        if ((*list)[i].toLower() == lowerName) return true;
    return false;
}

TGeneralFunctions& Gf(TQvProvider* q) { return *q->dbm->gf; }
} // namespace

void TImportDiff::WriteLogLine(const QString& s) {
    if (WriteLog)
        WriteLog(s);
    else if (Gf(Qvpro).DoDebug)
        Gf(Qvpro).DoDebug->Log(s);
}

void TImportDiff::TraceLine(const QString& s) {
    if (Gf(Qvpro).DoDebug && Gf(Qvpro).DoDebug->Msg) Gf(Qvpro).DoDebug->Msg(s);
}

bool TImportDiff::EndsRun(TQvProvider* store, const std::exception& e) {
    const QString m = ::ErrorMessage(e);
    return Gf(store).Db_Conn_Lost || HasLostConnectionWords(m) || m.contains("current transaction is aborted")
           || (store && store->dbm && ConnectionLostByStateOrCode(*store->dbm, &e));
}

void RunImportHeld(TImportDiff& engine, TQvProvider* store) {
    TDBManager& dbm = *store->dbm;
    const QString name = dbm.gf->connectionname;
    const TDbKind kind = dbm.Connection ? dbm.Connection->Kind() : TDbKind::Unknown;
    // Where DDL commits (MariaDB/MySQL, Oracle) every table change ends the transaction and its
    // savepoints, so no hold can keep a run together: each writer keeps its own transactions,
    // and a run again completes what a failed one left, as creating steps act only on what is
    // missing.
    if (kind == TDbKind::Access || kind == TDbKind::Unknown || DbFacts(kind).DdlCommitsImplicitly) {
        // No begin here would find a connection the last run lost, so it is looked at first.
        ReconnectWhenLost(dbm);
        try {
            engine.DoImportDiff();
        } catch (const std::exception& e) {
            // What the run did stays, but a comparison the loss broke is not one to import by.
            if (TImportDiff::EndsRun(store, e))
                engine.ForgetFailedComparisons();
            throw;
        }
        return;
    }
    const bool own = !dbm.InTransaction();
    if (own) dbm.StartTransaction(name);
    TTransactionHold hold(dbm, name);
    try {
        engine.DoImportDiff();
    } catch (...) {
        // Nothing of the run stays: what it compared, imported and ran is to be done again.
        engine.ForgetLastRun();
        if (own) {
            try {
                hold.RollBack();
            } catch (...) {
                // The connection is gone: the server has rolled the transaction back.
            }
        }
        throw;
    }
    if (own)
        hold.Commit();
    else
        hold.Release();
}

void TImportDiff::WriteDefinitionRows(const std::function<void()>& work) {
    TDBManager& dbm = *Qvpro->dbm;
    const QString name = dbm.gf->connectionname;
    const TDbKind kind = dbm.Connection ? dbm.Connection->Kind() : TDbKind::Unknown;
    const bool held = dbm.Connection && dbm.Connection->TransactionHolds > 0;
    const bool savepoints = kind == TDbKind::Postgre || kind == TDbKind::MySql || kind == TDbKind::MariaDb;
    if (!savepoints || (!held && (dbm.InTransaction() || !DbFacts(kind).DdlCommitsImplicitly))) {
        work();
        return;
    }
    // Held, the transaction is a savepoint of the run's; else one of its own, held so that the
    // writers' own begins and commits inside become savepoints and end nothing early.
    dbm.StartTransaction(name);
    std::unique_ptr<TTransactionHold> hold;
    const bool undoneWhole = FDefinitionRowsUndoneWhole;
    try {
        if (!held) hold = std::make_unique<TTransactionHold>(dbm, name);
        FDefinitionRowsUndoneWhole = true;
        work();
        FDefinitionRowsUndoneWhole = undoneWhole;
    } catch (...) {
        FDefinitionRowsUndoneWhole = undoneWhole;
        try {
            if (hold)
                hold->RollBack();
            else
                dbm.RollBack(name);
        } catch (...) {
            // The connection is gone, and the rows with it.
        }
        throw;
    }
    if (hold)
        hold->Commit();
    else
        dbm.Commit(name);
}

void TImportDiff::StoreDefinition(const QString& sname) {
    std::optional<TSavepointRuleHold> rule;
    if (FDefinitionRowsUndoneWhole) rule.emplace(Qvpro->dbm->Connection);
    Qvpro->SetStructure(sname, Transid, Caption, FXML, true);
}

void TImportDiff::DoImportDiff() {
    ErrorMessage.clear();
    FRunMark = {ComparedTStructs->Count(), ComparedIViews->Count(), ImportedTStructs->Count(),
                ImportedIViews->Count(), ImportedPages->Count(), pinfo ? pinfo->Count() : 0,
                StructDiffList.size()};
    FCommandsRunInRun.clear();
    FLoggedImportedInRun.clear();
    FailedFiles.clear();
    const int n = FFilestoImport ? FFilestoImport->Count() : 0;
    for (int i = 0; i < n; ++i) {
        const QString entry = (*FFilestoImport)[i];
        errmsg.clear();
        const QString resultLine = QString::number(i + 1) + ". " + QFileInfo(entry).fileName();
        try {
            ImportFile(FromService ? FImpDir + entry : entry);
            if (selected_struct) {
                WriteLogLine(entry + " : Imported");
                FLoggedImportedInRun << entry;
                if (!errmsg.isEmpty()) {
                    WriteLogLine(errmsg);
                    WriteLogLine("Structure " + Caption + " [" + Transid +
                                 "] imported with above mentioned errors, Needs to be taken care manually in Quvera "
                                 "build mode.\n");
                }
                if (NevraCloudObj) NevraCloudObj->AddtoSuccessList(resultLine);
            }
        } catch (const std::exception& e) {
            if (NevraCloudObj) NevraCloudObj->AddtoFailedList(resultLine);
            FailedFiles << entry;
            WriteLogLine(entry + "Import Failed, Reason : " + ::ErrorMessage(e));
            TraceLine("Error: " + ::ErrorMessage(e));
            if (EndsRun(Qvpro, e)) throw;
        }
    }
    if ((FromService || !CompareOnly) && pinfo) WritePageOrder();
    if (FromService && !IsQvpDefStructure) {
        UpdateVersions();
        UpdateVersionChanges();
        UpdateVersionChangeDetails();
        ComparedTStructs->Clear();
        ComparedIViews->Clear();
        ImportedTStructs->Clear();
        ImportedIViews->Clear();
        ImportedPages->Clear();
    }
}

void TImportDiff::ForgetLastRun() {
    const auto cut = [](TStringList& list, int count) {
        while (list.Count() > count) list.Delete(list.Count() - 1);
    };
    cut(*ComparedTStructs, FRunMark.ComparedTStructs);
    cut(*ComparedIViews, FRunMark.ComparedIViews);
    cut(*ImportedTStructs, FRunMark.ImportedTStructs);
    cut(*ImportedIViews, FRunMark.ImportedIViews);
    cut(*ImportedPages, FRunMark.ImportedPages);
    if (pinfo) {
        if (FRunMark.PageOrder == 0)
            pinfo.reset();
        else
            cut(*pinfo, FRunMark.PageOrder);
    }
    // Records of earlier runs whose lists this run ran wait again; the run's own records go.
    for (TStructDiff* rec : FCommandsRunInRun) rec->CommandsRun = false;
    FCommandsRunInRun.clear();
    if (StructDiffList.size() > FRunMark.Records) StructDiffList.resize(FRunMark.Records);
    PendingStructDiff.reset();
    StructDiff = nullptr;
    // The log said these were imported; the rollback took them back. A comparison stays a
    // comparison: nothing of a compare-only run is taken back.
    if (FromService || !CompareOnly)
        for (const QString& entry : FLoggedImportedInRun)
            WriteLogLine(entry + "Import Failed, Reason : rolled back, as the run failed");
    FLoggedImportedInRun.clear();
}

void TImportDiff::ForgetFailedComparisons() {
    for (size_t i = StructDiffList.size(); i > FRunMark.Records; --i) {
        TStructDiff* rec = StructDiffList[i - 1].get();
        if (rec->ErrorMsg.trimmed().isEmpty()) continue;
        TStringList& compared = rec->SType == "IView" ? *ComparedIViews : *ComparedTStructs;
        const int at = compared.IndexOf(rec->Transid.toLower());
        if (at >= 0) compared.Delete(at);
        std::erase(FCommandsRunInRun, rec);
        if (StructDiff == rec) StructDiff = nullptr;
        StructDiffList.erase(StructDiffList.begin() + std::ptrdiff_t(i - 1));
    }
}

void TImportDiff::ImportFile(const QString& path) {
    selected_struct = false;
    const QString ext = "." + QFileInfo(path).suffix().toLower();
    const QString base = QFileInfo(path).fileName();
    auto formatTransid = [&] {
        const int d = base.indexOf('$');
        return d < 0 ? QString() : base.left(d).trimmed();
    };
    auto printLike = [&](void (TImportDiff::*importer)(const QString&)) {
        const QString name = formatTransid().toLower();
        if (FromService) {
            (this->*importer)(path);
        } else if (InList(SelectedTStruct, name) && !CompareOnly) {
            (this->*importer)(path);
            selected_struct = true;
            if (chktstruct && ImportedTStructs->IndexOf(name) < 0) ImportedTStructs->Add(name);
        }
    };
    if (ext == ".trn" && !chktstruct) {
        ImportTStructFile(path);
    } else if (ext == ".ivw") {
        ImportIViewFile(path);
    } else if (ext == ".prt" || ext == ".pdo" || ext == ".pwd") {
        printLike(&TImportDiff::ImportPrintFormat);
    } else if (ext == ".pdd") {
        printLike(&TImportDiff::ImportPDFFormat);
    } else if (ext == ".fr3") {
        const QString name = formatTransid().toLower();
        if (InList(SelectedTStruct, name) && !CompareOnly) {
            ImportFastReport(path);
            selected_struct = true;
            if (chktstruct && ImportedTStructs->IndexOf(name) < 0) ImportedTStructs->Add(name);
        }
    } else if (ext == ".pge") {
        if (FromService || !CompareOnly) ImportPage(path, {});
    } else if (ext == ".app") {
        ImportAppFile(path);
    } else if (ext == ".tab") {
        if (!path.toLower().contains("qv_layoutdesign")) {
            ImportTableData(path, QString());
            selected_struct = true;
        }
    }
}

bool TImportDiff::PassImported(const QString& kind, const QString& lname) {
    // An object is stored at most once in an engine's life.
    if (FromService || !CompareOnly) return true;
    // A comparison after this engine imported the object compares with what it stored: the
    // records made before that import no longer describe the application.
    for (size_t i = StructDiffList.size(); i-- > 0;) {
        if (StructDiffList[i]->SType != kind || StructDiffList[i]->Transid.toLower() != lname) continue;
        if (StructDiffList[i].get() == StructDiff) StructDiff = nullptr;
        StructDiffList.erase(StructDiffList.begin() + qsizetype(i));
        if (i < FRunMark.Records) --FRunMark.Records;
    }
    return false;
}

void TImportDiff::ImportAppFile(const QString& path) {
    if (Gf(Qvpro).username.toLower() != "admin") return;
    if (FromService || !CompareOnly) {
        FXML = ImportInternal::LoadUtf8Doc(path);
        AdjustImportedDates(FXML);
        Qvpro->SetStructure("qvprops", "app", QString(), FXML, true);
        if (FromService) {
            RemoveIfExists(path);
            RemoveIfExists(FImpDir + "c__" + QFileInfo(path).fileName());
        }
    }
    selected_struct = true;
}

void TImportDiff::ImportTStructFile(const QString& path) {
    ErrorMessage.clear();
    if (servicename != "CreateStruct" && servicename != "UpdateStruct") FXML = ImportInternal::LoadUtf8Doc(path);
    ReadTStructNames(FXML);
    const QString lname = Transid.toLower();
    if (!(FromService || InList(SelectedTStruct, lname) || IsTransidSelectedfromapm)) return;
    if (!FromService && StepIt) StepIt();
    bool compared = ComparedTStructs->IndexOf(lname) >= 0;
    if (ImportedTStructs->IndexOf(lname) >= 0) {
        if (PassImported("TStruct", lname)) return;
        compared = false;
    }
    bool incomplete = false;
    if (!compared) {
        const QString status = "Comparing TStruct - " + Transid + " (" + Caption + ")";
        if (!FromService && WriteStatus) WriteStatus(status);
        if (ShowStatus) ShowStatus(status);
        NewStructDiff();
        if (OnDeleteDetailRelations) OnDeleteDetailRelations(Transid, StructDiff->LogSQLScript.get());
        incomplete = CompareTStruct(FXML);
        if (!incomplete) {
            CompareDCs(NewStruct, OldStruct);
            CompareFields(NewStruct, OldStruct);
            CompareFillGrids(NewStruct, OldStruct);
            CompareMDMaps(nmdmapdefs, omdmapdefs);
            CompareGenMaps(ngenmapsdrecs, ogenmapsdrecs);
            if (Gf(Qvpro).IsService && servicename == "CreateStruct" && OnCreateTStruct)
                OnCreateTStruct(NewStruct, StructDiff->LogSQLScript.get());
            FreeDbCalls();
        }
    }
    // The record of this structure: the one just made, or the one of its earlier comparison.
    pStructDiff own = nullptr;
    for (const auto& rec : StructDiffList)
        if (rec->SType == "TStruct" && rec->Transid.toLower() == lname) own = rec.get();
    ErrorMessage = own ? own->ErrorMsg : QString();
    if (!ErrorMessage.isEmpty() && servicename == "UpdateStruct") throw EQvError(ErrorMessage);
    if (!ErrorMessage.isEmpty()) {
        // A version that failed to load leaves the definition unstored: the file failed, in
        // this run and in any later one that finds the comparison made.
        if (!compared) ComparedTStructs->Add(lname);
        throw EQvError("Structure " + Transid + " was not imported: " + ErrorMessage);
    }
    if (FromService || !CompareOnly) {
        // The schema changes first, then the definition rows as one.
        if (FromService || compared) ExecuteChangeList(Transid, "TStruct");
        const QString status = "Importing TStruct - " + Transid + " (" + Caption + ")";
        if (!FromService && WriteStatus) WriteStatus(status);
        if (ShowStatus) ShowStatus(status);
        WriteDefinitionRows([&] { StoreTStructRows(path); });
        if (FromService) {
            RemoveIfExists(path);
            if (!IsQvpDefStructure) RemoveIfExists(FImpDir + "c__" + QFileInfo(path).fileName());
        }
        ImportedTStructs->Add(lname);
    }
    if (ComparedTStructs->IndexOf(lname) < 0) ComparedTStructs->Add(lname);
    selected_struct = true;
    const QString folder = QFileInfo(path).path() + "/";
    for (const QString& t : {QStringLiteral("QV_LAYOUTDESIGN_SAVED"), QStringLiteral("QV_LAYOUTDESIGN")}) {
        const QString file = folder + t + "_" + Transid + ".tab";
        if (QFileInfo::exists(file)) ImportTableData(file, Transid);
    }
}

void TImportDiff::StoreTStructRows(const QString& path) {
    if (StoreDependenciesHook) StoreDependenciesHook(FXML, Transid);
    WriteLogLine(QString());
    WriteLogLine("Importing Transaction from : " + path);
    WriteLogLine("Transid : " + Transid);
    WriteLogLine("Caption : " + Caption);
    AdjustImportedDates(FXML);
    StoreDefinition("tstructs");
    if (OnCreateSeqInfo) {
        QString schema = nschemaname;
        if (schema.isEmpty()) {
            const TXMLNode props = FXML->DocumentElement().ChildNodes().First();
            const TXMLNode a = props ? props.ChildNodes().FindNode("schemaname") : TXMLNode();
            if (a) schema = a.Text();
        }
        OnCreateSeqInfo(Transid, schema.isEmpty() ? QString() : schema + ".", FXML);
    }
    if (StructwiseHook) StructwiseHook(Transid);
    const QString lvw = path.left(path.size() - 4) + ".lvw";
    if (QFileInfo::exists(lvw)) ImportListView(lvw);
}

void TImportDiff::ImportIViewFile(const QString& path) {
    if (servicename != "CreateStruct" && servicename != "UpdateStruct") FXML = ImportInternal::LoadUtf8Doc(path);
    ReadIViewNames(FXML);
    const QString lname = Transid.toLower();
    if (!(FromService || InList(SelectedIview, lname) || IsTransidSelectedfromapm)) return;
    if (!FromService && StepIt) StepIt();
    bool compared = ComparedIViews->IndexOf(lname) >= 0;
    if (ImportedIViews->IndexOf(lname) >= 0) {
        // Another file of the import holding an iview of the same name is not stored over the
        // first: it fails, naming the file that was imported.
        const QString first = FIViewFiles.value(lname);
        if ((FromService || !CompareOnly) && !first.isEmpty() && first != path)
            throw EQvError(QFileInfo(path).fileName() + " holds the iview " + Transid + ", which this import took from " +
                           QFileInfo(first).fileName() + ": it is not imported");
        if (PassImported("IView", lname)) return;
        compared = false;
    }
    if (!compared) {
        const QString status = "Comparing IView - " + Transid + " (" + Caption + ")";
        if (!FromService && WriteStatus) WriteStatus(status);
        if (ShowStatus) ShowStatus(status);
        NewStructDiff();
        const bool isNew = CompareIView(FXML);
        if (ComparedIViews->IndexOf(lname) < 0) ComparedIViews->Add(lname);
        if (!isNew) {
            CompareColumns(NewView.get(), OldView.get());
            CompareSQLs(NewView.get(), OldView.get());
            CompareParams(NewView.get(), OldView.get());
            CompareSubTotals(NewView.get(), OldView.get());
            CompareButtons(NewView.get(), OldView.get());
        }
        FreeViews();
    }
    if (FromService || !CompareOnly) {
        const QString status = "Importing IView - " + Transid + " (" + Caption + ")";
        if (!FromService && WriteStatus) WriteStatus(status);
        if (ShowStatus) ShowStatus(status);
        WriteLogLine(QString());
        WriteLogLine("Importing IView from : " + path);
        WriteLogLine("Transid : " + Transid);
        WriteLogLine("Caption : " + Caption);
        AdjustImportedDates(FXML);
        WriteDefinitionRows([&] {
            StoreDefinition("iviews");
            if (servicename != "CreateStruct") {
                IviewTbl->enode = FXML->DocumentElement();
                IviewTbl->InsertIntoIViewTables();
                // A row the iview tables could not take fails the iview's import: its definition
                // goes back with it, and the run names it among the failed items.
                if (!IviewTbl->ErrorMsg.isEmpty()) {
                    // Nor is it left as compared, which the list would show as its outcome.
                    const int at = ComparedIViews->IndexOf(lname);
                    if (at >= 0) ComparedIViews->Delete(at);
                    throw EQvError("The iview tables could not store " + Transid + ": " + IviewTbl->ErrorMsg);
                }
            }
        });
        if (FromService) {
            RemoveIfExists(path);
            if (!IsQvpDefStructure) RemoveIfExists(FImpDir + "c__" + QFileInfo(path).fileName());
        }
        ImportedIViews->Add(lname);
        FIViewFiles.insert(lname, path);
    }
    selected_struct = true;
}

void TImportDiff::AdjustImportedDates(const IXMLDocument& doc) {
    const TXMLNode root = doc ? doc->DocumentElement() : TXMLNode();
    if (!root) return;
    const QString source = root.Attributes("dbtype").toLower();
    const QString target = Qvpro->dbm->Connection ? Qvpro->dbm->Connection->DbType : QString();
    if (source.isEmpty() || source == target) return;
    for (const QString& a : {QStringLiteral("updatedon"), QStringLiteral("createdon"), QStringLiteral("importedon")})
        root.SetAttributes(a, ConvertImportedDate(source, root.Attributes(a)));
}

QString TImportDiff::ConvertImportedDate(const QString& source, const QString& value) {
    TGeneralFunctions& gf = Gf(Qvpro);
    const QString target = Qvpro->dbm->Connection ? Qvpro->dbm->Connection->DbType : QString();
    if (value.isEmpty()) return gf.ConvertToDBDateTime(target, Qvpro->dbm->GetServerDateTime());
    // The stamp keeps its time: read in the forms any server writes (month first only from an
    // MS SQL file) and written in the target's own.
    TDateTime stamp;
    if (ReadStoredDateTime(source, value, stamp)) return gf.ConvertToDBDateTime(target, stamp);
    const QString shortDate = gf.ToShortDateFormat(source, value.left(10));
    return gf.ConvertToDBDateTime(target, StrToDate(shortDate, gf.ShortDateFormat));
}

void TImportDiff::ImportStructure(const QString& FormName, const IXMLDocument& SXML, const QString& fextn) {
    FXML = SXML;
    const QString name = FormName + "." + fextn;
    if (fextn != "trn") {
        if (SelectedIview) SelectedIview->Add(FormName);
    } else if (SelectedTStruct) {
        SelectedTStruct->Add(FormName);
    }
    try {
        ImportFile(FromService ? FImpDir + name : name);
        WriteLogLine(name + "Imported");
    } catch (const std::exception& e) {
        WriteLogLine(name + "Import Failed. Error: " + ::ErrorMessage(e));
        if (servicename == "UpdateStruct") throw EQvError(::ErrorMessage(e));
    }
}

void TImportDiff::ImportAutoPage(const QString& PageName, const IXMLDocument& PXML) {
    FXML = PXML;
    const QString name = PageName + ".pge";
    if (SelectedPage) SelectedPage->Add("PageTs" + PageName);
    try {
        // The page handed over is imported itself; no file of that name is read.
        selected_struct = false;
        if (FromService || !CompareOnly) ImportPage(FromService ? FImpDir + name : name, PXML);
        WriteLogLine(name + "Imported");
    } catch (const std::exception&) {
        WriteLogLine(name + "Import Failed");
    }
}
