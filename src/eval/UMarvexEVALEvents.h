#pragma once
// Every event of the platform evaluator (its own and those of the base evaluator), in one of
// four lists by what a run without a window (a job run) does with it. A job run's host sets the
// events by these lists, so an event added to the evaluator must be put in one of them (a test
// reads the evaluator's declarations and fails on an event that is in none).
//
// Each entry is X(field, function): the event field and the name of the function a script calls
// to fire it, which a refusal or a trace line names.

// Served: the job run binds them to work of its own (the structure loader of savedatatoappdb,
// and the script job's handlers).
#define QV_EVAL_EVENTS_SERVED(X)                                                                                       \
    X(StructDefLoader, "SaveDataToAppDB")                                                                              \
    X(OnSaveJSONData, "SaveJSONData")                                                                                  \
    X(OnGetJsonValue, "GetJSONValue")                                                                                  \
    X(OnSendEMail, "SendEMail")                                                                                        \
    X(OnQvImport, "QvImport")                                                                                          \
    X(OnQvExecuteAPI, "QvExecuteAPI")

// Answered by the evaluator's own code: left unset, the evaluator runs its own statement, cursor
// step, search, export or conversion (or its own default program starter); setvalue and getvalue
// write and read the evaluator's own store, and only an evaluator without one asks OnGetValue.
#define QV_EVAL_EVENTS_OWN(X)                                                                                          \
    X(OnSQLGet, "sqlget")                                                                                              \
    X(OnFireSQL, "firesql")                                                                                            \
    X(OnFindRecord, "findrecord")                                                                                      \
    X(OnExportSQL, "exportsql")                                                                                        \
    X(OnSQLNext, "sqlnext")                                                                                            \
    X(OnSQLRecCount, "sqlRecCount")                                                                                    \
    X(OnSQLBof, "sqlbof")                                                                                              \
    X(OnSQLEof, "sqlEof")                                                                                              \
    X(OnSQLFirst, "sqlfirst")                                                                                          \
    X(OnSQLLast, "sqllast")                                                                                            \
    X(OnSQLPrior, "sqlprior")                                                                                          \
    X(OnConvertXLToCsvFile, "ConvertExcelToCSVFile")                                                                   \
    X(OnSetValue, "setvalue")                                                                                          \
    X(OnGetValue, "getvalue")                                                                                          \
    X(OnReplaceTempTable, "preparebom")                                                                                \
    X(OpenDocument, "createworddoc")                                                                                   \
    X(StartProgram, "xrun")

// Display only: they shape a window or tell a user, and lose no work without one; a job run
// writes what they were given to the trace.
#define QV_EVAL_EVENTS_DISPLAY(X)                                                                                      \
    X(OnShowMessage, "ShowMessage")                                                                                    \
    X(OnSetCaption, "SetCaption")                                                                                      \
    X(OnQvHideControls, "QvHideControls")                                                                              \
    X(OnQvUnhideControls, "QvUnhideControls")                                                                          \
    X(OnQvDisableControls, "QvDisableControls")                                                                        \
    X(OnQvEnableControls, "QvEnableControls")                                                                          \
    X(OnSetFont, "setfont")                                                                                            \
    X(OnSetFieldStatus, "setfieldstatus")                                                                              \
    X(OnSetBtnStatus, "setbtnstatus")                                                                                  \
    X(OnSetDcStatus, "setdcstatus")                                                                                    \
    X(OnSetFocus, "setfocus")                                                                                          \
    X(OnSetTabStop, "settabstop")                                                                                      \
    X(OnHidecolumn, "hidecolumn")                                                                                      \
    X(onActivateTotal, "activatetotal")                                                                                \
    X(OnFieldAccess, "FieldAccess")                                                                                    \
    X(SetProgress, "SetProgress")                                                                                      \
    X(OnDisplayMessage, "bulkexecute")                                                                                 \
    X(OnShowReport, "DoMassUpdate")                                                                                    \
    X(OnCloseWindow, "CloseWindow")                                                                                    \
    X(OnClearForm, "ClearForm")

// Refused where a window is needed: the functions that open, show, print or change the open form.
// They are refused also where a job run's action engine is lent the evaluator of a form it loaded
// (a structure's own action), which serves the other refused functions with that form's work.
#define QV_EVAL_EVENTS_WINDOW(X)                                                                                       \
    X(OnOpenTstruct, "OpenTstruct")                                                                                    \
    X(OnOpenIview, "OpenIview")                                                                                        \
    X(OnSave, "Save")                                                                                                  \
    X(OnPrintForm, "PrintForm")                                                                                        \
    X(OnPreviewForm, "PreviewForm")                                                                                    \
    X(OnCancelTransaction, "CancelTransaction")                                                                        \
    X(OnDeleteTransaction, "DeleteTransaction")                                                                        \
    X(OnLoadTransaction, "LoadTransaction")                                                                            \
    X(OnViewAttachment, "ViewAttachment")                                                                              \
    X(OnImportIntoGrid, "ImportIntoGrid")                                                                              \
    X(OnSetValueInScript, "SetValueInScript")                                                                          \
    X(OnPageLoad, "PageLoad")                                                                                          \
    X(OnPageOpen, "PageOpen")

// Refused: they change or read data (a form's, a definition's, a mail's, a print's) and do
// nothing when unset, so a job run ends with "<function> is not available in a job run" rather
// than report work it did not do.
#define QV_EVAL_EVENTS_REFUSED(X)                                                                                      \
    QV_EVAL_EVENTS_WINDOW(X)                                                                                           \
    X(OnSQLPost, "SQLPost")                                                                                            \
    X(OnPostFromIview, "PostFromIview")                                                                                \
    X(OnDownLoadAttachment, "DownLoadAttachment")                                                                      \
    X(OnSendToSign, "SendToSign")                                                                                      \
    X(OnLoadAndSave, "LoadAndSave")                                                                                    \
    X(OnCreateIview, "CreateIview")                                                                                    \
    X(OnSaveIview, "SaveIview")                                                                                        \
    X(OnDeleteIview, "DeleteIview")                                                                                    \
    X(OnQvPrint, "QvPrint")                                                                                            \
    X(OnPdf, "Pdf")                                                                                                    \
    X(OnCSVImporting, "CSVImporting")                                                                                  \
    X(OnPost, "Post")                                                                                                  \
    X(OnPostFromSqlResult, "PostFromSqlResult")                                                                        \
    X(OnExcelImport, "ExcelImport")                                                                                    \
    X(OnDoAttach, "DoAttach")                                                                                          \
    X(OnFTPUploadDownload, "FTPUploadDownload")                                                                        \
    X(OnNotify, "Notify")                                                                                              \
    X(OnFilesToDB, "FilesToDB")                                                                                        \
    X(OnCopyFileFromTableToFolder, "CopyFileFromTableToFolder")                                                        \
    X(OnSendMail, "SendMail")                                                                                          \
    X(OnSaveTrans, "savetrans")                                                                                        \
    X(OnValidateTrans, "validatetrans")                                                                                \
    X(OnCopyTrans, "copytrans")                                                                                        \
    X(OnCopyTransAndSave, "copytrans")                                                                                 \
    X(OnDupTrans, "duptrans")                                                                                          \
    X(OnLoadTrans, "WithTransaction")                                                                                  \
    X(OnEndTrans, "EndWith")                                                                                           \
    X(OnWithTransSetValue, "WithTransaction")                                                                          \
    X(OnRapidImport, "RapidImport")                                                                                    \
    X(OnBulkPrinting, "bulkprinting")                                                                                  \
    X(OnCreatePkt, "createpkt")                                                                                        \
    X(OnNewTrans, "NewTrans")                                                                                          \
    X(OnCreateTStruct, "CreateTStruct")                                                                                \
    X(OnDeleteTStructure, "DeleteStructure")                                                                           \
    X(OnDeleteStructureWithDC, "deletestructurewithdc")                                                                \
    X(OnWriteTStructDef, "WriteTstructDef")                                                                            \
    X(OnDeleteTStructDef, "DeleteTStructDef")                                                                          \
    X(OnReadTStructDef, "ReadTstructDef")                                                                              \
    X(OnReadIviewDef, "ReadIviewDef")                                                                                  \
    X(OnDeleteIviewDef, "DeleteIviewDef")                                                                              \
    X(OnReadQvGloDef, "ReadQvGloDef")                                                                                  \
    X(OnDoSaveAsStructure, "DoSaveAsStructure")                                                                        \
    X(OnExecuteStoredProc, "ExecuteStoredProc")                                                                        \
    X(OnDoMRP, "DoMRP")                                                                                                \
    X(OnCallStoreDependency, "DoMassUpdate")                                                                           \
    X(OnGetSubValue, "getvalue")                                                                                       \
    X(OnGetSubTotal, "getsubtotal")                                                                                    \
    X(OnGetSubDelimitedStr, "getsubdelimitedstr")                                                                      \
    X(OnGetSubRow, "getrow")                                                                                           \
    X(OnSubSum, "sum")                                                                                                 \
    X(OnSubSumTill, "sumtill")                                                                                         \
    X(OnGetLedgerDetails, "getledgerdetails")                                                                          \
    X(OnGetRCell, "GetRCell")                                                                                          \
    X(OnGetCell, "GetCell")                                                                                            \
    X(OnSetSequnce, "setsequence")                                                                                     \
    X(OnSetValidValue, "SetValidValue")                                                                                \
    X(OnRefreshField, "refreshfield")                                                                                  \
    X(OnRefreshFrame, "refreshframe")                                                                                  \
    X(OnInitGrid, "initgrid")                                                                                          \
    X(OnDoFillGrid, "dofillgrid")                                                                                      \
    X(OnFill, "fill")                                                                                                  \
    X(OnFillOnLoad, "FillOnLoad")                                                                                      \
    X(OnDupRow, "DupRow")                                                                                              \
    X(OnSelectNext, "SelectNext")                                                                                      \
    X(OnSelectFirst, "SelectFirst")                                                                                    \
    X(PostRowDataFromIview, "PostRowDataFromIview")                                                                    \
    X(ReSendWorkFlowMail, "ReSendWorkFlowMail")
