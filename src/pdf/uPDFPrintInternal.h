#pragma once
// Helpers the units of the PDF print engine share: element walks, list attributes and the reader
// of result lines.

#include "XmlDoc.h"
#include "uPDFPrint.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace pdfprint {

// Element children of a node, in document order.
std::vector<TXMLNode> Elements(const TXMLNode& node);

// The items of a list attribute: each item is the text before the next comma; text after the
// last comma is no item.
QStringList ListItems(const QString& s);

// An integer attribute; empty reads 0; any other text that is no whole number raises.
int IntAttr(const TXMLNode& n, const QString& name);

// The pairs after the source name (and the line flag) of a result line, as the readers walk
// them: every part before a "$$" that is followed by more than blanks. onPair(key, value)
// answers true to stop; the walk then answers true.
template <typename F>
bool WalkPairs(QString s, int cut, F&& onPair)
{
    int comma = int(s.indexOf(u','));
    s = s.mid(comma + 1);
    comma = int(s.indexOf(u','));
    if (comma >= 0)
        s = s.mid(comma + 1);
    if (cut > 0)
        s = s.left(cut);
    for (;;) {
        const int p = int(s.indexOf(QStringLiteral("$$")));
        const QString part = p < 0 ? s : s.left(p);
        s = p < 0 ? QString() : s.mid(p + 2);
        if (cut > 0)
            s = s.left(cut);
        if (s.trimmed().isEmpty())
            return false;
        const int u = int(part.indexOf(QStringLiteral("__")));
        const QString key = u < 0 ? part : part.left(u);
        const QString value = u < 0 ? QString() : part.mid(u + 2);
        if (onPair(key, value))
            return true;
    }
}

} // namespace pdfprint

// The cell template of a drawn grid and what its rows are printed from.
struct TPDFPrint::TGridCell {
    TPRLabel* label = nullptr;
    TPRRect *b = nullptr, *bl = nullptr, *bb = nullptr, *br = nullptr;
};

struct TPDFPrint::TGridInfo {
    TPRGridPanel* panel = nullptr;
    QString name, source;
    int startrow = 0;
    QColor titleColor;
    std::vector<TGridCell> cells;
};
