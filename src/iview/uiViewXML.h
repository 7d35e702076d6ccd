#pragma once
// The property catalogue of the iview definition XML: for each kind of iview node (the iview
// itself, its queries, query columns, further columns, parameters, sub-totals and buttons) every
// property code in order, with its caption, editor type, choice list or editor, default value
// and hidden flag.
//
// Writers start a new node from the defaults of the matching template node, and the schema
// upgrade keeps exactly the codes listed here, so names, order and defaults must stay as they are
// (the misspellings included: stored designers rely on them).

#include "PropCatalogue.h"

#include <QString>

#include <cstddef>

class TiViewXML {
public:
    TiViewXML() = default;
    virtual ~TiViewXML();
    TiViewXML(const TiViewXML&) = delete;
    TiViewXML& operator=(const TiViewXML&) = delete;

    // Builds a new catalogue document on every call and returns it; it stays valid after this
    // object is gone:
    //   <root><iview><a0 cap="Name" type="accept" desc="iview" hide="f">iView1</a0>...</iview><sql>...
    IXMLDocument ConstructXML();

private:
    // Appends the kind element, keeps it in pnode and adds its rows in order.
    void AddRows(const char* kind, const TPropRow* rows, std::size_t count);

    void AddIviewProps();
    void AddSqlProps();
    void AddQueryColProps();
    void AddColumnProps();
    void AddParamProps();
    void AddSubTotalProps();
    void AddButtonProps();

    IXMLDocument xml;
    TXMLNode pnode;
};
