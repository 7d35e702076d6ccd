#pragma once
// The rewrite of every stored tstruct and iview definition to the property templates of the
// current version: properties the template no longer knows go, properties it has and the
// definition lacks come with the template's default (a yes/no one with the text it was read as
// without it), and only a changed definition is written.

#include "XmlDoc.h"

#include <QString>

#include <functional>

class TQvProvider;

class TStructUpgrade {
public:
    TStructUpgrade() = default;
    ~TStructUpgrade();
    TStructUpgrade(const TStructUpgrade&) = delete;
    TStructUpgrade& operator=(const TStructUpgrade&) = delete;

    // Runs the tstruct pass, then the iview pass, with gf.userroles "default" for the run (put
    // back however the run ends). A definition that fails, whatever it raises, is reported (log
    // line, trace line, message) and left as it was; a fatal failure (lost connection, aborted
    // transaction) and a failure outside the definitions (building a template, listing) raise.
    void Execute();

    // Aligns element E with its template node T: E's children that T has no child of are
    // removed (from the highest position down), T's children that E lacks are inserted at their
    // template position with the template's text; a20 gets "False" when tstructA20 is set. With
    // keepFlagReadings (what both passes do), a missing yes/no property comes with a text that
    // every reader takes as it takes a missing one instead of the template's default: the
    // template's text when that is empty, else "False" ("True" for a DC's a26 and a27, empty for
    // an mdmap's a16).
    static void Align(const TXMLNode& E, const TXMLNode& T, bool tstructA20, bool keepFlagReadings = false);
    // Aligns the iview elements of an iview document (its root) with the current iview templates
    // as the iview pass does: a built-in document gets the properties of the current version
    // (with their template texts, a yes/no one as Align adds it) before it is stored.
    static void AlignIViewDocument(const TXMLNode& root);
    // Aligns the elements of a tstruct document (its root) as the tstruct pass does.
    static void AlignTStructDocument(const TXMLNode& root);

    TQvProvider* qvp = nullptr;   // set by the caller, not owned
    std::function<void()> pb;     // stepped once per definition

    IXMLDocument pxml, xml;
    TXMLNode enode, xenode;
    TXMLNode tsnode, dcnode, fldnode, fgnode, gennode, mdnode;
    TXMLNode ivnode, sqlnode, qcolnode, colnode, paramnode, stnode;

private:
    void UpgradeTStruct();
    void UpgradeIView();
    // One pass over table: which children are taken and their template node.
    void Pass(const QString& table, bool iview);
    TXMLNode TemplateFor(const TXMLNode& child, bool iview) const;
    // The templates of the tstruct pass into tsnode ... mdnode.
    void LoadTStructTemplates();
    // The templates of the iview pass into ivnode ... stnode.
    void LoadIViewTemplates();
    // Aligns the children of a definition's root that the pass takes with their templates.
    void AlignChildren(const TXMLNode& root, bool iview) const;
    // The log line, the trace line and the message of a definition that failed.
    void ReportFailure(const QString& name, const QString& caption, const QString& message, bool iview);
};
