#pragma once
// The JSON documents of the query engine: an ordered tree of objects, arrays and texts. An object
// keeps its members in the order added and accepts a repeated name; lookup and removal by name
// take the first match. Nodes are shared, so one array can stand under two names ("row" and
// "GrandTotal") and is released once, with the last owner.

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace query {

class TJsonNode;
using PJsonNode = std::shared_ptr<TJsonNode>;

class TJsonNode {
public:
    enum class TKind { String, Object, Array };

    explicit TJsonNode(TKind k) : Kind(k) {}
    static PJsonNode NewObject() { return std::make_shared<TJsonNode>(TKind::Object); }
    static PJsonNode NewArray() { return std::make_shared<TJsonNode>(TKind::Array); }
    static PJsonNode NewString(const QString& s)
    {
        auto n = std::make_shared<TJsonNode>(TKind::String);
        n->Value = s;
        return n;
    }

    TKind Kind;
    QString Value; // a text node's text
    // Object members (name, node) or array elements (empty name, node), in order.
    std::vector<std::pair<QString, PJsonNode>> Items;

    bool IsObject() const { return Kind == TKind::Object; }
    int Count() const { return int(Items.size()); }

    // A text member, added also when the value is empty.
    void Add(const QString& name, const QString& value) { Items.emplace_back(name, NewString(value)); }
    // A text member, left out when its name or value is empty.
    void AddNonEmpty(const QString& name, const QString& value)
    {
        if (!name.isEmpty() && !value.isEmpty())
            Add(name, value);
    }
    void Add(const QString& name, const PJsonNode& node) { Items.emplace_back(name, node); }
    void Append(const PJsonNode& node) { Items.emplace_back(QString(), node); }

    // The first member of the name, or null.
    PJsonNode Get(const QString& name) const;
    int IndexOf(const QString& name) const;
    bool Has(const QString& name) const { return IndexOf(name) >= 0; }
    // The text of the first member of the name; "" when absent or not a text.
    QString Text(const QString& name) const;
    // Removes the first member of the name; false when there is none.
    bool Remove(const QString& name);

    // The text form of the web client: no white space, every leaf a quoted text, the double quote
    // escaped (the web family escapes the rest itself before it stores a value) and any control
    // character left escaped as the family escapes them.
    QString WebText() const;
    // Standard JSON text (RFC 8259 escapes), for readers that parse it as such.
    QString Text() const;

private:
    void Write(QString& out, bool standard) const;
};

} // namespace query
