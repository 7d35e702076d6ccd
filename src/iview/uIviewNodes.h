#pragma once
// Reading the property elements of iview nodes, shared by the table writers, the rebuild and the
// iview creation. Internal to src/iview.

#include "XmlDoc.h"
#include "uDbKind.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TQvProvider;

namespace iviewnodes {

// The element code under node; raises EQvError naming it when it is missing. Required codes are
// looked up this way: by-name access would append a blank element to the caller's document.
TXMLNode Required(const TXMLNode& node, const QString& code);
// The text of the required element code.
QString ReqText(const TXMLNode& node, const QString& code);
// The text of code, "" when missing.
QString OptText(const TXMLNode& node, const QString& code);
// "T" when the text, lower-cased, is "true", else "F".
QString FlagOf(const QString& text);
// The text of an SQL element (a2): with an "l0" child, every child's text followed by CR LF;
// otherwise the element's own text.
QString SqlText(const TXMLNode& a2);
// The text of an element that may hold one child element per line (a parameter's a11): the lines
// joined as SqlText joins them; otherwise the element's own text.
QString LinesText(const TXMLNode& e);
// The child element named name, made at the end when missing.
TXMLNode Child(const TXMLNode& node, const QString& name);
// Sets the text of the first child element named code, appending it when missing.
void SetProp(const TXMLNode& node, const QString& code, const QString& value);
// Appends, for each child of the template section of catalogue root tmpl, an element of the same
// name and default text to node; nothing when the section is missing.
void AddDefProps(const TXMLNode& tmpl, const QString& section, const TXMLNode& node);
// The named parameters (":name") of an SQL text in order of appearance, as the client dataset
// parses them.
QStringList SqlParamNames(const QString& sql, std::optional<TDbKind> kind = std::nullopt);
// The parameter nodes (cat "params") among root's children, in order.
std::vector<TXMLNode> ParamNodes(const TXMLNode& root);
// The node of params named name without regard to case; the last one when several match; null
// when none.
TXMLNode FindParamNode(const std::vector<TXMLNode>& params, const QString& name);
// Rebuilds the dependants lists of the parameters of root: a15/s of parameter P names, comma
// separated, the parameters whose own SQL (a11) uses P; a11's attribute pcount counts the
// distinct parameters that SQL uses. Every list is emptied before the walk, so a dependant that
// stands before its parameter in the document is kept.
void StoreDependencies(const TXMLNode& root);
// Whether an iviews definition of that name is stored, matched as the store matches names: by
// lower-cased name (an iview stored as EmpIv is found as empiv).
bool IviewStored(TQvProvider* qvp, const QString& name);

} // namespace iviewnodes
