// Placeholders of the comparison until its own units replace this file: a structure or iview
// counts as not comparable (nothing recorded), so the engine stores it as it stands.
#include "uImportDiff.h"

namespace {
QString ChildText(const TXMLNode& node, const QString& name) {
    const TXMLNode c = node ? node.ChildNodes().FindNode(name) : TXMLNode();
    return c ? c.Text() : QString();
}
TXMLNode PropsNode(const IXMLDocument& doc) {
    const TXMLNode root = doc ? doc->DocumentElement() : TXMLNode();
    return root ? root.ChildNodes().First() : TXMLNode();
}
} // namespace

void TImportDiff::ReadTStructNames(const IXMLDocument& doc) {
    const TXMLNode props = PropsNode(doc);
    Transid = ChildText(props, "a1");
    Caption = ChildText(props, "a2");
    Stype = "TStruct";
}

bool TImportDiff::CompareTStruct(const IXMLDocument&) {
    AddStructDiff();
    return true;
}

void TImportDiff::CompareDCs(TStructDef*, TStructDef*) {}
void TImportDiff::CompareFields(TStructDef*, TStructDef*) {}
void TImportDiff::CompareFillGrids(TStructDef*, TStructDef*) {}
void TImportDiff::CompareMDMaps(const std::vector<std::unique_ptr<TDef>>*, const std::vector<std::unique_ptr<TDef>>*) {}
void TImportDiff::CompareGenMaps(const std::vector<std::unique_ptr<TStoreDataRec>>*,
                                 const std::vector<std::unique_ptr<TStoreDataRec>>*) {}

void TImportDiff::ClearStructDiffList() {
    while (!StructDiffList.empty()) StructDiffList.pop_back();
}

void TImportDiff::ReadIViewNames(const IXMLDocument& doc) {
    const TXMLNode props = PropsNode(doc);
    Transid = ChildText(props, "a0");
    Caption = ChildText(props, "a2");
    Stype = "IView";
}

bool TImportDiff::CompareIView(const IXMLDocument&) {
    AddStructDiff();
    return true;
}

void TImportDiff::CompareColumns(TViewDef*, TViewDef*) {}
void TImportDiff::CompareSQLs(TViewDef*, TViewDef*) {}
void TImportDiff::CompareParams(TViewDef*, TViewDef*) {}
void TImportDiff::CompareSubTotals(TViewDef*, TViewDef*) {}
void TImportDiff::CompareButtons(TViewDef*, TViewDef*) {}

void TImportDiff::WriteDiffinExcelFile(const QString&) {}
