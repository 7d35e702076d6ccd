#pragma once
// A structure definition of 500 fields in 5 frames (or of 5 frames of any size) as the designer
// writes it, shared by the benchmarks of the structure model and of the definition comparison.

#include <QString>

// A definition as the designer writes it: the properties element, then each frame's dc element
// followed by its fields (100 unless asked otherwise), each with the property children of its kind; one field in ten
// selects from a query, one in five has an expression, one in seven names dependents.
inline QString MakeDefinition(int fieldsPerFrame = 100)
{
    QString out;
    out.reserve(1 << 20);
    out += QStringLiteral("<sbench name=\"sbench\" caption=\"Bench\"><sbench cat=\"tstruct\"><a1>sbench</a1>"
                          "<a2>Bench</a2><a4/><a5/><a6 track=\"f\"/><a9>docdt</a9><a17/><a18>False</a18>"
                          "<a19/><a20>False</a20><a24/><a25>False</a25><a26>False</a26><a27>False</a27></sbench>");
    int n = 0;
    for (int frame = 1; frame <= 5; ++frame) {
        const QString fn = QString::number(frame);
        out += QStringLiteral("<dc%1 cat=\"dc\"><a1>dc%1</a1><a2>Frame %1</a2><a3>%1</a3><a4>False</a4>"
                              "<a5>tbl%1</a5><a6>%2</a6><a7>True</a7><a9/><a14/><a15/><a16/><a17>False</a17>"
                              "<a26>True</a26><a27>True</a27></dc%1>")
                   .arg(fn, frame == 1 ? QStringLiteral("False") : QStringLiteral("True"));
        for (int i = 0; i < fieldsPerFrame; ++i, ++n) {
            const QString name = QStringLiteral("fld") + QString::number(n);
            const bool select = n % 10 == 3;
            QString details = QStringLiteral("<a18/><a20>100</a20><a21>4</a21><a23>False</a23><a24>False</a24>");
            if (select)
                details += QStringLiteral("<a26 stype=\"sql\" cap=\"party\" scol=\"1\">code</a26>"
                                          "<a22 txt=\"f\"><l>select code, name from party</l>"
                                          "<l>where active = 'T' order by code</l></a22>");
            out += QStringLiteral("<%1 cat=\"field\"><a1>%1</a1><a2>Field %2</a2><a3>%3</a3><a4>20</a4><a5>%4</a5>"
                                  "<a6>%5</a6><a7>%6</a7><a8>False</a8><a9>%7</a9><a10>False</a10><a11>False</a11>"
                                  "<a12>True</a12><a13>%8</a13><a14/><a15>True</a15><a16>False</a16><a17>False</a17>"
                                  "<a19>False</a19><a31 ctype=\"\" font=\",,,\" color=\"\" tlhw=\"10,20,120,22\" "
                                  "lbltlhw=\"10,5,100,18\"/><a48/><a49/><a50/><a51>Hint %2</a51><a52>False</a52>"
                                  "<a55>False</a55>%9<a64/><a65/><a67/><a69/><a70/></%1>")
                       .arg(name, QString::number(n), n % 3 == 0 ? QStringLiteral("Numeric") : QStringLiteral("Character"),
                            n % 3 == 0 ? QStringLiteral("2") : QStringLiteral("0"),
                            select ? QStringLiteral("Select From SQL") : QStringLiteral("Accept"), details,
                            n % 4 == 0 ? QStringLiteral("False") : QStringLiteral("True"),
                            n % 5 == 0 ? QStringLiteral("fld") + QString::number(n + 1) + QStringLiteral("*2") : QString(),
                            n % 7 == 0 ? QStringLiteral("<a58>efld") + QString::number(n + 1) + QStringLiteral("</a58>")
                                       : QStringLiteral("<a58/>"));
        }
    }
    out += QStringLiteral("</sbench>");
    return out;
}

