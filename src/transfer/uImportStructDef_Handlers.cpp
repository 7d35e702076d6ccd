// Placeholders of the field, structure and frame handlers until their own units replace this
// file: each changes nothing and reports no error.
#include "uImportStructDef.h"

// Stores the pointer, not a copy, so PSQLScriptList has to stay alive for as long as anything
// reads SQLScriptList. The fields and both schema strings go unread.
QString TImportStructDef::DoCreateField(TFld*, const QString&, const QString&, TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    // An empty string is the answer for success, so the caller carries on as if the field had been
    // handled.
    return {};
}
QString TImportStructDef::DoDeleteField(TFld*, const QString&, const QString&, TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    return {};
}
// Takes no list, so SQLScriptList keeps the pointer that an earlier call left there.
QString TImportStructDef::DoFieldNameChange(TFld*, TFld*) { return {}; }
QString TImportStructDef::DoSourceKeyChange(TFld*, const QString&, const QString&, TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    return {};
}
QString TImportStructDef::DoFieldBasicPropertiesChange(TFld*, const QString&, const QString&,
                                                       TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    return {};
}
QString TImportStructDef::DoSaveValueChange(TFld*, const QString&, const QString&, TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    return {};
}
// The list parameter has no name here and is not stored; SQLScriptList still points at the list of
// an earlier call.
QString TImportStructDef::DoTableNameChange(TFld*, const QString&, const QString&, TStringList*) { return {}; }
QString TImportStructDef::DoSchemaNameChange(TStructDef*, TStructDef*, TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    return {};
}
// Walks neither frames nor fields of the structure, so no other handler is reached from here.
QString TImportStructDef::DoCreateTStruct(TStructDef*, TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    return {};
}
QString TImportStructDef::DoCreateDC(TFrm*, const QString&, const QString&, const QString&, TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    return {};
}
QString TImportStructDef::DoDeleteDC(TFrm*, const QString&, const QString&, const QString&, TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    return {};
}
QString TImportStructDef::DoAsGridChange(TFrm*, const QString&, const QString&, const QString&,
                                         TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    return {};
}
// Takes the new and the old field, yet only the list pointer has an effect.
QString TImportStructDef::DoModeOfEntryChange(TFld*, TFld*, const QString&, const QString&, const QString&,
                                              const QString&, TStringList* PSQLScriptList) {
    SQLScriptList = PSQLScriptList;
    return {};
}
