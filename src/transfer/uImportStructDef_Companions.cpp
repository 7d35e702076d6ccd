#include "uImportStructDef.h"

#include "StringList.h"

bool TImportStructDef::DoCreateorDeleteAttachTable(bool, const QString&, const QString&, TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    return true;
}
bool TImportStructDef::DoCreateorDeleteHistoryTable(bool, const QString&, const QString&, TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    return true;
}
bool TImportStructDef::DoCreateorDeleteTraceabilityTable(bool, const QString&, const QString&,
                                                         TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    return true;
}
bool TImportStructDef::DoCreateorDeleteWorkflowTable(bool, const QString&, const QString&, TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    return true;
}
bool TImportStructDef::DoDeleteDetailRelations(const QString&, TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    return true;
}
void TImportStructDef::DoCreateSeqInfo(const QString&, const QString&, const IXMLDocument&) {}
